#pragma once

#include <memory>
#include <vector>

#include "amps/AmpsHelper.h"
#include "board/Actors.h"

namespace businesslogic::vtx::hw {

using PreAmpCdeGpioValues = std::vector<ActorsValues<ePREAMP_CDE_00_GPIO_OUT_CH, bool>>;
using PreAmpCdePotiValues = std::vector<ActorsValues<ePREAMP_CDE_00_POTI_CH, unsigned int>>;
using PreAmpCdeDacValues = std::vector<ActorsValuesDac<ePREAMP_CDE_00_DAC_CH, DacAdditionalValues>>;
using PreAmpCdeRfAttValues = std::vector<ActorsValues<ePREAMP_CDE_00_RFATT_CH, unsigned int>>;

/// The CDE preamplifier's body (107 bytes in all): 5 GPIO outputs, 4 DACs,
/// one potentiometer, one RF attenuator.
template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_PREAMP_CDE_00>
{
    static constexpr std::size_t gpioOffset = 37;
    static constexpr std::size_t dacOffset = 47;
    static constexpr std::size_t dacSize = hwaccess::kAmpDacEntrySize;
    static constexpr std::size_t potiOffset = 87;
    static constexpr std::size_t rfAttOffset = 97;
    static constexpr std::size_t rfAttSize = 10;

    template <typename Ch, typename Add>
    static void writeDac(unsigned char* entry, const ActorsValuesDac<Ch, Add>& value, bool plain)
    {
        hwaccess::writeAmpDac(entry, value, plain);
    }

    /// Write code 1, the setting, two bytes 0.
    static void writeRfAtt(unsigned char* entry, unsigned int value)
    {
        hwaccess::putLe32(entry, hwaccess::kDacWritePlain);
        hwaccess::putLe32(entry + 4, value);
    }
};

/// The CDE preamplifier's hardware-access commands (see ActorsBase). `name`
/// names the command in messages. Any thread; blocks up to the link's
/// time-outs.
class IPreAmpCdeActors
{
public:
    virtual ~IPreAmpCdeActors() = default;
    virtual bool setGpios(const char* name, const PreAmpCdeGpioValues& values) = 0;
    virtual bool setPotis(const char* name, const PreAmpCdePotiValues& values) = 0;
    /// DACs with write code 1.
    virtual bool setDacs(const char* name, const PreAmpCdeDacValues& values) = 0;
    virtual bool setRfAtts(const char* name, const PreAmpCdeRfAttValues& values) = 0;
};

/// Major type 3 and the channel counts 5, 1, 4 and 1.
class PreAmpCdeActors : public IPreAmpCdeActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_PREAMP_CDE_00>
{
public:
    PreAmpCdeActors(IUBlazeClient& client, unsigned int hwType);

    bool setGpios(const char* name, const PreAmpCdeGpioValues& values) override;
    bool setPotis(const char* name, const PreAmpCdePotiValues& values) override;
    bool setDacs(const char* name, const PreAmpCdeDacValues& values) override;
    bool setRfAtts(const char* name, const PreAmpCdeRfAttValues& values) override;
};

template <>
std::unique_ptr<IPreAmpCdeActors> ActorsFactory<IPreAmpCdeActors>::create(IUBlazeClient& client,
                                                                         unsigned int hwType) const;
extern template class ActorsFactory<IPreAmpCdeActors>;

} // namespace businesslogic::vtx::hw
