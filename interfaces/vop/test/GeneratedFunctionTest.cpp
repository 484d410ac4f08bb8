// The generated function types: their descriptions against golden texts and
// against a consumer's reading (Python), and their call codecs called
// directly on JSON values with recording handlers.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "TarvelVop/function/common/FunctionBoolVoidSig.h"
#include "TarvelVop/function/common/VoidToVoidFunctionSig.h"
#include "TarvelVop/function/vtx/functions/BoolAmpBiasCurrentSig.h"
#include "TarvelVop/function/vtx/functions/BoolAmpsPercentSig.h"
#include "TarvelVop/function/vtx/functions/BoolCalRfInSig.h"
#include "TarvelVop/function/vtx/functions/BoolGainSig.h"
#include "TarvelVop/function/vtx/functions/BoolOpStateAmpSig.h"
#include "TarvelVop/function/vtx/functions/BoolSelectPathGroupDeviceSig.h"
#include "TarvelVop/function/vtx/functions/BoolU7Sig.h"
#include "TarvelVop/function/vtx/functions/LimitCurrGetSig.h"
#include "TarvelVop/function/vtx/functions/LimitCurrSetSig.h"
#include "TarvelVop/function/vtx/functions/LimitTempSetSig.h"
#include "TarvelVop/function/vtx/functions/PabPotiGetSig.h"
#include "TarvelVop/function/vtx/functions/PabPotiSetSig.h"
#include "TarvelVop/function/vtx/functions/PdProbeMvGetUnitSig.h"
#include "TarvelVop/function/vtx/functions/PreAmpGainSetSig.h"
#include "TarvelVop/function/vtx/functions/RfOnMainAmpsSig.h"
#include "TarvelVop/function/vtx/functions/SwitchPortConfigGetAllSig.h"
#include "TarvelVop/function/vtx/functions/cde/BoolGpioAmpMainSig.h"
#include "TarvelVop/function/vtx/functions/cde/BoolPotiAmpMainSetSig.h"
#include "TarvelVop/function/vtx/functions/cde/BoolPotiPdSetSig.h"
#include "TarvelVop/function/vtx/functions/fg/BoolGpioAmpPreSig.h"
#include "TarvelVop/test/GoldenFunctionFragments.h"
#include "TarvelVop/test/TypeRegistry.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"

#include "CallText.h"
#include "LogCapture.h"

namespace tarvel::vop::test {
namespace {

namespace functions = vtx::functions;
using system::JsonUtility;


// ---- descriptions ---------------------------------------------------------

const RegisteredFunction& registeredFunction(std::string_view name)
{
    // Linear search over the registry. The result is a reference to the table's own entry, so
    // nothing is copied.
    for (const RegisteredFunction& function : registeredFunctions) {
        if (function.name == name) {
            return function;
        }
    }
    // A golden text whose type is not registered ends the test with this message rather than being
    // passed over.
    throw std::out_of_range("no registered function type " + std::string(name));
}

// Walks the golden texts and looks up each type, so a registered type without a golden text is not
// reported by this test.
TEST(GeneratedFunction, EveryGoldenFragmentEqualsGetTypeDescByteForByte)
{
    for (const auto& [name, fragment] : goldenFunctionFragments) {
        SCOPED_TRACE(name);
        EXPECT_EQ(registeredFunction(name).fragment(), fragment);
    }
}

// Every description as a consumer reads it: JSON without repeated keys, an
// "argumentType" (without it the caller's framework would check no
// argument) and a "resultType", both valid draft-4 schemas, the parameters
// of the table in order.
TEST(GeneratedFunction, EveryFragmentIsReadableJsonWithTwoValidSchemasForPython)
{
    // The checker script and the tables are read from the source tree, whose root comes from the
    // environment.
    const char* source = std::getenv("KX_SOURCE_DIR");
    // Must stop the test here: building a std::string from a null pointer below would be undefined
    // behaviour.
    ASSERT_NE(source, nullptr);
    kx::testing::TempDir dir;
    const std::string fragmentsPath = dir.file("fragments.tsv");
    {
        // Closing the stream at the end of this block puts the complete file on disk before the
        // child process reads it.
        std::ofstream fragments(fragmentsPath);
        for (const RegisteredFunction& function : registeredFunctions) {
            // One line per type, with a tab between name and description. A line break inside a
            // description would split its record in two.
            fragments << function.name << '\t' << function.fragment() << '\n';
        }
    }
    // -B keeps Python from writing bytecode files, so the run leaves no cache directory in the
    // source tree.
    const auto result = kx::testing::runProgram(
        {kx::testing::ChildProcess::python(), "-B", std::string(source) + "/interfaces/vop/test/fragment_check.py",
         std::string(source) + "/interfaces/vop/tables", fragmentsPath},
        {}, std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // A lower bound on the registry's size. With an empty or much reduced table, the loop above
    // would write little and the check would prove nothing.
    EXPECT_GT(std::size(registeredFunctions), 80u);
}

// ---- the provider side ------------------------------------------------------

struct CodecCase
{
    // Label for the failure trace; it has no influence on the call.
    std::string_view shape;
    std::string_view arguments; // JSON text of the argument object
    // Calls the codec with a handler that writes its arguments into `call`.
    std::function<Json::Value(Json::Value& args, std::string& call)> run;
    // Enumerations appear as # and their number, texts in quotes and amps as {bus,module}, so the
    // expected string shows the decoded type as well as the value.
    std::string_view call;   // the handler's arguments as callText writes them
    // Object members stand in alphabetical order because JsonCpp stores them sorted by key,
    // whatever the order in the C++ structure.
    std::string_view result; // the encoded result, compact
};

// Binds a function type to a factory for its handler. The handler needs a reference to the string
// of the current run, which does not exist while the table is built, so the factory is stored and
// the handler is made per call.
template <class Sig, class Make>
auto codec(Make make)
{
    // Copies the factory, because the returned lambda is kept in the table long after this
    // function has ended.
    return [make](Json::Value& args, std::string& call) { return Sig::call(make(call), args); };
}

// Each entry is one call from JSON arguments to JSON result. A new entry needs a handler whose
// parameters fit the function type, and an expected call text in the handler's parameter order,
// not in the order of the JSON members.
const CodecCase codecCases[] = {
    {"void, no parameter", "{}", codec<common::VoidToVoidFunctionSig>([](std::string& call) {
         // Writing "()" proves that the handler ran, since the test starts the string with another
         // text. The result of a void function is encoded as JSON null.
         return [&call] { call = callText(); };
     }),
     "()", "null"},
    {"void ignores what the argument holds", R"({"value": 1})",
     codec<common::VoidToVoidFunctionSig>([](std::string& call) { return [&call] { call = callText(); }; }), "()",
     "null"},
    {"flag, no parameter", "{}", codec<common::FunctionBoolVoidSig>([](std::string& call) {
         return [&call] {
             call = callText();
             return true;
         };
     }),
     "()", "true"},
    {"one parameter", R"({"value": 127})", codec<functions::BoolU7Sig>([](std::string& call) {
         return [&call](std::uint64_t value) {
             call = callText(value);
             return false;
         };
     }),
     "(127)", "false"},
    {"text result, structure parameter beyond its bound", R"({"value": {"value": 20000, "type": "cdeMainDrvMin"}})",
     codec<functions::LimitCurrSetSig>([](std::string& call) {
         // 20000 reaches the handler unchanged: the codec converts arguments and leaves the bound
         // to the schema or the handler.
         return [&call](vtx::structs::limits::CurrentWithType limit) {
             call = callText(limit.value, limit.type);
             return std::string("set");
         };
     }),
     "(20000, #1)", R"("set")"},
    {"structure result", R"({"unitNo": 3, "busNo": 1})", codec<functions::PabPotiGetSig>([](std::string& call) {
         return [&call](std::uint64_t unitNo, std::uint64_t busNo) {
             call = callText(unitNo, busNo);
             // The structure is filled as value then message, yet the expected text begins with
             // errorMessage because of the sorted keys.
             return vtx::structs::ValueUnsignedWithErrorMessage{7, ""};
         };
     }),
     "(3, 1)", R"({"errorMessage":"","value":7})"},
    {"vector result", "{}", codec<functions::SwitchPortConfigGetAllSig>([](std::string& call) {
         return [&call] {
             call = callText();
             // Value initialisation sets the members not assigned below to zero, hence "unitNo":0
             // and the "undefined" texts in the expected result.
             vtx::structs::SwitchPortConfigGetAllResult entry{};
             entry.deviceNo = 1;
             // Sets the second element and leaves the first alone, so a swapped or shortened array
             // would show in the result.
             entry.switchConfig[1].switchType = vtx::enums::SwitchType::N_Drum;
             return std::vector{entry};
         };
     }),
     "()",
     R"([{"deviceNo":1,"errorMessage":"","switchConfig":[{"switchType":"undefined","switchUse":"undefined"},{"switchType":"N_Drum","switchUse":"undefined"}],"unitNo":0}])"},
    {"empty vector result", "{}", codec<functions::SwitchPortConfigGetAllSig>([](std::string& call) {
         // An empty vector has to go out as an empty array; null would be a different JSON kind
         // for the caller.
         return [&call] {
             call = callText();
             return std::vector<vtx::structs::SwitchPortConfigGetAllResult>{};
         };
     }),
     "()", "[]"},
    {"decimal result", R"({"busNo": 1, "pdNo": 0})", codec<functions::PdProbeMvGetUnitSig>([](std::string& call) {
         return [&call](std::uint64_t busNo, std::uint64_t pdNo) {
             call = callText(busNo, pdNo);
             return 1.5;
         };
     }),
     "(1, 0)", "1.5"},
    {"two parameters, enumeration first", R"({"poti": "currGate", "value": 512})",
     codec<functions::cde::BoolPotiAmpMainSetSig>([](std::string& call) {
         return [&call](vtx::enums::cde::PotiAmpMain poti, std::uint64_t value) {
             // "currGate" is number 2 of its enumeration and is recorded as #2, which shows that
             // the handler receives the enumerator and not the text.
             call = callText(poti, value);
             return true;
         };
     }),
     "(#2, 512)", "true"},
    {"enumeration", R"({"value": "biasCurrentCal"})", codec<functions::BoolOpStateAmpSig>([](std::string& call) {
         return [&call](vtx::enums::OpStateAmpOut value) {
             // "biasCurrentCal" is 3 in OpStateAmpOut, whereas OpStateAmpIn refuses that text, so
             // the case also fixes which enumeration this function uses.
             call = callText(value);
             return true;
         };
     }),
     "(#3)", "true"},
    {"enumeration and flag", R"({"gpio": "attD3", "value": true})",
     codec<functions::fg::BoolGpioAmpPreSig>([](std::string& call) {
         return [&call](vtx::enums::fg::GpioAmpPre gpio, bool value) {
             call = callText(gpio, value);
             return true;
         };
     }),
     "(#6, true)", "true"},
    {"four parameters with a decimal", R"({"unitNo": 1, "busNo": 2, "ampNo": 3, "gainValue": -31.75})",
     codec<functions::PreAmpGainSetSig>([](std::string& call) {
         return [&call](std::uint64_t unitNo, std::uint64_t busNo, std::uint64_t ampNo, double gainValue) {
             // -31.75 has an exact binary representation, so the recorded text does not depend on
             // rounding.
             call = callText(unitNo, busNo, ampNo, gainValue);
             return std::string();
         };
     }),
     "(1, 2, 3, -31.75)", R"("")"},
    {"four parameters with enumerations and vectors",
     R"({"operatingClass": "A", "outputMode": "Power", "ampConfigurations": [{"bus": 3, "module": 1, "values": [1, 2, 3, 4, 5, 6, 7, 8]}], "pdConfigurations": []})",
     codec<functions::RfOnMainAmpsSig>([](std::string& call) {
         return [&call](vtx::enums::OperatingClass operatingClass, vtx::enums::OutputMode outputMode,
                        std::vector<vtx::structs::RfOnMainAmpsAmpConfig> amps,
                        std::vector<vtx::structs::RfOnMainAmpsPdConfig> pds) {
             // The vectors are recorded by their sizes, here 1 and 0. The cast gives callText the
             // same unsigned type as the other numbers.
             call = callText(operatingClass, outputMode, std::uint64_t(amps.size()), std::uint64_t(pds.size()));
             // Guards the element access, since amps[0] on an empty vector would be undefined.
             // Index 6 reads the seventh value, 7, which together with index 0 shows that the
             // order is kept.
             call += amps.empty() ? "" : callText(amps[0].bus, amps[0].module, amps[0].values[0], amps[0].values[6]);
             return true;
         };
     }),
     "(#9, #10, 1, 0)(3, 1, 1, 7)", "true"},
    {"signed, -1 admitted", R"({"deviceRfGroupIndex": -1, "systemRfGroupIndex": 3})",
     codec<functions::BoolSelectPathGroupDeviceSig>([](std::string& call) {
         // Both parameters are signed, so -1 arrives as -1 and not as a huge unsigned number.
         return [&call](std::int64_t device, std::int64_t system) {
             call = callText(device, system);
             return true;
         };
     }),
     "(-1, 3)", "true"},
    {"nested structure", R"({"value": {"amp": {"bus": 1, "module": 2}, "currentIndex": 7, "milliAmpere": 19999}})",
     codec<functions::BoolAmpBiasCurrentSig>([](std::string& call) {
         return [&call](vtx::structs::AmpBiasCurrent value) {
             // The inner amp is recorded as {1,2} ahead of the two numbers, so a mix-up between
             // nested and outer members would be visible.
             call = callText(value.amp, value.currentIndex, value.milliAmpere);
             return true;
         };
     }),
     "({1,2}, 7, 19999)", "true"},
    {"doubly nested amps",
     R"({"amps": {"amps": [{"bus": 1, "module": 0}, {"bus": 3, "module": 3}], "percent": 50, "error": true}})",
     codec<functions::BoolAmpsPercentSig>([](std::string& call) {
         return [&call](vtx::structs::AmpsPercent value) {
             // at() throws when an amp is missing, which fails the test cleanly where plain
             // indexing would read past the end.
             call = callText(value.amps.at(0), value.amps.at(1), value.percent, value.error);
             return false;
         };
     }),
     "({1,0}, {3,3}, 50, true)", "false"},
    {"text parameter stays text", R"({"unitNo": 1, "busNo": 0, "potiValue": "0512"})",
     codec<functions::PabPotiSetSig>([](std::string& call) {
         return [&call](std::uint64_t unitNo, std::uint64_t busNo, std::string potiValue) {
             // The leading zero is the point of this case: a detour through a number would turn
             // "0512" into 512.
             call = callText(unitNo, busNo, potiValue);
             return potiValue;
         };
     }),
     R"((1, 0, "0512"))", R"("0512")"},

    // Missing members read as the zero value.
    {"missing enumeration", R"({"value": 512})", codec<functions::cde::BoolPotiAmpMainSetSig>([](std::string& call) {
         return [&call](vtx::enums::cde::PotiAmpMain poti, std::uint64_t value) {
             // The absent "poti" becomes #0, while the value that was sent still lands in its own
             // parameter; a gap does not shift the arguments.
             call = callText(poti, value);
             return true;
         };
     }),
     "(#0, 512)", "true"},
    {"missing flag and enumeration", "{}", codec<functions::cde::BoolGpioAmpMainSig>([](std::string& call) {
         return [&call](vtx::enums::cde::GpioAmpMain gpio, bool value) {
             call = callText(gpio, value);
             return true;
         };
     }),
     "(#0, false)", "true"},
    {"missing numbers and text", "{}", codec<functions::PabPotiSetSig>([](std::string& call) {
         return [&call](std::uint64_t unitNo, std::uint64_t busNo, std::string potiValue) {
             call = callText(unitNo, busNo, potiValue);
             return std::string("x");
         };
     }),
     R"((0, 0, ""))", R"("x")"},
    {"missing decimal, null argument", "null", codec<functions::BoolGainSig>([](std::string& call) {
         return [&call](double value) {
             // The argument here is JSON null, not an empty object, and the decimal still reads as
             // 0.
             call = callText(value);
             return true;
         };
     }),
     "(0)", "true"},
    {"missing selector", "{}", codec<functions::LimitCurrGetSig>([](std::string& call) {
         return [&call](vtx::enums::limits::Currents valueName) {
             // An absent selector is decoded as number 0 without a refusal. An unknown text in the
             // same member is refused, as a later test shows.
             call = callText(valueName);
             return vtx::structs::ValueUnsignedWithErrorMessage{};
         };
     }),
     "(#0)", R"({"errorMessage":"","value":0})"},
};

// Checks the three stages separately for each table entry: the recorded call covers decoding and
// the handler, the returned JSON covers encoding.
TEST(GeneratedFunction, TheCodecDecodesTheArgumentsCallsTheHandlerAndEncodesItsResult)
{
    for (const CodecCase& c : codecCases) {
        SCOPED_TRACE(std::string(c.shape) + ": " + std::string(c.arguments));
        // A fresh, modifiable value per case, because the codec takes the arguments by non-const
        // reference and may add members to them.
        Json::Value args = JsonUtility::toJsonValue(c.arguments);
        // Differs from the "()" that a handler without parameters writes, so a codec that skipped
        // its handler would fail the comparison.
        std::string call = "not called";
        const Json::Value result = c.run(args, call);
        EXPECT_EQ(call, c.call);
        EXPECT_EQ(compact(result), c.result);
    }
}

// Fixes a side effect on the caller's JSON value: decoding may change the object at its top level
// but must leave nested structures as they came.
TEST(GeneratedFunction, MissingTopLevelMembersAreAddedAndStructureMembersAreNot)
{
    Json::Value args = JsonUtility::toJsonValue(R"({"value": 512})");
    functions::cde::BoolPotiAmpMainSetSig::call([](auto, auto) { return true; }, args);
    // The lookup of the absent "poti" leaves a null member behind. It is listed first because of
    // the sorted keys.
    EXPECT_EQ(compact(args), R"({"poti":null,"value":512})");

    Json::Value nested = JsonUtility::toJsonValue(R"({"value": {"volt": 1.5}})");
    std::string call;
    functions::BoolCalRfInSig::call(
        [&call](vtx::structs::CalRfIn value) {
            call = callText(value.volt, value.dBm);
            return true;
        },
        nested);
    // dBm was not sent and reads as 0 inside the structure.
    EXPECT_EQ(call, "(1.5, 0)");
    // The nested object still holds volt alone, so reading a structure did not insert a null for
    // dBm.
    EXPECT_EQ(compact(nested), R"({"value":{"volt":1.5}})");
}

// Checks the JSON kind in addition to the value, because integer and real values can compare or
// print alike while schema checks treat them differently.
TEST(GeneratedFunction, NumbersGoOutWithTheirOwnJsonKinds)
{
    // Starts without members and is shared by both calls. The handlers ignore their arguments, so
    // it does not matter what the first call leaves in it.
    Json::Value noArgs(Json::objectValue);
    const auto unsignedResult = functions::PabPotiGetSig::call(
        [](std::uint64_t, std::uint64_t) { return vtx::structs::ValueUnsignedWithErrorMessage{1, "e"}; }, noArgs);
    EXPECT_EQ(unsignedResult["value"].type(), Json::uintValue);
    const auto realResult = functions::PdProbeMvGetUnitSig::call([](std::uint64_t, std::uint64_t) { return 2.0; },
                                                                 noArgs);
    // 2.0 has no fraction and would be easy to send as an integer; the result type is a decimal,
    // so its kind must stay real.
    EXPECT_EQ(realResult.type(), Json::realValue);

    const Json::Value signedArgs = functions::BoolSelectPathGroupDeviceSig::encodeArgs(-1, 3);
    EXPECT_EQ(compact(signedArgs), R"({"deviceRfGroupIndex":-1,"systemRfGroupIndex":3})");
    // 3 is positive, yet it goes out as a signed integer because the parameter's C++ type decides
    // the kind, not the value.
    EXPECT_EQ(signedArgs["systemRfGroupIndex"].type(), Json::intValue);
    const Json::Value potiArgs = functions::cde::BoolPotiPdSetSig::encodeArgs(vtx::enums::cde::PotiPd::fwdOffset, 100);
    EXPECT_EQ(compact(potiArgs), R"({"poti":"fwdOffset","value":100})");
    EXPECT_EQ(potiArgs["value"].type(), Json::uintValue);
}

// A refused argument has to stop the call before the handler can act on a wrong or default value.
TEST(GeneratedFunction, AnUnknownEnumerationTextIsRecordedOnceAndTheHandlerIsNotCalled)
{
    LogCapture log;
    // "cdeMainMax" is a valid text of limits::Temps but not of limits::Currents, so the refusal
    // depends on using the right table.
    Json::Value args = JsonUtility::toJsonValue(R"({"valueName": "cdeMainMax"})");
    bool called = false;
    EXPECT_THROW(functions::LimitCurrGetSig::call(
                     [&called](vtx::enums::limits::Currents) {
                         called = true;
                         return vtx::structs::ValueUnsignedWithErrorMessage{};
                     },
                     args),
                 system::LogicError);
    // Checked separately, because the exception alone would not show whether the handler had run
    // before it.
    EXPECT_FALSE(called);
    EXPECT_EQ(log.count(refusalText), 1u) << log.output();
    // The count above shows there is a single refusal record; this one shows that it names the
    // refused text.
    EXPECT_EQ(log.count(std::string(refusalText) + "cdeMainMax"), 1u);
}

// Uses two different exceptions to make the order of decoding and calling visible.
TEST(GeneratedFunction, AnEmptyHandlerFailsOnlyAfterTheArgumentsAreDecoded)
{
    Json::Value good = JsonUtility::toJsonValue(R"({"poti": "currGate", "value": 512})");
    // nullptr becomes an empty std::function, which throws bad_function_call when invoked. The
    // arguments are valid, so decoding succeeds and the failure comes from the call.
    EXPECT_THROW(functions::cde::BoolPotiAmpMainSetSig::call(nullptr, good), std::bad_function_call);
    Json::Value none(Json::objectValue);
    EXPECT_THROW(common::VoidToVoidFunctionSig::call(nullptr, none), std::bad_function_call);

    LogCapture log;
    Json::Value refused = JsonUtility::toJsonValue(R"({"poti": "Poti", "value": 512})");
    // The handler is empty here as well, but the unknown text raises LogicError first. Checking
    // the handler before decoding would produce bad_function_call and lose the log record.
    EXPECT_THROW(functions::cde::BoolPotiAmpMainSetSig::call(nullptr, refused), system::LogicError);
    EXPECT_EQ(log.count(std::string(refusalText) + "Poti"), 1u) << log.output();
}

// ---- the caller side --------------------------------------------------------

TEST(GeneratedFunction, TheCallerEncodesWhatTheProviderDecodesAndDecodesWhatItEncodes)
{
    EXPECT_EQ(compact(common::VoidToVoidFunctionSig::encodeArgs()), "{}");
    EXPECT_EQ(compact(common::FunctionBoolVoidSig::encodeArgs()), "{}");

    const vtx::structs::limits::TempWithType limit{150, vtx::enums::limits::Temps::fgPreOvenMax};
    // The structure is wrapped under the parameter's name "value", so that name appears both
    // outside and inside in the expected text.
    Json::Value args = functions::LimitTempSetSig::encodeArgs(limit);
    EXPECT_EQ(compact(args), R"({"value":{"type":"fgPreOvenMax","value":150}})");

    // Values run from 7 down to 1, so a reversed or default-filled array would not compare equal
    // after the round trip.
    const std::vector<vtx::structs::RfOnMainAmpsAmpConfig> amps{{1, 2, {7, 6, 5, 4, 3, 2, 1}}};
    Json::Value onArgs = functions::RfOnMainAmpsSig::encodeArgs(vtx::enums::OperatingClass::step3,
                                                                vtx::enums::OutputMode::increased2, amps, {});
    // Starts as false, so the test also fails if the handler is not called at all.
    bool same = false;
    functions::RfOnMainAmpsSig::call(
        [&](vtx::enums::OperatingClass operatingClass, vtx::enums::OutputMode outputMode,
            std::vector<vtx::structs::RfOnMainAmpsAmpConfig> decodedAmps,
            std::vector<vtx::structs::RfOnMainAmpsPdConfig> decodedPds) {
            // Compares enumerators and whole vectors instead of text, which covers members that
            // callText would not print. The empty second vector must come back empty.
            same = operatingClass == vtx::enums::OperatingClass::step3 &&
                   outputMode == vtx::enums::OutputMode::increased2 && decodedAmps == amps && decodedPds.empty();
            return true;
        },
        onArgs);
    EXPECT_TRUE(same);

    EXPECT_TRUE(common::FunctionBoolVoidSig::decodeResult("true"));
    // For a flag, null and unparsable text both decode to false without an exception, so a caller
    // cannot tell them from a real false.
    EXPECT_FALSE(common::FunctionBoolVoidSig::decodeResult("null"));
    EXPECT_FALSE(common::FunctionBoolVoidSig::decodeResult("not json"));
    EXPECT_EQ(functions::LimitCurrSetSig::decodeResult(R"("done")"), "done");
    // The members arrive here in the reverse of their sorted order, since decoding goes by name.
    // The parentheses around the expected structure keep the macro from splitting it at the comma.
    EXPECT_EQ(functions::PabPotiGetSig::decodeResult(R"({"value": 9, "errorMessage": "late"})"),
              (vtx::structs::ValueUnsignedWithErrorMessage{9, "late"}));
    EXPECT_DOUBLE_EQ(functions::PdProbeMvGetUnitSig::decodeResult("-0.25"), -0.25);
    // A void function never reads the answer.
    EXPECT_NO_THROW(common::VoidToVoidFunctionSig::decodeResult("{not json"));
    // Checked at compile time: callers may rely on Result being void, not on some placeholder
    // type.
    static_assert(std::is_void_v<common::VoidToVoidFunctionSig::Result>);
}

} // namespace
} // namespace tarvel::vop::test
