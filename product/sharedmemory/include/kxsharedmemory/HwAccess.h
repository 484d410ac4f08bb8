#pragma once

// The binary commands of the hardware driver as they travel in the data of a
// message, and the codes they carry: the hardware-state slot of the answer to
// data type 3, the EEPROM command of data types 1 and 2, the hardware-access
// commands of data type 4 (a 37-byte header and a body whose entries each
// board's driver lays out), the board kinds and types, and the output
// channels of the command bodies. Packed and little-endian; filled by
// copying, never cast from message memory.

#include <array>
#include <cstddef>
#include <cstdint>

#include "kxsharedmemory/Payload.h"

/// Board class, byte 0 of a command header and of a process-value header.
enum eHWMAJORTYPE : unsigned int
{
    eHWMAJORTYPE_ACB = 1,
    eHWMAJORTYPE_PAB = 2,
    eHWMAJORTYPE_AMP = 3,
    eHWMAJORTYPE_PD = 4,
    /// Switch ports: their process values and the tester's actor command.
    eHWMAJORTYPE_SWITCH = 5,
};

/// Hardware type of the ACB; the driver passes eHWTYPE_ACB_ACBX_00.
enum eHWTYPE_ACB : unsigned int
{
    eHWTYPE_ACB_NONE = 0,
    eHWTYPE_ACB_ACBX_00 = 1,
};

/// Hardware type code of an amplifier module.
enum eHWTYPE_AMP : unsigned int
{
    eHWTYPE_AMP_NONE = 0,
    eHWTYPE_AMP_PREAMP_CDE = 3,
    eHWTYPE_AMP_MAINAMP_CDE = 4,
    eHWTYPE_AMP_PREAMP_F = 5,
    eHWTYPE_AMP_PREAMP_FG = 6,
    eHWTYPE_AMP_MAINAMP_FG = 7,
};

/// Hardware type code of a power-supply board.
enum eHWTYPE_PAB : unsigned int
{
    eHWTYPE_PAB_NONE = 0,
    eHWTYPE_PAB_LAMBDA = 1,
    eHWTYPE_PAB_LAMBDA_4HU = 2,
    eHWTYPE_PAB_MEANWELL_4HU = 3,
    eHWTYPE_PAB_RSP2000_5HU = 4,
};

/// Hardware type code of a power detector.
enum eHWTYPE_PD : unsigned int
{
    eHWTYPE_PD_UNDEFINED = 0,
    eHWTYPE_PD_CDE_INTERNAL = 1,
    eHWTYPE_PD_CDE_COMBINER = 2,
    eHWTYPE_PD_FG = 3,
};

// Output channels of the command bodies. The value of a channel is the index
// of its entry in the body; each enumeration ends with the number of its
// channels (..._COUNT). Channels without a name of their own are used as
// static_cast<e...>(index).

enum eACBX_00_GPIO_OUT_CH : unsigned int
{
    eACBX_00_GPIO_OUT_CH_COUNT = 188,
};

enum eACBX_00_REGX_OUT_CH : unsigned int
{
    eACBX_00_REGX_OUT_CH_COUNT = 11,
};

enum eACBX_00_POTI_CH : unsigned int
{
    eACBX_00_POTI_CH_NT0 = 0,
    eACBX_00_POTI_CH_NT1 = 1,
    eACBX_00_POTI_CH_FAN = 2,
    eACBX_00_POTI_CH_COUNT = 3,
};

enum eMAINAMP_CDE_00_DAC_CH : unsigned int
{
    eMAINAMP_CDE_00_DAC_CH_COUNT = 10,
};

enum eMAINAMP_CDE_00_POTI_CH : unsigned int
{
    eMAINAMP_CDE_00_POTI_CH_I_DRAIN = 0,
    eMAINAMP_CDE_00_POTI_CH_I_GATE = 1,
    eMAINAMP_CDE_00_POTI_CH_REGELSCHWELLE = 2,
    eMAINAMP_CDE_00_POTI_CH_VORTREIBER = 3,
    eMAINAMP_CDE_00_POTI_CH_COUNT = 4,
};

enum eMAINAMP_CDE_00_GPIO_OUT_CH : unsigned int
{
    eMAINAMP_CDE_00_GPIO_OUT_CH_COUNT = 4,
};

enum eMAINAMP_FG_00_DAC_CH : unsigned int
{
    eMAINAMP_FG_00_DAC_CH_COUNT = 19,
};

enum eMAINAMP_FG_00_GPIO_OUT_CH : unsigned int
{
    eMAINAMP_FG_00_GPIO_OUT_CH_COUNT = 3,
};

enum ePREAMP_CDE_00_GPIO_OUT_CH : unsigned int
{
    ePREAMP_CDE_00_GPIO_OUT_CH_COUNT = 5,
};

enum ePREAMP_CDE_00_DAC_CH : unsigned int
{
    ePREAMP_CDE_00_DAC_CH_COUNT = 4,
};

enum ePREAMP_CDE_00_POTI_CH : unsigned int
{
    ePREAMP_CDE_00_POTI_CH_COUNT = 1,
};

enum ePREAMP_CDE_00_RFATT_CH : unsigned int
{
    ePREAMP_CDE_00_RFATT_CH_COUNT = 1,
};

enum ePREAMP_FG_00_GPIO_OUT_CH : unsigned int
{
    ePREAMP_FG_00_GPIO_OUT_CH_COUNT = 11,
};

enum ePREAMP_FG_00_DAC_CH : unsigned int
{
    ePREAMP_FG_00_DAC_CH_COUNT = 4,
};

enum ePREAMP_FG_00_POTI_CH : unsigned int
{
    ePREAMP_FG_00_POTI_CH_COUNT = 4,
};

enum ePD_CDE_00_POTI_CH : unsigned int
{
    ePD_CDE_00_POTI_CH_REFL_OFFSET = 0,
    ePD_CDE_00_POTI_CH_FRWD_OFFSET = 1,
    ePD_CDE_00_POTI_CH_COUNT = 2,
};

enum ePD_FG_00_POTI_CH : unsigned int
{
    ePD_FG_00_POTI_CH_VL_PWR_C = 0,
    ePD_FG_00_POTI_CH_REFL_PWR_C = 1,
    ePD_FG_00_POTI_CH_COUNT = 2,
};

enum ePD_FG_00_GPIO_OUT_CH : unsigned int
{
    ePD_FG_00_GPIO_OUT_CH_COUNT = 3,
};

enum ePAB_SPI_00_GPIO_OUT_CH : unsigned int
{
    ePAB_SPI_00_GPIO_OUT_CH_DRAIN_SWITCH = 0,
    ePAB_SPI_00_GPIO_OUT_CH_RELAY = 2,
    ePAB_SPI_00_GPIO_OUT_CH_COUNT = 3,
};

#pragma pack(push, 1)

/// One slot of the hardware-state answer.
struct SHARED_SHMMSG_HWSTATE_BASE
{
    /// Non-zero: a board is there.
    std::uint8_t present;
    /// The board's hardware type code.
    std::uint8_t type;
};

/// The first 37 bytes of every binary command to the boards.
struct SHARED_SHMMSG_HWACCESS_CMD_HEADER
{
    /// eHWMAJORTYPE.
    std::uint8_t hwMajor;
    /// Hardware type of the addressed board.
    std::uint8_t hwMinor;
    /// Byte 4 * bus + module is 1 for each addressed module.
    std::array<std::uint8_t, 16> destination;
    /// Same layout; in the answer 1 for each module that succeeded.
    std::array<std::uint8_t, 16> result;
    /// 1 in the driver's commands.
    std::uint8_t flags;
    /// Length of the body: total size - 37 (0 when no total is given).
    std::uint16_t length;
};

/// EEPROM read (data type 1) or write (data type 2); a write carries its
/// data bytes behind this record.
struct SHARED_SHMMSG_EEP_BASE
{
    SHARED_SHMMSG_HWACCESS_CMD_HEADER header;
    /// EEPROM byte address.
    std::uint32_t address;
    /// Byte count.
    std::uint32_t length;
};

namespace kxsharedmemory {

/// A hardware-access command (data type 4) of `Size` bytes: the header, then
/// the body, which starts zeroed; every entry a command sets carries a "set"
/// marker. Each board family has its own type below.
template <std::size_t Size>
struct HwAccessCmd
{
    static_assert(Size > sizeof(SHARED_SHMMSG_HWACCESS_CMD_HEADER));
    SHARED_SHMMSG_HWACCESS_CMD_HEADER header;
    std::array<std::uint8_t, Size - sizeof(SHARED_SHMMSG_HWACCESS_CMD_HEADER)> body;
};

} // namespace kxsharedmemory

struct SHARED_SHMMSG_HWACCESS_CMD_ACBX_00 : kxsharedmemory::HwAccessCmd<498>
{
};
struct SHARED_SHMMSG_HWACCESS_CMD_PAB_LAMBDA_00 : kxsharedmemory::HwAccessCmd<43>
{
};
struct SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_CDE_00 : kxsharedmemory::HwAccessCmd<185>
{
};
struct SHARED_SHMMSG_HWACCESS_CMD_PREAMP_CDE_00 : kxsharedmemory::HwAccessCmd<107>
{
};
struct SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_FG_00 : kxsharedmemory::HwAccessCmd<233>
{
};
struct SHARED_SHMMSG_HWACCESS_CMD_PREAMP_FG_00 : kxsharedmemory::HwAccessCmd<139>
{
};
struct SHARED_SHMMSG_HWACCESS_CMD_PD_CDE_00 : kxsharedmemory::HwAccessCmd<57>
{
};
struct SHARED_SHMMSG_HWACCESS_CMD_PD_FG_00 : kxsharedmemory::HwAccessCmd<63>
{
};

#pragma pack(pop)

namespace kxsharedmemory {

/// Length of the command header; a body entry's offset counts from the
/// start of the command, so the first body byte is at this offset.
inline constexpr std::size_t kHwAccessHeaderLength = 37;
/// Slots of the hardware-state answer: the ACB, 2 PABs, 4 x 4 amplifier
/// modules and 2 x 2 power detectors.
inline constexpr std::size_t kHwStateSlotCount = 23;

} // namespace kxsharedmemory

static_assert(sizeof(SHARED_SHMMSG_HWSTATE_BASE) == 2);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_HEADER) == kxsharedmemory::kHwAccessHeaderLength);
static_assert(offsetof(SHARED_SHMMSG_HWACCESS_CMD_HEADER, flags) == 34);
static_assert(sizeof(SHARED_SHMMSG_EEP_BASE) == 45);
static_assert(offsetof(SHARED_SHMMSG_EEP_BASE, address) == 37);
static_assert(offsetof(SHARED_SHMMSG_EEP_BASE, length) == 41);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_ACBX_00) == 498);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_PAB_LAMBDA_00) == 43);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_CDE_00) == 185);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_PREAMP_CDE_00) == 107);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_MAINAMP_FG_00) == 233);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_PREAMP_FG_00) == 139);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_PD_CDE_00) == 57);
static_assert(sizeof(SHARED_SHMMSG_HWACCESS_CMD_PD_FG_00) == 63);
static_assert(kxsharedmemory::kHwStateSlotCount * sizeof(SHARED_SHMMSG_HWSTATE_BASE) == 46);
