// The identity interfaces of a type plate and their function nodes, served
// by a test component against private framework and persistence servers:
// the metadata as consumers read it, the call handlers, calls over the wire
// and the life of the interface objects.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/app/Adapter.h"

#include "LogCapture.h"
#include "RedisSuite.h"
#include "TarvelVop/function/common/FunctionBoolStringSig.h"
#include "TarvelVop/function/common/FunctionBoolVoidSig.h"
#include "TarvelVop/function/common/typeplate/FunctionBoolServiceCodeSig.h"
#include "TarvelVop/interface/common/typeplate/ProvidedIdentInterface.h"
#include "TarvelVop/interface/common/typeplate/ProvidedIdentSetInterface.h"
#include "TarvelVop/interface/common/typeplate/ProvidedModificationInterface.h"
#include "TarvelVop/interface/common/typeplate/ProvidedStatisticsInterface.h"
#include "TarvelVop/interface/common/typeplate/RequiredIdentInterface.h"
#include "TarvelVop/interface/common/typeplate/RequiredSoftwareInterface.h"
#include "TarvelVop/test/IdentityMetadataTable.h"

namespace tarvel::vop::test {
namespace {

using common::typeplate::ActionServiceCode;
using common::typeplate::ProvidedIdentInterface;
using common::typeplate::ProvidedIdentSetInterface;
using common::typeplate::ProvidedModificationInterface;
using common::typeplate::ProvidedStatisticsInterface;
using common::typeplate::ServiceCode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

/// The four identity interfaces of the system's type plate, as the type
/// plate service names them, added to their component.
struct SystemTypeplate
{
    // The members are initialised in the order of their declaration, so the component exists
    // before the interfaces are made, and they are added once all four are complete.
    explicit SystemTypeplate(const std::shared_ptr<commframework::ITransport>& transport)
        : component(transport, "deviceTypeplate")
        , ident(transport, "deviceTypeplate:system")
        , identSet(transport, "deviceTypeplate:systemSet")
        , statistics(transport, "deviceTypeplate:systemStatistics")
        , modification(transport, "deviceTypeplate:systemModification")
    {
        component.add(ident);
        component.add(identSet);
        component.add(statistics);
        component.add(modification);
    }

    // Runs before the members are destroyed. The interfaces go before the component does, so
    // without these calls they would still be added to it while they are torn down.
    ~SystemTypeplate()
    {
        component.remove(modification);
        component.remove(statistics);
        component.remove(identSet);
        component.remove(ident);
    }

    // Declared first, hence built first and destroyed last; the constructor and destructor rely on
    // this order.
    zol::Component component;
    ProvidedIdentInterface ident;
    ProvidedIdentSetInterface identSet;
    ProvidedStatisticsInterface statistics;
    ProvidedModificationInterface modification;
};

/// Setters that record each call as text. A text setter answers false for
/// "no", the service-code setter for index 9.
class RecordingSetters : public zol::app::Adapter
{
public:
    // The handlers hold a pointer to this object, so it has to stay in place for as long as they
    // are published.
    RecordingSetters(ProvidedIdentSetInterface& identSet, ProvidedModificationInterface& modification)
    {
        // Makes one handler per node. The node name is captured by value because the parameter is
        // gone by the time a call arrives; "setName" called with x is recorded as "setName(x)".
        const auto text = [this](std::string node) {
            return [this, node](std::string value) {
                record(node + "(" + value + ")");
                return value != "no";
            };
        };
        publish(*identSet.setPartNumber, text("setPartNumber"));
        publish(*identSet.setVariant, text("setVariant"));
        publish(*identSet.setHwCode, text("setHwCode"));
        publish(*identSet.setProductIndex, text("setProductIndex"));
        publish(*identSet.setSerialNumber, text("setSerialNumber"));
        publish(*identSet.setProductDate, text("setProductDate"));
        publish(*identSet.setReadCode, text("setReadCode"));
        publish(*identSet.setTestInstruction, text("setTestInstruction"));
        publish(*identSet.setName, text("setName"));
        publish(*identSet.store, [this] {
            record("store()");
            return true;
        });
        // The action is recorded as its number, so index 3 with circular 7 and the default action
        // reads "serviceCodeSet(3, 7, 0)".
        publish(*modification.serviceCodeSet, [this](std::uint64_t index, ServiceCode code) {
            record("serviceCodeSet(" + std::to_string(index) + ", " + std::to_string(code.circular) + ", " +
                   std::to_string(static_cast<int>(code.action)) + ")");
            return index != 9;
        });
    }

    // Returns a copy made under the lock, so a test can look at the calls while worker threads add
    // more.
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void record(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex; // guards m_calls: calls arrive on worker threads
    // In order of arrival, and never cleared: tests that make several calls compare sizes or the
    // last entry.
    std::vector<std::string> m_calls;
};

// Adds nothing of its own; the transport and the redis() helper that the tests use come from the
// base class.
class IdentityInterfaces : public RedisSuite
{
};

TEST_F(IdentityInterfaces, EveryNodeIsWrittenWithItsMetadataAndNothingIsPublished)
{
    SystemTypeplate typeplate(transport);

    struct Expected
    {
        // Borrowed from the type plate above, which outlives the table.
        const zol::Interface& iface;
        std::string_view name;
        std::vector<NodeMetadata> golden;
    };
    const Expected interfaces[] = {
        {typeplate.ident, "deviceTypeplate:system", {std::begin(identMetadata), std::end(identMetadata)}},
        {typeplate.identSet, "deviceTypeplate:systemSet", {std::begin(identSetMetadata), std::end(identSetMetadata)}},
        {typeplate.statistics,
         "deviceTypeplate:systemStatistics",
         {std::begin(statisticsMetadata), std::end(statisticsMetadata)}},
        {typeplate.modification,
         "deviceTypeplate:systemModification",
         {std::begin(modificationMetadata), std::end(modificationMetadata)}},
    };
    for (const Expected& expected : interfaces) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(expected.iface.name(), expected.name);
        std::vector<std::string> names;
        for (const NodeMetadata& row : expected.golden) {
            // A node's key is the interface name, a colon and the node's short name, for example
            // "deviceTypeplate:system:hwCode".
            const std::string node = std::string(expected.name) + ":" + std::string(row.node);
            SCOPED_TRACE(node);
            names.push_back(node);
            // The metadata is compared as text, so a different key order or spacing fails as well.
            EXPECT_EQ(redis("GET " + node + ".meta"), row.metadata);
            // Creating the interfaces writes metadata but no value, and no function node counts as
            // published before it has a handler.
            EXPECT_EQ(redis("EXISTS " + node), "0");
            EXPECT_EQ(redis("EXISTS " + node + ".published"), "0");
        }
        // Exact apart from the order: a node without a golden row fails here, just as a golden row
        // without a node does.
        EXPECT_THAT(expected.iface.interfaceIntrospection().accessNodes(), UnorderedElementsAreArray(names));
    }
    // ElementsAre also checks the order, which is alphabetical and not the one in which the
    // interfaces were added.
    EXPECT_THAT(typeplate.component.componentIntrospection().interfaces(),
                ElementsAre("deviceTypeplate:system", "deviceTypeplate:systemModification",
                            "deviceTypeplate:systemSet", "deviceTypeplate:systemStatistics"));
}

TEST_F(IdentityInterfaces, ValueNodesAndFunctionNodesAreListedUnderTheirOwnViews)
{
    SystemTypeplate typeplate(transport);
    // The first two interfaces hold one sort of node each, so the other view must be empty. The
    // modification interface holds one of each sort, and neither may turn up in the wrong list.
    EXPECT_THAT(typeplate.ident.interfaceIntrospection().providedFunctionNodes(), IsEmpty());
    EXPECT_THAT(typeplate.identSet.interfaceIntrospection().providedValueNodes(), IsEmpty());
    EXPECT_THAT(typeplate.modification.interfaceIntrospection().providedValueNodes(),
                ElementsAre("deviceTypeplate:systemModification:serviceCodes"));
    EXPECT_THAT(typeplate.modification.interfaceIntrospection().providedFunctionNodes(),
                ElementsAre("deviceTypeplate:systemModification:serviceCodeSet"));
    EXPECT_FALSE(typeplate.statistics.operationalHours->persistent());
    EXPECT_FALSE(typeplate.ident.completeTypeplate->persistent());
}

TEST_F(IdentityInterfaces, AReaderSeesWhatTheProviderWrites)
{
    SystemTypeplate typeplate(transport);
    // Two fields are set and the others keep their defaults, so the comparison of the whole plate
    // further down also covers unset fields.
    common::StringTypeplate plate;
    plate.name = "VTA930";
    plate.hwCode = "7";
    typeplate.ident.name->write("VTA930");
    typeplate.ident.completeTypeplate->write(plate);
    // A negative number shows that the value is treated as signed on its way to the server.
    typeplate.statistics.operationalHours->write(-5);
    // 4294967297 is 2^32 + 1; cut to 32 bits it would arrive as 1. The action must be stored by
    // its name, as the expected text below shows.
    typeplate.modification.serviceCodes->write({{4294967297u, ActionServiceCode::AllLikeAction2}});

    EXPECT_EQ(redis("GET deviceTypeplate:systemStatistics:operationalHours"), "-5");
    EXPECT_EQ(redis("GET deviceTypeplate:systemModification:serviceCodes"),
              R"([{"action":"AllLikeAction2","circular":4294967297}])");

    // Created after the writes, so it has to find values that are already stored and cannot depend
    // on seeing them change.
    common::typeplate::RequiredIdentInterface reader(transport, "deviceTypeplate:system");
    EXPECT_EQ(reader.name->name(), typeplate.ident.name->name());
    EXPECT_EQ(reader.name->read(), "VTA930");
    EXPECT_EQ(reader.completeTypeplate->read(), plate);
    // Compared by name and not read, as this test writes no value to the separate hwCode node.
    EXPECT_EQ(reader.hwCode->name(), "deviceTypeplate:system:hwCode");
}

TEST_F(IdentityInterfaces, TheSoftwareReaderHasItsFiveTextsInOrder)
{
    common::typeplate::RequiredSoftwareInterface software(transport, "deviceTypeplate:deviceSoftware");
    std::vector<std::string> names;
    // Plain pointers give the list one element type; the nodes stay owned by the software object.
    // Nothing provides these nodes here, so just their names are looked at.
    for (const auto* node : {software.name.get(), software.partNumber.get(), software.version.get(),
                             software.productDate.get(), software.manufacturer.get()}) {
        names.push_back(node->name());
    }
    EXPECT_THAT(names, ElementsAre("deviceTypeplate:deviceSoftware:name", "deviceTypeplate:deviceSoftware:partNumber",
                                   "deviceTypeplate:deviceSoftware:version",
                                   "deviceTypeplate:deviceSoftware:productDate",
                                   "deviceTypeplate:deviceSoftware:manufacturer"));
}

/// One call of a function node, run through its call handler on this
/// thread, and what it must lead to.
struct CallCase
{
    // The short node name. "serviceCodeSet" belongs to the modification interface, the other names
    // in the table to the set interface, and the tests choose the interface by this.
    std::string_view node;
    // JSON text; it is parsed before it goes into a request, so it must be well-formed even in
    // rows that are meant to fail.
    std::string_view arguments;
    std::string_view call{};  // as RecordingSetters writes it; empty: not called
    std::string_view result{}; // the result object's "val"; empty: no result
    std::string_view failure{}; // the message of a jsoncpp exception
    bool logicError = false;  // the converter's refusal, with one record
};

/// The calls of the identity setters and what each gives.
const CallCase identityCallCases[] = {
    {"setName", R"({"value": "x"})", "setName(x)", "true"},
    {"setName", R"({})", "setName()", "true"},
    {"setName", "null", "setName()", "true"},
    {"setHwCode", R"({"value": "no"})", "setHwCode(no)", "false"},
    {"setVariant", R"({"value": 2})", "setVariant(2)", "true"},
    {"setSerialNumber", R"({"value": {"a": 1}})", "", "", "Type is not convertible to string"},
    {"store", R"({})", "store()", "true"},
    {"serviceCodeSet", R"({"index": 3, "value": {"circular": 7}})", "serviceCodeSet(3, 7, 0)", "true"},
    {"serviceCodeSet", R"({"index": 1, "value": {"circular": 4294967297, "action": "AllLikeAction2And3"}})",
     "serviceCodeSet(1, 4294967297, 3)", "true"},
    {"serviceCodeSet", R"({"index": 9, "value": {"circular": 1, "action": "PartiallyExecuted"}})",
     "serviceCodeSet(9, 1, 1)", "false"},
    {"serviceCodeSet", R"({})", "serviceCodeSet(0, 0, 0)", "true"},
    {"serviceCodeSet", R"({"index": 3, "value": {"circular": 7, "action": "servicecircular"}})", "", "", "",
     true},
    {"serviceCodeSet", R"({"index": -1, "value": {"circular": 7}})", "", "", "LargestInt out of UInt64 range"},
    {"serviceCodeSet", R"({"index": "3", "value": {"circular": 7}})", "", "", "Value is not convertible to UInt64."},
    {"serviceCodeSet", R"({"index": 3, "value": {"circular": -7}})", "", "", "LargestInt out of UInt64 range"},
};

TEST_F(IdentityInterfaces, CallHandlersDecodeTheArgumentsAndAnswerTheSettersBoolean)
{
    // The rows show that decoding fills gaps but does not accept everything. A missing value or
    // null arguments give an empty text, the number 2 becomes the text "2", and a missing action
    // becomes 0. An unknown action is refused by the converter, while a negative or textual index
    // fails in jsoncpp.
    const auto& cases = identityCallCases;

    SystemTypeplate typeplate(transport);
    // Declared after the type plate and so destroyed before it, while the nodes it publishes on
    // still exist.
    RecordingSetters setters(typeplate.identSet, typeplate.modification);
    // Finds a node by its short name and returns its internals, where a request can be handed in
    // directly without going over the wire.
    const auto node = [&](std::string_view name) -> commframework::ProvidedFunctionNode& {
        if (name == "serviceCodeSet") {
            return typeplate.modification.serviceCodeSet->internals();
        }
        return typeplate.identSet.interfaceIntrospection()
            .providedFunctionNode("deviceTypeplate:systemSet:" + std::string(name))
            .internals();
    };

    for (const CallCase& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + std::string(c.arguments));
        commframework::ProvidedFunctionNode& function = node(c.node);
        std::vector<std::string> results;
        // The answer comes as a signal and not as a return value. It is collected in a vector so
        // that a second or an unexpected answer would be noticed.
        const auto connection = function.callResultSignal.connect(
            [&results](const std::string& result) { results.push_back(result); });
        // The recorder keeps the calls of earlier rows, so a new call shows as a growth by one.
        const std::size_t callsBefore = setters.calls().size();
        // A fresh capture for each row, so that the counts below include no records of earlier
        // rows.
        LogCapture log;
        const std::string request = commframework::wire::callRequest(
            "caller_1", system::JsonUtility::toJsonValue(std::string(c.arguments)));

        if (c.logicError) {
            // system::LogicError is the converter's own refusal and differs from the
            // Json::LogicError of the next branch. The record must name the refused word and
            // appear exactly once.
            EXPECT_THROW(function.processNewCall(request), system::LogicError);
            EXPECT_EQ(log.count(std::string(refusalText) + "servicecircular"), 1u) << log.output();
        } else if (!c.failure.empty()) {
            // Caught by hand because the message is compared too. An exception of another type
            // leaves the test body and fails the test.
            try {
                function.processNewCall(request);
                ADD_FAILURE() << "no exception";
            } catch (const Json::LogicError& error) {
                EXPECT_EQ(std::string(error.what()), c.failure);
            }
            // A jsoncpp failure passes through without a record from the converter.
            EXPECT_EQ(log.count(refusalText), 0u);
        } else {
            function.processNewCall(request);
        }

        const auto calls = setters.calls();
        // Arguments are decoded before the setter runs, so a row that fails leaves neither a call
        // nor an answer.
        if (c.call.empty()) {
            EXPECT_EQ(calls.size(), callsBefore);
            EXPECT_THAT(results, IsEmpty());
        } else {
            // Stops the test on a mismatch, because back() and front() below are undefined on an
            // empty vector.
            ASSERT_EQ(calls.size(), callsBefore + 1);
            EXPECT_EQ(calls.back(), c.call);
            ASSERT_EQ(results.size(), 1u);
            // Both sides are parsed, so the setter's boolean is compared as a JSON value and not
            // as text.
            EXPECT_EQ(system::JsonUtility::toJsonValue(results.front())["val"],
                      system::JsonUtility::toJsonValue(std::string(c.result)));
        }
        // The slot refers to the results of this pass; if it stayed connected, the next row's
        // answer would be written into a destroyed vector.
        connection.disconnect();
    }
}

TEST_F(IdentityInterfaces, ACallWithoutAHandlerFailsWithBadFunctionCall)
{
    SystemTypeplate typeplate(transport);
    // An empty handler still makes the node count as published, so a call gets as far as invoking
    // it and fails there.
    typeplate.identSet.setName->publish(nullptr);
    typeplate.identSet.store->publish(nullptr);
    typeplate.modification.serviceCodeSet->publish(nullptr);

    // The three nodes have different signatures; through the common base pointer one loop can
    // treat them alike.
    const std::pair<zol::GenericProvidedFunctionNode*, const char*> calls[] = {
        {typeplate.identSet.setName.get(), R"({"value": "x"})"},
        {typeplate.identSet.store.get(), R"({})"},
        {typeplate.modification.serviceCodeSet.get(), R"({"index": 1, "value": {"circular": 2}})"},
    };
    for (const auto& [node, arguments] : calls) {
        SCOPED_TRACE(node->name());
        EXPECT_TRUE(node->published());
        EXPECT_THROW(node->internals().processNewCall(
                         commframework::wire::callRequest("caller_1", system::JsonUtility::toJsonValue(arguments))),
                     std::bad_function_call);
    }

    // The argument is read first: a refused action is the failure then.
    LogCapture log;
    // The handler is still empty, so a bad_function_call would be the outcome if it were invoked
    // before the arguments had been decoded.
    EXPECT_THROW(typeplate.modification.serviceCodeSet->internals().processNewCall(commframework::wire::callRequest(
                     "caller_2",
                     system::JsonUtility::toJsonValue(R"({"index": 1, "value": {"action": "Circular"}})"))),
                 system::LogicError);
    EXPECT_EQ(log.count(std::string(refusalText) + "Circular"), 1u);
}

/// What one call came to: the setter's call, the result, the failure.
struct CallOutcome
{
    // Just the arguments, as in "(x)" or "(3, 7, 0)"; it stays empty if no handler was reached.
    std::string call;
    // The answer as JSON text, written the same way for both ways of calling so that the strings
    // can be compared.
    std::string result;
    // Empty on success. Otherwise it names the kind of exception, with the number of refusal
    // records or the jsoncpp message.
    std::string failure;

    // Compares all three texts, so two runs are alike only if call, answer and failure agree.
    bool operator==(const CallOutcome&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print the outcomes
// when a comparison fails.
void PrintTo(const CallOutcome& outcome, std::ostream* out)
{
    *out << "{call " << outcome.call << ", result " << outcome.result << ", failure " << outcome.failure << "}";
}

// Turns one run into a comparable value. The callable gets the place for the recorded call and
// returns the answer; an exception of a kind not caught here goes on to the test.
template <class Run>
CallOutcome outcomeOf(Run run)
{
    CallOutcome outcome;
    // Covers this single run, so the number of records in the failure text belongs to it alone.
    LogCapture log;
    try {
        // The call is written through the reference while the run is going on, so it is kept even
        // if an exception follows; the result is set only on a normal return.
        outcome.result = run(outcome.call);
    } catch (const system::LogicError&) {
        outcome.failure = "LogicError, records: " + std::to_string(log.count(refusalText));
    } catch (const Json::LogicError& error) {
        outcome.failure = std::string("jsoncpp: ") + error.what();
    } catch (const std::bad_function_call&) {
        outcome.failure = "bad_function_call";
    }
    return outcome;
}

// The generated codecs stand in for the hand-written call handlers: over the
// same calls, with handlers that answer alike and with empty ones, they give
// the setters the same arguments and answer the same or fail the same way.
TEST_F(IdentityInterfaces, TheGeneratedCodecsAnswerEveryCallLikeTheHandWrittenHandlers)
{
    SystemTypeplate typeplate(transport);
    // The second pass leaves the three handlers default-constructed, that is empty, to compare how
    // the two sides fail without one.
    for (const bool withHandlers : {true, false}) {
        // Points to the call text of the run in progress. The handlers capture this pointer by
        // reference, so redirecting it before a run is enough and they need not be published
        // again.
        std::string* recorded = nullptr;
        common::FunctionBoolStringSig::Handler text;
        common::FunctionBoolVoidSig::Handler store;
        common::typeplate::FunctionBoolServiceCodeSig::Handler serviceCode;
        if (withHandlers) {
            // Gives the same answers as RecordingSetters, which the expected failures in the table
            // go with, but leaves out the node name.
            text = [&recorded](std::string value) {
                *recorded = "(" + value + ")";
                return value != "no";
            };
            store = [&recorded] {
                *recorded = "()";
                return true;
            };
            serviceCode = [&recorded](std::uint64_t index, ServiceCode code) {
                *recorded = "(" + std::to_string(index) + ", " + std::to_string(code.circular) + ", " +
                            std::to_string(static_cast<int>(code.action)) + ")";
                return index != 9;
            };
        }
        // A second publish would keep the first handler: start afresh.
        for (zol::GenericProvidedFunctionNode* node :
             {static_cast<zol::GenericProvidedFunctionNode*>(typeplate.identSet.setName.get()),
              static_cast<zol::GenericProvidedFunctionNode*>(typeplate.identSet.setHwCode.get()),
              static_cast<zol::GenericProvidedFunctionNode*>(typeplate.identSet.setVariant.get()),
              static_cast<zol::GenericProvidedFunctionNode*>(typeplate.identSet.setSerialNumber.get()),
              static_cast<zol::GenericProvidedFunctionNode*>(typeplate.identSet.store.get()),
              static_cast<zol::GenericProvidedFunctionNode*>(typeplate.modification.serviceCodeSet.get())}) {
            // These six nodes are the ones named in identityCallCases. A row for another node
            // needs an entry here and a publish below.
            node->unpublish();
        }
        // The handlers are passed without being moved from, because the same objects are given to
        // the generated codecs further down.
        typeplate.identSet.setName->publish(text);
        typeplate.identSet.setHwCode->publish(text);
        typeplate.identSet.setVariant->publish(text);
        typeplate.identSet.setSerialNumber->publish(text);
        typeplate.identSet.store->publish(store);
        typeplate.modification.serviceCodeSet->publish(serviceCode);

        for (const CallCase& c : identityCallCases) {
            SCOPED_TRACE(std::string(withHandlers ? "" : "empty handler: ") + std::string(c.node) + " " +
                         std::string(c.arguments));
            // Four of the nodes share the text signature; the other two have one each, which
            // decides the codec used below.
            const bool isText = c.node != "store" && c.node != "serviceCodeSet";
            commframework::ProvidedFunctionNode& function =
                c.node == "serviceCodeSet" ? typeplate.modification.serviceCodeSet->internals()
                                           : typeplate.identSet.interfaceIntrospection()
                                                 .providedFunctionNode("deviceTypeplate:systemSet:" + std::string(c.node))
                                                 .internals();
            // First side: the request goes through the provided node, as a real call would. The
            // call runs on this thread, so the answer is there when processNewCall returns.
            const CallOutcome handWritten = outcomeOf([&](std::string& call) {
                recorded = &call;
                std::string result;
                const auto connection = function.callResultSignal.connect([&result](const std::string& answer) {
                    // The answer is reduced to its "val" and written again as text, since the
                    // codec below returns the bare value without the object around it.
                    result = system::JsonUtility::toJsonString(system::JsonUtility::toJsonValue(answer)["val"]);
                });
                function.processNewCall(commframework::wire::callRequest(
                    "caller_1", system::JsonUtility::toJsonValue(std::string(c.arguments))));
                connection.disconnect();
                return result;
            });
            // Second side: the same arguments go straight into the static call of the matching
            // signature, with neither node nor request involved.
            const CallOutcome generated = outcomeOf([&](std::string& call) {
                recorded = &call;
                Json::Value args = system::JsonUtility::toJsonValue(std::string(c.arguments));
                const Json::Value result = isText                ? common::FunctionBoolStringSig::call(text, args)
                                           : c.node == "store" ? common::FunctionBoolVoidSig::call(store, args)
                                                               : common::typeplate::FunctionBoolServiceCodeSig::call(
                                                                     serviceCode, args);
                return system::JsonUtility::toJsonString(result);
            });
            EXPECT_EQ(generated, handWritten);
            // Without this line two sides failing in the same wrong way would pass. With handlers
            // a row may fail only if the table says so; with empty handlers each row has to fail,
            // either in decoding or on the missing handler.
            EXPECT_EQ(handWritten.failure.empty(), withHandlers && !c.logicError && c.failure.empty());
        }
    }
}

TEST_F(IdentityInterfaces, CallsOverTheWireReachTheSetters)
{
    SystemTypeplate typeplate(transport);
    // Held by pointer so that the adapter can be destroyed in the middle of the test while the
    // type plate lives on.
    auto setters = std::make_unique<RecordingSetters>(typeplate.identSet, typeplate.modification);
    const auto context = transport->createTransportContext("127.0.0.1");
    // Also the time this test spends waiting for the refused call further down, which never gets
    // an answer.
    const std::chrono::milliseconds timeout(2000);

    // A caller with the node's own metadata checks the arguments first.
    commframework::RequiredFunctionNode setName(context, "deviceTypeplate:systemSet:setName", timeout,
                                                std::string(identSetMetadata[8].metadata));
    // The caller checks against row 8 of the metadata table, which therefore has to stay the row
    // of setName. The answer comes back as JSON text, hence "true" as a string.
    EXPECT_EQ(setName.call(system::JsonUtility::toJsonValue(R"({"value": "x"})")), "true");
    Json::Value tooLong;
    // A text of 257 characters is refused on the caller's side with invalid_argument and does not
    // reach the setter, as the list of calls below confirms.
    tooLong["value"] = std::string(257, 'a');
    EXPECT_THROW(setName.call(tooLong), std::invalid_argument);

    commframework::RequiredFunctionNode checkedSet(context, "deviceTypeplate:systemModification:serviceCodeSet",
                                                   timeout, std::string(modificationMetadata[1].metadata));
    // The metadata demands an action, although the provider's decoding would fill in a missing
    // one.
    EXPECT_THROW(checkedSet.call(system::JsonUtility::toJsonValue(R"({"index": 3, "value": {"circular": 7}})")),
                 std::invalid_argument);

    // One that sends unchecked arguments: a missing action is the first one,
    // a wrong one gets no answer and is logged by the provider.
    commframework::RequiredFunctionNode uncheckedSet(context, "deviceTypeplate:systemModification:serviceCodeSet",
                                                     timeout, "{}");
    // With "{}" as metadata the caller has no rule to check, so the arguments refused just above
    // now reach the provider.
    EXPECT_EQ(uncheckedSet.call(system::JsonUtility::toJsonValue(R"({"index": 3, "value": {"circular": 7}})")),
              "true");
    // Two calls arrived in all: the ones stopped by the caller's check left no trace at the
    // provider.
    EXPECT_THAT(setters->calls(), ElementsAre("setName(x)", "serviceCodeSet(3, 7, 0)"));

    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(uncheckedSet.call(system::JsonUtility::toJsonValue(
                     R"({"index": 3, "value": {"circular": 7, "action": "servicecircular"}})")),
                 commframework::TimeoutException);
    // Shows that the exception came from waiting out the full time and not from an early refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
    // The provider handles the call on another thread, so the test polls for the record instead of
    // expecting it at once.
    EXPECT_TRUE(kx::testing::waitUntil([&] { return log.count(std::string(refusalText) + "servicecircular") == 1; }))
        << log.output();
    // The refused action did not reach the setter, so the count is still that of the two earlier
    // calls.
    EXPECT_EQ(setters->calls().size(), 2u);

    // Gone with the adapter: unpublished, and a call is refused at once.
    int unpublished = 0;
    // Connected before the adapter goes, so that the signal sent during its destruction is
    // counted.
    const auto connection = typeplate.identSet.setName->unpublished.connect([&unpublished] { ++unpublished; });
    // Destroying the adapter withdraws the handlers it published; they refer to the adapter and
    // could not be called afterwards.
    setters.reset();
    EXPECT_EQ(unpublished, 1);
    EXPECT_FALSE(typeplate.identSet.setName->published());
    EXPECT_EQ(redis("EXISTS deviceTypeplate:systemSet:setName.published"), "0");
    // A SetException and not a TimeoutException: the caller learns that the node is unpublished
    // without waiting for an answer.
    EXPECT_THROW(setName.call(system::JsonUtility::toJsonValue(R"({"value": "y"})")), commframework::SetException);
}

TEST_F(IdentityInterfaces, AMovedInterfaceKeepsItsNodesAndADestroyedOneTakesTheirKeys)
{
    auto source = std::make_unique<ProvidedStatisticsInterface>(transport, "deviceTypeplate:unitStatistics");
    // Remembered to show later that the move hands over the same node object and does not create a
    // new one.
    auto* hours = source->operationalHours.get();
    std::vector<ProvidedStatisticsInterface> held;
    held.push_back(std::move(*source));
    // The source has to give its nodes up completely; if it kept a share, they would have two
    // owners.
    EXPECT_EQ(source->operationalHours, nullptr);
    EXPECT_EQ(source->powerUpCycles, nullptr);
    // Destroying the emptied source must leave the node keys alone, since they now belong to the
    // moved interface.
    source.reset();

    ProvidedStatisticsInterface& moved = held.front();
    EXPECT_EQ(moved.operationalHours.get(), hours);
    EXPECT_EQ(moved.name(), "deviceTypeplate:unitStatistics");
    EXPECT_THAT(moved.interfaceIntrospection().accessNodes(),
                ElementsAre("deviceTypeplate:unitStatistics:operationalHours",
                            "deviceTypeplate:unitStatistics:powerUpCycles"));
    // Creates the value key, so that the check after the destruction shows a key being removed and
    // not one that never existed.
    moved.operationalHours->write(12);

    // A node somebody still holds outlives its interface.
    const auto cycles = moved.powerUpCycles;
    // Destroys the interface; moved and hours dangle from here on. The node of operationalHours
    // loses its last owner and takes its metadata and value keys along, while powerUpCycles is
    // kept by the copy above.
    held.clear();
    EXPECT_EQ(redis("EXISTS deviceTypeplate:unitStatistics:operationalHours.meta"), "0");
    EXPECT_EQ(redis("EXISTS deviceTypeplate:unitStatistics:operationalHours"), "0");
    EXPECT_EQ(redis("EXISTS deviceTypeplate:unitStatistics:powerUpCycles.meta"), "1");
    // The surviving node is still usable and not just present: it writes its value although the
    // interface is gone.
    cycles->write(3);
    EXPECT_EQ(redis("GET deviceTypeplate:unitStatistics:powerUpCycles"), "3");
}

} // namespace
} // namespace tarvel::vop::test
