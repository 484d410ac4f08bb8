#pragma once

#include "unit/fans/IFansManager.h"

namespace businesslogic::vtx {

class IFanSpeeds;
class IFansManagerHelper;

/// The fan supervision and speed control of a unit whose amplifier modules
/// belong to the new board generation. Each cycle first compares the
/// fitted fans with their tachometers and reports a change (one defective
/// fan, all fitted fans defect, none defect), then sets one speed by
/// priority: open interlock, a defect reported in this cycle while RF is on
/// and modules are used, calibration or self test, then fan-control mode 1
/// (highest temperature) or mode 2 (bands with hysteresis and the averaged
/// temperatures). Every speed comes from the table or the helper.
///
/// Reporting is edge-triggered: the fan state word of the last supervision
/// is kept, and a report goes out only when it changes; while supervision
/// does not run (fans off, no module, within 9 s of the last fan
/// switching) the word goes back to 0, so a defect still present is
/// reported again afterwards.
///
/// Threads: the business core's timer thread only; no lock. The table and
/// the helper must outlive the manager. Nothing here throws by itself.
class FansManager : public IFansManager
{
public:
    FansManager(IFanSpeeds const& speeds, IFansManagerHelper const& helper);
    FansManager(FansManager const&) = delete;
    FansManager& operator=(FansManager const&) = delete;

    void manage() override;

private:
    // The fan state word's bits: fan n fitted, fan n fitted and not turning.
    static constexpr unsigned int availableBit(unsigned int fanNo) { return 0x01u << fanNo; }
    static constexpr unsigned int notRunningBit(unsigned int fanNo) { return 0x10u << fanNo; }

    void Manage_();
    /// The supervision; false when it reported a defect in this call.
    bool Control_();
    bool IsFanDefect_(unsigned int fanNo, unsigned int fanStates) const;
    bool AreAllAvailableFansDefect_(unsigned int fanStates) const;
    bool AreAllAvailableFansNotDefect_(unsigned int fanStates) const;
    /// A defect was reported in this cycle, RF is on and modules are used.
    bool IsFanWarning_(bool defectReported) const;
    bool IsBiasCurrentCalibrationOrSystemSelfTestRunning_() const;

    // Each answers the result of its FanSpeedSet; true when it set nothing.
    bool ManageOnOpenedInterlock_();
    bool ManageOnFanWarning_();
    bool ManageOnBiasCurrentCalibrationOrSystemSelftest_();
    bool ManageOnFanMode1_();
    bool ManageOnFanMode2_();

    IFanSpeeds const& m_speeds;
    IFansManagerHelper const& m_helper;
    unsigned int m_fanStates = 0;
};

} // namespace businesslogic::vtx
