#pragma once

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "TarvelVop/converter/vtx/enums/InterlockMode.h"
#include "lgb/code/Code.h"
#include "tarvel/system/Signals.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbSystemMaster.h"
#include "unit/limits/old/LimitsCheckerOld.h"

namespace businesslogic::vtx {

class IAcbOut;
class IBusiness;
class IUnit;

/// True when `stored` is empty or holds another value than `value`.
bool isValueChanged(std::atomic<std::optional<bool>> const& stored, bool value);
/// The stored value, false while there is none.
bool valueOrFalse(std::atomic<std::optional<bool>> const& stored);
/// Interlock 1: I128 (closed) or I127 (opened).
lgb::code::Code getInterlock0LgbCode(bool closed);
/// Interlock 2: I130 (closed) or I129 (opened).
lgb::code::Code getInterlock1LgbCode(bool closed);

/// The ACB inputs of the unit (see IAcbIn). Keeps the latest value of each
/// input, reacts on the switching inputs and checks the internal
/// temperature and the supply voltages against fixed limits.
///
/// Reactions: the interlock inputs tell the unit and, once both have
/// reported, switch the system's RF off when an interlock opens and, after
/// an automatic interlock, on again when they close (one restart per
/// opening while RF was on); the exception register's error state sets the
/// unit state and pulses the alarm contacts; the operate/standby contact's
/// rising edge toggles the system's RF; the mute-enable contact sets
/// mute-ready. Whatever acts on the system (RF, interlock entries 127-130
/// and I206, mute-ready) does so only on the unit that leads the system:
/// the look-up given at construction answers its system master on every
/// use, null elsewhere.
///
/// Checks: a failure in three checks in a row is reported (two service
/// warnings, then the row's code with the text), once per process run.
///
/// Everything is reached through the business object: the unit, its
/// settings (interlock modes), the unit hardware's ACB outputs (alarms,
/// Aux6). Calls to them are not guarded: their exceptions pass to the
/// caller of the slot.
///
/// Threads: see IAcbIn. The states are atomics (an optional bool as one
/// atomic value); the counters belong to the checks.
class AcbIn : public IAcbIn
{
public:
    struct VoltageLimits
    {
        std::string label;
        double lower;
        double upper;
        lgb::code::Code code;
    };

    /// Limit of the internal temperature, included.
    static constexpr double kTempIntMax = 100.0;

    /// `business` must outlive this object. An empty `systemMaster` is the
    /// default look-up.
    explicit AcbIn(IBusiness& business, AcbSystemMasterLookup systemMaster = acbSystemMasterOf);
    /// Releases the handler on the unit's interlock-open value.
    ~AcbIn() override;

    AcbIn(AcbIn const&) = delete;
    AcbIn& operator=(AcbIn const&) = delete;

    /// Connects the unit's interlock-open value (again: replaces the
    /// connection): an open interlock marks the old-generation limits and
    /// the system master; Aux6 mirrors the value.
    void init() override;
    void SlotTachoFan0(bool running) override;
    void SlotTachoFan1(bool running) override;
    void SlotExcRegErrorStateActiv(bool active) override;
    void SlotExcRegRfInhibitMod(bool active) override;
    void SlotOperateStandbyCont(bool closed) override;
    void SlotMuteEnableCont(bool enabled) override;
    void SlotInterlockGr0Cntr(std::optional<bool> closed) override;
    void SlotInterlockGr1Cntr(std::optional<bool> closed) override;
    void SlotTempInt(double celsius) override;
    void SlotVddPs0(double volts) override;
    void SlotVddPs1(double volts) override;
    void SlotVoltage(Voltages voltage, double volts) override;
    bool TachoFan0() const override;
    bool TachoFan1() const override;
    bool IsExcRegRfInhibitMod() const override;
    bool MuteEnableCont() const override;
    bool InterlocksInitialized() const override;
    /// Before both inputs reported: the error line "(1min) InterlockOpen not
    /// initialized" once a minute (a debug line always).
    bool InterlockOpen() const override;
    bool Interlock1Open() const override;
    bool Interlock2Open() const override;
    void ResetRfOnForInterlock() override;
    bool ExcRegErrorStateActiv() const override;
    double VddPs0() const override;
    double VddPs1() const override;
    void CheckMeasured() override;
    void CheckTempInt() override;
    void CheckVolts() override;

    /// Input 0 (interlock 1) and input 1 (interlock 2) closed; false while
    /// unknown.
    bool Interlock0() const;
    bool Interlock1() const;
    bool InterlockInitialized0() const;
    bool InterlockInitialized1() const;
    /// An open interlock is in interactive mode (no automatic restart).
    bool IsInteractiveInterlockOpen() const;
    VoltageLimits const& GetVoltageLimits(Voltages voltage) const;
    /// Writes a service entry through the unit.
    LimitsCheckerOld::ServiceLogFunction ServiceLogFunc();
    void AddLogbookEntryService(lgb::code::ServiceCode const& code, std::string const& text);
    void AddLogbookEntryServiceInfo(std::string const& text);
    /// "unexpected fan running for unit" and the quoted unit type.
    std::string UnexpectedFanStr() const;

private:
    using OptionalBool = std::atomic<std::optional<bool>>;
    using InterlockMode = tarvel::vop::vtx::enums::InterlockMode;

    IUnit& unit() const;
    IAcbOut& acbOut() const;
    IAcbSystemMaster* systemMaster() const;

    void slotTachoFan(char const* name, OptionalBool& stored, bool running, unsigned fan);
    void slotInterlock(char const* name, OptionalBool& stored, std::optional<bool> closed, unsigned interlock);
    void LogInterlock(lgb::code::Code const& code, InterlockMode mode) const;
    void OnInterlockChanged();
    void UpdateForInterlockOpen(IAcbSystemMaster& master, bool interactive);
    void UpdateForInterlockClosed(IAcbSystemMaster& master);
    void onUnitInterlockChanged(bool open);
    void Check(Voltages voltage);

    IBusiness& m_business;
    AcbSystemMasterLookup m_systemMaster;

    // The latest input values: each one atomic value, written by its slot
    // and read lock-free from any thread; no order between them.
    OptionalBool m_tachoFan0;
    OptionalBool m_tachoFan1;
    OptionalBool m_excRegRfInhibitMod;
    OptionalBool m_interlock0;
    OptionalBool m_interlock1;
    OptionalBool m_excRegErrorStateActiv;
    std::atomic<bool> m_operateStandbyCont{true};
    std::atomic<bool> m_muteEnableCont{false};
    std::atomic<double> m_tempInt{0.0};
    std::atomic<double> m_vddPs0{0.0};
    std::atomic<double> m_vddPs1{0.0};

    std::map<Voltages, VoltageLimits> const m_limits;
    // Indexed by Voltages; 0.0 until the first value.
    std::array<std::atomic<double>, 7> m_measured{};
    // Failures in a row; never reset, so each is reported once per run.
    std::array<unsigned, 7> m_counters{};
    unsigned m_tempIntCounter = 0;

    // RF was switched off by an opened automatic interlock and comes back
    // when the interlocks close.
    std::atomic<bool> m_rfOnPending{false};

    boost::signals2::scoped_connection m_unitInterlockConnection;
};

} // namespace businesslogic::vtx
