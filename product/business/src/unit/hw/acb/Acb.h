#pragma once

#include <set>
#include <string>

#include "helper/LgbIfInterlock.h"
#include "helper/TimeoutChecker.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/acb/IAcb.h"

namespace businesslogic::vtx {

class IBusiness;

/// The seams of the ACB's views and checks, for tests; the defaults are the
/// product's.
struct AcbOptions
{
    /// The inputs' way to the system master (empty: acbSystemMasterOf).
    AcbSystemMasterLookup systemMaster;
    /// The wait of the outputs' alarm pulse (empty: the real sleeper).
    AcbOut::SleepFunction alarmSleep;
};

/// The unit's ACB module: owns the ACB's input and output views. Its
/// module checks go through the input view, whose failures reach the
/// logbook there; its step failures (E73 drain voltage, E203 port) go
/// through the unit's interlock-aware logbook. The drain-voltage check
/// pauses through the product clock's sleep (monotonicSleep).
///
/// Threads: see IAcb; the views have their own rules.
class Acb : public IAcb
{
public:
    /// The ACB's address: bus 0, module 0.
    static hw::BusModule const index_s;

    /// Both must outlive this object.
    Acb(IBusiness& business, LgbIfInterlockFunctions const& functions, AcbOptions options = {});
    ~Acb() override;

    Acb(Acb const&) = delete;
    Acb& operator=(Acb const&) = delete;

    hw::BusModule const& addr() const override;
    /// The inputs' init, then the outputs' Init; true.
    bool init() override;
    /// Nothing to re-arm.
    void reset() override;
    /// The internal temperature against its fixed limit (`limits` is not
    /// consulted); true, failures go to the logbook.
    bool checkTemperatures(ILimitsTempGet const& limits) override;
    /// The supply voltages; true, failures go to the logbook.
    bool checkVoltages() override;
    /// The ACB has no temperature of its own here: 0.0 with a warning.
    double temperatureAverage() override;
    double temperatureMax() override;

    AcbIn& in() override;
    AcbOut& out() override;

    void onStep1MuteModulePorts() override;
    void onStep1SetPotis(std::vector<BusPotiValue> const& values) override;
    bool onStep2CheckVddNt(TimePoint const& deadline) override;
    void onStep2MuteModulePorts() override;
    bool onStep3SetPreAmpPorts(std::set<hw::BusModule> const& addresses) override;
    void onStep3SetAux5() override;
    bool offStep1() override;
    void offStep2() override;
    void offStep3() override;

    /// Supply `index` (0 or 1) within 20 to 24 V, tested every 20 ms until
    /// it is or until `deadline` plus 200 ms; then E73 with the last
    /// test's text and false. Blocks meanwhile.
    bool checkVddNt(TimePoint const& deadline, unsigned int index);
    /// One pre-amplifier port; E203 with the port when the command failed.
    bool setPreAmpPort(unsigned int port, bool on);
    /// Every remembered port in ascending order, all of them even after a
    /// failure; true when all succeeded (also for none).
    bool setPreAmpPorts(bool on);

private:
    double _temperature() const;

    // The outputs first: the inputs call them (Aux6, alarms) until they are
    // destroyed, so they go first.
    AcbOut m_out;
    AcbIn m_in;
    LgbIfInterlock m_interlockLogbook;
    helper::TimeoutChecker m_timeoutChecker;
    // Only the RF sequence of the unit uses these, one sequence at a time.
    bool m_usePab0 = false;
    bool m_usePab1 = false;
    std::set<unsigned int> m_preAmpPorts;
};

} // namespace businesslogic::vtx
