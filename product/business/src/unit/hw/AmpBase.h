#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "unit/hw/IAmpBase.h"

namespace businesslogic::vtx {

/// The common part of the old-generation amplifier objects. The gain
/// holder's wrapper runs every gain command through Exec, named
/// "<IdStr()>:gain" with the gain in dB with two decimals: a missing
/// command logs " -> but not connected!" and a platform exception is
/// logged and answered with false.
///
/// Threads: the attenuation arrives on the thread that delivers it and the
/// listeners run there; listeners may be added and the attenuation read
/// from any thread. The gain holder's members are set by its owner during
/// start-up or reset (see CallbackFunc). Not copyable: the gain wrapper
/// refers to this object.
class AmpBase : public IAmpBase
{
public:
    AmpBase(UnitBusModule const& index, tarvel::vop::vtx::enums::AmpType type);
    ~AmpBase() override = default;

    AmpBase(AmpBase const&) = delete;
    AmpBase& operator=(AmpBase const&) = delete;

    UnitBusModule const& Index() const override;
    tarvel::vop::vtx::enums::AmpType Type() const override;
    /// Clears the gain command only; the wrapper, the listeners and the
    /// attenuation stay.
    void Reset() override;
    /// Stores, logs "SlotRfAttFor0dBGain <IdStr()> <value>" at info level,
    /// then calls each non-empty listener with RfAttFor0dBGain().
    void SlotRfAttFor0dBGain(unsigned int attenuation) override;
    /// Appends a copy; an empty function is kept and skipped when called.
    void AddFuncRfAttFor0dBGain(RfAttFunction function) override;
    CallbackFunc<double>& GainSet() override;
    unsigned int RfAttFor0dBGain() const override;

    /// AmpHelper::IdStr of Index() and Type(): amp.0.1.2"mainAmpCDE".
    std::string IdStr() const;

private:
    UnitBusModule const m_index;
    tarvel::vop::vtx::enums::AmpType const m_type;
    std::atomic<unsigned int> m_rfAttFor0dBGain{0};
    // Guards m_listeners; they are called on a copy, outside the lock, so a
    // listener may add another.
    mutable std::mutex m_listenersMutex;
    std::vector<RfAttFunction> m_listeners;
    CallbackFunc<double> m_gain;
};

} // namespace businesslogic::vtx
