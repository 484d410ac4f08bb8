#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

class LimitsCheckerOld;

/// The named limits of the CDE amplifiers that the old generation's
/// periodic check and the fans use, with the check itself, created by Init.
/// Built with the defaults (default and value equal): TransMinMainAmpCDE
/// 100 mA, TransMaxMainAmpCDE 2500, DrvMinMainAmpCDE 100, DrvMaxMainAmpCDE
/// 2200, PreDrvMinMainAmpCDE 360, PreDrvMaxMainAmpCDE 500, MaxPreAmpCDE 80
/// degrees Celsius, MaxMainAmpCDE 80; None has no entry.
///
/// Threads: any. The values are atomics (the temporary limits adapter
/// writes them on the thread that changes the unit's limits, the check
/// reads them on its own); the checker is replaced under a mutex and each
/// forwarder keeps the one it found until it returns. While Init replaces
/// the checker the forwarders find none and do nothing.
class LimitsOld : public ILimitsOld
{
public:
    struct Limit
    {
        explicit Limit(unsigned initial) : defaultValue(initial), value(initial) {}

        unsigned const defaultValue;
        std::atomic<unsigned> value;
    };
    /// (minimum, maximum)
    using MinMax = std::pair<LimitCurrents, LimitCurrents>;

    LimitsOld();
    ~LimitsOld() override;

    LimitsOld(LimitsOld const&) = delete;
    LimitsOld& operator=(LimitsOld const&) = delete;

    unsigned DefaultCurrent(LimitCurrents type) const override;
    unsigned DefaultTemperature(LimitTemperatures type) const override;
    /// Logs "Current <name> changed from <old>mA to <new>mA", or "Current
    /// <name> <value>mA" when it is equal, at info level.
    void Current(LimitCurrents type, unsigned value) override;
    /// Logs as Current with "Temperature" and 'C texts.
    void Temperature(LimitTemperatures type, unsigned value) override;
    void Init(IBusiness const& business) override;
    void checkMeasuredValues() override;
    void ChangedToRfOn() const override;
    void ChangedToCheckActive() const override;
    void ResetInterlock() const override;
    void SetInterlockOpen() const override;
    ModuleTemperatures MeasuredTemps() const override;
    unsigned GetCurrent(LimitCurrents type) const override;
    unsigned GetTemperature(LimitTemperatures type) const override;

    /// Whether the limit exists; when not, the error line "Is no current
    /// type <n>(<name>)" (or "Is no temperature type ...").
    bool Is(LimitCurrents type) const;
    bool Is(LimitTemperatures type) const;
    /// The limit; Is first, then std::out_of_range for a missing one.
    Limit const& LimitCurrent(LimitCurrents type) const;
    Limit const& LimitTemperature(LimitTemperatures type) const;

    static std::string NameCurrent(LimitCurrents type);
    static std::string NameTemperature(LimitTemperatures type);
    /// The limits of the transistor, driver and pre-driver currents of an
    /// amplifier type: only the CDE main amplifier has them; any other type
    /// gives an error line ("MinMaxTrans no limits for amp type <n>(<name>)")
    /// and (None, None).
    static MinMax MinMaxTrans(tarvel::vop::vtx::enums::AmpType type);
    static MinMax MinMaxDrv(tarvel::vop::vtx::enums::AmpType type);
    static MinMax MinMaxPreDrv(tarvel::vop::vtx::enums::AmpType type);
    /// MaxPreAmpCDE for the CDE preamplifier, MaxMainAmpCDE for the CDE
    /// main amplifier; any other type gives an error line ("TempMax no
    /// maximum for amp type <n>(<name>)") and None.
    static LimitTemperatures TempMax(tarvel::vop::vtx::enums::AmpType type);

private:
    std::shared_ptr<LimitsCheckerOld> _checker() const;

    // Init runs one at a time: a checker unregisters before the next one
    // registers.
    std::mutex m_initMutex;
    // Guards the pointer only; the checker is used outside it.
    mutable std::mutex m_checkerMutex;
    std::shared_ptr<LimitsCheckerOld> m_checker;
    // Both maps are complete from construction on; only the values change.
    std::map<LimitCurrents, Limit> m_currents;
    std::map<LimitTemperatures, Limit> m_temperatures;
};

} // namespace businesslogic::vtx
