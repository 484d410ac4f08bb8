#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "device/paths/IDeviceRfPathBase.h"

namespace businesslogic::vtx {

/// The number, identity name, selection flag and selection functions that
/// the local path and the representatives share. The identity name is the
/// owner's identity text, ".RfPath" and the number: deviceMaster.0.RfPath3.
///
/// Threads: the flag may be read from any thread; the functions are
/// registered during start-up and called on the selecting thread.
class DeviceRfPathBase : public IDeviceRfPathBase
{
public:
    DeviceRfPathBase(std::string const& ownerText, unsigned index);
    ~DeviceRfPathBase() override;

    DeviceRfPathBase(DeviceRfPathBase const&) = delete;
    DeviceRfPathBase& operator=(DeviceRfPathBase const&) = delete;

    unsigned Index() const override { return m_index; }
    /// The identity name.
    std::string const& Name() const override { return m_name; }
    void OnSelectedChangedFunc(SelectedChangedFunction&& func) override;
    /// Stores the flag, then calls every function in registration order
    /// (all of them, also after a refusal) and answers whether all
    /// approved; true without functions. Compares and emits nothing.
    bool Select(bool selected) override;
    bool Selected() const override { return m_selected; }

protected:
    /// Stores the flag alone, for a path that publishes it before it asks
    /// the functions.
    void setSelected(bool selected) { m_selected = selected; }

private:
    unsigned const m_index;
    std::string const m_name;
    std::vector<SelectedChangedFunction> m_selectedChangedFuncs;
    // Written by the selecting thread, read by the power measurement's.
    std::atomic<bool> m_selected{false};
};

} // namespace businesslogic::vtx
