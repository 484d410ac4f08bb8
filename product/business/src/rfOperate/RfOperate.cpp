/*
 * Runs the RF on and off sequence by passing each step on to the ACB, amplifier, detector and PAB
 * parts and combining their answers. The on steps chain the parts so that a failure keeps the
 * later ones from running, while the off steps call every part first and join the results
 * afterwards. No progress is remembered between calls, so the order of the steps rests with the
 * caller.
 */
#include "rfOperate/RfOperate.h"

#include <chrono>

#include "BusinessLog.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "rfOperate/IRfOperatePabs.h"
#include "unit/hw/acb/IAcb.h"

namespace businesslogic::vtx {

namespace {

// The supplies' drain voltage settles within this after the relays.
constexpr std::chrono::milliseconds kVddNtTime{2100};

} // namespace

RfOperate::RfOperate(IAcb& acb, IRfOperatePds& pds, IRfOperatePabs& pabs, IRfOperateAmps& amps)
    : m_acb(acb), m_pds(pds), m_pabs(pabs), m_amps(amps)
{
}

RfOperate::~RfOperate() = default;

bool RfOperate::onStep1(std::vector<BusPotiValue> const& values)
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperate:onStep1 with " << values.size() << " acbPoti(s)");
    m_acb.onStep1MuteModulePorts();
    // The gate voltage comes before the supply potentiometers and the relays, so a failure here
    // leaves both untouched.
    if (!m_amps.onStep1()) {
        return false;
    }
    m_acb.onStep1SetPotis(values);
    return m_pabs.onStep1();
}

bool RfOperate::onStep2()
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperate:onStep2");
    auto const deadline = monotonicNow() + kVddNtTime;
    // The chain fixes the order: the drain switches go on only after the drain voltage and the
    // amplifier supplies have passed, and Vdd only after the switches succeeded.
    return m_acb.onStep2CheckVddNt(deadline) && m_amps.onStep2CheckVoltages() && m_pabs.onStep2() &&
           m_amps.onStep2SetVoltage();
}

bool RfOperate::onStep2ProtectionAndCurrents(IRfOperateAmps::OnStep2Par const& amps,
                                             IRfOperatePds::OnStep2Par const& pds, bool mute)
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperate:onStep2ProtectionAndCurrents mute=" << (mute ? 1 : 0));
    if (!(m_amps.onStep2SetProtectionThresholds(amps) && m_pds.onStep2(pds) &&
          m_amps.onStep2SetPower(amps.ampConfigurations))) {
        return false;
    }
    if (mute) {
        m_acb.onStep2MuteModulePorts();
    }
    return true;
}

bool RfOperate::onStep3(std::set<hw::BusModule> const& preAmps, RfOnPreAmps const& configuration)
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperate:onStep3 with " << preAmps.size() << " preAmp(s)");
    if (!(m_amps.onStep3InitialGain(configuration) && m_acb.onStep3SetPreAmpPorts(preAmps) &&
          m_amps.onStep3SetOperate(configuration))) {
        return false;
    }
    // Not reached after a failed part, so Aux5 is left alone unless the preamplifiers went to
    // operate.
    m_acb.onStep3SetAux5();
    return true;
}

bool RfOperate::offStep1()
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperate:offStep1");
    m_amps.offStep1();
    // The preamplifier part returns nothing, so the answer reflects the ACB alone.
    return m_acb.offStep1();
}

bool RfOperate::offStep2()
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperate:offStep2");
    m_acb.offStep2();
    // Every part runs: the voltage checks also after a failed drain switch.
    bool const off = m_amps.offStep2SetOff();
    bool const drains = m_pabs.offStep2();
    bool const checks = m_amps.offStep2CheckVoltages();
    return off && drains && checks;
}

bool RfOperate::offStep3(bool psOff)
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperate:offStep3 psOff=" << (psOff ? 1 : 0));
    bool const pabs = m_pabs.offStep3(psOff);
    bool const amps = m_amps.offStep3();
    m_acb.offStep3();
    return pabs && amps;
}

} // namespace businesslogic::vtx
