#pragma once

#include <vector>

#include "amps/AmpsHelper.h"
#include "board/Actors.h"

namespace businesslogic::vtx::hw {

using MainAmpCdeGpioValues = std::vector<ActorsValues<eMAINAMP_CDE_00_GPIO_OUT_CH, bool>>;
using MainAmpCdePotiValues = std::vector<ActorsValues<eMAINAMP_CDE_00_POTI_CH, unsigned int>>;
using MainAmpCdeDacValues = std::vector<ActorsValuesDac<eMAINAMP_CDE_00_DAC_CH, DacAdditionalValues>>;
using MainAmpCdeTransistorValues = std::vector<ActorsValuesDac<eMAINAMP_CDE_00_DAC_CH, TransistorAddValues>>;

/// The CDE main amplifier's body: 4 GPIO outputs, 10 DACs, 4
/// potentiometers.
template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_CDE_00>
{
    static constexpr std::size_t gpioOffset = 37;
    static constexpr std::size_t dacOffset = 45;
    static constexpr std::size_t dacSize = hwaccess::kAmpDacEntrySize;
    static constexpr std::size_t potiOffset = 145;

    template <typename Ch, typename Add>
    static void writeDac(unsigned char* entry, const ActorsValuesDac<Ch, Add>& value, bool plain)
    {
        hwaccess::writeAmpDac(entry, value, plain);
    }
};

/// The CDE main amplifier's hardware-access commands (see ActorsBase).
/// `name` names the command in messages. Any thread; blocks up to the
/// link's time-outs.
class IMainAmpCdeActors
{
public:
    virtual ~IMainAmpCdeActors() = default;
    virtual bool setGpios(const char* name, const MainAmpCdeGpioValues& values) = 0;
    virtual bool setPotis(const char* name, const MainAmpCdePotiValues& values) = 0;
    /// Plain DAC values (write code 1).
    virtual bool setDacs(const char* name, const MainAmpCdeDacValues& values) = 0;
    /// Transistor settings (write code 2).
    virtual bool setTransistors(const char* name, const MainAmpCdeTransistorValues& values) = 0;
};

/// Major type 3; channel limits 4 GPIO outputs, 4 potentiometers, 10 DACs.
class MainAmpCdeActors : public IMainAmpCdeActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_CDE_00>
{
public:
    MainAmpCdeActors(IUBlazeClient& client, unsigned int hwType);

    bool setGpios(const char* name, const MainAmpCdeGpioValues& values) override;
    bool setPotis(const char* name, const MainAmpCdePotiValues& values) override;
    bool setDacs(const char* name, const MainAmpCdeDacValues& values) override;
    bool setTransistors(const char* name, const MainAmpCdeTransistorValues& values) override;
};

/// Builds MainAmpCdeActors.
template <>
std::unique_ptr<IMainAmpCdeActors> ActorsFactory<IMainAmpCdeActors>::create(IUBlazeClient& client,
                                                                            unsigned int hwType) const;
extern template class ActorsFactory<IMainAmpCdeActors>;

} // namespace businesslogic::vtx::hw
