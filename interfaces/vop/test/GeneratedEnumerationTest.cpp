/*
 * Checks a family of enumeration converters through one table of type-erased entries, so the same
 * loops can compare schemas, decode JSON and encode numbers for unrelated enum types. The table is
 * built on first use and looked up by qualified name, which ties it to the golden texts and to the
 * case lists. Decoding and encoding cases run under a log capture, because a refused text must
 * leave one record while a refused number leaves none. The last tests bypass the table and call
 * converters or stream operators directly, to look at throw locations and at designations written
 * to a stream.
 */
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/exception/get_error_info.hpp>
#include <gtest/gtest.h>

#include "TarvelVop/converter/common/TristateConverter.h"
#include "TarvelVop/converter/common/typeplate/ActionServiceCodeConverter.h"
#include "TarvelVop/converter/vtx/enums/AmpRfPathValueConverter.h"
#include "TarvelVop/converter/vtx/enums/AmpRoleConverter.h"
#include "TarvelVop/converter/vtx/enums/AmpTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/AutomaticRfOnConverter.h"
#include "TarvelVop/converter/vtx/enums/FreqRangeConverter.h"
#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/converter/vtx/enums/InterlockModeConverter.h"
#include "TarvelVop/converter/vtx/enums/LocalRemoteConverter.h"
#include "TarvelVop/converter/vtx/enums/LogbookEntryTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/OpStateAmpInConverter.h"
#include "TarvelVop/converter/vtx/enums/OpStateAmpOutConverter.h"
#include "TarvelVop/converter/vtx/enums/OperatingClassConverter.h"
#include "TarvelVop/converter/vtx/enums/OutputModeConverter.h"
#include "TarvelVop/converter/vtx/enums/PabTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/PdRfPathValueConverter.h"
#include "TarvelVop/converter/vtx/enums/PdTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/RfSampleTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/RfSampleTypeSettingConverter.h"
#include "TarvelVop/converter/vtx/enums/StateMuteReadyConverter.h"
#include "TarvelVop/converter/vtx/enums/StateRfOperateConverter.h"
#include "TarvelVop/converter/vtx/enums/SwitchTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/SwitchUseConverter.h"
#include "TarvelVop/converter/vtx/enums/TypeChangedConverter.h"
#include "TarvelVop/converter/vtx/enums/TypeDeviceConverter.h"
#include "TarvelVop/converter/vtx/enums/TypeProductConverter.h"
#include "TarvelVop/converter/vtx/enums/TypeUnitConverter.h"
#include "TarvelVop/converter/vtx/enums/UnitRoleConverter.h"
#include "TarvelVop/converter/vtx/enums/cde/DacAmpMainConverter.h"
#include "TarvelVop/converter/vtx/enums/cde/DacAmpPreConverter.h"
#include "TarvelVop/converter/vtx/enums/cde/GpioAmpMainConverter.h"
#include "TarvelVop/converter/vtx/enums/cde/PotiAmpMainConverter.h"
#include "TarvelVop/converter/vtx/enums/cde/PotiAmpPreConverter.h"
#include "TarvelVop/converter/vtx/enums/cde/PotiPdConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/DacAmpMainConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/DacAmpPreConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/DrvCurrentAmpMainConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/GpioAmpMainConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/GpioAmpPreConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/GpioPdConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/PotiAmpPreConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/PotiPdConverter.h"
#include "TarvelVop/converter/vtx/enums/fg/PreAmpAssemblyCalConverter.h"
#include "TarvelVop/converter/vtx/enums/limits/CurrentsConverter.h"
#include "TarvelVop/converter/vtx/enums/limits/TempsConverter.h"
#include "TarvelVop/test/GoldenEnumerationSchemas.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"

#include "LogCapture.h"

namespace tarvel::vop::test {
namespace {

using namespace vtx::enums;

// One enumeration's converter, reduced to numbers so that cases of all
// enumerations fit one table.
struct Codec
{
    // Lookup key for codecOf. It must match the golden text's name and the names in the case
    // tables exactly, namespaces included.
    std::string name;
    std::function<std::string()> typeDesc;
    // Takes the JSON value and gives the enumerator's number. Refusal is an exception from the
    // converter, so no return value is reserved for failure.
    std::function<std::uint32_t(const Json::Value&)> decode;
    // Accepts numbers outside the enumeration too, which lets a case reach the converter's own
    // refusal.
    std::function<Json::Value(std::uint32_t)> encode;
};

// Erases the converter's type by wrapping its static members, so no converter object is created.
// The name is passed by hand and nothing checks it against the type; a wrong pairing shows up only
// when its schema is compared with the golden text.
template <class Converter>
Codec codec(std::string name)
{
    return Codec{std::move(name), &Converter::getTypeDesc,
                 [](const Json::Value& json) { return static_cast<std::uint32_t>(Converter::fromJsonToVal(json)); },
                 [](std::uint32_t number) {
                     // The cast does no range check. A number such as 45 for TypeUnit therefore
                     // arrives at the converter unchanged, and the converter has to refuse it.
                     return Converter::fromValToJsonValue(static_cast<typename Converter::type>(number));
                 }};
}

// A new enumeration needs an entry here and a golden text under the same name. The golden test
// compares the two counts and fails when one side is forgotten.
const std::vector<Codec>& codecs()
{
    // A function-local static is built once, at the first call, and stays alive afterwards.
    // References to its entries therefore remain valid for the tests that hold them.
    static const std::vector<Codec> all = {
        codec<common::TristateConverter>("common::Tristate"),
        codec<UnitRoleConverter>("vtx::enums::UnitRole"),
        codec<LocalRemoteConverter>("vtx::enums::LocalRemote"),
        codec<StateRfOperateConverter>("vtx::enums::StateRfOperate"),
        codec<StateMuteReadyConverter>("vtx::enums::StateMuteReady"),
        codec<TypeChangedConverter>("vtx::enums::TypeChanged"),
        codec<RfSampleTypeConverter>("vtx::enums::RfSampleType"),
        codec<AutomaticRfOnConverter>("vtx::enums::AutomaticRfOn"),
        codec<InterlockModeConverter>("vtx::enums::InterlockMode"),
        codec<OperatingClassConverter>("vtx::enums::OperatingClass"),
        codec<OutputModeConverter>("vtx::enums::OutputMode"),
        codec<FreqRangeConverter>("vtx::enums::FreqRange"),
        codec<TypeProductConverter>("vtx::enums::TypeProduct"),
        codec<GenerationConverter>("vtx::enums::Generation"),
        codec<TypeUnitConverter>("vtx::enums::TypeUnit"),
        codec<TypeDeviceConverter>("vtx::enums::TypeDevice"),
        codec<LogbookEntryTypeConverter>("vtx::enums::LogbookEntryType"),
        codec<SwitchTypeConverter>("vtx::enums::SwitchType"),
        codec<SwitchUseConverter>("vtx::enums::SwitchUse"),
        codec<common::typeplate::ActionServiceCodeConverter>("common::typeplate::ActionServiceCode"),
        codec<limits::CurrentsConverter>("vtx::enums::limits::Currents"),
        codec<limits::TempsConverter>("vtx::enums::limits::Temps"),
        codec<AmpTypeConverter>("vtx::enums::AmpType"),
        codec<AmpRoleConverter>("vtx::enums::AmpRole"),
        codec<PdTypeConverter>("vtx::enums::PdType"),
        codec<PabTypeConverter>("vtx::enums::PabType"),
        codec<cde::PotiAmpPreConverter>("vtx::enums::cde::PotiAmpPre"),
        codec<cde::DacAmpPreConverter>("vtx::enums::cde::DacAmpPre"),
        codec<cde::PotiAmpMainConverter>("vtx::enums::cde::PotiAmpMain"),
        codec<cde::GpioAmpMainConverter>("vtx::enums::cde::GpioAmpMain"),
        codec<cde::DacAmpMainConverter>("vtx::enums::cde::DacAmpMain"),
        codec<cde::PotiPdConverter>("vtx::enums::cde::PotiPd"),
        codec<fg::PotiAmpPreConverter>("vtx::enums::fg::PotiAmpPre"),
        codec<fg::DacAmpPreConverter>("vtx::enums::fg::DacAmpPre"),
        codec<fg::GpioAmpPreConverter>("vtx::enums::fg::GpioAmpPre"),
        codec<fg::PreAmpAssemblyCalConverter>("vtx::enums::fg::PreAmpAssemblyCal"),
        codec<fg::GpioAmpMainConverter>("vtx::enums::fg::GpioAmpMain"),
        codec<fg::DacAmpMainConverter>("vtx::enums::fg::DacAmpMain"),
        codec<fg::DrvCurrentAmpMainConverter>("vtx::enums::fg::DrvCurrentAmpMain"),
        codec<fg::PotiPdConverter>("vtx::enums::fg::PotiPd"),
        codec<fg::GpioPdConverter>("vtx::enums::fg::GpioPd"),
        codec<OpStateAmpInConverter>("vtx::enums::OpStateAmpIn"),
        codec<OpStateAmpOutConverter>("vtx::enums::OpStateAmpOut"),
        codec<RfSampleTypeSettingConverter>("vtx::enums::RfSampleTypeSetting"),
        codec<AmpRfPathValueConverter>("vtx::enums::AmpRfPathValue"),
        codec<PdRfPathValueConverter>("vtx::enums::PdRfPathValue"),
    };
    return all;
}

// Linear search by exact name, returning a reference into the static table rather than a copy of
// the three std::function members.
const Codec& codecOf(const std::string& name)
{
    for (const Codec& c : codecs()) {
        if (c.name == name) {
            return c;
        }
    }
    // Throwing turns a misspelt name in a case table into a failed test that shows the name,
    // instead of a case that is silently skipped.
    throw std::out_of_range(name);
}

// Compares the exact string, so a change in spacing or member order fails here even if the JSON
// means the same.
TEST(GeneratedEnumeration, EverySchemaEqualsItsGoldenTextByteForByte)
{
    // The loop below walks the golden texts, so a converter without one would go unnoticed.
    // Comparing the counts first closes that gap, and ASSERT stops the test because the loop would
    // then prove too little.
    ASSERT_EQ(codecs().size(), std::size(goldenEnumerationSchemas));
    for (const GoldenText& golden : goldenEnumerationSchemas) {
        SCOPED_TRACE(std::string(golden.name));
        EXPECT_EQ(codecOf(std::string(golden.name)).typeDesc(), golden.text);
    }
}

// Has a second JSON parser read the schemas. Equality with a golden text cannot show that the text
// itself is well formed.
TEST(GeneratedEnumeration, PythonJsonParsesEverySchemaWithoutDuplicateKeys)
{
    // Declared at test scope so that it outlives the child process, which reads the file inside
    // it.
    kx::testing::TempDir dir;
    const std::string textsPath = dir.file("enumerations.tsv");
    {
        // The inner block ends the stream's life before Python starts. Without it, buffered lines
        // might not yet be in the file when the script opens it.
        std::ofstream texts(textsPath);
        for (const Codec& c : codecs()) {
            // One line per enumeration: name, tab, schema. The script splits at the first tab and
            // reads line by line, so a schema must not contain a raw line break.
            texts << c.name << '\t' << c.typeDesc() << '\n';
        }
    }
    // Python's json.loads keeps the last of two equal keys without complaint, so the pairs hook
    // raises ValueError instead. The script also rejects a text listed twice under "enum", since
    // it could not map back to one number. It stops with exit code 1 at the first bad schema and
    // otherwise prints how many it read.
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
            schema = json.loads(text, object_pairs_hook=no_duplicates)
        except ValueError as error:
            print(name + ": " + str(error))
            sys.exit(1)
        texts_of = schema["enum"]
        if len(texts_of) != len(set(texts_of)):
            print(name + ": a text twice")
            sys.exit(1)
        count += 1
print(count)
)";
    // With -c, Python puts "-c" in sys.argv[0], so the path of the text file arrives as
    // sys.argv[1].
    const auto result = kx::testing::runProgram({kx::testing::ChildProcess::python(), "-c", script, textsPath});
    // The script prints its own findings to standard output, while an uncaught Python error goes
    // to standard error; the failure message shows both.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The count proves that the script saw the whole table. An empty or truncated file would also
    // end with exit code 0.
    EXPECT_EQ(result.out, std::to_string(codecs().size()) + "\n");
}

// A text of one enumeration may be another's with another number, or none
// at all; each decodes by its own table only. nullopt: refused.
struct DecodeCase
{
    std::string enumeration;
    // A JSON value rather than a string, so that null can be a case as well as text.
    Json::Value json;
    // Zero is a legitimate expected number, so refusal needs a state of its own outside the number
    // range.
    std::optional<std::uint32_t> number;
};

// Runs accepted and refused texts through the same loop and checks the log after each, so both the
// result and its record are pinned.
TEST(GeneratedEnumeration, DecodesEachTextByItsOwnTable)
{
    // Matching is case-sensitive: "FG" is 7 for FreqRange but refused by PdType, which knows "fg"
    // as 3. Empty text and JSON null give 0 in the cases listed, even where 0 has a text of its
    // own: cde::PotiAmpPre reads both "thrCntrl" and "" as 0.
    const std::vector<DecodeCase> cases = {
        {"vtx::enums::OperatingClass", "A", 9},
        {"vtx::enums::FreqRange", "A", 1},
        {"vtx::enums::OperatingClass", "AB", 0},
        {"vtx::enums::FreqRange", "AB", 2},
        {"vtx::enums::OutputMode", "Power", 10},
        {"vtx::enums::OutputMode", "power", std::nullopt},
        {"vtx::enums::PdType", "fg", 3},
        {"vtx::enums::PdType", "FG", std::nullopt},
        {"vtx::enums::FreqRange", "FG", 7},
        {"vtx::enums::StateRfOperate", "onInProgress", 1},
        {"vtx::enums::StateRfOperate", "offInProgress", 5},
        {"vtx::enums::LogbookEntryType", "i", std::nullopt},
        {"vtx::enums::Generation", "", 0},
        {"common::Tristate", "", 0},
        {"common::Tristate", "Okay", std::nullopt},
        {"vtx::enums::LocalRemote", Json::Value(), 0},
        {"vtx::enums::AmpRole", Json::Value(), 0},
        {"vtx::enums::SwitchType", "Spinner_1_5div8", 5},
        {"vtx::enums::SwitchType", "Spinner_1.5div8", std::nullopt},
        {"vtx::enums::SwitchType", "spinner_1_5div8", std::nullopt},
        {"vtx::enums::AmpType", "preAmpF", 6},
        {"vtx::enums::AmpType", "preAmpFG", 7},
        {"vtx::enums::AmpType", "mainAmpF", std::nullopt},
        {"vtx::enums::cde::PotiAmpPre", "thrCntrl", 0},
        {"vtx::enums::cde::PotiAmpPre", "", 0},
        {"vtx::enums::cde::PotiAmpPre", "currDrain", std::nullopt},
        {"vtx::enums::cde::PotiAmpMain", "currDrain", 1},
        {"vtx::enums::OpStateAmpIn", "emergencyOff", 3},
        {"vtx::enums::OpStateAmpOut", "emergencyOff", std::nullopt},
        {"vtx::enums::OpStateAmpOut", "biasCurrentCal", 3},
        {"vtx::enums::OpStateAmpIn", "biasCurrentCal", std::nullopt},
        {"vtx::enums::RfSampleTypeSetting", "forward", 0},
        {"vtx::enums::RfSampleTypeSetting", "none", std::nullopt},
        {"vtx::enums::RfSampleType", "forward", 1},
        {"vtx::enums::cde::DacAmpMain", "vGateDrv0", 8},
        {"vtx::enums::fg::DacAmpMain", "vGateDrv0", std::nullopt},
        {"vtx::enums::fg::DacAmpMain", "vGateDrv", 6},
        {"vtx::enums::fg::DacAmpMain", "vGatePreDrv", 7},
        {"vtx::enums::AmpRfPathValue", "", 0},
        {"vtx::enums::PdRfPathValue", "", 0},
        {"vtx::enums::limits::Currents", "notUsed", 0},
        {"vtx::enums::limits::Currents", "cdeMainMax", std::nullopt},
        {"vtx::enums::limits::Temps", "cdeMainMax", 1},
        // Equal designations, different numbers: TypeDevice lacks TypeUnit 5 and 6.
        {"vtx::enums::TypeUnit", "VTA930CDE200", 8},
        {"vtx::enums::TypeDevice", "VTA930CDE200", 6},
        {"vtx::enums::TypeUnit", "VTA930CDE400E1", 5},
        {"vtx::enums::TypeDevice", "VTA930CDE400E1", std::nullopt},
    };
    LogCapture logging;
    for (const DecodeCase& c : cases) {
        // For JSON null, asString gives an empty string, so the trace and the expected record can
        // be built the same way for null and text.
        SCOPED_TRACE(c.enumeration + " '" + c.json.asString() + "'");
        // Clears the previous case's records; otherwise the zero count expected for an accepted
        // text would fail after an earlier refusal.
        logging.reset();
        const Codec& converter = codecOf(c.enumeration);
        // Tests whether a number is present, not whether it is nonzero. A case expecting 0 still
        // takes this branch.
        if (c.number) {
            EXPECT_EQ(converter.decode(c.json), *c.number);
            // Accepting a text must leave no refusal record. This matters for empty text and null,
            // which decode to 0 quietly.
            EXPECT_EQ(logging.count(refusalText), 0u);
        } else {
            EXPECT_THROW(converter.decode(c.json), tarvel::system::LogicError);
            // The trailing line break makes the match cover the end of the record, so extra
            // characters after the refused text would fail. A count of 1 also rules out a second
            // record for the same refusal.
            EXPECT_EQ(logging.count(refusalText + c.json.asString() + "\n"), 1u) << logging.output();
        }
    }
}

struct EncodeCase
{
    std::string enumeration;
    std::uint32_t number;
    // nullopt means the number must be refused. An empty string would instead be an expected text.
    std::optional<std::string> text;
};

// Probes the upper edge of the number range, where a converter whose table has the wrong length
// would go wrong.
TEST(GeneratedEnumeration, EncodesTheLastValueAndRefusesOnePastItWithoutRecord)
{
    // TypeUnit ends at 44 and TypeDevice at 40 with the same text, so 45 and 41 are the first
    // numbers outside. cde::PotiAmpPre has the single number 0, which makes 1 its first refusal.
    const std::vector<EncodeCase> cases = {
        {"vtx::enums::TypeUnit", 44, "VTL930ABDE2000"},
        {"vtx::enums::TypeUnit", 45, std::nullopt},
        {"vtx::enums::TypeDevice", 40, "VTL930ABDE2000"},
        {"vtx::enums::TypeDevice", 41, std::nullopt},
        {"vtx::enums::OutputMode", 10, "Power"},
        {"vtx::enums::StateRfOperate", 6, std::nullopt},
        {"vtx::enums::OpStateAmpIn", 4, std::nullopt},
        {"vtx::enums::cde::PotiPd", 2, std::nullopt},
        {"vtx::enums::cde::PotiAmpPre", 0, "thrCntrl"},
        {"vtx::enums::cde::PotiAmpPre", 1, std::nullopt},
    };
    // Not reset between cases, so the check after the loop covers them together.
    LogCapture logging;
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.enumeration + " " + std::to_string(c.number));
        const Codec& converter = codecOf(c.enumeration);
        if (c.text) {
            // Comparing JSON values checks the kind as well: a number in place of the text would
            // not be equal.
            EXPECT_EQ(converter.encode(c.number), Json::Value(*c.text));
        } else {
            EXPECT_THROW(converter.encode(c.number), tarvel::system::LogicError);
        }
    }
    // Unlike a refused text, a refused number throws without writing a record. One count of zero
    // at the end is enough because the capture spans the whole loop.
    EXPECT_EQ(logging.count(refusalText), 0u);
}

// Runs the call, which is expected to throw LogicError, and returns the file and function attached
// to the exception. Another exception type is not caught here and fails the calling test.
template <class Call>
std::pair<std::string, std::string> throwLocation(Call call)
{
    try {
        call();
    } catch (const tarvel::system::LogicError& e) {
        // get_error_info gives a null pointer when the exception lacks that detail, so each
        // pointer is tested before it is read.
        const auto* file = boost::get_error_info<boost::throw_file>(e);
        const auto* function = boost::get_error_info<boost::throw_function>(e);
        const auto* line = boost::get_error_info<boost::throw_line>(e);
        // The line number only has to exist and be positive. Pinning its value would break the
        // test whenever lines move in a header.
        EXPECT_TRUE(line != nullptr && *line > 0);
        // The exception carries an empty message; for a refused text, the text itself is found in
        // the log record.
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "");
        // Copies the strings while the exception is still alive, since the pointers lead into it.
        // A missing detail becomes an empty string, which then fails the caller's comparison.
        return {file ? *file : "", function ? *function : ""};
    }
    // ADD_FAILURE is non-fatal and so may be used in a function that returns a value. The empty
    // pair lets the caller carry on to its own comparisons.
    ADD_FAILURE() << "not refused";
    return {};
}

// The location is the header's include path and the operation's signature,
// whatever the compiler or the build folder.
TEST(GeneratedEnumeration, RefusalsCarryTheConverterHeaderAndSignatureLiterally)
{
    // Catches the records that refused texts write; this test does not count them.
    LogCapture logging;
    const auto decode = throwLocation([] { cde::PotiAmpPreConverter::fromJsonToVal(Json::Value("currDrain")); });
    EXPECT_EQ(decode.first, "TarvelVop/converter/vtx/enums/cde/PotiAmpPreConverter.h");
    EXPECT_EQ(decode.second, "static tarvel::vop::vtx::enums::cde::PotiAmpPreConverter::type "
                             "tarvel::vop::vtx::enums::cde::PotiAmpPreConverter::fromJsonToVal(const Json::Value&)");

    // OpStateAmpIn's last number is 3, so 4 is the first one its encoder refuses.
    const auto encode = throwLocation([] { OpStateAmpInConverter::fromValToJsonValue(static_cast<OpStateAmpIn>(4)); });
    EXPECT_EQ(encode.first, "TarvelVop/converter/vtx/enums/OpStateAmpInConverter.h");
    EXPECT_EQ(encode.second,
              "static Json::Value tarvel::vop::vtx::enums::OpStateAmpInConverter::fromValToJsonValue(const type&)");

    // Passes a std::string whose content includes the JSON quotes. The reported signature is still
    // the one taking a Json::Value. "fg" is a PdType text, while FreqRange spells it "FG".
    const auto text = throwLocation([] { FreqRangeConverter::fromJsonToVal(std::string(R"("fg")")); });
    EXPECT_EQ(text.first, "TarvelVop/converter/vtx/enums/FreqRangeConverter.h");
    EXPECT_EQ(text.second, "static tarvel::vop::vtx::enums::FreqRangeConverter::type "
                           "tarvel::vop::vtx::enums::FreqRangeConverter::fromJsonToVal(const Json::Value&)");
}

// Goes through operator<<, a separate path from the JSON converters used elsewhere in these tests.
template <class T>
std::string streamed(T value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Streaming is more lenient than encoding: a number outside the enumeration writes nothing and
// does not throw.
TEST(GeneratedEnumeration, UnitAndDeviceTypesStreamTheirDesignationsAndNothingOutside)
{
    EXPECT_EQ(streamed(TypeUnit::undefined), "undefined");
    EXPECT_EQ(streamed(TypeUnit::VTA930CDE200), "VTA930CDE200");
    EXPECT_EQ(streamed(static_cast<TypeUnit>(45)), "");
    EXPECT_EQ(streamed(TypeDevice::undefined), "undefined");
    EXPECT_EQ(streamed(TypeDevice::VTA930CDE200), "VTA930CDE200");
    // TypeUnit gives the same designation the number 8, so the two enumerations agree in text but
    // must not be cast into each other.
    EXPECT_EQ(static_cast<std::uint32_t>(TypeDevice::VTA930CDE200), 6u);
    EXPECT_EQ(streamed(static_cast<TypeDevice>(41)), "");
    // 41 values numbered 0 to 40 make 41 the first number outside, which is the one streamed just
    // above.
    EXPECT_EQ(tarvel::vop::detail::enumCount<TypeDevice>(), 41u);
}

} // namespace
} // namespace tarvel::vop::test
