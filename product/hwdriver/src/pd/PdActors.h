#pragma once

// The power detectors' hardware-access commands: the CDE body holds two
// potentiometer entries, the FG body three GPIO entries and then two
// potentiometer entries.

#include <vector>

#include "board/Actors.h"

namespace businesslogic::vtx::hw {

using PdCdePotiValues = std::vector<ActorsValues<ePD_CDE_00_POTI_CH, unsigned int>>;
using PdFgPotiValues = std::vector<ActorsValues<ePD_FG_00_POTI_CH, unsigned int>>;
using PdFgGpioValues = std::vector<ActorsValues<ePD_FG_00_GPIO_OUT_CH, bool>>;

template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_PD_CDE_00>
{
    static constexpr std::size_t potiOffset = 37;
};

template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_PD_FG_00>
{
    static constexpr std::size_t gpioOffset = 37;
    static constexpr std::size_t potiOffset = 43;
};

/// A CDE detector's command (see ActorsBase). Any thread; blocks up to the
/// link's time-outs.
class IPdCdeActors
{
public:
    virtual ~IPdCdeActors() = default;
    virtual bool setPotis(const char* name, const PdCdePotiValues& values) = 0;
};

/// Major type 4, two potentiometers.
class PdCdeActors : public IPdCdeActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_PD_CDE_00>
{
public:
    PdCdeActors(IUBlazeClient& client, unsigned int hwType);
    bool setPotis(const char* name, const PdCdePotiValues& values) override;
};

/// An FG detector's command (see ActorsBase).
class IPdFgActors
{
public:
    virtual ~IPdFgActors() = default;
    virtual bool setPotis(const char* name, const PdFgPotiValues& values) = 0;
    virtual bool setGpios(const char* name, const PdFgGpioValues& values) = 0;
};

/// Major type 4, two potentiometers, three GPIO outputs.
class PdFgActors : public IPdFgActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_PD_FG_00>
{
public:
    PdFgActors(IUBlazeClient& client, unsigned int hwType);
    bool setPotis(const char* name, const PdFgPotiValues& values) override;
    bool setGpios(const char* name, const PdFgGpioValues& values) override;
};

template <>
std::unique_ptr<IPdCdeActors> ActorsFactory<IPdCdeActors>::create(IUBlazeClient& client, unsigned int hwType) const;
extern template class ActorsFactory<IPdCdeActors>;
template <>
std::unique_ptr<IPdFgActors> ActorsFactory<IPdFgActors>::create(IUBlazeClient& client, unsigned int hwType) const;
extern template class ActorsFactory<IPdFgActors>;

} // namespace businesslogic::vtx::hw
