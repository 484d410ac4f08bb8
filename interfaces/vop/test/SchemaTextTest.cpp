/*
 * Checks the schema texts that the converters return from getTypeDesc, together with the fixed
 * metadata texts of the nodes. One test calls each converter in a table and compares the result
 * with the golden text of the same name. The other writes the golden schemas and metadata to a
 * temporary file, one named text per line, and has a Python child process parse them. The second
 * test reads the golden tables and not the converters, so it speaks for the converters' own output
 * only as long as the first one passes.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "TarvelVop/converter/common/StringTypeplateConverter.h"
#include "TarvelVop/converter/common/structs/TimestampConverter.h"
#include "TarvelVop/converter/common/typeplate/ActionServiceCodeConverter.h"
#include "TarvelVop/converter/common/typeplate/ServiceCodeConverter.h"
#include "TarvelVop/converter/common/typeplate/ServiceCodeVectorConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorDeviceConfigConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorUnitConnectionConverter.h"
#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/converter/vtx/enums/InterlockModeConverter.h"
#include "TarvelVop/converter/vtx/enums/LogbookEntryTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/OperatingClassConverter.h"
#include "TarvelVop/converter/vtx/enums/OutputModeConverter.h"
#include "TarvelVop/converter/vtx/enums/SystemConfigRoleConverter.h"
#include "TarvelVop/converter/vtx/enums/TypeProductConverter.h"
#include "TarvelVop/converter/vtx/logbook/EntriesConverter.h"
#include "TarvelVop/converter/vtx/logbook/EntryConverter.h"
#include "TarvelVop/converter/vtx/structs/DeviceConfigConverter.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryDetailsConverter.h"
#include "TarvelVop/converter/vtx/structs/UnitConnectionConverter.h"
#include "TarvelVop/test/GoldenSchemaTexts.h"
#include "TarvelVop/test/IdentityMetadataTable.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"

namespace tarvel::vop::test {
namespace {

// Ties a golden text's name to the converter function that must produce that text.
struct SchemaSource
{
    // Lookup key, compared exactly with GoldenText::name; the logbook:: prefix keeps
    // "logbook::Entry" apart from "LogbookEntry".
    std::string_view name;
    // Holds the function's address, so the text is built when the test calls it and not while the
    // table is initialised.
    std::string (*typeDesc)();
};

const SchemaSource schemaSources[] = {
    {"ActionServiceCode", &common::typeplate::ActionServiceCodeConverter::getTypeDesc},
    {"Generation", &vtx::enums::GenerationConverter::getTypeDesc},
    {"LogbookEntryType", &vtx::enums::LogbookEntryTypeConverter::getTypeDesc},
    {"TypeProduct", &vtx::enums::TypeProductConverter::getTypeDesc},
    {"OperatingClass", &vtx::enums::OperatingClassConverter::getTypeDesc},
    {"OutputMode", &vtx::enums::OutputModeConverter::getTypeDesc},
    {"InterlockMode", &vtx::enums::InterlockModeConverter::getTypeDesc},
    {"SystemConfigRole", &vtx::enums::SystemConfigRoleConverter::getTypeDesc},
    {"StringTypeplate", &common::StringTypeplateConverter::getTypeDesc},
    {"ServiceCode", &common::typeplate::ServiceCodeConverter::getTypeDesc},
    {"ServiceCodeVector", &common::typeplate::ServiceCodeVectorConverter::getTypeDesc},
    {"UnitConnection", &vtx::structs::UnitConnectionConverter::getTypeDesc},
    {"VectorUnitConnection", &vtx::arrays::VectorUnitConnectionConverter::getTypeDesc},
    {"DeviceConfig", &vtx::structs::DeviceConfigConverter::getTypeDesc},
    {"VectorDeviceConfig", &vtx::arrays::VectorDeviceConfigConverter::getTypeDesc},
    {"LogbookEntryDetails", &vtx::structs::LogbookEntryDetailsConverter::getTypeDesc},
    {"LogbookEntry", &vtx::structs::LogbookEntryConverter::getTypeDesc},
    {"Timestamp", &common::structs::TimestampConverter::getTypeDesc},
    {"logbook::Entry", &vtx::logbook::EntryConverter::getTypeDesc},
    {"logbook::Entries", &vtx::logbook::EntriesConverter::getTypeDesc},
};

TEST(SchemaText, EveryConverterGivesItsGoldenTextByteForByte)
{
    // The loop looks up sources by golden name, so a converter without a golden text would go
    // unnoticed; equal sizes rule that out as long as no name occurs twice.
    ASSERT_EQ(std::size(schemaSources), std::size(goldenSchemaTexts));
    for (const GoldenText& golden : goldenSchemaTexts) {
        SCOPED_TRACE(std::string(golden.name));
        const auto source = std::find_if(std::begin(schemaSources), std::end(schemaSources),
                                         [&](const SchemaSource& s) { return s.name == golden.name; });
        // Ends the test on an unknown name, because the next line would dereference the end
        // iterator. A text mismatch there is an EXPECT, so the remaining schemas are still
        // compared.
        ASSERT_NE(source, std::end(schemaSources));
        EXPECT_EQ(source->typeDesc(), golden.text);
    }
}

// An independent JSON reader accepts every text of the tables, schemas and
// node metadata alike; duplicate keys, which jsoncpp would silently merge,
// count as an error.
TEST(SchemaText, PythonJsonParsesEverySchemaAndMetadataText)
{
    kx::testing::TempDir dir;
    const std::string textsPath = dir.file("texts.tsv");
    std::size_t count = 0;
    {
        // The inner block closes the stream, which flushes the file before the child process opens
        // it.
        std::ofstream texts(textsPath);
        for (const GoldenText& golden : goldenSchemaTexts) {
            // The reader splits at the first tab and takes one line per text, so a name must hold
            // no tab and neither part a raw line break.
            texts << golden.name << '\t' << golden.text << '\n';
            ++count;
        }
        // The table parameter is generic so that one lambda serves all four tables. The interface
        // prefix tells equal node names apart in the script's error message.
        const auto addMetadata = [&](std::string_view interface, const auto& table) {
            for (const NodeMetadata& row : table) {
                texts << interface << ':' << row.node << '\t' << row.metadata << '\n';
                ++count;
            }
        };
        addMetadata("Ident", identMetadata);
        addMetadata("IdentSet", identSetMetadata);
        addMetadata("Statistics", statisticsMetadata);
        addMetadata("Modification", modificationMetadata);
    }

    // The hook runs for each JSON object, nested ones included, so {"a":{"b":1,"b":2}} fails at
    // the inner object. Syntax errors are ValueErrors too and take the same path: print the name
    // and exit with 1. The raw literal passes \n and \t on as Python escapes.
    const std::string script = R"(
import json, sys
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key")
    return dict(pairs)
count = 0
with open(sys.argv[1], encoding="utf-8") as texts:
    for line in texts:
        name, text = line.rstrip("\n").split("\t", 1)
        try:
            json.loads(text, object_pairs_hook=no_duplicates)
        except ValueError as error:
            print(name + ": " + str(error))
            sys.exit(1)
        count += 1
print(count)
)";
    // With -c, sys.argv[0] is "-c" itself, so the path arrives as sys.argv[1].
    const auto result = kx::testing::runProgram({kx::testing::ChildProcess::python(), "-c", script, textsPath});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // Exit code 0 would also result from an empty or shortened file; the printed count proves that
    // each written line was read.
    EXPECT_EQ(result.out, std::to_string(count) + "\n");
}

} // namespace
} // namespace tarvel::vop::test
