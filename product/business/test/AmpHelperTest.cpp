// The amplifier vocabulary: roles of the types, current channels, operating
// classes, texts and stream forms; the collection's conversions to modules.

#include "unit/hw/amps/AmpHelper.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/AmpReq.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OpStateAmpOut;

// Uses the type's own operator<<, so a value without a name can be tested like the others. It also
// labels the trace lines of the channel test.
template <typename T>
std::string streamed(T value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

TEST(AmpHelper, GivesEachOfTheElevenTypesItsRole)
{
    // The two BC types have no role although their names suggest one; code that selects amplifiers
    // by role will not find them.
    std::map<AmpType, amp::Role> const roles{
        {AmpType::undefined, amp::Role::undefined}, {AmpType::preAmpCDE, amp::Role::pre},
        {AmpType::mainAmpCDE, amp::Role::main},     {AmpType::prePreAmpAB, amp::Role::prePre},
        {AmpType::preAmpAB, amp::Role::pre},        {AmpType::mainAmpAB, amp::Role::main},
        {AmpType::preAmpF, amp::Role::pre},         {AmpType::preAmpFG, amp::Role::pre},
        {AmpType::mainAmpFG, amp::Role::main},      {AmpType::preAmpBC, amp::Role::undefined},
        {AmpType::mainAmpBC, amp::Role::undefined},
    };
    // A type listed twice would be merged silently by the map, and this count would then be too
    // small.
    ASSERT_EQ(roles.size(), 11u);
    for (auto const& [type, role] : roles) {
        SCOPED_TRACE(AmpHelper::TypeStr(type));
        EXPECT_EQ(AmpHelper::GetRole(type), role);
        // The expected answer is derived from the role in the table and checked against both
        // overloads, the one taking a type and the one taking a role.
        bool const prePreOrPre = role == amp::Role::prePre || role == amp::Role::pre;
        EXPECT_EQ(AmpHelper::IsRolePrePreOrPre(type), prePreOrPre);
        EXPECT_EQ(AmpHelper::IsRolePrePreOrPre(role), prePreOrPre);
    }
    // A value that is none of the types gives the undefined role and no exception.
    EXPECT_EQ(AmpHelper::GetRole(static_cast<AmpType>(11)), amp::Role::undefined);
}

TEST(AmpHelper, TellsDriversAndThePreDriverFromThePowerTransistors)
{
    struct Case
    {
        amp::Currents channel;
        bool drv;
        bool preDrv;
        bool power;
    };
    // The last row is a value outside the enumeration. It counts as a power transistor, so IsPower
    // means "neither driver nor pre-driver" and does not check that the channel exists.
    Case const cases[] = {
        {amp::Currents::TRANS0, false, false, true}, {amp::Currents::TRANS7, false, false, true},
        {amp::Currents::DRV0, true, false, false},   {amp::Currents::DRV1, true, false, false},
        {amp::Currents::PRE_DRV, false, true, false}, {static_cast<amp::Currents>(11), false, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(streamed(c.channel));
        EXPECT_EQ(AmpHelper::IsDrv(c.channel), c.drv);
        EXPECT_EQ(AmpHelper::IsPreDrv(c.channel), c.preDrv);
        EXPECT_EQ(AmpHelper::IsPower(c.channel), c.power);
    }
}

TEST(AmpHelper, GivesEachOperatingClassItsTenthAndPercentAndRefusesOthers)
{
    // The tenth is the number of the class plus one, and the percentage is ten times that: class 0
    // gives 1 and 10, class 9 gives 10 and 100.
    for (unsigned n = 0; n <= 9; ++n) {
        SCOPED_TRACE(n);
        auto const opClass = static_cast<OperatingClass>(n);
        EXPECT_EQ(AmpHelper::TenthOfOperatingClass(opClass), n + 1);
        EXPECT_EQ(AmpHelper::Percent(opClass), 10 * (n + 1));
    }
    // Ties the names to the numbers, which the loop above cannot do because it casts plain
    // integers.
    EXPECT_EQ(AmpHelper::Percent(OperatingClass::AB), 10u);
    EXPECT_EQ(AmpHelper::Percent(OperatingClass::step1), 20u);
    EXPECT_EQ(AmpHelper::Percent(OperatingClass::A), 100u);

    auto const unknown = static_cast<OperatingClass>(10);
    // Both functions have the same signature, so one loop can run through their pointers. The
    // expected message names TenthOfOperatingClass in both cases, also when Percent was called.
    for (auto const& compute : {&AmpHelper::TenthOfOperatingClass, &AmpHelper::Percent}) {
        try {
            compute(unknown);
            // Reached just when the call returns normally. An exception of another type is not
            // caught here and fails the test through the framework.
            ADD_FAILURE() << "no exception";
        } catch (std::out_of_range const& e) {
            EXPECT_EQ(std::string(e.what()), "TenthOfOperatingClass: unknown opClass=10(\"10\")");
        }
    }
}

TEST(AmpHelper, TextsOfStatesTypesClassesAndIdentifiers)
{
    EXPECT_EQ(AmpHelper::OpStateStr(OpStateAmpOut::operate), "2(operate)");
    EXPECT_EQ(AmpHelper::OpStateStr(OpStateAmpOut::off), "0(off)");
    // An unknown value keeps its number and gets an empty name, so that a log line still shows
    // what was received.
    EXPECT_EQ(AmpHelper::OpStateStr(static_cast<OpStateAmpOut>(4)), "4()");
    EXPECT_EQ(AmpHelper::TypeStr(AmpType::mainAmpFG), "8(mainAmpFG)");
    EXPECT_EQ(AmpHelper::TypeStr(static_cast<AmpType>(11)), "11()");
    // The lowest and the highest class are shown by letters, AB and A; step4, between them, is
    // shown by its number.
    EXPECT_EQ(AmpHelper::OperatingClassStr(OperatingClass::AB), "opClass=0(\"AB\")");
    EXPECT_EQ(AmpHelper::OperatingClassStr(OperatingClass::step4), "opClass=4(\"4\")");
    EXPECT_EQ(AmpHelper::OperatingClassStr(OperatingClass::A), "opClass=9(\"A\")");

    // The two address types give different forms: a UnitBusModule has three numbers after "amp.",
    // while a hw::BusModule has two directly after "amp". Code that searches logs must expect
    // both.
    EXPECT_EQ(AmpHelper::IdStr(UnitBusModule(0, 1, 2), AmpType::mainAmpCDE), "amp.0.1.2\"mainAmpCDE\"");
    EXPECT_EQ(AmpHelper::IdStr(UnitBusModule(2, 0, 1), AmpType::preAmpCDE), "amp.2.0.1\"preAmpCDE\"");
    EXPECT_EQ(AmpHelper::IdStr(hw::BusModule{1, 2}, AmpType::mainAmpCDE), "amp1.2\"mainAmpCDE\"");
    EXPECT_EQ(AmpHelper::IdStr(hw::BusModule{1, 2}, static_cast<AmpType>(11)), "amp1.2\"\"");
}

TEST(AmpHelper, StreamsTheChannelAndRoleNamesAndAQuestionMarkForOtherValues)
{
    EXPECT_EQ(streamed(amp::Role::prePre), "prePre");
    EXPECT_EQ(streamed(amp::Role::undefined), "undefined");
    // Streaming gives a question mark for an unknown value, unlike the functions above, which
    // leave the name empty.
    EXPECT_EQ(streamed(static_cast<amp::Role>(4)), "?");
    EXPECT_EQ(streamed(amp::Currents::TRANS0), "TRANS0");
    EXPECT_EQ(streamed(amp::Currents::TRANS7), "TRANS7");
    EXPECT_EQ(streamed(amp::Currents::DRV1), "DRV1");
    EXPECT_EQ(streamed(amp::Currents::PRE_DRV), "PRE_DRV");
    EXPECT_EQ(streamed(static_cast<amp::Currents>(11)), "?");
    EXPECT_EQ(streamed(amp::Temperatures::TEMP_PRE), "TEMP_PRE");
    EXPECT_EQ(streamed(amp::Temperatures::BL01), "BL01");
    EXPECT_EQ(streamed(amp::Temperatures::LBR), "LBR");
    EXPECT_EQ(streamed(static_cast<amp::Temperatures>(7)), "?");
    EXPECT_EQ(streamed(amp::Voltages::M5V), "M5V");
    EXPECT_EQ(streamed(static_cast<amp::Voltages>(4)), "?");
}

TEST(AmpHelper, AmpsOfRoleKeepsTheOrderAndLeavesOutNullAndOtherRoles)
{
    // The main, the preamplifier and the pre-preamplifier are modules, the remote one is a
    // representative. Both kinds can be handled as IAmpBase, so one list can hold them.
    AmpOld main(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    AmpOld pre(hw::BusModule{0, 2}, AmpType::preAmpCDE);
    AmpOld prePre(hw::BusModule{0, 3}, AmpType::prePreAmpAB);
    AmpReq remotePre(UnitBusModule(2, 0, 2), AmpType::preAmpCDE);

    // The null entry stands in the middle, so the search has to go on after it to find the
    // remaining amplifiers.
    std::vector<IAmpBase*> const bases{&pre, nullptr, &main, &remotePre, &prePre};
    // The result has the order of the input and includes the representative, since the role alone
    // decides here.
    EXPECT_EQ(AmpHelper::AmpsOfRole(bases, amp::Role::pre), (std::vector<IAmpBase*>{&pre, &remotePre}));
    EXPECT_EQ(AmpHelper::AmpsOfRole(bases, amp::Role::main), (std::vector<IAmpBase*>{&main}));
    // A null entry is not taken for an amplifier with an undefined role.
    EXPECT_TRUE(AmpHelper::AmpsOfRole(bases, amp::Role::undefined).empty());

    // With a list of AmpOld pointers the result has the same pointer type, so callers need no
    // cast.
    std::vector<AmpOld*> const modules{&prePre, &main, nullptr, &pre};
    EXPECT_EQ(AmpHelper::AmpsOfRole(modules, amp::Role::prePre), (std::vector<AmpOld*>{&prePre}));
    EXPECT_EQ(AmpHelper::AmpsOfRole(modules, amp::Role::pre), (std::vector<AmpOld*>{&pre}));
}

TEST(AmpsOld, ConvertsToModulesLeavingOutRepresentativesAndNull)
{
    AmpOld main(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    AmpOld pre(hw::BusModule{0, 2}, AmpType::preAmpCDE);
    AmpReq remote(UnitBusModule(1, 0, 3), AmpType::preAmpCDE);

    // The remote amplifier is a preamplifier like pre but is left out, because here the class
    // decides and not the role. The others keep their order.
    EXPECT_EQ(AmpsOld::BaseToVec({&remote, &pre, nullptr, &main}), (std::vector<AmpOld*>{&pre, &main}));
    // Each module has its own key, so that it can be seen which entries disappear.
    std::map<hw::BusModule, IAmpBase*> const bases{
        {hw::BusModule{0, 1}, &main}, {hw::BusModule{0, 2}, &pre}, {hw::BusModule{0, 3}, &remote},
        {hw::BusModule{0, 4}, nullptr}};
    // The keys 0.3 and 0.4 are missing from the result altogether; they are not kept with a null
    // pointer, so users of the map find only real modules.
    EXPECT_EQ(AmpsOld::BaseToMap(bases),
              (std::map<hw::BusModule, AmpOld*>{{hw::BusModule{0, 1}, &main}, {hw::BusModule{0, 2}, &pre}}));
}

} // namespace
} // namespace businesslogic::vtx::test
