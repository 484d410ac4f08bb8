// The unit base shared by the local unit and its representatives: identity,
// logbook routing, the interlock-open value, the bias-current executor; the
// RF inhibit guard and the unit texts; the unit factory seam of the core.

#include "unit/UnitBase.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "IUnitFactory.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "kit/LogLines.h"
#include "kit/MockUnit.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "lgb/Entry.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/Exception.h"
#include "unit/RfInhibitGuard.h"
#include "unit/UnitTexts.h"
#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::structs::AmpsPercent;
using tarvel::vop::vtx::structs::LogbookEntry;

// The identifier is fixed at construction while index and name follow a later change, so a unit
// built with 3 and moved to 5 is called Unit5 but still answers unit.3.
TEST(UnitBase, TheIdentifierStaysWhileIndexChangesTheIndexAndTheName)
{
    TestUnit unit(3);
    EXPECT_EQ(unit.IdStr(), "unit.3");
    EXPECT_EQ(unit.Name(), "Unit3");
    EXPECT_EQ(unit.Index(), 3u);
    unit.Index(5);
    EXPECT_EQ(unit.IdStr(), "unit.3");
    EXPECT_EQ(unit.Name(), "Unit5");
    EXPECT_EQ(unit.Index(), 5u);
    EXPECT_EQ(TestUnit().IdStr(), "unit.0");
}

// Collects what leaves the unit on each of its two routes, the out function and the signal. The
// signal is connected from the start, the out function only on request, so a test can tell which
// route an entry took.
class UnitBaseLogbookTest : public ::testing::Test
{
protected:
    UnitBaseLogbookTest()
    {
        // Connected in the constructor's body, when the vector declared after the unit already
        // exists.
        m_unit.logbookEntrySig().connect([this](LogbookEntry const& entry) { m_signalled.push_back(entry); });
    }

    // Called by a test that wants the out route; without it the unit falls back to logging and
    // signalling.
    void connectOut()
    {
        m_unit.SetFuncLogbookOut([this](LogbookEntry const& entry) { m_out.push_back(entry); });
    }

    TestUnit m_unit{3};
    std::vector<LogbookEntry> m_out;
    std::vector<LogbookEntry> m_signalled;
    LogLines m_logs;
};

// Four ways of writing an entry end in the same out function. The index changes from 3 to 5 after
// the function was connected, so a stamp of 5 proves that the index is read when an entry is
// written.
TEST_F(UnitBaseLogbookTest, EntriesLeaveThroughTheOutFunctionStampedWithTheCurrentIndex)
{
    connectOut();
    m_unit.Index(5);
    m_unit.AddLogbookEntry(lgb::Entry(lgb::code::E73()));
    m_unit.AddLogbookEntry(lgb::code::W250(), "{\"value\":\"1\"}");
    m_unit.AddLogbookEntryService(lgb::code::IService(), "interlock1 open automatic");
    // The functions the unit hands to other parts must take the same route and get the same stamp
    // as its own methods.
    m_unit.lgbIfInterlockFunctions().entryWriter(lgb::Entry(lgb::code::E82()));

    ASSERT_EQ(m_out.size(), 4u);
    for (LogbookEntry const& entry : m_out) {
        EXPECT_EQ(entry.details.unit, 5);
    }
    EXPECT_EQ(m_out[0].code, 73u);
    EXPECT_EQ(m_out[1].details.params, "{\"value\":\"1\"}");
    EXPECT_EQ(m_out[2].description, "interlock1 open automatic");
    EXPECT_EQ(m_out[3].code, 82u);
    // An out function replaces the fallback completely: no signal and no log line about a missing
    // function.
    EXPECT_TRUE(m_signalled.empty());
    EXPECT_TRUE(m_logs.business().empty()) << m_logs.output();
    EXPECT_FALSE(m_unit.lgbIfInterlockFunctions().interlockOpenCheck());
}

// With nobody to take the entry it must not get lost: it appears in the log and goes out through
// the signal. The stamp belongs to the out route, so the unit number stays at -1.
TEST_F(UnitBaseLogbookTest, WithoutAnOutFunctionAnEntryIsLoggedAndSignalledUnchanged)
{
    lgb::Entry const entry(lgb::code::E73(), "{\"value\":\"4\"}");
    m_unit.AddLogbookEntry(entry);

    EXPECT_EQ(m_logs.business(),
              (std::vector<LogLine>{{"warning", "libKxVTxBusiness", "PushLogbookEntry no function to write lgb entry!"}}));
    // Parses the whole output, because the business lines checked before do not include those of
    // the logbook's own logger.
    auto const all = parseLogLines(m_logs.output());
    // Exactly one, so the entry is neither dropped nor logged twice.
    EXPECT_EQ(std::count(all.begin(), all.end(), LogLine{"error", "libKxVTxLogbook", lgb::entryStr(entry)}), 1)
        << m_logs.output();
    ASSERT_EQ(m_signalled.size(), 1u);
    // Compares just the LogbookEntry part, which is what the signal carries.
    EXPECT_EQ(m_signalled[0], static_cast<LogbookEntry const&>(entry)) << "the unit number stays unset";
    EXPECT_EQ(m_signalled[0].details.unit, -1);
}

// The value starts out unknown, which differs from closed. The first report therefore counts as a
// change, the repeated true does not, and three reports give two signals.
TEST(UnitBase, TheInterlockOpenValueSignalsTheFirstReportAndEachChange)
{
    TestUnit unit;
    std::vector<bool> signalled;
    // Dereferenced without a check because a signal follows a report, and a report carries a
    // value.
    unit.isInterlockOpenVal().connect([&signalled](std::optional<bool> const& open) { signalled.push_back(*open); });
    EXPECT_FALSE(unit.isInterlockOpenVal().value().has_value());
    unit.interlockOpen(true);
    unit.interlockOpen(true);
    unit.interlockOpen(false);
    EXPECT_EQ(signalled, (std::vector<bool>{true, false}));
}

// Three amplifier addresses, 0.0, 0.1 and 1.0, at 50 percent; the log texts below take their 3
// amp(s) to 50% from here.
AmpsPercent threeAmpsTo50()
{
    return AmpsPercent{{{0, 0}, {0, 1}, {1, 0}}, 50, false};
}

// The executor receives the function together with its value and turns each outcome into a result
// and a log line: an empty function and an exception both answer false, and a call that works
// passes its own answer on.
TEST(UnitBase, TheExecutorRunsTheBiasCurrentFunctionLogged)
{
    TestUnit unit(3);
    LogLines logs;
    // SetAmpsBiasCurr() gives access to the unit's stored function, which is still empty here.
    EXPECT_FALSE(unit.ampsBiasCurrExec()(unit.SetAmpsBiasCurr(), threeAmpsTo50()));
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"Output unit.3:ampsBiasCurr 3 amp(s) to 50% -> but not connected!"}));

    std::vector<AmpsPercent> received;
    // Assigning through the accessor connects the function.
    unit.SetAmpsBiasCurr() = [&received](AmpsPercent value) {
        received.push_back(value);
        return true;
    };
    // Drops the lines of the step before, so the next comparison sees its own step only.
    logs.clear();
    EXPECT_TRUE(unit.ampsBiasCurrExec()(unit.SetAmpsBiasCurr(), threeAmpsTo50()));
    // One call with an unchanged value.
    EXPECT_EQ(received, (std::vector<AmpsPercent>{threeAmpsTo50()}));
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"Output unit.3:ampsBiasCurr 3 amp(s) to 50%"}));

    logs.clear();
    // The return type must be spelled out: the body only throws, so the lambda would otherwise
    // return void and not fit a function that answers bool.
    auto const failing = [](AmpsPercent) -> bool { TARVEL_THROW(tarvel::system::RuntimeError, "link down"); };
    EXPECT_FALSE(unit.ampsBiasCurrExec()(failing, threeAmpsTo50()));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"Exec unit.3:ampsBiasCurr 3 amp(s) to 50%: link down"}));
}

// The constructor calls the function with false and the destructor with true, so RF is inhibited
// again however the scope is left.
TEST(RfInhibitGuard, LiftsTheInhibitForItsLifetime)
{
    std::vector<bool> calls;
    {
        // The guard needs a name; an unnamed one would end at once and set the inhibit again
        // before the work is done.
        RfInhibitGuard const guard([&calls](bool inhibit) { calls.push_back(inhibit); });
        EXPECT_EQ(calls, (std::vector<bool>{false}));
    }
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
}

// Two lines, one from the constructor and one from the destructor: an empty function does not
// throw at either end.
TEST(RfInhibitGuard, AnEmptyFunctionGivesAnErrorLinePerCall)
{
    LogLines logs;
    {
        RfInhibitGuard const guard({});
    }
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>(2, "function call from RfInhibitGuard is not valid!")));
}

// An exception that leaves a destructor ends the program, so the guard has to catch it and log it.
TEST(RfInhibitGuard, AFailureToSetTheInhibitAgainIsLoggedNotThrownFromTheDestructor)
{
    LogLines logs;
    {
        RfInhibitGuard const guard([](bool inhibit) {
            // Throws for true only, so the construction succeeds and the failure falls into the
            // destructor.
            if (inhibit) {
                TARVEL_THROW(tarvel::system::RuntimeError, "acb gone");
            }
        });
    }
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"~RfInhibitGuard setting RF inhibit failed: acb gone"}));
}

// Pins the exact texts. A number without enumerator, made here by a cast, gives an empty text and
// no exception, so callers must be ready for an empty string.
TEST(UnitTexts, NameEachEnumeratorAndNothingOutsideTheEnumeration)
{
    using tarvel::vop::common::Tristate;
    using tarvel::vop::vtx::enums::LocalRemote;
    using tarvel::vop::vtx::enums::StateMuteReady;
    EXPECT_EQ(Twenty3Hyphens(), "-----------------------");
    EXPECT_EQ(Twenty3Hyphens().size(), 23u);
    EXPECT_EQ(StateMuteReadyStr(StateMuteReady::off), "off");
    EXPECT_EQ(StateMuteReadyStr(StateMuteReady::requested), "requested");
    EXPECT_EQ(StateMuteReadyStr(StateMuteReady::on), "on");
    EXPECT_EQ(StateMuteReadyStr(static_cast<StateMuteReady>(3)), "");
    EXPECT_EQ(LocalRemoteStr(LocalRemote::local), "local");
    EXPECT_EQ(LocalRemoteStr(LocalRemote::localLockout), "localLockout");
    EXPECT_EQ(LocalRemoteStr(LocalRemote::remote), "remote");
    EXPECT_EQ(LocalRemoteStr(static_cast<LocalRemote>(9)), "");
    EXPECT_EQ(StateStr(Tristate::okay), "okay");
    EXPECT_EQ(StateStr(Tristate::warning), "warning");
    EXPECT_EQ(StateStr(Tristate::fault), "fault");
    EXPECT_EQ(StateStr(static_cast<Tristate>(3)), "");
}

/// The representative's base with the remaining operations refused, enough
/// for the factory seam.
class BareUnitReq : public UnitBase<IUnitReq>
{
public:
    // The index goes to the base, which derives the identity from it; the type is kept here.
    BareUnitReq(unsigned index, TypeUnit type) : UnitBase<IUnitReq>(index), m_type(type) {}

    // These accessors return references and there is no object to refer to, so throwing is the
    // only honest answer.
    HwOld const& GetHw() const override { throw std::logic_error("none"); }
    HwOld& GetHw() override { throw std::logic_error("none"); }
    IPds& pds() override { throw std::logic_error("none"); }
    IUnitBiasCurrentCal& BiasCurrCal() override { throw std::logic_error("none"); }
    UnitRfOperateBase& RfOperateOld() override { throw std::logic_error("none"); }
    IUnitRfOperate& rfOperate() override { throw std::logic_error("not implemented atm"); }
    TypeUnit GetType() const override { return m_type; }
    // Does nothing, so a caller may switch without having connected a function.
    void ActivateMuteReady(bool) override {}
    double pdFwdProbeMvGet(hw::BusModule const&) override { return 0; }
    double pdRflProbeMvGet(hw::BusModule const&) override { return 0; }
    // The poti operations answer false, so no caller can take a value as set on this unit.
    bool potiCurrDrain(hw::BusModule const&, unsigned) override { return false; }
    bool potiFwdOffset(hw::BusModule const&, unsigned) override { return false; }
    bool potiPs(unsigned, unsigned) override { return false; }
    bool potiRflOffset(hw::BusModule const&, unsigned) override { return false; }
    bool potiThrCntrl(hw::BusModule const&, unsigned) override { return false; }
    bool potiVoltPreDrv(hw::BusModule const&, unsigned) override { return false; }
    UnitSwPrtCfgBase& SwPrtCfg() override { throw std::logic_error("none"); }
    std::vector<IPdReqHw*> pdsHw() override { return {}; }
    void setType(TypeUnit type) override { m_type = type; }
    void setFuncActivateMuteReady(MuteReadyFunction) override {}
    void pdFwdProbeMvGetCb(ProbeFunction) override {}
    void pdRflProbeMvGetCb(ProbeFunction) override {}
    void potiCurrDrainCb(PotiFunction) override {}
    void potiFwdOffsetCb(PotiFunction) override {}
    void potiPsCb(PotiPsFunction) override {}
    void potiRflOffsetCb(PotiFunction) override {}
    void potiThrCntrlCb(PotiFunction) override {}
    void potiVoltPreDrvCb(PotiFunction) override {}

private:
    TypeUnit m_type;
};

/// Makes test units, as a test of the core hands in.
class TestUnitFactory : public IUnitFactory
{
public:
    // Ignores settings, index function and hardware factory, and gives the unit its business
    // before handing it out. Unit hardware is optional. The factory keeps it, so a factory that
    // was given hardware must live longer than the unit.
    std::unique_ptr<IUnit> createUnit(IBusiness& business, ISystemUnitSettings&, DeviceIndexFunction,
                                      hw::HardwareFactory const&, std::unique_ptr<IUnitHw> unitHw) const override
    {
        auto unit = std::make_unique<TestUnit>();
        unit->setBusiness(business);
        if (unitHw) {
            // Must come before the move, which leaves unitHw empty. The object itself stays where
            // it is, so the reference remains good.
            unit->setHw(*unitHw);
            m_unitHw = std::move(unitHw);
        }
        return unit;
    }

    // The unit number becomes the index and so decides both the identifier and the stamp on
    // entries.
    std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned, tarvel::vop::vtx::enums::TypeUnit type) const override
    {
        return std::make_unique<BareUnitReq>(unitNo, type);
    }

    // Mutable because createUnit is const but has to store the hardware. A later call with
    // hardware replaces and destroys the former one.
    mutable std::unique_ptr<IUnitHw> m_unitHw;
};

TEST(UnitFactory, MakesTheUnitAndARepresentativeWithItsOwnIndex)
{
    TestBusiness business;
    TestUnitFactory const factory;
    hw::HardwareFactory const hardwareFactory; // not used: nothing is created through it
    // The last argument is an empty pointer, so the branch that hands over hardware is skipped.
    auto unit = factory.createUnit(business, business.settings(), [] { return 0u; }, hardwareFactory, {});
    // The business learns of its unit only here, after the unit already knows the business; the
    // next check closes the circle.
    business.setUnit(*unit);
    EXPECT_EQ(&business.GetUnit().Ifs(), &business);
    EXPECT_EQ(business.GetUnit().IdStr(), "unit.0");

    auto const req = factory.createUnitReq(2, 0, tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
    EXPECT_EQ(req->IdStr(), "unit.2");
    EXPECT_EQ(req->GetType(), tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
    std::vector<LogbookEntry> out;
    req->SetFuncLogbookOut([&out](LogbookEntry const& entry) { out.push_back(entry); });
    // Unit 2 in the stamp shows that the representative uses its own index, not the 0 of the local
    // unit.
    req->lgbIfInterlockFunctions().entryWriter(lgb::Entry(lgb::code::E73()));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].details.unit, 2);
}

// Checks the test double itself, since other tests rely on its values, its record of calls and its
// clear failure when something was not supplied.
TEST(TestUnit, KeepsPlainValuesAndNamesWhatWasNotHandedIn)
{
    TestUnit unit;
    unit.setInterlockOpen(true);
    EXPECT_TRUE(unit.lgbIfInterlockFunctions().interlockOpenCheck());
    // The sense is reversed: an open interlock makes interlockOpenCheck true and CheckInterlock
    // false.
    EXPECT_FALSE(unit.CheckInterlock());
    unit.SetWarningFan0();
    unit.SetError();
    // Warning and error are held apart and the error wins. Resetting it uncovers the warning, so
    // the state goes from fault to warning, not to okay.
    EXPECT_EQ(unit.GetState(), tarvel::vop::common::Tristate::fault);
    unit.ResetError();
    EXPECT_EQ(unit.GetState(), tarvel::vop::common::Tristate::warning);
    unit.InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
    EXPECT_TRUE(unit.IsTypeFOrFG());
    EXPECT_EQ(unit.IdTypeStr(), "unit.0\"VTA930FG50\"");
    // A question the double has no answer for throws, so a test cannot pass on a made-up default.
    EXPECT_THROW(unit.IsTypeAbHighPower(), std::out_of_range);
    unit.RfOperateState(tarvel::vop::vtx::enums::StateRfOperate::on);
    EXPECT_TRUE(unit.RfOperateIsOn());
    // Holds the state-changing calls in order with their arguments; neither the queries nor
    // setInterlockOpen are recorded.
    EXPECT_EQ(unit.calls(), (std::vector<std::string>{"SetWarningFan0()", "SetError()", "ResetError()",
                                                      "InitType(VTA930FG50)", "RfOperateState(on)"}));
    // A try block because the text matters: it has to say what the test forgot.
    try {
        unit.hw();
        FAIL() << "no unit hardware was handed in";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "TestUnit holds no IUnitHw");
    }
}

// The business must reach its unit through the interface alone, so a mock can take the place of
// TestUnit. The expectations are set before the calls, as gmock requires.
TEST(MockUnit, StandsInForTheUnitOfTheBusiness)
{
    MockUnit unit;
    // Declared after the mock and so destroyed before it, while the unit it refers to still
    // exists.
    TestBusiness business(unit);
    EXPECT_CALL(unit, InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930CDE100));
    // WillOnce permits a single call; a second IdStr would fail the test.
    EXPECT_CALL(unit, IdStr()).WillOnce(::testing::Return("unit.0"));
    business.GetUnit().InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930CDE100);
    EXPECT_EQ(business.GetUnit().IdStr(), "unit.0");
}

} // namespace
} // namespace businesslogic::vtx::test
