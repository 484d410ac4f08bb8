/*
 * Describes where the preamplifier's outputs lie in its binary command and gives the output part
 * an interface for setting them. A call on IPreAmpFgActors reaches PreAmpFgActors, which passes it
 * to ActorsBase; that builds the message with the offsets and the DAC encoder found here and sends
 * it through the client.
 */
#pragma once

#include <memory>
#include <vector>

#include "amps/AmpsHelper.h"
#include "board/Actors.h"

namespace businesslogic::vtx::hw {

using PreAmpFgGpioValues = std::vector<ActorsValues<ePREAMP_FG_00_GPIO_OUT_CH, bool>>;
using PreAmpFgPotiValues = std::vector<ActorsValues<ePREAMP_FG_00_POTI_CH, unsigned int>>;
using PreAmpFgDacValues = std::vector<ActorsValuesDac<ePREAMP_FG_00_DAC_CH, DacAdditionalValues>>;

/// The FG preamplifier's body (139 bytes in all): 11 GPIO outputs, 4 DACs,
/// 4 potentiometers.
template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_PREAMP_FG_00>
{
    // The areas adjoin: 11 GPIO entries of 2 bytes run from 37 to 59, four DAC entries fill the 40
    // bytes up to 99, and four potentiometer entries of 10 bytes end at 139. Another channel in
    // one area moves all that follow.
    static constexpr std::size_t gpioOffset = 37;
    static constexpr std::size_t dacOffset = 59;
    static constexpr std::size_t dacSize = hwaccess::kAmpDacEntrySize;
    static constexpr std::size_t potiOffset = 99;

    template <typename Ch, typename Add>
    static void writeDac(unsigned char* entry, const ActorsValuesDac<Ch, Add>& value, bool plain)
    {
        hwaccess::writeAmpDac(entry, value, plain);
    }
};

/// The FG preamplifier's hardware-access commands (see ActorsBase). Any
/// thread; blocks up to the link's time-outs.
class IPreAmpFgActors
{
public:
    virtual ~IPreAmpFgActors() = default;
    virtual bool setGpios(const char* name, const PreAmpFgGpioValues& values) = 0;
    virtual bool setPotis(const char* name, const PreAmpFgPotiValues& values) = 0;
    /// DACs with write code 1.
    virtual bool setDacs(const char* name, const PreAmpFgDacValues& values) = 0;
};

/// Major type 3 and the channel counts 11, 4 and 4.
class PreAmpFgActors : public IPreAmpFgActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_PREAMP_FG_00>
{
public:
    PreAmpFgActors(IUBlazeClient& client, unsigned int hwType);

    bool setGpios(const char* name, const PreAmpFgGpioValues& values) override;
    bool setPotis(const char* name, const PreAmpFgPotiValues& values) override;
    bool setDacs(const char* name, const PreAmpFgDacValues& values) override;
};

// Declared ahead of the extern template so that users of the factory link to this function.
template <>
std::unique_ptr<IPreAmpFgActors> ActorsFactory<IPreAmpFgActors>::create(IUBlazeClient& client,
                                                                       unsigned int hwType) const;
extern template class ActorsFactory<IPreAmpFgActors>;

} // namespace businesslogic::vtx::hw
