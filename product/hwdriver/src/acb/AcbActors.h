#pragma once

#include <vector>

#include "board/Actors.h"

namespace businesslogic::vtx::hw {

using AcbGpioValues = std::vector<ActorsValues<eACBX_00_GPIO_OUT_CH, bool>>;
using AcbPotiValues = std::vector<ActorsValues<eACBX_00_POTI_CH, unsigned int>>;
using AcbRegisterValues = std::vector<ActorsValues<eACBX_00_REGX_OUT_CH, unsigned int>>;

/// The ACB's body: 188 GPIO outputs, 11 output registers, 3 potentiometers.
template <>
struct HwAccessLayout<SHARED_SHMMSG_HWACCESS_CMD_ACBX_00>
{
    static constexpr std::size_t gpioOffset = 37;
    static constexpr std::size_t registerOffset = 413;
    static constexpr std::size_t potiOffset = 468;
};

/// The ACB's hardware-access commands (see ActorsBase). `name` names the
/// command in messages. Any thread; blocks up to the link's time-outs.
class IAcbActors
{
public:
    virtual ~IAcbActors() = default;
    virtual bool setGpios(const char* name, const AcbGpioValues& values) = 0;
    virtual bool setPotis(const char* name, const AcbPotiValues& values) = 0;
    virtual bool setRegisters(const char* name, const AcbRegisterValues& values) = 0;
};

/// The ACB's actors: major type 1, the channel counts 188, 3 and 11.
class AcbActors : public IAcbActors, ActorsBase<SHARED_SHMMSG_HWACCESS_CMD_ACBX_00>
{
public:
    AcbActors(IUBlazeClient& client, unsigned int hwType);

    bool setGpios(const char* name, const AcbGpioValues& values) override;
    bool setPotis(const char* name, const AcbPotiValues& values) override;
    bool setRegisters(const char* name, const AcbRegisterValues& values) override;
};

/// Builds AcbActors.
template <>
std::unique_ptr<IAcbActors> ActorsFactory<IAcbActors>::create(IUBlazeClient& client, unsigned int hwType) const;
extern template class ActorsFactory<IAcbActors>;

/// The initialisation of the ACB's exception register that the output part
/// sends when it is created.
class AcbExceptionRegister
{
public:
    /// GPIO outputs 27 to 162 in ascending order, true for the outputs that
    /// must start set (33, 38-41, 43-48, 59, 67-70, 77, 81-83, 95, 96).
    /// Built once; lives to the end of the process.
    static const AcbGpioValues& get();
};

} // namespace businesslogic::vtx::hw
