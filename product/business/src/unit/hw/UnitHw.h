#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "unit/hw/HwOld.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/acb/Acb.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/pds/Pds.h"
#include "unit/switchPort/SwitchPorts.h"

namespace businesslogic::vtx {

class IBusiness;
class UnitHwCallbacks;
struct LgbIfInterlockFunctions;

namespace hw {
class HardwareFactory;
}

/// The hardware root of one unit: owns the driver's hardware model and the
/// business views of the unit's boards (the ACB, the new-generation
/// amplifiers, detectors and supplies it creates at init, the switch ports
/// and the old-generation hardware, which the business process fills).
///
/// Threads: built on the thread that creates the unit, init on the start-up
/// thread; the accessors from any thread (the collections are only read
/// after init). No lock of its own. The RF-inhibit function handed to the
/// amplifiers runs on their callers' threads.
///
/// Destruction goes in reverse member order: the modules (which hold
/// references into the callbacks and the boards) before the ACB, the
/// callbacks and the hardware model.
class UnitHw : public IUnitHw
{
public:
    /// `business` and `functions` must outlive this object; `business`'s
    /// unit is asked only when an amplifier asks for the RF inhibit, so it
    /// may come later. The factory's create runs here; its exception passes
    /// on with nothing left behind. `acbOptions` are the ACB's seams (the
    /// product's by default).
    UnitHw(IBusiness& business, LgbIfInterlockFunctions const& functions, hw::HardwareFactory const& factory,
           AcbOptions acbOptions = {});
    ~UnitHw() override;

    UnitHw(UnitHw const&) = delete;
    UnitHw& operator=(UnitHw const&) = delete;

    /// The hardware model's init; only when it succeeded: the ACB's init,
    /// the amplifiers' RF-inhibit function, the modules of every board
    /// (amplifiers, detectors, supplies), the hardware model's start (the
    /// watchdog as `enableWatchdog` says) and each module's init (a
    /// failure is a warning). Answers whether the hardware model
    /// initialised. Runs once: a later call logs an error and answers the
    /// first result, touching nothing. Register the driver's measurement
    /// callback (hwDriver()) before: start routes the values.
    bool init(bool enableWatchdog) override;

    // Every reference lives as long as this object.
    Pds& pds() override;
    Pabs& pabs() override;
    AcbIn& acbIn() override;
    AcbOut& acbOut() override;
    Acb& acb() override;
    Amps const& amps() const override;
    Amps& amps() override;
    /// The business switch ports (not the driver's hw::SwitchPorts).
    SwitchPorts& switchPorts() override;
    HwOld& hwOld() override;
    hw::IHardware& hwDriver() override;

    /// The records handed to the modules.
    UnitHwCallbacks& callbacks();

private:
    void initCallbacks_();
    void createBlInstances();
    bool initPabs();
    bool initPds();
    bool initAmps();
    template <class Module>
    bool initModules(std::vector<Module*> const& modules);
    /// What the amplifiers call to set (true) or release (false) the RF
    /// inhibit: absorbed while the unit is mute ready, else the ACB's.
    bool _rfInhibit(bool inhibit);

    LgbIfInterlockFunctions const& m_functions;
    std::function<bool()> m_muteReady;
    std::unique_ptr<hw::IHardware> m_hardware;
    std::unique_ptr<UnitHwCallbacks> m_callbacks;
    Acb m_acb;
    Pds m_pds;
    Pabs m_pabs;
    Amps m_amps;
    SwitchPorts m_switchPorts;
    HwOld m_hwOld;
    /// The first init's answer once it ran (start-up thread only).
    std::optional<bool> m_initResult;
};

} // namespace businesslogic::vtx
