/*
 * Forwards gain commands and attenuation values for one amplifier. An incoming attenuation is
 * stored first and then read back for the log and the listeners, which run on the delivering
 * thread.
 */
#include "unit/hw/AmpBase.h"

#include <utility>

#include "BusinessLog.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

AmpBase::AmpBase(UnitBusModule const& index, tarvel::vop::vtx::enums::AmpType type) : m_index(index), m_type(type)
{
    // IdStr() is evaluated at each command, and the captured this ties the wrapper to this
    // object's address.
    m_gain.wrapper_ = [this](CallbackFunc<double>::Function function, double const& gain) {
        return Exec<double>(IdStr() + ":gain", function, gain, &decibelStr<2>, false);
    };
}

UnitBusModule const& AmpBase::Index() const
{
    return m_index;
}

tarvel::vop::vtx::enums::AmpType AmpBase::Type() const
{
    return m_type;
}

void AmpBase::Reset()
{
    m_gain.func_ = nullptr;
}

void AmpBase::SlotRfAttFor0dBGain(unsigned int attenuation)
{
    m_rfAttFor0dBGain = attenuation;
    KX_BL_LOG(info, "SlotRfAttFor0dBGain " << IdStr() << " " << RfAttFor0dBGain());
    std::vector<RfAttFunction> listeners;
    {
        std::lock_guard lock(m_listenersMutex);
        listeners = m_listeners;
    }
    for (RfAttFunction const& listener : listeners) {
        if (listener) {
            // The value is read again for each listener: if 7 is stored while 5 is being passed
            // round, the remaining listeners receive 7.
            listener(RfAttFor0dBGain());
        }
    }
}

void AmpBase::AddFuncRfAttFor0dBGain(RfAttFunction function)
{
    std::lock_guard lock(m_listenersMutex);
    // The current attenuation is not replayed; a new listener first hears the next one.
    m_listeners.push_back(std::move(function));
}

CallbackFunc<double>& AmpBase::GainSet()
{
    return m_gain;
}

unsigned int AmpBase::RfAttFor0dBGain() const
{
    return m_rfAttFor0dBGain;
}

std::string AmpBase::IdStr() const
{
    return AmpHelper::IdStr(Index(), Type());
}

} // namespace businesslogic::vtx
