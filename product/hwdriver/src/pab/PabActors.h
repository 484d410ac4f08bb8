#pragma once

#include <vector>

#include "board/Actors.h"

namespace businesslogic::vtx::hw {

using PabGpioValues = std::vector<ActorsValues<ePAB_SPI_00_GPIO_OUT_CH, bool>>;

/// The PAB's body: three GPIO outputs (0 drain switch, 2 relay).
template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_PAB_LAMBDA_00>
{
    static constexpr std::size_t gpioOffset = 37;
};

/// The PAB's hardware-access command (see ActorsBase). `name` names the
/// command in messages. Any thread; blocks up to the link's time-outs.
class IPabActors
{
public:
    virtual ~IPabActors() = default;
    virtual bool setGpios(const char* name, const PabGpioValues& values) = 0;
};

/// The PAB's actors: major type 2, three GPIO outputs.
class PabActors : public IPabActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_PAB_LAMBDA_00>
{
public:
    PabActors(IUBlazeClient& client, unsigned int hwType);

    bool setGpios(const char* name, const PabGpioValues& values) override;
};

/// Builds PabActors.
template <>
std::unique_ptr<IPabActors> ActorsFactory<IPabActors>::create(IUBlazeClient& client, unsigned int hwType) const;
extern template class ActorsFactory<IPabActors>;

} // namespace businesslogic::vtx::hw
