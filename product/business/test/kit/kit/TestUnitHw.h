#pragma once

// A unit hardware for tests of the objects that reach the boards through
// the unit: the views a test needs are handed in; asking for one that was
// not throws std::logic_error naming it. The ACB's views come from the ACB
// module when one is handed in and no view of its own.

#include <atomic>

#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx::test {

/// init answers true and counts its calls. Any thread; the handed-in
/// objects must outlive this one.
class TestUnitHw : public IUnitHw
{
public:
    void setAcbIn(IAcbIn& acbIn) { m_acbIn = &acbIn; }
    void setAcbOut(IAcbOut& acbOut) { m_acbOut = &acbOut; }
    void setAcb(IAcb& acb) { m_acb = &acb; }
    void setHwOld(HwOld& hwOld) { m_hwOld = &hwOld; }
    void setPds(IPds& pds) { m_pds = &pds; }
    void setHwDriver(hw::IHardware& hardware) { m_hwDriver = &hardware; }
    void setAmps(IAmps& amps) { m_amps = &amps; }

    unsigned initCalls() const { return m_initCalls; }

    bool init(bool enableWatchdog) override;
    IPds& pds() override;
    IPabs& pabs() override;
    IAcbIn& acbIn() override;
    IAcbOut& acbOut() override;
    IAcb& acb() override;
    IAmps const& amps() const override;
    IAmps& amps() override;
    SwitchPorts& switchPorts() override;
    HwOld& hwOld() override;
    hw::IHardware& hwDriver() override;

private:
    std::atomic<unsigned> m_initCalls{0};
    IAcbIn* m_acbIn = nullptr;
    IAcbOut* m_acbOut = nullptr;
    IAcb* m_acb = nullptr;
    HwOld* m_hwOld = nullptr;
    IPds* m_pds = nullptr;
    hw::IHardware* m_hwDriver = nullptr;
    IAmps* m_amps = nullptr;
};

} // namespace businesslogic::vtx::test
