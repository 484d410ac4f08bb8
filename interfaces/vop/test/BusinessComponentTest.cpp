// The business process's component on private Redis servers: the names of
// its 26 members, the order in which a missing binding stops it, two keys
// bound to one interface, the alias server's answer and the removal of the
// members when it goes.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/AliasTestProvider.h"
#include "support/Helpers.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/ProtectedRun.h"

#include "LogCapture.h"
#include "RedisSuite.h"
#include "TarvelVop/component/vtx/BusinessComponent.h"

namespace tarvel::vop::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The provided members after the component name, in member order.
const std::vector<std::string> providedSuffixes = {
    ":systemMaster", ":systemStates", ":deviceMaster", ":deviceStates", ":unit",
    ":unitBiasCurrCal", ":unitRfOperate", ":unitStates", ":systemUnitSettings", ":acbTypePlateIdent",
    ":acbTypePlateIdentSet", ":acbTypePlateStatistics", ":acbTypePlateModification", ":acbIn", ":acbOut",
    ":hw", ":limits", ":switchPorts", ":diag", ":unitStorage",
    ":systemSync",
};

// The required members' keys, in member order, and what a start script binds.
const std::vector<std::pair<std::string, std::string>> requiredBindings = {
    {"lgbCustomer", "logbook:customerProducer"},
    {"lgbService", "logbook:serviceProducer"},
    {"operatingSystem", "unit:operatingSystem"},
    {"systemConfig", "systemConfig:config"},
    {"systemConfigState", "systemConfig:state"},
};

// Gives the five bindings less the keys in `missing`. An empty list gives the complete set, and a
// key that is not in the table changes nothing.
zol::BindingInfo bindingsWithout(const std::vector<std::string>& missing)
{
    zol::BindingInfo bindings;
    for (const auto& [key, target] : requiredBindings) {
        // Only the key is compared: {"systemConfig"} leaves out "systemConfig" but keeps
        // "systemConfigState", as the match is on the whole text.
        if (std::find(missing.begin(), missing.end(), key) == missing.end()) {
            bindings[key] = target;
        }
    }
    return bindings;
}

/// Every member in member order, as the base class sees it.
std::vector<const zol::Interface*> members(const vtx::BusinessComponent& c)
{
    return {&c.systemMaster, &c.systemStates, &c.deviceMaster, &c.deviceStates, &c.unit,
            &c.unitBiasCurrCal, &c.unitRfOperate, &c.unitStates, &c.systemUnitSettings, &c.acbTypePlateIdent,
            &c.acbTypePlateIdentSet, &c.acbTypePlateStatistics, &c.acbTypePlateModification, &c.acbIn, &c.acbOut,
            &c.hw, &c.limits, &c.switchPorts, &c.diag, &c.unitStorage,
            &c.systemSync, &c.lgbCustomer, &c.lgbService, &c.operatingSystem, &c.systemConfig,
            &c.systemConfigState};
}

// Reads the names from the live members, so a name changed by alias resolution shows up here; the
// order is that of members().
std::vector<std::string> names(const vtx::BusinessComponent& component)
{
    std::vector<std::string> result;
    for (const zol::Interface* member : members(component)) {
        result.push_back(member->name());
    }
    return result;
}

// Gives the 21 provided names, then the 5 required ones. For "other" the list starts with
// "other:systemMaster" and ends with "systemConfig:state". It holds only while no alias server
// renames a required member.
std::vector<std::string> expectedNames(const std::string& componentName)
{
    std::vector<std::string> result;
    for (const std::string& suffix : providedSuffixes) {
        result.push_back(componentName + suffix);
    }
    for (const auto& binding : requiredBindings) {
        result.push_back(binding.second);
    }
    return result;
}

// The fixture has the same name as the class under test, so the tests have to write
// vtx::BusinessComponent for the component. Transport and Redis access come from RedisSuite.
class BusinessComponent : public RedisSuite
{
protected:
    /// The framework server's keys of the component `name`.
    static std::string keysOf(const std::string& name) { return redis("KEYS " + name + ":*"); }
};

// Two different component names show that the prefix follows the constructor argument, while the
// required names are the same in both rounds.
TEST_F(BusinessComponent, ProvidedNamesFollowTheComponentNameAndRequiredNamesStayAsBound)
{
    for (const std::string componentName : {"vtxBusiness", "other"}) {
        SCOPED_TRACE(componentName);
        // The component lives for one round of the loop, so its keys must be gone by the KEYS
        // queries after the loop.
        const vtx::BusinessComponent component(transport, componentName, bindingsWithout({}));
        EXPECT_EQ(component.name(), componentName);
        EXPECT_THAT(names(component), ElementsAreArray(expectedNames(componentName)));
        EXPECT_EQ(component.systemMaster.rfOperate->name(), componentName + ":systemMaster:rfOperate");
        // Redis answers "1" for an existing key, so the node's metadata is on the server while the
        // component lives.
        EXPECT_EQ(redis("EXISTS " + componentName + ":systemMaster:rfOperate.meta"), "1");

        // The directory lists its names sorted, not in member order, so the expected names are
        // sorted before the comparison.
        std::vector<std::string> listed = expectedNames(componentName);
        std::sort(listed.begin(), listed.end());
        EXPECT_THAT(component.componentIntrospection().interfaces(), ElementsAreArray(listed));
        for (const zol::Interface* member : members(component)) {
            // Comparing addresses proves that the directory refers to the members themselves and
            // not to copies.
            EXPECT_EQ(&component.componentIntrospection().interface(member->name()), member) << member->name();
        }
    }
    EXPECT_EQ(keysOf("vtxBusiness"), "");
    EXPECT_EQ(keysOf("other"), "");
}

TEST_F(BusinessComponent, AMissingKeyIsReportedAfterTheMembersBeforeItWereBuiltAndLeavesNoKeyBehind)
{
    // The capture has to start before the construction, whose log lines are counted below.
    LogCapture logging;
    const auto message = kx::commtest::messageOf<system::LogicError>(
        [&] { vtx::BusinessComponent(transport, "vtxBusiness", bindingsWithout({"systemConfigState"})); });
    EXPECT_EQ(message, "binding not found for interface 'systemConfigState'");

    // The four required members before it were built, each asking for its alias.
    const std::string output = logging.output();
    // Five required members less the last, whose key is missing, gives four lines; the provided
    // members add none.
    EXPECT_EQ(logging.count("initial interface alias"), 4U) << output;
    std::size_t at = 0;
    for (const auto& binding : requiredBindings) {
        if (binding.first == "systemConfigState") {
            break;
        }
        const std::string line = "initial interface alias: " + binding.second + " -> " + binding.second;
        // The search goes on from the previous hit, so the lines must appear in member order and
        // not merely somewhere. After a miss `at` is npos and the remaining searches fail too.
        at = output.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << output;
    }
    EXPECT_EQ(keysOf("vtxBusiness"), "");

    // The keys are looked up in member order: the first missing one is named.
    logging.reset();
    // "systemConfig" stands first in the list of missing keys, yet "lgbCustomer" is reported,
    // since it comes first among the required members. Without the reset above, the four earlier
    // lines would spoil the count of zero below.
    EXPECT_EQ(kx::commtest::messageOf<system::LogicError>([&] {
                  vtx::BusinessComponent(transport, "vtxBusiness", bindingsWithout({"systemConfig", "lgbCustomer"}));
              }),
              "binding not found for interface 'lgbCustomer'");
    EXPECT_EQ(logging.count("initial interface alias"), 0U);
    EXPECT_EQ(keysOf("vtxBusiness"), "");
}

TEST_F(BusinessComponent, TwoKeysBoundToOneInterfaceGiveTwoMembersAndTheDirectoryKeepsTheFirst)
{
    zol::BindingInfo bindings = bindingsWithout({});
    // Both keys now lead to "logbook:customerProducer"; the component has to accept this without
    // an exception.
    bindings["lgbService"] = bindings["lgbCustomer"];
    const vtx::BusinessComponent component(transport, "vtxBusiness", bindings);

    EXPECT_EQ(component.lgbCustomer.name(), "logbook:customerProducer");
    EXPECT_EQ(component.lgbService.name(), "logbook:customerProducer");
    // The names are equal, but the node objects are separate.
    EXPECT_NE(component.lgbCustomer.add, component.lgbService.add);
    EXPECT_EQ(component.lgbService.add->name(), "logbook:customerProducer:add");
    // The second member's own directory still finds its own node; only the component's directory
    // has to choose between the two.
    EXPECT_EQ(&component.lgbService.interfaceIntrospection().accessNode("logbook:customerProducer:add"),
              component.lgbService.add.get());
    EXPECT_EQ(&component.componentIntrospection().interface("logbook:customerProducer"), &component.lgbCustomer);
    // 26 members with one name used twice leave 25 entries.
    EXPECT_EQ(component.componentIntrospection().interfaces().size(), 25U);
}

TEST_F(BusinessComponent, ARequiredMemberTakesTheAliasServersAnswerAndNoProvidedMemberAsks)
{
    // The alias server gets a transport of its own, which is stopped only after the inner block
    // has destroyed the component and the server, in that order.
    const auto aliasTransport =
        commframework::createTransporter(commframework::Transporters::redis, system::protectedRun, 2);
    {
        kx::commtest::AliasTestProvider aliasServer(aliasTransport->createTransportContext("127.0.0.1"),
                                                    {{"logbook:customerProducer", "lgb2:customerProducer"}}, {});
        LogCapture logging;
        const vtx::BusinessComponent component(transport, "vtxBusiness", bindingsWithout({}));

        EXPECT_EQ(component.lgbCustomer.name(), "lgb2:customerProducer");
        // The nodes are named after the resolved interface name, not after the bound one.
        EXPECT_EQ(component.lgbCustomer.add->name(), "lgb2:customerProducer:add");
        // This name is not in the server's table, so the member keeps the name it was bound to.
        EXPECT_EQ(component.lgbService.name(), "logbook:serviceProducer");
        // Five calls are one for each required member, which leaves none for the 21 provided ones.
        EXPECT_EQ(aliasServer.calls(), 5U);
        EXPECT_THAT(logging.output(),
                    HasSubstr("initial interface alias: logbook:customerProducer -> lgb2:customerProducer"));
    }
    aliasTransport->stopAndJoin();
}

TEST_F(BusinessComponent, DestructionRemovesEveryMemberTheLastFirstAndDeletesItsKeys)
{
    auto component = std::make_unique<vtx::BusinessComponent>(transport, "vtxBusiness", bindingsWithout({}));
    // The names are copied before the destruction and reversed: the first expected removal is
    // "systemConfig:state", the last "vtxBusiness:systemMaster".
    std::vector<std::string> expected = names(*component);
    std::reverse(expected.begin(), expected.end());
    std::vector<std::string> removed;
    const vtx::BusinessComponent* const alive = component.get(); // reset() empties the pointer first
    // The handler keeps a reference to `removed`, so the component has to be destroyed while that
    // vector still exists; the reset() below sees to it.
    component->interfaceRemoved.connect([&removed, alive](const std::string& name) {
        removed.push_back(name);
        // Taken from the directory only after the signal: still listed here.
        EXPECT_NO_THROW(alive->componentIntrospection().interface(name)) << name;
    });
    // Keys must exist before the reset, or the empty answer at the end would prove nothing.
    EXPECT_NE(keysOf("vtxBusiness"), "");

    component.reset();
    EXPECT_THAT(removed, ElementsAreArray(expected));
    EXPECT_EQ(keysOf("vtxBusiness"), "");
}

} // namespace
} // namespace tarvel::vop::test
