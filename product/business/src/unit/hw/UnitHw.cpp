/*
 * Brings up the hardware of one unit and hands out its parts. A successful start of the driver
 * model leads on to the ACB, the callbacks, the creation of the modules and their own init, in
 * that order. At run time the amplifiers come back in through the RF-inhibit function, which
 * either absorbs the request or passes it to the ACB.
 */
#include "unit/hw/UnitHw.h"

#include "BusinessLog.h"
#include "IBusiness.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "unit/IUnit.h"
#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/AmpCreator.h"
#include "unit/hw/PabCreator.h"
#include "unit/hw/PdCreator.h"
#include "unit/hw/UnitHwCallbacks.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"

namespace businesslogic::vtx {

UnitHw::UnitHw(IBusiness& business, LgbIfInterlockFunctions const& functions, hw::HardwareFactory const& factory,
               AcbOptions acbOptions)
    : m_functions(functions),
      // Asked at every call: the unit does not exist yet while it builds
      // its hardware.
      m_muteReady([&business] { return business.GetUnit().MuteReady(); }),
      m_hardware(factory.create()),
      m_callbacks(std::make_unique<UnitHwCallbacks>(functions)),
      m_acb(business, functions, std::move(acbOptions))
{
}

// Defaulted here because the header only forward-declares the hardware model and the callbacks,
// and their unique_ptr members need the complete types to delete them.
UnitHw::~UnitHw() = default;

bool UnitHw::init(bool enableWatchdog)
{
    if (m_initResult) {
        // A second pass would create every module again and route every
        // process value twice.
        KX_BL_LOG(error, "init hardware called again, nothing done! succeeded: " << (*m_initResult ? 1 : 0));
        return *m_initResult;
    }
    KX_BL_LOG(info, "init hardware...");
    bool const ok = m_hardware->init();
    if (ok) {
        m_acb.init();
        // Must come before the modules are created, so that no amplifier can find the RF-inhibit
        // function still empty.
        initCallbacks_();
        createBlInstances();
        m_hardware->start(enableWatchdog);
        // The answers of the three module passes are dropped: a module that fails leaves its
        // warning, and init still succeeds.
        initPabs();
        initPds();
        initAmps();
    }
    // A failure is kept as well, so a later call answers false without trying the hardware again.
    m_initResult = ok;
    KX_BL_LOG(info, "init hardware done! succeeded: " << (ok ? 1 : 0));
    return ok;
}

Pds& UnitHw::pds()
{
    return m_pds;
}

Pabs& UnitHw::pabs()
{
    return m_pabs;
}

AcbIn& UnitHw::acbIn()
{
    return m_acb.in();
}

AcbOut& UnitHw::acbOut()
{
    return m_acb.out();
}

Acb& UnitHw::acb()
{
    return m_acb;
}

Amps const& UnitHw::amps() const
{
    return m_amps;
}

Amps& UnitHw::amps()
{
    return m_amps;
}

SwitchPorts& UnitHw::switchPorts()
{
    return m_switchPorts;
}

HwOld& UnitHw::hwOld()
{
    return m_hwOld;
}

hw::IHardware& UnitHw::hwDriver()
{
    return *m_hardware;
}

UnitHwCallbacks& UnitHw::callbacks()
{
    return *m_callbacks;
}

void UnitHw::initCallbacks_()
{
    // Capturing this is sound because the object cannot be copied and the amplifiers are destroyed
    // before the members the function uses.
    m_callbacks->ampCallbacks().rfInhibit = [this](bool inhibit) { return _rfInhibit(inhibit); };
}

void UnitHw::createBlInstances()
{
    AmpCreator().create(m_hardware->amps(), m_amps, m_callbacks->ampCallbacks());
    PdCreator().create(m_hardware->pds(), m_pds, m_callbacks->pdCallbacks());
    PabCreator().create(m_hardware->pabs(), m_pabs, m_callbacks->pabCallbacks());
}

bool UnitHw::initPabs()
{
    return initModules(m_pabs.get());
}

bool UnitHw::initPds()
{
    return initModules(m_pds.get());
}

bool UnitHw::initAmps()
{
    // Both lists are run before the results are joined, so a failing pre-amplifier does not keep
    // the main amplifiers from their init.
    bool const pres = initModules(m_amps.getPres());
    bool const mains = initModules(m_amps.getMains());
    return pres && mains;
}

template <class Module>
bool UnitHw::initModules(std::vector<Module*> const& modules)
{
    bool ok = true;
    for (Module* module : modules) {
        if (!module->init()) {
            // Logged by its address because the template asks nothing of a module but init(). The
            // loop goes on, so one failure does not stop the others.
            KX_BL_LOG(warning, "Error while init of " << static_cast<void const*>(module));
            ok = false;
        }
    }
    return ok;
}

bool UnitHw::_rfInhibit(bool inhibit)
{
    // Only setting the inhibit can be absorbed, and it then counts as done. A release skips the
    // mute-ready question and goes to the ACB even while the unit is mute ready.
    if (inhibit && m_muteReady()) {
        return true;
    }
    return m_acb.out().rfInhibit(inhibit);
}

} // namespace businesslogic::vtx
