// The generated function-node classes on private Redis servers: provided
// nodes called by an independent Python peer (function_peer.py), required
// nodes calling it, the argument check, the waiting unpublish and the
// handler that withdraws its node while it runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <json/value.h>

#include "kx/testing/PythonPeer.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/ProtectedRun.h"

#include "CallText.h"
#include "LogCapture.h"
#include "TarvelVop/converter/common/FunctionBoolStringConverter.h"
#include "TarvelVop/converter/common/FunctionBoolVoidConverter.h"
#include "TarvelVop/converter/common/VoidToVoidFunctionConverter.h"
#include "TarvelVop/converter/vtx/functions/BoolAmpBiasCurrentConverter.h"
#include "TarvelVop/converter/vtx/functions/BoolOpStateAmpConverter.h"
#include "TarvelVop/converter/vtx/functions/BoolSelectPathGroupDeviceConverter.h"
#include "TarvelVop/converter/vtx/functions/BoolU7Converter.h"
#include "TarvelVop/converter/vtx/functions/PabPotiGetConverter.h"
#include "TarvelVop/converter/vtx/functions/PreAmpGainSetConverter.h"
#include "TarvelVop/converter/vtx/functions/StoreSystemConfigConverter.h"
#include "TarvelVop/converter/vtx/functions/SwitchPortConfigGetAllConverter.h"
#include "TarvelVop/detail/Metadata.h"
#include "TarvelVop/detail/UnpublishWhileExecution.h"
#include "TarvelVop/function/common/ProvidedFunctionBoolStringNode.h"
#include "TarvelVop/function/common/ProvidedFunctionBoolVoidNode.h"
#include "TarvelVop/function/common/ProvidedVoidToVoidFunctionNode.h"
#include "TarvelVop/function/common/RequiredFunctionBoolStringNode.h"
#include "TarvelVop/function/common/RequiredFunctionBoolVoidNode.h"
#include "TarvelVop/function/common/RequiredVoidToVoidFunctionNode.h"
#include "TarvelVop/function/vtx/functions/ProvidedBoolAmpBiasCurrentNode.h"
#include "TarvelVop/function/vtx/functions/ProvidedBoolOpStateAmpNode.h"
#include "TarvelVop/function/vtx/functions/ProvidedBoolSelectPathGroupDeviceNode.h"
#include "TarvelVop/function/vtx/functions/ProvidedBoolU7Node.h"
#include "TarvelVop/function/vtx/functions/ProvidedPabPotiGetNode.h"
#include "TarvelVop/function/vtx/functions/ProvidedPreAmpGainSetNode.h"
#include "TarvelVop/function/vtx/functions/ProvidedStoreSystemConfigNode.h"
#include "TarvelVop/function/vtx/functions/ProvidedSwitchPortConfigGetAllNode.h"
#include "TarvelVop/function/vtx/functions/RequiredBoolAmpBiasCurrentNode.h"
#include "TarvelVop/function/vtx/functions/RequiredBoolOpStateAmpNode.h"
#include "TarvelVop/function/vtx/functions/RequiredBoolSelectPathGroupDeviceNode.h"
#include "TarvelVop/function/vtx/functions/RequiredBoolU7Node.h"
#include "TarvelVop/function/vtx/functions/RequiredPabPotiGetNode.h"
#include "TarvelVop/function/vtx/functions/RequiredPreAmpGainSetNode.h"
#include "TarvelVop/function/vtx/functions/RequiredSwitchPortConfigGetAllNode.h"

namespace tarvel::vop::test {
namespace {

using namespace std::chrono_literals;
namespace functions = vtx::functions;
using vtx::enums::OpStateAmpOut;

// Builds the metadata string for a node, with the same service entry in both list arguments; the
// type description comes from the converter, so provided and required nodes of one function type
// get matching metadata.
std::string metadataOf(std::string_view functionType, unsigned int timeoutMs = 2000)
{
    return detail::metadata::function({detail::metadata::service}, {detail::metadata::service}, functionType,
                                      timeoutMs);
}

/// What the handlers saw, across worker threads.
class Record
{
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a test can compare the entries while a worker thread
    // may still add more.
    std::vector<std::string> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::size_t size() const { return all().size(); }

private:
    mutable std::mutex m_mutex; // guards m_entries
    std::vector<std::string> m_entries;
};

/// Holds handlers until opened; counts who came in.
class Gate
{
public:
    // Counts the caller before blocking, so waitEntered can see a handler that is still held. The
    // notification is for that waiter; the handler itself sleeps until m_open is set, or returns
    // at once if it already is.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // There is no way to close the gate again: after this, later handlers pass without stopping,
    // though they are still counted.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Returns false if fewer than count handlers have arrived within ten seconds, so a lost call
    // fails the test instead of hanging it. The comparison is "at least", because handlers may
    // arrive faster than the test looks.
    bool waitEntered(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_entered >= count; });
    }
    int entered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    mutable std::mutex m_mutex; // guards the members below
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_open = false;
};

// Shares one Redis server set and one Python peer across the suite, while each test gets its own
// transport and context. Node names carry the test's name, which keeps tests apart on the shared
// server.
class FunctionNodes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The servers must exist first, because the peer receives their address and port on its
        // command line.
        servers = std::make_unique<kx::testing::RedisServers>();
        peer = std::make_unique<kx::testing::PythonPeer>(
            "interfaces/vop/test/function_peer.py",
            std::vector<std::string>{"--host", servers->framework().address(), "--port",
                                     std::to_string(servers->framework().port())});
    }
    static void TearDownTestSuite()
    {
        // Reverse order of the setup: the peer ends while the server it was started against still
        // exists.
        peer.reset();
        servers.reset();
    }

    void SetUp() override
    {
        // The last argument is the number of workers; several of them let calls and handlers of
        // one test overlap, whereas GatedProvider below asks for exactly one.
        transport = commframework::createTransporter(commframework::Transporters::redis, system::protectedRun, 4);
        context = transport->createTransportContext("127.0.0.1");
        prefix = std::string("kxvop:") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    void TearDown() override
    {
        // The test's own hold on the context is given up before the transport stops and joins its
        // threads.
        context.reset();
        transport->stopAndJoin();
    }

    std::string node(std::string_view suffix) const { return prefix + ":" + std::string(suffix); }

    static std::string python(const std::string& line) { return peer->command(line); }
    // Lets Python call a provided node and returns its reply line: "RESULT " followed by the JSON
    // answer, or "TIMEOUT" if none came within timeoutMs. Tests that expect silence pass a short
    // time to stay quick.
    static std::string call(const std::string& name, const std::string& args, unsigned int timeoutMs = 3000)
    {
        return python("CALL " + name + " " + std::to_string(timeoutMs) + " " + args);
    }
    static std::string redis(const std::string& command) { return servers->framework().command(command); }

    static inline std::unique_ptr<kx::testing::RedisServers> servers;
    static inline std::unique_ptr<kx::testing::PythonPeer> peer;
    std::shared_ptr<commframework::ITransport> transport;
    std::shared_ptr<commframework::TransportContext> context;
    std::string prefix;
};

/// A provided node published with a recording handler, and a required node
/// of the same function type against a Python provider.
struct Bound
{
    // Holding both nodes here keeps them alive for the length of a table row; releasing the
    // provided node earlier would leave Python nothing to call.
    std::shared_ptr<zol::GenericProvidedFunctionNode> provided;
    std::shared_ptr<zol::RequiredAccessNode> required;
    std::function<std::string()> callPython; // the callable of getCall, its result as text
};

using Bind = std::function<Bound(const std::shared_ptr<commframework::TransportContext>&, const std::string& provided,
                                 const std::string& required, Record& record)>;

/// `handler(record)` makes the typed handler; `invoke(callable)` calls the
/// required node's callable and renders its result.
template <class Provided, class Required, class Converter, class Handler, class Invoke>
Bind bind(Handler handler, Invoke invoke)
{
    // The typed node, converter and handler disappear behind the Bind signature, so rows of
    // different function types share one table. The handler keeps a reference to the record, which
    // therefore has to outlive the returned Bound.
    return [handler, invoke](const std::shared_ptr<commframework::TransportContext>& context,
                             const std::string& providedName, const std::string& requiredName, Record& record) {
        const std::string metadata = metadataOf(Converter::getTypeDesc());
        auto provided = std::make_shared<Provided>(context, providedName, metadata);
        provided->publish(handler(record));
        auto required = std::make_shared<Required>(context, requiredName, 3000, metadata);
        // The callable captures the required node itself, not just the result of getCall, because
        // a callable from getCall throws once its node is gone.
        return Bound{provided, required, [required, invoke] { return invoke(required->getCall()); }};
    };
}

// One row covers both directions. The first three texts after bind belong to Python calling the
// provided node, the last three to the required node calling Python.
struct ShapeCase
{
    std::string_view shape;
    Bind bind;
    std::string_view pythonArgs;   // Python's call of the provided node
    std::string_view handlerSaw;   // its handler's arguments
    std::string_view answer;       // what Python receives
    std::string_view pythonAnswer; // Python's answer to the required node
    std::string_view callerArgs;   // what Python receives from it, keys sorted
    std::string_view decoded;      // what its callable returns
};

// The literals are compared as exact text, so member order and spacing count in the expected ones.
// Texts that Python sends may be spaced freely, as the row with the structure result shows.
const ShapeCase shapeCases[] = {
    {"void, no parameter; a void answer is not parsed",
     bind<common::ProvidedVoidToVoidFunctionNode, common::RequiredVoidToVoidFunctionNode,
          common::VoidToVoidFunctionConverter>([](Record& r) { return [&r] { r.add(callText()); }; },
                                               [](auto call) {
                                                   // The row's Python answer is "{not json"; the call
                                                   // returning normally is the proof that a void
                                                   // function never parses what it receives.
                                                   call();
                                                   return std::string("done");
                                               }),
     "{}", "()", "null", "{not json", "{}", "done"},
    {"flag, no parameter",
     bind<common::ProvidedFunctionBoolVoidNode, common::RequiredFunctionBoolVoidNode, common::FunctionBoolVoidConverter>(
         [](Record& r) {
             return [&r] {
                 r.add(callText());
                 return true;
             };
         },
         [](auto call) { return text(call()); }),
     "{}", "()", "true", "false", "{}", "false"},
    {"one parameter",
     bind<functions::ProvidedBoolU7Node, functions::RequiredBoolU7Node, functions::BoolU7Converter>(
         [](Record& r) {
             return [&r](std::uint64_t value) {
                 r.add(callText(value));
                 // The result depends on the argument, so the answer "true" also confirms that 127
                 // arrived undamaged.
                 return value == 127;
             };
         },
         [](auto call) { return text(call(5)); }),
     R"({"value":127})", "(127)", "true", "true", R"({"value":5})", "true"},
    {"two parameters, structure result",
     bind<functions::ProvidedPabPotiGetNode, functions::RequiredPabPotiGetNode, functions::PabPotiGetConverter>(
         [](Record& r) {
             // Parameters go by position here but by name on the wire: Python's
             // {"busNo":1,"unitNo":3} must arrive as (3, 1), which would expose swapped arguments.
             return [&r](std::uint64_t unitNo, std::uint64_t busNo) {
                 r.add(callText(unitNo, busNo));
                 return vtx::structs::ValueUnsignedWithErrorMessage{7, "slow"};
             };
         },
         [](auto call) {
             const auto value = call(2, 0);
             return text(value.value) + " " + text(value.errorMessage);
         }),
     R"({"busNo":1,"unitNo":3})", "(3, 1)", R"({"errorMessage":"slow","value":7})",
     R"({"value": 9, "errorMessage": "x"})", R"({"busNo":0,"unitNo":2})", R"(9 "x")"},
    {"vector result",
     bind<functions::ProvidedSwitchPortConfigGetAllNode, functions::RequiredSwitchPortConfigGetAllNode,
          functions::SwitchPortConfigGetAllConverter>(
         [](Record& r) {
             return [&r] {
                 r.add(callText());
                 vtx::structs::SwitchPortConfigGetAllResult entry{};
                 entry.deviceNo = 1;
                 // Only the second switch is set; the first keeps its zero value, so the expected
                 // answer shows "undefined" there and "N_Drum" after it.
                 entry.switchConfig[1].switchType = vtx::enums::SwitchType::N_Drum;
                 return std::vector{entry};
             };
         },
         [](auto call) {
             const auto entries = call();
             // Renders the count and then the device number and first switch type of each entry.
             // Python's two entries give "2 4#7 0#0": the second one is an empty object and
             // decodes to zero values.
             std::string shown = text(std::uint64_t(entries.size()));
             for (const auto& entry : entries) {
                 shown += " " + text(entry.deviceNo) + text(entry.switchConfig[0].switchType);
             }
             return shown;
         }),
     "{}", "()",
     R"([{"deviceNo":1,"errorMessage":"","switchConfig":[{"switchType":"undefined","switchUse":"undefined"},{"switchType":"N_Drum","switchUse":"undefined"}],"unitNo":0}])",
     R"([{"deviceNo": 4, "switchConfig": [{"switchType": "N_Drum"}]}, {}])", "{}", "2 4#7 0#0"},
    {"four parameters with a decimal, text result",
     bind<functions::ProvidedPreAmpGainSetNode, functions::RequiredPreAmpGainSetNode,
          functions::PreAmpGainSetConverter>(
         [](Record& r) {
             return [&r](std::uint64_t unitNo, std::uint64_t busNo, std::uint64_t ampNo, double gain) {
                 // The gains used in this row, -31.75 and 0.5, are exact in binary floating point,
                 // so comparing them as text brings no rounding trouble.
                 r.add(callText(unitNo, busNo, ampNo, gain));
                 return std::string("set");
             };
         },
         [](auto call) { return text(call(1, 0, 3, 0.5)); }),
     R"({"ampNo":3,"busNo":2,"gainValue":-31.75,"unitNo":1})", "(1, 2, 3, -31.75)", R"("set")", R"("done")",
     R"({"ampNo":3,"busNo":0,"gainValue":0.5,"unitNo":1})", R"("done")"},
    {"signed",
     bind<functions::ProvidedBoolSelectPathGroupDeviceNode, functions::RequiredBoolSelectPathGroupDeviceNode,
          functions::BoolSelectPathGroupDeviceConverter>(
         [](Record& r) {
             return [&r](std::int64_t device, std::int64_t system) {
                 r.add(callText(device, system));
                 // True only for a negative index, so the answer to -1 shows that the sign
                 // survived the way through JSON.
                 return device < 0;
             };
         },
         [](auto call) { return text(call(-1, 2)); }),
     R"({"deviceRfGroupIndex":-1,"systemRfGroupIndex":3})", "(-1, 3)", "true", "false",
     R"({"deviceRfGroupIndex":-1,"systemRfGroupIndex":2})", "false"},
    {"enumeration",
     bind<functions::ProvidedBoolOpStateAmpNode, functions::RequiredBoolOpStateAmpNode,
          functions::BoolOpStateAmpConverter>(
         [](Record& r) {
             return [&r](OpStateAmpOut value) {
                 // The enumerator is recorded by number: the text "biasCurrentCal" from Python has
                 // to show up as #3.
                 r.add(callText(value));
                 return true;
             };
         },
         [](auto call) { return text(call(OpStateAmpOut::biasCurrentCal)); }),
     R"({"value":"biasCurrentCal"})", "(#3)", "true", "true", R"({"value":"biasCurrentCal"})", "true"},
    {"nested structure",
     bind<functions::ProvidedBoolAmpBiasCurrentNode, functions::RequiredBoolAmpBiasCurrentNode,
          functions::BoolAmpBiasCurrentConverter>(
         [](Record& r) {
             return [&r](vtx::structs::AmpBiasCurrent value) {
                 r.add(callText(value.amp, value.currentIndex, value.milliAmpere));
                 return true;
             };
         },
         [](auto call) { return text(call(vtx::structs::AmpBiasCurrent{{3, 1}, 2, 500})); }),
     R"({"value":{"amp":{"bus":1,"module":2},"currentIndex":7,"milliAmpere":19999}})", "({1,2}, 7, 19999)", "true",
     "true", R"({"value":{"amp":{"bus":3,"module":1},"currentIndex":2,"milliAmpere":500}})", "true"},
};

TEST_F(FunctionNodes, PythonCallsEveryShapeAndEveryCallableReachesPythonWithItsArguments)
{
    int row = 0;
    for (const ShapeCase& c : shapeCases) {
        SCOPED_TRACE(c.shape);
        // The row number goes into both node names, so no two rows share a node within this test.
        ++row;
        const std::string provided = node("provided" + std::to_string(row));
        const std::string required = node("python" + std::to_string(row));
        Record record;
        // The Python provider has to be in place before callPython runs, since a call without a
        // provider fails at once.
        ASSERT_EQ(python("PROVIDE " + required + " " + std::string(c.pythonAnswer)), "OK");
        const Bound bound = c.bind(context, provided, required, record);

        EXPECT_EQ(call(provided, std::string(c.pythonArgs)), "RESULT " + std::string(c.answer));
        // Comparing the whole list, not just its last entry, also proves that the handler ran
        // exactly once for one call.
        EXPECT_EQ(record.all(), std::vector<std::string>{std::string(c.handlerSaw)});

        EXPECT_EQ(bound.callPython(), c.decoded);
        // ARGS lists the arguments of the calls Python has received for that node; a single
        // element inside the brackets means the callable sent one call.
        EXPECT_EQ(python("ARGS " + required), "ARGS [" + std::string(c.callerArgs) + "]");
        python("WITHDRAW " + required);
    }
}

TEST_F(FunctionNodes, WithoutProviderACallFailsAtOnceAndASilentProviderRunsIntoTheTimeOut)
{
    const std::string name = node("flag");
    // The 300 ms limit matters twice: the first call must fail clearly before it, the second must
    // run into it.
    common::RequiredFunctionBoolVoidNode caller(context, name, 300,
                                                metadataOf(common::FunctionBoolVoidConverter::getTypeDesc(), 300));
    const auto started = std::chrono::steady_clock::now();
    try {
        caller.getCall()();
        ADD_FAILURE() << "called without a provider";
    } catch (const commframework::SetException& e) {
        EXPECT_EQ(system::extractErrorMessage(e), "Function call '" + name + "' not provided");
    }
    // The bound lies below the caller's 300 ms, so a call that merely timed out could not pass as
    // an immediate refusal.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 250ms) << "did not wait for the time-out";

    // The answer "-" makes the peer accept the call without replying. The ARGS check further down
    // confirms that the call did reach it, so the time-out stems from the missing answer.
    ASSERT_EQ(python("PROVIDE " + name + " -"), "OK");
    try {
        caller.getCall()();
        ADD_FAILURE() << "a silent provider answered";
    } catch (const commframework::TimeoutException& e) {
        EXPECT_EQ(system::extractErrorMessage(e), "timeout elapsed for node " + name);
    }
    EXPECT_EQ(python("ARGS " + name), "ARGS [{}]");
    python("WITHDRAW " + name);
}

TEST_F(FunctionNodes, WithoutTheCheckArgumentsAreDecodedAsReceived)
{
    Record record;
    const std::string enumeration = node("enumeration");
    functions::ProvidedBoolOpStateAmpNode opState(context, enumeration,
                                                  metadataOf(functions::BoolOpStateAmpConverter::getTypeDesc()));
    opState.publish([&record](OpStateAmpOut value) {
        record.add(callText(value));
        return true;
    });
    const std::string structure = node("structure");
    functions::ProvidedPabPotiGetNode pabPoti(context, structure,
                                              metadataOf(functions::PabPotiGetConverter::getTypeDesc()));
    pabPoti.publish([&record](std::uint64_t unitNo, std::uint64_t busNo) {
        record.add(callText(unitNo, busNo));
        return vtx::structs::ValueUnsignedWithErrorMessage{};
    });

    LogCapture log;
    // Missing members read as zero values; a value past its bound passes.
    EXPECT_EQ(call(enumeration, "{}"), "RESULT true");
    EXPECT_EQ(call(structure, R"({"unitNo": 99, "extra": 1})"), R"(RESULT {"errorMessage":"","value":0})");
    // The first entry comes from the call without "value", the second from the one without
    // "busNo"; the extra member was ignored.
    EXPECT_EQ(record.all(), (std::vector<std::string>{"(#0)", "(99, 0)"}));

    // A wrong-case enumeration text (the converter's record) and a wrong
    // JSON kind (jsoncpp's exception): no handler call, no answer.
    EXPECT_EQ(call(enumeration, R"({"value": "BiasCurrentCal"})", 500), "TIMEOUT");
    // The log tells the two silent cases apart: the enumeration leaves the converter's record,
    // quoting the text as it was received.
    EXPECT_EQ(log.count(std::string(refusalText) + "BiasCurrentCal"), 1u);
    EXPECT_EQ(call(structure, R"({"unitNo": "3"})", 500), "TIMEOUT");
    // Still the two entries from the successful calls, so neither undecodable call got as far as a
    // handler.
    EXPECT_EQ(record.size(), 2u);

    // A valid call after the failed one shows that the node goes on serving.
    EXPECT_EQ(call(enumeration, R"({"value": "biasCurrentCal"})"), "RESULT true");
    EXPECT_EQ(record.all().back(), "(#3)");
}

TEST_F(FunctionNodes, TheArgumentCheckRefusesWhatTheSchemaForbidsNamingTheNode)
{
    Record record;
    const std::string name = node("checked");
    functions::ProvidedPabPotiGetNode pabPoti(context, name, metadataOf(functions::PabPotiGetConverter::getTypeDesc()));
    pabPoti.enableArgumentCheck();
    pabPoti.publish([&record](std::uint64_t unitNo, std::uint64_t busNo) {
        record.add(callText(unitNo, busNo));
        return vtx::structs::ValueUnsignedWithErrorMessage{};
    });
    const std::string enumeration = node("checkedEnumeration");
    functions::ProvidedBoolOpStateAmpNode opState(context, enumeration,
                                                  metadataOf(functions::BoolOpStateAmpConverter::getTypeDesc()));
    opState.enableArgumentCheck();
    opState.publish([&record](OpStateAmpOut value) {
        record.add(callText(value));
        return true;
    });

    struct Refused
    {
        std::string_view what;
        // A reference to the common base class, so one table can mix nodes of different function
        // types.
        zol::GenericProvidedFunctionNode& node;
        std::string_view args;
    };
    const Refused refusals[] = {
        {"missing member", pabPoti, R"({"unitNo": 3})"},
        {"extra member", pabPoti, R"({"unitNo": 3, "busNo": 1, "extra": 0})"},
        {"past a bound", pabPoti, R"({"unitNo": 32, "busNo": 1})"},
        {"wrong JSON kind", pabPoti, R"({"unitNo": "3", "busNo": 1})"},
        {"wrong-case enumeration", opState, R"({"value": "BiasCurrentCal"})"},
    };
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.what);
        // The call handler on this thread: the refusal and its text.
        try {
            // Calling the handler directly lets the exception reach the test. Over the wire the
            // same arguments only show up as a missing answer, which is checked afterwards.
            r.node.internals().processNewCall(R"({"callID": "x", "args": )" + std::string(r.args) + "}");
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            // rfind with start position 0 can match only at the very beginning, so this tests for
            // the prefix "<node name>:".
            EXPECT_EQ(std::string(e.what()).rfind(r.node.name() + ":", 0), 0u) << e.what();
        }
        // Over the wire: no answer.
        EXPECT_EQ(call(r.node.name(), std::string(r.args), 300), "TIMEOUT");
    }
    EXPECT_EQ(record.size(), 0u);
    // 31 is accepted where 32 was refused above, which pins the upper bound of unitNo from both
    // sides.
    EXPECT_EQ(call(name, R"({"unitNo": 31, "busNo": 1})"), R"(RESULT {"errorMessage":"","value":0})");
    EXPECT_EQ(record.all(), std::vector<std::string>{"(31, 1)"});

    // A refusal quoting a long argument is cut.
    const std::string text = node("text");
    common::ProvidedFunctionBoolStringNode setText(context, text,
                                                   metadataOf(common::FunctionBoolStringConverter::getTypeDesc()));
    setText.enableArgumentCheck();
    setText.publish([&record](std::string value) {
        record.add(value);
        return true;
    });
    // The argument is far longer than the cut message may be, so quoting it in full would show at
    // once.
    const std::string longArgs = R"({"callID": "x", "args": {"value": ")" + std::string(70000, 'a') + "\"}}";
    try {
        setText.internals().processNewCall(longArgs);
        ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        // 1024 characters are kept and the nine of "... (cut)" are added, 1033 in all; the node
        // name at the front survives the cut.
        EXPECT_EQ(message.size(), 1024u + std::string("... (cut)").size());
        EXPECT_EQ(message.rfind(text + ":", 0), 0u);
        EXPECT_EQ(message.substr(1024), "... (cut)");
    }
    // The single entry is the accepted call from before; the long text never reached its handler.
    EXPECT_EQ(record.size(), 1u);
}

TEST_F(FunctionNodes, AnExactParameterOfAnotherLengthAnswersFalseNamingTheNodeWithoutTheHandler)
{
    Record record;
    const std::string name = node("store");
    functions::ProvidedStoreSystemConfigNode store(context, name,
                                                   metadataOf(functions::StoreSystemConfigConverter::getTypeDesc()));
    // Recording the unit count and the first and last address is enough to show that the list
    // arrived whole and in order.
    store.publish([&record](vtx::arrays::VectorUnitConnection units, vtx::arrays::VectorUnitConnection,
                            vtx::arrays::VectorDeviceConfig, vtx::arrays::ArrayVta520Addresses addresses) {
        record.add(std::to_string(units.size()) + ":" + std::to_string(addresses[0]) + ".." +
                   std::to_string(addresses[31]));
        return true;
    });
    // Builds otherwise valid arguments in which only the address list varies; an empty string
    // leaves the member out altogether.
    const auto args = [](const std::string& addresses) {
        std::string text = R"({"unitConnections": [{"serialNumber": "1"}], "deviceConnections": [], "deviceConfs": [])";
        if (!addresses.empty()) {
            text += R"(, "vta520Addrs": )" + addresses;
        }
        return text + "}";
    };
    // Makes a list counting up from 1, so count(3) gives "[1, 2, 3]" and each position has a
    // distinct value.
    const auto count = [](int entries) {
        std::string list = "[";
        for (int i = 0; i < entries; ++i) {
            list += (i ? ", " : "") + std::to_string(i + 1);
        }
        return list + "]";
    };

    LogCapture log;
    const std::string refusal = name + " refused: vta520Addrs must hold exactly 32 entries";
    struct Refused
    {
        std::string_view what;
        std::string addresses; // empty: the member is missing
    };
    const Refused refusals[] = {
        {"31 entries", count(31)}, {"33 entries", count(33)}, {"none", ""}, {"an object", R"({"0": 1})"}};
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.what);
        // Cleared for each row, because the refusal text is the same for all of them and is
        // expected exactly once per call.
        log.reset();
        // Unlike the argument check, which leaves the caller without an answer, a wrong length is
        // answered with false.
        EXPECT_EQ(call(name, args(r.addresses)), "RESULT false");
        EXPECT_EQ(log.count(refusal), 1u) << log.output();
    }
    EXPECT_EQ(record.size(), 0u);

    EXPECT_EQ(call(name, args(count(32))), "RESULT true");
    // One unit connection, then addresses[0] = 1 and addresses[31] = 32, hence "1:1..32".
    EXPECT_EQ(record.all(), std::vector<std::string>{"1:1..32"});
}

TEST_F(FunctionNodes, ASecondPublishKeepsTheFirstHandlerAndACallableOutlivingItsNodeThrows)
{
    const std::string name = node("u7");
    const std::string metadata = metadataOf(functions::BoolU7Converter::getTypeDesc());
    functions::ProvidedBoolU7Node provided(context, name, metadata);
    EXPECT_FALSE(provided.handler());
    provided.publish([](std::uint64_t) { return true; });
    provided.publish([](std::uint64_t) { return false; });
    ASSERT_TRUE(provided.handler());
    // handler() returns the copy stored by the latest publish, while remote calls still run the
    // first handler. The two lambdas return opposite values so that the difference can be seen.
    EXPECT_FALSE(provided.handler()(1)) << "the stored copy is the last one";

    auto required = std::make_unique<functions::RequiredBoolU7Node>(context, name, 3000, metadata);
    const auto callable = required->getCall();
    EXPECT_TRUE(callable(1)) << "calls reach the first handler";

    provided.unpublish();
    EXPECT_FALSE(provided.handler());
    // Publication is visible in Redis as a key named after the node with ".published" appended;
    // unpublish has to remove it.
    EXPECT_EQ(redis("EXISTS " + name + ".published"), "0");
    provided.publish([](std::uint64_t) { return false; });
    // The callable was fetched before the node was withdrawn and still works: it is tied to the
    // required node, not to one publication.
    EXPECT_FALSE(callable(1)) << "after unpublish the new handler takes over";

    required.reset();
    // The callable does not keep its node alive. Once the node is destroyed, using the callable
    // throws instead of touching freed memory.
    EXPECT_THROW(callable(1), std::bad_weak_ptr);
}

TEST_F(FunctionNodes, TheAsyncCallableCarriesTheResultOrBreaksItsPromise)
{
    const std::string name = node("asyncStructure");
    ASSERT_EQ(python(R"(PROVIDE )" + name + R"( {"value": 5, "errorMessage": ""})"), "OK");
    functions::RequiredPabPotiGetNode caller(context, name, 3000,
                                             metadataOf(functions::PabPotiGetConverter::getTypeDesc()));
    auto future = caller.getCallAsync()(1, 0);
    // Waiting with a limit before get() turns a lost answer into a test failure; get() alone could
    // block for ever.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get().value, 5u);
    python("WITHDRAW " + name);

    const std::string broken = node("asyncBroken");
    // The peer's answer is valid JSON but an array, so it arrives and then fails to decode as the
    // expected structure.
    ASSERT_EQ(python("PROVIDE " + broken + " [1, 2]"), "OK");
    functions::RequiredPabPotiGetNode undecodable(context, broken, 3000,
                                                  metadataOf(functions::PabPotiGetConverter::getTypeDesc()));
    auto refused = undecodable.getCallAsync()(1, 0);
    ASSERT_EQ(refused.wait_for(10s), std::future_status::ready);
    try {
        refused.get();
        ADD_FAILURE() << "an array decoded as a structure";
    } catch (const std::future_error& e) {
        // The decoding error itself does not reach the caller: the promise is dropped without a
        // value, which the future reports as broken_promise.
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
    python("WITHDRAW " + broken);
}

TEST_F(FunctionNodes, CreatedAndDeletedFollowTheProvidersMarker)
{
    const std::string name = node("watched");
    ASSERT_EQ(python("PROVIDE " + name + " true"), "OK");
    common::RequiredFunctionBoolVoidNode watcher(context, name, 3000,
                                                 metadataOf(common::FunctionBoolVoidConverter::getTypeDesc()));
    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
    watcher.created.connect([&created] { ++created; }, true);
    // With true as second argument, connect reports the present state at once, so a watcher that
    // starts late does not miss an existing provider.
    EXPECT_EQ(created.load(), 1) << "fired at once while published";
    watcher.deleted.connect([&deleted] { ++deleted; }, true);
    // Connected with the same flag but silent, because the node is published at this moment.
    EXPECT_EQ(deleted.load(), 0);

    python("WITHDRAW " + name);
    EXPECT_TRUE(kx::testing::waitUntil([&] { return deleted == 1; }));
    ASSERT_EQ(python("PROVIDE " + name + " true"), "OK");
    // The expected value is 2 because the immediate report at connection time already counted as
    // the first.
    EXPECT_TRUE(kx::testing::waitUntil([&] { return created == 2; }));
    python("WITHDRAW " + name);
}

/// A provider on its own transport with one worker, so a second call waits
/// in the queue while the first one runs.
struct GatedProvider
{
    GatedProvider(const std::string& name, bool waits)
        : transport(commframework::createTransporter(commframework::Transporters::redis, system::protectedRun, 1)),
          owned(std::make_unique<functions::ProvidedBoolU7Node>(transport->createTransportContext("127.0.0.1"), name,
                                                                metadataOf(functions::BoolU7Converter::getTypeDesc()))),
          node(*owned)
    {
        // The option has to be set before publish; on a published node enableUnpublishWait throws.
        if (waits) {
            node.enableUnpublishWait();
        }
        // The handler captures this, so the object must stay in place while the node is published.
        // It blocks in the gate and thereby occupies the only worker.
        node.publish([this](std::uint64_t value) {
            gate.pass();
            return value > 0;
        });
    }
    ~GatedProvider()
    {
        // Opening comes first: a handler still held in the gate would keep its worker busy, and
        // joining the transport would never finish. Then the node goes, and last the transport it
        // was created on.
        gate.open();
        owned.reset();
        transport->stopAndJoin();
    }

    Gate gate;
    // Declared before owned because members are initialised in this order and the node is built
    // from the transport's context.
    std::shared_ptr<commframework::ITransport> transport;
    std::unique_ptr<functions::ProvidedBoolU7Node> owned;
    functions::ProvidedBoolU7Node& node;
};

TEST_F(FunctionNodes, AWaitingUnpublishReturnsAfterTheRunningCallAndTheQueuedOneIsNeverHandled)
{
    const std::string name = node("gated");
    GatedProvider provider(name, true);
    functions::RequiredBoolU7Node caller(context, name, 3000, metadataOf(functions::BoolU7Converter::getTypeDesc()));
    auto running = caller.getCallAsync()(1);
    // Makes sure the first call is inside the handler before the second is sent; without it the
    // order of the two would not be certain.
    ASSERT_TRUE(provider.gate.waitEntered(1));
    auto queued = caller.getCallAsync()(2);

    // Runs on its own thread because it is expected to block; the test thread must stay free to
    // open the gate.
    auto unpublished = std::async(std::launch::async, [&] { provider.node.unpublish(); });
    EXPECT_EQ(unpublished.wait_for(300ms), std::future_status::timeout) << "returned during the running call";
    provider.gate.open();
    ASSERT_EQ(unpublished.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(running.get());
    // The worker is free again by now, so the silence shows that the queued call was dropped
    // rather than still waiting for its turn.
    EXPECT_EQ(queued.wait_for(500ms), std::future_status::timeout) << "the queued call was answered";
    EXPECT_EQ(provider.gate.entered(), 1);

    // A publish while published changes nothing with the option.
    functions::ProvidedBoolU7Node other(context, node("waits"), metadataOf(functions::BoolU7Converter::getTypeDesc()));
    other.enableUnpublishWait();
    other.publish([](std::uint64_t) { return true; });
    other.publish([](std::uint64_t) { return false; });
    // With the waiting option the stored copy stays the first handler too; without it a second
    // publish replaces that copy.
    EXPECT_TRUE(other.handler()(0));
    EXPECT_THROW(other.enableUnpublishWait(), system::LogicError);

    struct StandIn
    {
        bool Set(std::uint64_t value) { return value > 0; }
    } object;
    // Refused because the two do not go together: this callback withdraws the node from inside its
    // own running call, and a waiting unpublish would then wait for the very call it is made from.
    EXPECT_THROW(businesslogic::vtx::createUnpublishWhileExecutionCallback(other, object, &StandIn::Set),
                 system::LogicError);
}

TEST_F(FunctionNodes, WithoutTheOptionUnpublishReturnsDuringTheRunningCall)
{
    const std::string name = node("ungated");
    GatedProvider provider(name, false);
    functions::RequiredBoolU7Node caller(context, name, 3000, metadataOf(functions::BoolU7Converter::getTypeDesc()));
    auto running = caller.getCallAsync()(1);
    ASSERT_TRUE(provider.gate.waitEntered(1));
    auto unpublished = std::async(std::launch::async, [&] { provider.node.unpublish(); });
    // The gate is still closed here, so finishing at all proves that unpublish did not wait for
    // the handler.
    EXPECT_EQ(unpublished.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(provider.gate.entered(), 1);
    provider.gate.open();
    EXPECT_EQ(running.wait_for(10s), std::future_status::ready) << "the running call finishes with its copy";
}

/// Stands in for a business object whose operation takes long.
class Operation
{
public:
    bool Execute()
    {
        // Counted before the failure check, so runs that throw are included in runs().
        ++m_runs;
        if (m_fail) {
            // Cleared before throwing, so failNext affects a single run. That run never reaches
            // the gate.
            m_fail = false;
            throw std::runtime_error("operation failed");
        }
        gate.pass();
        return true;
    }
    void failNext() { m_fail = true; }
    int runs() const { return m_runs; }

    Gate gate;

private:
    // Atomic because the operation runs on transport threads while the test thread sets the
    // failure and reads the count.
    std::atomic<int> m_runs{0};
    std::atomic<bool> m_fail{false};
};

TEST_F(FunctionNodes, AnOperationWithdrawsItsNodeWhileItRunsAndPublishesItAgainOnEveryWayOut)
{
    const std::string name = node("operation");
    // The short limit of 500 ms keeps the failing call below quick, since the caller notices it
    // only through the time-out.
    const std::string metadata = metadataOf(common::FunctionBoolVoidConverter::getTypeDesc(), 500);
    common::ProvidedFunctionBoolVoidNode provided(context, name, metadata);
    Operation operation;
    provided.publish(businesslogic::vtx::createUnpublishWhileExecutionCallback(provided, operation, &Operation::Execute));
    common::RequiredFunctionBoolVoidNode caller(context, name, 500, metadata);

    auto running = caller.getCallAsync()();
    // Once the operation is inside the gate, its node must already be withdrawn; the call that
    // follows relies on this to fail at once.
    ASSERT_TRUE(operation.gate.waitEntered(1));
    try {
        caller.getCall()();
        ADD_FAILURE() << "called while the operation runs";
    } catch (const commframework::SetException& e) {
        EXPECT_EQ(system::extractErrorMessage(e), "Function call '" + name + "' not provided");
    }
    operation.gate.open();
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(running.get());
    // Sent straight after the first answer without any waiting, so the node has to be published
    // again by the time that answer arrives. The gate is open now, and the operation runs through.
    EXPECT_TRUE(caller.getCall()()) << "published again with the same handler";
    // The refused call in between never reached the operation; only the first call and the one
    // just made count.
    EXPECT_EQ(operation.runs(), 2);

    operation.failNext();
    EXPECT_THROW(caller.getCall()(), commframework::TimeoutException);
    // The caller's time-out says nothing about when the provider has finished, so the test waits
    // for the node to be back before calling again.
    EXPECT_TRUE(kx::testing::waitUntil([&] { return provided.published(); }));
    EXPECT_TRUE(caller.getCall()()) << "published again after the failure";
    // Two successful runs before the failure, the failing one and the one after it.
    EXPECT_EQ(operation.runs(), 4);
    ASSERT_TRUE(provided.handler());
}

} // namespace
} // namespace tarvel::vop::test
