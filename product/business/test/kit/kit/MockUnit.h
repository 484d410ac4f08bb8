/*
 * Stands in for a unit by routing calls into gmock, which matches them against the test's
 * expectations and answers with the configured action. No state links the methods: a setter call
 * is matched and then forgotten, so a getter answers only what the test gave it. Expectations must
 * be set before the code under test runs, and they are verified when the mock is destroyed.
 * Without an action, value returns fall back to gmock's defaults (false, 0, an empty string),
 * while reference returns have no such fallback.
 */
#pragma once

// A gmock of the local unit's whole interface, for tests that check which
// unit operations an object calls.

#include <gmock/gmock.h>

#include "unit/IUnit.h"
#include "unit/UnitSignals.h"

namespace businesslogic::vtx::test {

// The override in each declaration makes the compiler reject a signature that no longer matches
// the interface. A call without any expectation still runs its default action and prints a
// warning; wrap the class in NiceMock to silence that or in StrictMock to make it a failure.
class MockUnit : public IUnit
{
public:
    // IUnitBase
    MOCK_METHOD(std::string, IdStr, (), (const, override));
    MOCK_METHOD(void, Index, (unsigned), (override));
    MOCK_METHOD(unsigned, Index, (), (const, override));
    MOCK_METHOD(std::string, Name, (), (const, override));
    // A reference return needs an action such as ReturnRef before the first call. Otherwise gmock
    // throws, or aborts in a build without exceptions. The object referred to must outlive the
    // calls.
    MOCK_METHOD(LgbIfInterlockFunctions const&, lgbIfInterlockFunctions, (), (const, override));
    MOCK_METHOD(HwOld const&, GetHw, (), (const, override));
    // Overloads that differ only in const are matched separately: EXPECT_CALL on a non-const mock
    // picks this one, and testing::Const(mock) is needed to reach the one above.
    MOCK_METHOD(HwOld&, GetHw, (), (override));
    MOCK_METHOD(IPds&, pds, (), (override));
    MOCK_METHOD(IUnitBiasCurrentCal&, BiasCurrCal, (), (override));
    MOCK_METHOD(UnitRfOperateBase&, RfOperateOld, (), (override));
    MOCK_METHOD(IUnitRfOperate&, rfOperate, (), (override));
    MOCK_METHOD(TypeUnit, GetType, (), (const, override));
    // The function passed in is not kept for later, so AddLogbookEntry never reaches it unless the
    // test's action calls it.
    MOCK_METHOD(void, SetFuncLogbookOut, (LogbookOutFunction), (override));
    MOCK_METHOD(StatesSignals&, States, (), (override));
    MOCK_METHOD(IsInterlockOpenValue const&, isInterlockOpenVal, (), (const, override));
    MOCK_METHOD(void, interlockOpen, (bool), (override));
    MOCK_METHOD(void, ActivateMuteReady, (bool), (override));
    MOCK_METHOD(AmpsBiasCurrFunction&, SetAmpsBiasCurr, (), (override));
    MOCK_METHOD(void, AddLogbookEntry, (LogbookEntry const&), (override));
    // Told apart from the overload above by argument count: AddLogbookEntry(_) expects the entry
    // form, AddLogbookEntry(_, _) this one.
    MOCK_METHOD(void, AddLogbookEntry, (lgb::code::Code const&, std::string const&), (override));
    MOCK_METHOD(void, AddLogbookEntryService, (lgb::code::ServiceCode const&, std::string const&), (override));
    MOCK_METHOD(LogbookEntrySignal&, logbookEntrySig, (), (override));
    MOCK_METHOD(double, pdFwdProbeMvGet, (hw::BusModule const&), (override));
    MOCK_METHOD(double, pdRflProbeMvGet, (hw::BusModule const&), (override));
    // Answers false unless told otherwise; a test of a caller that acts on the result should set
    // Return(true) for the other branch.
    MOCK_METHOD(bool, potiCurrDrain, (hw::BusModule const&, unsigned), (override));
    MOCK_METHOD(bool, potiFwdOffset, (hw::BusModule const&, unsigned), (override));
    MOCK_METHOD(bool, potiPs, (unsigned, unsigned), (override));
    MOCK_METHOD(bool, potiRflOffset, (hw::BusModule const&, unsigned), (override));
    MOCK_METHOD(bool, potiThrCntrl, (hw::BusModule const&, unsigned), (override));
    MOCK_METHOD(bool, potiVoltPreDrv, (hw::BusModule const&, unsigned), (override));
    MOCK_METHOD(UnitSwPrtCfgBase&, SwPrtCfg, (), (override));

    // IUnit
    MOCK_METHOD(IUnitHw&, hw, (), (override));
    MOCK_METHOD(void, InitType, (TypeUnit), (override));
    MOCK_METHOD(void, InitLocal, (LocalRemote), (override));
    MOCK_METHOD(bool, NeedsDeviceMaster, (), (const, override));
    MOCK_METHOD(void, Init, (), (override));
    MOCK_METHOD(void, start, (), (override));
    MOCK_METHOD(std::string, DefaultNameOfType, (), (const, override));
    MOCK_METHOD(std::string, NameOfType, (std::string const&), (const, override));
    MOCK_METHOD(void, SetLocal, (LocalRemote), (override));
    MOCK_METHOD(std::string, ExecutePreAmpDetBiasCal, (tarvel::vop::vtx::structs::BusModule const&), (override));
    MOCK_METHOD(bool, SetAmpCurrOpA, (tarvel::vop::vtx::structs::AmpBiasCurrent const&), (override));
    MOCK_METHOD(bool, Off, (), (override));
    MOCK_METHOD(bool, InitAndCheckInterlock, (), (const, override));
    MOCK_METHOD(bool, CheckInterlock, (), (const, override));
    MOCK_METHOD(bool, isInterlockOpen, (), (const, override));
    MOCK_METHOD(std::string, InterlocksStr, (), (const, override));
    MOCK_METHOD(void, RfOperateState, (StateRfOperate), (override));
    // Independent of RfOperateState: by default this and RfOperateIsOff both answer false, even
    // after a state was set. Give the queries consistent answers together.
    MOCK_METHOD(bool, RfOperateIsOn, (), (const, override));
    MOCK_METHOD(bool, RfOperateIsOff, (), (const, override));
    MOCK_METHOD(bool, RfOperateIsOnOrOff, (), (const, override));
    MOCK_METHOD(Tristate, GetState, (), (const, override));
    MOCK_METHOD(void, setErrorState, (), (override));
    MOCK_METHOD(void, setErrorLine, (), (override));
    MOCK_METHOD(void, SetError, (), (override));
    MOCK_METHOD(bool, ErrorCausedByOwnUnit, (), (const, override));
    MOCK_METHOD(void, SetStateError, (), (override));
    MOCK_METHOD(void, SetStateWarning, (), (override));
    MOCK_METHOD(void, SetStateNoError, (), (override));
    MOCK_METHOD(void, ResetError, (), (override));
    MOCK_METHOD(void, UpdateWarning, (), (override));
    MOCK_METHOD(bool, IsWarningFans, (), (const, override));
    MOCK_METHOD(bool, IsWarningFan0, (), (const, override));
    MOCK_METHOD(void, SetWarningFan0, (), (override));
    MOCK_METHOD(void, SetWarningFan1, (), (override));
    MOCK_METHOD(void, ResetWarningFans, (), (override));
    MOCK_METHOD(bool, HasFan0, (), (const, override));
    MOCK_METHOD(bool, HasFan1, (), (const, override));
    MOCK_METHOD(std::string, TypeStrQuoted, (), (const, override));
    MOCK_METHOD(std::string, IdTypeStr, (), (const, override));
    // The type predicates are not derived from GetType, so a test that sets the type must also set
    // the predicates its code asks for.
    MOCK_METHOD(bool, IsTypeValid, (), (const, override));
    MOCK_METHOD(bool, IsTypeCDE, (), (const, override));
    MOCK_METHOD(bool, IsTypeDE, (), (const, override));
    MOCK_METHOD(bool, IsTypeCDEOrDE, (), (const, override));
    MOCK_METHOD(bool, IsTypeAB, (), (const, override));
    MOCK_METHOD(bool, IsTypeFOrFG, (), (const, override));
    MOCK_METHOD(bool, IsTypeAbHighPower, (), (const, override));
    MOCK_METHOD(StateRfOperate, RfOperateState, (), (const, override));
    MOCK_METHOD(TimePoint, TimePointOfLastRfOff, (), (const, override));
    MOCK_METHOD(unsigned, UnitOfDevice, (), (const, override));
    MOCK_METHOD(LocalRemote, GetLocal, (), (const, override));
    MOCK_METHOD(TimePoint, TimePointOfLastUnMute, (), (const, override));
    MOCK_METHOD(IBusiness&, Ifs, (), (const, override));
    MOCK_METHOD(bool, MuteReady, (), (const, override));
    MOCK_METHOD(UnitSignals const&, signals, (), (const, override));
    MOCK_METHOD(Fans&, fans, (), (override));
    MOCK_METHOD(ILimitsOld&, limitsOld, (), (const, override));
    MOCK_METHOD(ILimitsChecker&, limitsChecker, (), (override));
    MOCK_METHOD(Limits const&, limits, (), (const, override));
    // Needs its own ReturnRef; an action on the const overload does not serve calls through a
    // non-const unit.
    MOCK_METHOD(Limits&, limits, (), (override));
    MOCK_METHOD(void, interlock1Open, (bool), (override));
    MOCK_METHOD(void, interlock2Open, (bool), (override));
    MOCK_METHOD(void, Periodic, (), (override));
};

} // namespace businesslogic::vtx::test
