#pragma once

// The records that travel in the data of process-value messages (status
// ring): the measured-value header, the channel entries, the transistor
// current-adjust record and the typed record of each board kind. Packed and
// little-endian; a record is filled by copying message bytes into it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <type_traits>

#include "kxsharedmemory/Payload.h"

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the records carry IEEE-754 single-precision values");

#pragma pack(push, 1)

/// First bytes of the data of every ADC, GPIO and register message.
struct SHARED_SHMMSG_MEASVALS_MSGHEADER
{
    /// Board kind: 1 ACB, 2 PAB, 3 amplifier module, 4 power detector,
    /// 5 switch ports.
    std::uint8_t hwMajor;
    /// Variant within the kind.
    std::uint8_t hwMinor;
    /// Bus of the board.
    std::uint8_t port;
    /// Module address on the bus.
    std::uint8_t addr;
    /// Number of valid channel entries that follow.
    std::uint16_t maxChNum;
    std::uint32_t timestamp;
    std::uint32_t tickCnt;
};

struct SHARED_SHMMSG_MEASVALS_MSGCONTENT_ADC
{
    /// Non-zero: the channel was measured.
    std::uint8_t valid;
    /// Raw reading.
    std::uint16_t hexVal;
    /// Converted value.
    float value;
};

struct SHARED_SHMMSG_MEASVALS_MSGCONTENT_GPIO
{
    std::uint8_t valid;
    /// Non-zero: the input is set.
    std::uint8_t value;
};

struct SHARED_SHMMSG_MEASVALS_MSGCONTENT_REGISTER
{
    std::uint8_t valid;
    std::uint32_t value;
};

/// State report of one transistor's current adjustment.
struct SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ
{
    std::uint8_t transistor;
    std::uint8_t set;
    /// Index into addrMap_shared_transOpModes().
    std::uint32_t opMode;
    /// Index into addrMap_shared_shmmsg_statusMsgs_currAdj_currState().
    std::uint32_t currState;
    /// Index into addrMap_shared_shmmsg_statusMsgs_currAdj_results().
    std::uint32_t results;
    float addVals[3];
};

#pragma pack(pop)

static_assert(sizeof(SHARED_SHMMSG_MEASVALS_MSGHEADER) == 14);
static_assert(sizeof(SHARED_SHMMSG_MEASVALS_MSGCONTENT_ADC) == 7);
static_assert(sizeof(SHARED_SHMMSG_MEASVALS_MSGCONTENT_GPIO) == 2);
static_assert(sizeof(SHARED_SHMMSG_MEASVALS_MSGCONTENT_REGISTER) == 5);
static_assert(sizeof(SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ) == 26);

/// Labelled fields, one per line, in decimal; flushes.
std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGHEADER& header);
/// Raw value in hexadecimal, value, valid as true/false; leaves the stream
/// in decimal without alphabetic booleans.
std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGCONTENT_ADC& entry);
std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGCONTENT_GPIO& entry);
std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGCONTENT_REGISTER& entry);
/// Transistor, set, the names of opMode, currState and results and the three
/// additional values. A name entry that is null writes nothing; an index
/// beyond its table writes the index in decimal.
std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ& record);

/// Names of the adjustment states (4 entries).
const char* const* addrMap_shared_shmmsg_statusMsgs_currAdj_currState();
/// Names of the adjustment results (4 entries; the last is null).
const char* const* addrMap_shared_shmmsg_statusMsgs_currAdj_results();
/// Names of the transistor operating modes (19 entries).
const char* const* addrMap_shared_transOpModes();

namespace kxsharedmemory {

/// Entries of the three name tables above.
inline constexpr std::size_t kCurrStateNameCount = 4;
inline constexpr std::size_t kResultNameCount = 4;
inline constexpr std::size_t kTransOpModeNameCount = 19;

namespace detail {

/// Byte-wise equality of two packed records: they carry no padding.
template <typename T>
bool sameBytes(const T& a, const T& b)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace detail

#pragma pack(push, 1)

/// A process-value record of data type 1 to 3: the header, N channel
/// entries (entry i at data offset 14 + i * sizeof(Entry); valid when i is
/// below header.maxChNum and its valid byte is non-zero), then 4 bytes that
/// nobody reads. Tag keeps the records of equal shape apart.
template <typename Entry, std::size_t N, typename Tag>
struct MeasValsRecord
{
    using entry_type = Entry;
    static constexpr std::size_t channelCount = N;

    SHARED_SHMMSG_MEASVALS_MSGHEADER header;
    std::array<Entry, N> entries;
    std::array<std::uint8_t, 4> spare;

    friend bool operator==(const MeasValsRecord& a, const MeasValsRecord& b) { return detail::sameBytes(a, b); }
};

#pragma pack(pop)

using AdcEntry = SHARED_SHMMSG_MEASVALS_MSGCONTENT_ADC;
using GpioEntry = SHARED_SHMMSG_MEASVALS_MSGCONTENT_GPIO;
using RegisterEntry = SHARED_SHMMSG_MEASVALS_MSGCONTENT_REGISTER;

namespace adcpv {
using Acbx = MeasValsRecord<AdcEntry, 23, struct AcbxTag>;
using PreAmpCde = MeasValsRecord<AdcEntry, 15, struct PreAmpCdeTag>;
using MainAmpCde = MeasValsRecord<AdcEntry, 48, struct MainAmpCdeTag>;
using PreAmpFg = MeasValsRecord<AdcEntry, 24, struct PreAmpFgTag>;
using MainAmpFg = MeasValsRecord<AdcEntry, 57, struct MainAmpFgTag>;
using PdCde = MeasValsRecord<AdcEntry, 11, struct PdCdeTag>;
using PdFg = MeasValsRecord<AdcEntry, 12, struct PdFgTag>;
} // namespace adcpv

namespace gpiopv {
using Acbx = MeasValsRecord<GpioEntry, 69, struct AcbxTag>;
using Pab = MeasValsRecord<GpioEntry, 2, struct PabTag>;
using PreAmpCde = MeasValsRecord<GpioEntry, 8, struct PreAmpCdeTag>;
using MainAmpCde = MeasValsRecord<GpioEntry, 2, struct MainAmpCdeTag>;
using PreAmpFg = MeasValsRecord<GpioEntry, 7, struct PreAmpFgTag>;
using MainAmpFg = MeasValsRecord<GpioEntry, 4, struct MainAmpFgTag>;
using PdCde = MeasValsRecord<GpioEntry, 1, struct PdCdeTag>;
using PdFg = MeasValsRecord<GpioEntry, 1, struct PdFgTag>;
using AcbxSwitch = MeasValsRecord<GpioEntry, 2, struct AcbxSwitchTag>;
} // namespace gpiopv

namespace registerpv {
using Acbx = MeasValsRecord<RegisterEntry, 8, struct AcbxTag>;
} // namespace registerpv

namespace statuspv {

#pragma pack(push, 1)

/// Transistor-state report of a main amplifier (data type 5).
struct TransistorStates
{
    /// Bytes 0 to 3 as in the measured-value header; the rest is not read.
    struct Header
    {
        std::uint8_t hwMajor;
        std::uint8_t hwMinor;
        std::uint8_t port;
        std::uint8_t addr;
        std::array<std::uint8_t, 8> unread;
    } header;
    SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ content;
    std::array<std::uint8_t, 4> spare;

    friend bool operator==(const TransistorStates& a, const TransistorStates& b) { return detail::sameBytes(a, b); }
};

#pragma pack(pop)

} // namespace statuspv

static_assert(sizeof(adcpv::Acbx) == 179);
static_assert(sizeof(adcpv::PreAmpCde) == 123);
static_assert(sizeof(adcpv::MainAmpCde) == 354);
static_assert(sizeof(adcpv::PreAmpFg) == 186);
static_assert(sizeof(adcpv::MainAmpFg) == 417);
static_assert(sizeof(adcpv::PdCde) == 95);
static_assert(sizeof(adcpv::PdFg) == 102);
static_assert(sizeof(gpiopv::Acbx) == 156);
static_assert(sizeof(gpiopv::Pab) == 22);
static_assert(sizeof(gpiopv::PreAmpCde) == 34);
static_assert(sizeof(gpiopv::MainAmpCde) == 22);
static_assert(sizeof(gpiopv::PreAmpFg) == 32);
static_assert(sizeof(gpiopv::MainAmpFg) == 26);
static_assert(sizeof(gpiopv::PdCde) == 20);
static_assert(sizeof(gpiopv::PdFg) == 20);
static_assert(sizeof(gpiopv::AcbxSwitch) == 22);
static_assert(sizeof(registerpv::Acbx) == 58);
static_assert(sizeof(statuspv::TransistorStates) == 42);
static_assert(offsetof(statuspv::TransistorStates, content) == 12);

} // namespace kxsharedmemory
