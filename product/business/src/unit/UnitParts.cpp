/*
 * Supplies objects for RF operation and calibration whose steps log an error and return false
 * without switching anything. The classes are local to this source, and the make functions hand
 * them out as their interfaces, so the callers need no knowledge of them. A sequence that stops at
 * the first false therefore ends at its first step.
 */
#include "unit/UnitParts.h"

#include "BusinessLog.h"
#include "unit/IUnit.h"
#include "unit/IUnitRfOperate.h"
#include "unit/UnitBiasCurrCalBase.h"

// Until the RF operate objects and the calibrations of both generations
// are part of the library, the unit gets objects that refuse every step.

namespace businesslogic::vtx {

namespace {

// The index is needed only for the base class, whose Name() lets the error line tell the units
// apart.
class RefusingRfOperateOld : public UnitRfOperateBase
{
public:
    explicit RefusingRfOperateOld(unsigned index) : UnitRfOperateBase(index) {}

    bool RfOnMainAmps(OperatingClass, OutputMode, AmpConfigs const&, PdConfigs const&) override { return refuse("RfOnMainAmps"); }
    bool RfOnPowerSupplies(BusPotiValues const&) override { return refuse("RfOnPowerSupplies"); }
    bool RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const&) override { return refuse("RfOnPreAmps"); }
    bool RfOffMainAmps() override { return refuse("RfOffMainAmps"); }
    bool RfOffPowerSupplies() override { return refuse("RfOffPowerSupplies"); }
    bool RfOffPreAmps() override { return refuse("RfOffPreAmps"); }

private:
    bool refuse(char const* step) const
    {
        KX_BL_LOG(error, step << " " << Name() << " not available");
        return false;
    }
};

// Has no index or name, so refuse can be static and the line is the same for each unit, for
// example "onStep1 unitRfOperate not available".
class RefusingRfOperate : public IUnitRfOperate
{
public:
    bool onStep1(BusPotiValues const&) override { return refuse("onStep1"); }
    bool onStep2(OperatingClass, OutputMode, AmpValues const&, PdValues const&) override { return refuse("onStep2"); }
    // Logs the same text as the overload with arguments, so the log does not show which of the two
    // was called.
    bool onStep2() override { return refuse("onStep2"); }
    bool onStep3(tarvel::vop::vtx::structs::RfOnPreAmps const&) override { return refuse("onStep3"); }
    bool offStep1() override { return refuse("offStep1"); }
    bool offStep2() override { return refuse("offStep2"); }
    bool offStep3() override { return refuse("offStep3"); }

private:
    static bool refuse(char const* step)
    {
        KX_BL_LOG(error, step << " unitRfOperate not available");
        return false;
    }
};

// The phases never touch operateStateToSet(), so they emit no state on the signal.
class RefusingBiasCurrentCal : public UnitBiasCurrCalBase
{
public:
    explicit RefusingBiasCurrentCal(unsigned index) : UnitBiasCurrCalBase(index) {}

    bool execute() override { return refuse("execute"); }
    bool finishMainAmps() override { return refuse("finishMainAmps"); }
    bool finishPowerSupplies() override { return refuse("finishPowerSupplies"); }
    bool prepareMainAmps() override { return refuse("prepareMainAmps"); }
    bool preparePowerSupplies(BusPotiValues const&) override { return refuse("preparePowerSupplies"); }

private:
    bool refuse(char const* phase) const
    {
        // For index 1 and the phase execute the line reads "execute unitBiasCurrCal unit.1 not
        // available".
        KX_BL_LOG(error, phase << " " << name() << " not available");
        return false;
    }
};

} // namespace

std::unique_ptr<UnitRfOperateBase> makeUnitRfOperateOld(IUnit& unit)
{
    // Only the number is read from the unit; no reference to it is kept.
    return std::make_unique<RefusingRfOperateOld>(unit.UnitOfDevice());
}

UnitRfOperateBase::AmpConfigs mainAmpsConfigOf(UnitRfOperateBase const&)
{
    // RfOnMainAmps of the refusing object drops the configurations it gets, so there is nothing to
    // return but a default value.
    return {};
}

std::unique_ptr<IUnitRfOperate> makeUnitRfOperate(IUnit&, ISystemUnitSettings const&)
{
    return std::make_unique<RefusingRfOperate>();
}

std::unique_ptr<IUnitBiasCurrentCal> makeBiasCurrentCal(IUnitRfOperate&, IAmps&, UnitBiasCurrCalCallbacks const&)
{
    // Index 0 matches UnitBiasCurrentCal, which also names itself for unit 0. None of the
    // arguments is used or kept.
    return std::make_unique<RefusingBiasCurrentCal>(0);
}

std::unique_ptr<IUnitBiasCurrentCal> makeBiasCurrentCalOld(IUnit& unit, UnitBiasCurrCalCallbacks const&)
{
    return std::make_unique<RefusingBiasCurrentCal>(unit.UnitOfDevice());
}

} // namespace businesslogic::vtx
