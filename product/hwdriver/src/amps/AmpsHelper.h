#pragma once

// What the amplifier modules share: the transistor operating modes and
// switch-over time-outs of the operating states, the two kinds of DAC
// additional bytes and the 10-byte DAC entry of the amplifier commands.

#include <array>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "TarvelVop/detail/Enumeration.h"
#include "board/Actors.h"

namespace businesslogic::vtx::hw {

/// The MicroBlaze's transistor operating mode for `state`: off 1
/// (transProtect), standby 4 (workData_static), operate 9
/// (workData_dyn_valHold), biasCurrentCal 11 (workData_calibration); 0
/// (undefined) for any other value.
unsigned int getTransMode(tarvel::vop::vtx::enums::OpStateAmpOut state);

/// How long the transistors may take to reach `state`: 60 s for
/// biasCurrentCal, 1 s for every other state.
std::chrono::seconds getTimeout(tarvel::vop::vtx::enums::OpStateAmpOut state);

/// The text of an interface-package enumeration value ("vGateTrans0"); the
/// number for a value outside it.
template <class Enum>
std::string enumName(Enum value)
{
    const auto text = tarvel::vop::detail::enumText(value);
    return text ? std::string(*text) : std::to_string(static_cast<unsigned int>(value));
}

/// "off", "standby", "operate", "biasCurrentCal"; the number for any other
/// value.
inline std::string opStateName(tarvel::vop::vtx::enums::OpStateAmpOut state)
{
    return enumName(state);
}

/// Set points as the logs write them: "{1, 2, 3}".
template <typename T, std::size_t M>
std::string setPointsText(const std::array<T, M>& values)
{
    std::ostringstream text;
    text << "{";
    for (std::size_t i = 0; i < M; ++i) {
        text << (i == 0 ? "" : ", ") << values[i];
    }
    text << "}";
    return text.str();
}

/// The additional bytes of a transistor setting: 0 and the mode code.
struct TransistorAddValues
{
    std::uint8_t add0 = 0;
    std::uint8_t mode = 0;
};

/// The additional bytes of a plain DAC value: both 0.
struct DacAdditionalValues
{
    std::uint8_t add0 = 0;
    std::uint8_t add1 = 0;
};

inline std::array<std::uint8_t, 2> addBytes(const TransistorAddValues& add)
{
    return {add.add0, add.mode};
}

inline std::array<std::uint8_t, 2> addBytes(const DacAdditionalValues& add)
{
    return {add.add0, add.add1};
}

namespace hwaccess {

/// DAC entry of the amplifier commands: 32-bit write code, 32-bit value,
/// the two additional bytes.
inline constexpr std::size_t kAmpDacEntrySize = 10;
/// Write codes: a plain DAC value, a transistor setting.
inline constexpr std::uint32_t kDacWritePlain = 1;
inline constexpr std::uint32_t kDacWriteTransistor = 2;

/// Writes one amplifier DAC entry; `plain` chooses write code 1 over 2.
template <typename Ch, typename Add>
void writeAmpDac(unsigned char* entry, const ActorsValuesDac<Ch, Add>& value, bool plain)
{
    putLe32(entry, plain ? kDacWritePlain : kDacWriteTransistor);
    putLe32(entry + 4, value.value);
    const auto add = addBytes(value.add);
    entry[8] = add[0];
    entry[9] = add[1];
}

} // namespace hwaccess

} // namespace businesslogic::vtx::hw
