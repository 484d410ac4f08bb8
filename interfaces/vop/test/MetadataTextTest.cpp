// The three metadata forms, against texts written out by hand: the plain
// value form, the form of enumerations, structures and arrays (with and
// without the EEPROM description), and the function form.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "TarvelVop/converter/common/FunctionBoolStringConverter.h"
#include "TarvelVop/converter/common/FunctionBoolVoidConverter.h"
#include "TarvelVop/converter/common/typeplate/FunctionBoolServiceCodeConverter.h"
#include "TarvelVop/detail/Metadata.h"
#include "TarvelVop/detail/SchemaText.h"
#include "TarvelVop/test/IdentityMetadataTable.h"

namespace tarvel::vop::test {
namespace {

namespace md = detail::metadata;
namespace schema = detail::schema;

// One row of the table: the text a metadata builder returns beside the text it has to equal.
struct MetadataCase
{
    std::string_view name;
    // Owned by the row, because the builders produce it at run time; `name` and `expected` are
    // views of literals or of the identity tables, which outlive the loop.
    std::string built;
    std::string_view expected;
};

// Texts are compared character by character, since the forms differ in more than content. The
// plain form writes "accessNodeType": without a space before the colon and puts the permissions
// ahead of "readOnly"; the typed form has that space and puts them after "store". The function
// form ends with a space before its closing brace. A change of spacing in a builder therefore
// fails here even if the JSON means the same.
TEST(MetadataText, EachFormKeepsItsFragmentsAndSpacing)
{
    // Both value builders take the type, the read roles, the write roles, then read-only and
    // store. In the first row `true, false` thus becomes "readOnly": true, "store": false. A sixth
    // argument of true adds the EEPROM description to the typed form. The last two rows take the
    // expected text from the identity tables, which ties the builders to those tables as well.
    const MetadataCase cases[] = {
        {"plain boolean", md::plainValue(schema::flag, {md::reader}, {}, true, false),
         R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
        {"plain writable number, two roles",
         md::plainValue(schema::boundedInteger(0, 999999999), {md::reader, md::service}, {md::service}, false, false),
         R"({"accessNodeType": {"maximum": 999999999, "minimum": 0, "multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false})"},
        {"stored value", md::plainValue(schema::flag, {}, {md::expert, md::systemConfigurator}, false, true),
         R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": [], "write": ["expert", "systemConfigurator"]}, "readOnly": false, "store": true})"},
        {"enumeration", md::typedValue(R"({"enum" : ["a", "b"]})", {md::reader}, {md::operatorRole}, false, false),
         R"({"accessNodeType" : {"enum" : ["a", "b"]}, "readOnly": false, "store": false, "permissions": {"read": ["reader"], "write": ["operator"]}})"},
        {"enumeration kept in an EEPROM", md::typedValue(R"({"enum" : ["a"]})", {}, {}, true, false, true),
         R"({"accessNodeType" : {"enum" : ["a"]}, "readOnly": true, "store": false, "permissions": {"read": [], "write": []}, "description": "eeprom stored"})"},
        {"function with an argument, no result",
         md::function({md::operatorRole}, {md::operatorRole},
                      schema::functionType(schema::Object().field("value", schema::flag).text(), schema::noResult),
                      2000),
         R"({"permissions" : {"read": ["operator"], "write": ["operator"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"type": "boolean"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "null"}}, "timeoutInMs" : 2000 })"},
        {"function without argument", md::function({}, {}, common::FunctionBoolVoidConverter::getTypeDesc(), 5000),
         R"({"permissions" : {"read": [], "write": []}, "functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": {"type": "boolean"}}, "timeoutInMs" : 5000 })"},
        {"setter of the ident", md::function({md::service}, {md::service},
                                             common::FunctionBoolStringConverter::getTypeDesc(), 2000),
         identSetMetadata[0].metadata},
        {"service-code setter", md::function({md::service}, {md::service},
                                             common::typeplate::FunctionBoolServiceCodeConverter::getTypeDesc(), 2000),
         modificationMetadata[1].metadata},
    };
    for (const MetadataCase& c : cases) {
        // Adds the row's name to a failure message, which would otherwise show two long texts
        // without saying which form they belong to.
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one wrong form does not hide the rows after it.
        EXPECT_EQ(c.built, c.expected);
    }
}

} // namespace
} // namespace tarvel::vop::test
