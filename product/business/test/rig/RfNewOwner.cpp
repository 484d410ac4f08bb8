/*
 * Runs the new generation's RF sequences on a unit rig at two levels: RfNewUnit builds the
 * sequence itself from the rig's boards, while unitRfOnSteps and unitRfOffSteps go through the
 * unit's interface. Both hand out lists of named closures that do nothing until they are run, in
 * list order. The closures refer to the settings and the objects behind them, so these must
 * outlive the lists. For checking, refuseNextAccess makes a board refuse, and engineMark with
 * engineCommands cuts out the simulator commands sent since a chosen moment.
 */
#include "rig/RfNewOwner.h"

#include <algorithm>

#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/models/CommandText.h"
#include "rfOperate/RfOperate.h"
#include "rfOperate/RfOperateAmps.h"
#include "rfOperate/RfOperatePabs.h"
#include "rfOperate/RfOperatePds.h"
#include "rig/UnitRig.h"
#include "unit/IUnitRfOperate.h"
#include "kit/TestUnit.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/UnitHw.h"
#include "unit/hw/acb/Acb.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/pds/Pds.h"

namespace businesslogic::vtx::test {

using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;

RfNewSettings fgUnitSettings()
{
    RfNewSettings settings;
    settings.amps.operatingClass = OperatingClass::step4;
    // potiCurrDrain, potiCurrGate, potiVoltPreDrv, potiThrCntrl,
    // dacThrPwrLim, dacVGPre, dacIDMaxOffset: the FG main amplifier takes
    // its pre-driver gate voltage from the first and its temperature test
    // from the third; the preamplifier takes its own from its calibration.
    settings.amps.ampConfigurations[{3, 0}] = {1200, 0, 2100, 0, 0, 0, 0};
    settings.amps.ampConfigurations[{3, 1}] = {0, 0, 0, 0, 0, 0, 0};
    settings.pds.outputMode = OutputMode::VSWR;
    settings.pds.pdConfigurations[{1, 0}] = {110, 120, 130, 140, 0, 0};
    // The preamplifier 3.1 appears in three places: with a row of zeros among the amplifier
    // configurations, here, and as the active preamplifier below. Moving it to another address
    // means changing all of them.
    settings.preAmpPorts = {{3, 1}};
    settings.preAmps.hasActivePreAmp = true;
    settings.preAmps.activePreAmp.bus = 3;
    settings.preAmps.activePreAmp.module = 1;
    settings.preAmps.gainMin = -10.0;
    settings.preAmps.gain = 5.0;
    return settings;
}

struct RfNewUnit::Impl
{
    Impl(UnitRig& rig, RfNewSettings const& settings)
        : rig(rig),
          settings(settings),
          ampSteps(rig.unitHw().amps(), rig.unit().lgbIfInterlockFunctions()),
          pabSteps(rig.unitHw().pabs()),
          pdSteps(rig.unitHw().pds()),
          sequence(rig.unitHw().acb(), pdSteps, pabSteps, ampSteps)
    {
    }

    UnitRig& rig;
    // Kept as a reference, so the caller's settings must outlive this object; a temporary would be
    // gone before the first step runs.
    RfNewSettings const& settings;
    RfOperateAmps ampSteps;
    RfOperatePabs pabSteps;
    RfOperatePds pdSteps;
    // Declared last because its constructor is given the three step objects, and members are built
    // in declaration order. Placed higher, it would receive objects not yet constructed.
    RfOperate sequence;
};

RfNewUnit::RfNewUnit(UnitRig& rig, RfNewSettings const& settings) : m_impl(std::make_unique<Impl>(rig, settings))
{
}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
RfNewUnit::~RfNewUnit() = default;

IRfOperate& RfNewUnit::sequence()
{
    return m_impl->sequence;
}

IAmps& RfNewUnit::amps()
{
    return m_impl->rig.unitHw().amps();
}

IPabs& RfNewUnit::pabs()
{
    return m_impl->rig.unitHw().pabs();
}

IPds& RfNewUnit::pds()
{
    return m_impl->rig.unitHw().pds();
}

// The closures bind to the objects behind these local references, so they stay valid after the
// return, but not beyond the life of this RfNewUnit.
std::vector<RfOldStep> RfNewUnit::onSteps()
{
    IRfOperate& sequence = m_impl->sequence;
    RfNewSettings const& settings = m_impl->settings;
    TestUnit& unit = m_impl->rig.unit();
    return {
        {"onStep1", [&sequence, &settings] { return sequence.onStep1(settings.pabPotis); }},
        {"onStep2", [&sequence] { return sequence.onStep2(); }},
        {"onStep2ProtectionAndCurrents",
         [&sequence, &settings, &unit] {
             // MuteReady is asked when the step runs, not when the list is made, so it sees the
             // state the earlier steps left behind.
             return sequence.onStep2ProtectionAndCurrents(settings.amps, settings.pds, unit.MuteReady());
         }},
        {"onStep3", [&sequence, &settings] { return sequence.onStep3(settings.preAmpPorts, settings.preAmps); }},
    };
}

std::vector<RfOldStep> RfNewUnit::offSteps()
{
    IRfOperate& sequence = m_impl->sequence;
    RfNewSettings const& settings = m_impl->settings;
    return {
        {"offStep1", [&sequence] { return sequence.offStep1(); }},
        {"offStep2", [&sequence] { return sequence.offStep2(); }},
        {"offStep3", [&sequence, &settings] { return sequence.offStep3(settings.psOff); }},
    };
}

std::vector<RfStep> unitRfOnSteps(IUnitRfOperate& unit, RfNewSettings const& settings)
{
    // The tables are copied once, when the list is made, and shared by pointer so that they
    // outlive this function. Later changes to the two configuration maps are not seen, while the
    // operating class, output mode, PAB potis and preamplifier settings are read when their step
    // runs.
    auto amps = std::make_shared<IUnitRfOperate::AmpValues>();
    for (auto const& [address, values] : settings.amps.ampConfigurations) {
        // operator[] creates the row for the address. copy writes as many values as the source row
        // has, so the target row must be at least as long.
        std::copy(values.begin(), values.end(), (*amps)[address].begin());
    }
    auto pds = std::make_shared<IUnitRfOperate::PdValues>();
    for (auto const& [address, values] : settings.pds.pdConfigurations) {
        std::copy(values.begin(), values.end(), (*pds)[address].begin());
    }
    return {
        {"onStep1", [&unit, &settings] { return unit.onStep1(settings.pabPotis); }},
        {"onStep2",
         [&unit, &settings, amps, pds] {
             return unit.onStep2(settings.amps.operatingClass, settings.pds.outputMode, *amps, *pds);
         }},
        {"onStep3", [&unit, &settings] { return unit.onStep3(settings.preAmps); }},
    };
}

// Three steps, as many as unitRfOnSteps gives, which runDeviceOn demands of its two lists.
std::vector<RfStep> unitRfOffSteps(IUnitRfOperate& unit)
{
    return {
        {"offStep1", [&unit] { return unit.offStep1(); }},
        {"offStep2", [&unit] { return unit.offStep2(); }},
        {"offStep3", [&unit] { return unit.offStep3(); }},
    };
}

void refuseNextAccess(UnitRig& rig, kxmbsim::BoardSlot const& slot)
{
    kxmbsim::Fault refusal;
    refusal.kind = kxmbsim::FaultKind::ResultBitZero;
    refusal.board = kxmbsim::BoardMatch::of(slot);
    // Despite the function's name the fault is entered for three times, not one.
    refusal.times = 3;
    rig.engine().addFault(refusal);
}

std::vector<std::string> engineCommands(UnitRig& rig, std::size_t from)
{
    rig.settle();
    std::vector<kxmbsim::LoggedCommand> log = rig.engine().commandLog();
    // Compares the command's own index, not its place in the vector, so it also works if the log
    // does not begin at index 0.
    std::erase_if(log, [from](kxmbsim::LoggedCommand const& command) { return command.index < from; });
    return kxmbsim::models::commandTexts(log);
}

std::size_t engineMark(UnitRig& rig)
{
    rig.settle();
    auto const log = rig.engine().commandLog();
    // One past the last index: after a command with index 41 the mark is 42, and
    // engineCommands(rig, 42) leaves out everything up to 41. An empty log gives 0, which keeps
    // all that follows.
    return log.empty() ? 0 : log.back().index + 1;
}

} // namespace businesslogic::vtx::test
