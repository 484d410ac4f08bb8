/*
 * Prints shared-memory message records as text, field by field, and gives access to the tables
 * that name their enumerated values. The current-adjust printer passes each such field through
 * writeName, which copes with gaps in a table and values past its end. After a hexadecimal field
 * the printers set the stream to decimal; they do not restore the format flags it had before.
 */
#include "kxsharedmemory/PvRecords.h"

#include <ostream>

namespace {

// The name tables of the current-adjust record, indexed by the record's
// values. The MicroBlaze names no result 3: its entry is null.
constexpr const char* kCurrStateNames[kxsharedmemory::kCurrStateNameCount] = {
    "undefined",
    "running",
    "finished_and_continues",
    "finished",
};

constexpr const char* kResultNames[kxsharedmemory::kResultNameCount] = {
    "undefined",
    "ok_continues",
    "ok",
    nullptr,
};

constexpr const char* kTransOpModeNames[kxsharedmemory::kTransOpModeNameCount] = {
    "undefined",
    "transProtect",
    "withoutBaseData_dyn_valAdj",
    "withoutBaseData_dyn_valHold",
    "workData_static",
    "workData_static_with_tempCorr",
    "workData_dyn_softStart",
    "workData_dyn_softStop",
    "workData_dyn_valAdj",
    "workData_dyn_valHold",
    "workData_dyn_valHold_with_tempCorr",
    "workData_calibration",
    "factoryData_static",
    "factoryData_static_with_tempCorr",
    "factoryData_dyn_softStart",
    "factoryData_dyn_softStop",
    "factoryData_dyn_valAdj",
    "factoryData_dyn_valHold",
    "factoryData_dyn_valHold_with_tempCorr",
};

/// The name of `index` in `table`: a null entry writes nothing (streaming a
/// null C string would be undefined and would leave the stream bad), an
/// index beyond the table its number, as the record comes from the
/// MicroBlaze unchecked.
template <std::size_t N>
void writeName(std::ostream& os, const char* const (&table)[N], std::uint32_t index)
{
    // A result of 2 prints "ok", 3 hits the null entry and prints nothing, and an index equal to N
    // already prints as a number. The range test has to come first, because the lookup below must
    // not run with such an index.
    if (index >= N) {
        os << std::dec << index;
    } else if (table[index] != nullptr) {
        os << table[index];
    }
}

// Any nonzero byte counts as true, so 2 prints "true" just as 1 does.
const char* boolText(std::uint8_t value)
{
    return value != 0 ? "true" : "false";
}

} // namespace

const char* const* addrMap_shared_shmmsg_statusMsgs_currAdj_currState()
{
    return kCurrStateNames;
}

// The caller gets no length with the pointer: indexes must stay below kResultNameCount, and entry
// 3 is null, so it needs a test before use as a string.
const char* const* addrMap_shared_shmmsg_statusMsgs_currAdj_results()
{
    return kResultNames;
}

const char* const* addrMap_shared_transOpModes()
{
    return kTransOpModeNames;
}

std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGHEADER& header)
{
    // unsigned{...} makes byte-sized fields print as numbers; streamed as it is, a std::uint8_t of
    // 65 would appear as the character A.
    os << std::dec << "MEASVALS_MSGHEADER (Payload data header):\n"
       << "  Hw Major:  " << unsigned{header.hwMajor} << '\n'
       << "  Hw Minor:  " << unsigned{header.hwMinor} << '\n'
       << "  Port:      " << unsigned{header.port} << '\n'
       << "  Addr:      " << unsigned{header.addr} << '\n'
       << "  MaxChNum:  " << unsigned{header.maxChNum} << '\n'
       << "  Timestamp: " << header.timestamp << '\n'
       << "  Tick Cnt:  " << header.tickCnt << '\n'
       << std::flush;
    return os;
}

std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGCONTENT_ADC& entry)
{
    os << "  Hex-Val: " << std::hex << unsigned{entry.hexVal} << std::dec << '\n'
       << "  Value:   " << entry.value << '\n'
       << "  Valid: " << boolText(entry.valid) << '\n'
       << std::dec << std::noboolalpha;
    return os;
}

std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGCONTENT_GPIO& entry)
{
    os << "  Value:   " << boolText(entry.value) << '\n' << "  Valid: " << boolText(entry.valid) << '\n';
    return os;
}

std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MEASVALS_MSGCONTENT_REGISTER& entry)
{
    // A value of 31 prints as 0x1f; the return to decimal keeps later numbers on the stream from
    // coming out in hexadecimal.
    os << "  Value: 0x" << std::hex << entry.value << std::dec << '\n' << "  Valid: " << boolText(entry.valid) << '\n';
    return os;
}

std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ& record)
{
    os << std::dec << "  Transistor: " << unsigned{record.transistor} << '\n'
       << "  Set:        " << unsigned{record.set} << '\n'
       << "  OpMode:     ";
    writeName(os, kTransOpModeNames, record.opMode);
    os << '\n' << "  CurrState:  ";
    writeName(os, kCurrStateNames, record.currState);
    os << '\n' << "  Results:    ";
    writeName(os, kResultNames, record.results);
    os << '\n';
    for (unsigned i = 0; i < 3; ++i) {
        os << "  AddVals[" << i << "]  " << static_cast<double>(record.addVals[i]) << '\n';
    }
    return os;
}
