// Summary states: the recomputation over an element's own validity and its
// children, the representative's states that only log, and the end of the
// connections with the states object.

#include "StatesCommon.h"
#include "StatesCommonReq.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::common::Tristate;

/// An element "deviceMaster.0" with `children` child records, which start
/// okay and true unless `emptyChild` names one that stays empty. Counts the
/// element's emissions.
struct Element
{
    // The children are filled first, then the counters connect, then the states object starts.
    // Each stage relies on the one before, because StatesCommon assigns own's values as soon as it
    // is constructed.
    Element(unsigned children, std::optional<unsigned> emptyChild)
    {
        for (unsigned i = 0; i < children; ++i) {
            auto child = std::make_unique<StatesSignals>();
            // Compares a number with an optional. An empty optional equals no number, so
            // std::nullopt fills all children, while 2u leaves only child 2 empty.
            if (i != emptyChild) {
                child->sumState = std::optional<Tristate>(Tristate::okay);
                child->hwConfigValid = std::optional<bool>(true);
            }
            records.push_back(std::move(child));
        }
        // The counters capture `this`, so an Element has to stay at its address once constructed.
        own.sumState.connect([this](auto const&) { ++sumStateSignals; });
        own.hwConfigValid.connect([this](auto const&) { ++hwConfigValidSignals; });
        // Constructed after the counters connect, so its own first assignments may already be
        // counted. The tests therefore compare differences of the counters, not totals.
        states.emplace("deviceMaster.0", own);
        // An element without children never calls InitForChildren, so the timeline with 0 children
        // covers the state that construction alone leaves.
        if (children > 0) {
            std::unordered_map<unsigned, StatesSignals*> map;
            for (unsigned i = 0; i < children; ++i) {
                map.emplace(i, records[i].get());
            }
            states->InitForChildren(std::move(map));
        }
    }

    StatesSignals& child(unsigned i) { return *records[i]; }

    // Held by pointer because the map given to InitForChildren carries raw addresses. The records
    // remain the owners.
    std::vector<std::unique_ptr<StatesSignals>> records;
    StatesSignals own;
    unsigned sumStateSignals = 0;
    unsigned hwConfigValidSignals = 0;
    // Declared last so that it is destroyed first, while own and the child records it is connected
    // to still exist. Optional, because it may only be constructed after the counters have
    // connected.
    std::optional<StatesCommon> states;
};

// One action and what own must hold after it. Both values are checked in each step, including the
// one the action doesn't touch.
struct Step
{
    std::string what;
    std::function<void(Element&)> act;
    Tristate sumState;
    bool hwConfigValid;
    /// A line this step must write exactly once; empty for none.
    std::string line = {};
    /// A line this step must not write; empty for none.
    std::string absent = {};
};

// The steps run in order on one Element, so a step's expected values build on what the earlier
// steps left behind.
struct Timeline
{
    std::string name;
    unsigned children;
    std::optional<unsigned> emptyChild;
    std::vector<Step> steps;
};

// Assigns through own's signal, as an outside owner would. The states object has to react by
// recomputing sumState: false gives fault, and true gives okay again if the children allow it.
void ownValid(Element& e, bool valid)
{
    e.own.hwConfigValid = std::optional<bool>(valid);
}

void childState(Element& e, unsigned i, Tristate state)
{
    e.child(i).sumState = std::optional<Tristate>(state);
}

void childValid(Element& e, unsigned i, bool valid)
{
    e.child(i).hwConfigValid = std::optional<bool>(valid);
}

// Runs each timeline on a fresh element and checks values, signals and log lines after every step.
TEST(StatesCommon, FollowsOwnValidityAndChildrenAlongEachTimeline)
{
    // Rules the rows pin down: a child's warning makes the owner fault, not warning. A child with
    // an empty sumState counts as fault even once its validity is true, yet leaves the owner's
    // hwConfigValid true. A child's false validity pulls the owner's to false, and the child's
    // return to true doesn't restore it; only assigning the owner true does.
    std::vector<Timeline> const timelines{
        {"without children", 0, std::nullopt,
         {
             {"constructed", [](Element&) {}, Tristate::okay, true},
             {"own hwConfigValid false", [](Element& e) { ownValid(e, false); }, Tristate::fault, false,
              "deviceMaster.0.states: 'sumState' changed to 'fault'"},
             {"own hwConfigValid true again", [](Element& e) { ownValid(e, true); }, Tristate::okay, true,
              "deviceMaster.0.states: 'hwConfigValid' changed to 'true'"},
         }},
        {"three children, one warning", 3, std::nullopt,
         {
             {"children installed", [](Element&) {}, Tristate::okay, true},
             {"child 1 warning", [](Element& e) { childState(e, 1, Tristate::warning); }, Tristate::fault, true,
              "device1.sumState has changed to 'warning'"},
             {"child 1 okay again", [](Element& e) { childState(e, 1, Tristate::okay); }, Tristate::okay, true,
              "isOkay = 'true (dev1.sumState = 'okay')"},
         }},
        {"a child still empty", 3, 2u,
         {
             {"children installed", [](Element&) {}, Tristate::fault, true},
             {"child 2 valid", [](Element& e) { childValid(e, 2, true); }, Tristate::fault, true,
              "hwConfigValid = 'true (dev2.hwConfValid = 'true')"},
             {"child 2 okay", [](Element& e) { childState(e, 2, Tristate::okay); }, Tristate::okay, true,
              "isOkay = 'true (dev2.sumState = 'okay')"},
         }},
        {"a child's configuration invalid", 3, std::nullopt,
         {
             {"child 2 invalid", [](Element& e) { childValid(e, 2, false); }, Tristate::fault, false,
              "device2.hwConfigValid has changed to '0'"},
             {"child 2 valid again", [](Element& e) { childValid(e, 2, true); }, Tristate::fault, false,
              "device2.hwConfigValid has changed to '1'"},
             {"owner assigns true", [](Element& e) { ownValid(e, true); }, Tristate::okay, true},
         }},
        {"recomputing the held value", 3, std::nullopt,
         {
             {"child 0 fault", [](Element& e) { childState(e, 0, Tristate::fault); }, Tristate::fault, true},
             {"child 1 warning", [](Element& e) { childState(e, 1, Tristate::warning); }, Tristate::fault, true, "",
              "deviceMaster.0.states: 'sumState' changed to 'fault'"},
             {"direct recomputations", [](Element& e) {
                  // Child 0 is still at fault here, so both recomputations arrive at the fault
                  // already held. They must neither signal nor log a change.
                  e.states->sumStateUpdate();
                  e.states->hwConfUpdate();
              },
              Tristate::fault, true, "", "deviceMaster.0.states: 'sumState' changed to 'fault'"},
         }},
    };
    for (auto const& timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        LogLines logs;
        Element element(timeline.children, timeline.emptyChild);
        for (auto const& step : timeline.steps) {
            SCOPED_TRACE(step.what);
            // Drops the lines of the element's construction and of earlier steps, so the counts
            // below belong to this step alone.
            logs.clear();
            unsigned const sumSignals = element.sumStateSignals;
            // Read before the action, as it decides how many signals are due. Okay to fault
            // expects 1; fault to fault, as when child 1 warns after child 0 failed, expects 0.
            // The inner value() relies on construction having filled the optional.
            Tristate const sumBefore = element.own.sumState.value().value();
            step.act(element);
            EXPECT_EQ(element.own.sumState.value(), std::optional<Tristate>(step.sumState));
            EXPECT_EQ(element.own.hwConfigValid.value(), std::optional<bool>(step.hwConfigValid));
            // Only a change signals.
            EXPECT_EQ(element.sumStateSignals - sumSignals, sumBefore == step.sumState ? 0u : 1u);
            if (!step.line.empty()) {
                EXPECT_EQ(logs.count(step.line), 1u) << logs.output();
            }
            if (!step.absent.empty()) {
                EXPECT_EQ(logs.count(step.absent), 0u) << logs.output();
            }
        }
    }
}

TEST(StatesCommon, ConstructionAssignsOkayAndTrueWithoutChangeLines)
{
    // Created before the states object, so a change line written during construction would be
    // caught.
    LogLines logs;
    StatesSignals own;
    StatesCommon states("unit.1", own);
    EXPECT_EQ(own.sumState.value(), std::optional<Tristate>(Tristate::okay));
    EXPECT_EQ(own.hwConfigValid.value(), std::optional<bool>(true));
    EXPECT_EQ(states.Name(), "unit.1.states");
    EXPECT_TRUE(logs.texts("info").empty()) << logs.output();

    // A direct warning stands until the next recomputation overwrites it.
    own.sumState = std::optional<Tristate>(Tristate::warning);
    EXPECT_EQ(logs.count("unit.1.states: 'sumState' changed to 'warning'"), 1u) << logs.output();
    // Without children and with own validity true, the recomputation yields okay whatever was
    // assigned before, so the warning is lost.
    states.sumStateUpdate();
    EXPECT_EQ(own.sumState.value(), std::optional<Tristate>(Tristate::okay));
}

// The map's key, not its position, names the child in the log: the only child has key 7 and
// appears as dev7.
TEST(StatesCommon, InitForChildrenLogsEachConnectionAndTheEmptyChildAsFault)
{
    LogLines logs;
    StatesSignals own;
    StatesSignals child;
    StatesCommon states("deviceMaster.4", own);
    states.InitForChildren({{7, &child}});
    auto const debug = logs.texts("debug");
    // One line announces the number of children and one more follows for the child. The size is
    // asserted because both entries are indexed next.
    ASSERT_EQ(debug.size(), 2u) << logs.output();
    EXPECT_EQ(debug[0], "src/StatesCommon:InitForChildren deviceMaster.4.states 1 child/children");
    // rfind with position 0 tests for a prefix. The rest of the line is the child's address, which
    // differs from run to run.
    EXPECT_EQ(debug[1].rfind("InitForChildren connecting dev7.States(0x", 0), 0u) << debug[1];
    EXPECT_EQ(logs.count("isOkay = 'false (dev7.sumState = 'fault')"), 1u) << logs.output();
    EXPECT_EQ(logs.count("deviceMaster.4.states: 'sumState' changed to 'fault'"), 1u) << logs.output();
}

TEST(StatesCommon, ANullChildIsRefusedBeforeAnythingIsInstalled)
{
    StatesSignals own;
    StatesSignals child;
    StatesCommon states("deviceMaster.0", own);
    // The good child is empty on purpose: had it been installed before the null one was noticed,
    // own would have turned from okay to fault. The map is unordered, so the refusal can't depend
    // on which entry comes first.
    EXPECT_THROW(states.InitForChildren({{0, &child}, {1, nullptr}}), std::invalid_argument);
    EXPECT_EQ(own.sumState.value(), std::optional<Tristate>(Tristate::okay));
}

// The record and the child outlive the states object here, so a connection left behind would call
// into a destroyed object.
TEST(StatesCommon, AStatesObjectDestroyedBeforeItsChildIsNoLongerReached)
{
    StatesSignals own;
    StatesSignals child;
    unsigned ownSignals = 0;
    own.sumState.connect([&](auto const&) { ++ownSignals; });
    own.hwConfigValid.connect([&](auto const&) { ++ownSignals; });
    {
        // The inner scope ends the states object while own, child and the counter live on.
        StatesCommon states("deviceMaster.0", own);
        states.InitForChildren({{0, &child}});
    }
    // Construction and InitForChildren have signalled already; only what follows counts.
    ownSignals = 0;
    LogLines logs;
    child.sumState = std::optional<Tristate>(Tristate::warning);
    // This is the assignment a surviving connection would turn into a signal, by taking own from
    // true to false. The warning before it would not, since the empty child had already put own at
    // fault.
    child.hwConfigValid = std::optional<bool>(false);
    EXPECT_EQ(ownSignals, 0u);
    EXPECT_TRUE(logs.business().empty()) << logs.output();
}

TEST(StatesCommonReq, ValuesStayEmptyUntilAssignedAndAWarningStays)
{
    LogLines logs;
    StatesSignals remote;
    // Unlike StatesCommon, this constructor assigns nothing, so both values stay empty until
    // someone sets them.
    StatesCommonReq states("deviceMaster.2", remote);
    EXPECT_EQ(states.Name(), "deviceMaster.2.states");
    EXPECT_FALSE(remote.sumState.value().has_value());
    EXPECT_FALSE(remote.hwConfigValid.value().has_value());

    // A parent over the still empty element counts it as fault.
    StatesSignals parentRecord;
    StatesCommon parent("systemMaster", parentRecord);
    // The parent connects to the same record that the representative logs for, so both react to
    // the assignments below.
    parent.InitForChildren({{2, &remote}});
    EXPECT_EQ(parentRecord.sumState.value(), std::optional<Tristate>(Tristate::fault));

    remote.sumState = std::optional<Tristate>(Tristate::warning);
    remote.hwConfigValid = std::optional<bool>(false);
    // The parent turns a child's warning into its own fault, but the child's record keeps the
    // warning, as nothing recomputes it.
    EXPECT_EQ(remote.sumState.value(), std::optional<Tristate>(Tristate::warning));
    EXPECT_EQ(remote.hwConfigValid.value(), std::optional<bool>(false));
    EXPECT_EQ(logs.count("deviceMaster.2.states: 'sumState' changed to 'warning'"), 1u) << logs.output();
    EXPECT_EQ(logs.count("deviceMaster.2.states: 'hwConfigValid' changed to 'false'"), 1u) << logs.output();
    // Going back to empty is a change as well and is logged with a text of its own.
    remote.sumState = std::optional<Tristate>();
    EXPECT_EQ(logs.count("deviceMaster.2.states: 'sumState' changed to 'empty_optional_value'"), 1u)
        << logs.output();
}

} // namespace
} // namespace businesslogic::vtx::test
