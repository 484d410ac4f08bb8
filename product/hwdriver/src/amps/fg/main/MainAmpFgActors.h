/*
 * Defines how commands for the FG main amplifier are laid out and sent. The layout gives the
 * positions within the command body, the interface separates callers from the sending, and the
 * factory creates the implementation for a given client and hardware type. Plain DAC values and
 * transistor settings share the channel type but have entry types of their own, so they cannot be
 * mixed in one list.
 */
#pragma once

#include <vector>

#include "amps/AmpsHelper.h"
#include "board/Actors.h"

namespace businesslogic::vtx::hw {

using MainAmpFgGpioValues = std::vector<ActorsValues<eMAINAMP_FG_00_GPIO_OUT_CH, bool>>;
using MainAmpFgDacValues = std::vector<ActorsValuesDac<eMAINAMP_FG_00_DAC_CH, DacAdditionalValues>>;
using MainAmpFgTransistorValues = std::vector<ActorsValuesDac<eMAINAMP_FG_00_DAC_CH, TransistorAddValues>>;

/// The FG main amplifier's body: 3 GPIO outputs, 19 DACs.
template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_FG_00>
{
    static constexpr std::size_t gpioOffset = 37;
    static constexpr std::size_t dacOffset = 43;
    static constexpr std::size_t dacSize = hwaccess::kAmpDacEntrySize;

    // A template over the additional values, so that both kinds of DAC entry use this one writer;
    // `plain` tells them apart.
    template <typename Ch, typename Add>
    static void writeDac(unsigned char* entry, const ActorsValuesDac<Ch, Add>& value, bool plain)
    {
        hwaccess::writeAmpDac(entry, value, plain);
    }
};

/// The FG main amplifier's hardware-access commands (see ActorsBase).
class IMainAmpFgActors
{
public:
    // Virtual because the factory hands out ownership through a pointer to this interface.
    virtual ~IMainAmpFgActors() = default;
    virtual bool setGpios(const char* name, const MainAmpFgGpioValues& values) = 0;
    /// Plain DAC values (write code 1).
    virtual bool setDacs(const char* name, const MainAmpFgDacValues& values) = 0;
    /// Transistor settings (write code 2).
    virtual bool setTransistors(const char* name, const MainAmpFgTransistorValues& values) = 0;
};

/// Major type 3; channel limits 3 GPIO outputs, 19 DACs.
class MainAmpFgActors : public IMainAmpFgActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_FG_00>
{
public:
    MainAmpFgActors(IUBlazeClient& client, unsigned int hwType);

    bool setGpios(const char* name, const MainAmpFgGpioValues& values) override;
    bool setDacs(const char* name, const MainAmpFgDacValues& values) override;
    bool setTransistors(const char* name, const MainAmpFgTransistorValues& values) override;
};

/// Builds MainAmpFgActors.
template <>
std::unique_ptr<IMainAmpFgActors> ActorsFactory<IMainAmpFgActors>::create(IUBlazeClient& client,
                                                                          unsigned int hwType) const;
// Keeps including files from instantiating the factory themselves; the instantiation is in
// MainAmpFgActors.cpp.
extern template class ActorsFactory<IMainAmpFgActors>;

} // namespace businesslogic::vtx::hw
