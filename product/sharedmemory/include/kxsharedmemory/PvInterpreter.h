#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "kxsharedmemory/MinuteLimiter.h"
#include "kxsharedmemory/Payload.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace kxsharedmemory {

/// The observable value of one process-value record kind: every message
/// stores and emits, also an unchanged record.
template <typename T>
using PvValue = tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>;

/// Key of a record: the (hwMajor, hwMinor) of its header, data bytes 0 and 1.
using MsgKey = std::pair<unsigned int, unsigned int>;
using MsgHandler = std::function<void(const Payload&)>;
using MsgTypes = std::map<MsgKey, MsgHandler>;

/// Joins the parts of MicroBlaze log text (data type 6) and assigns each
/// complete text to a value. One thread at a time.
class PvLogHandler
{
public:
    /// The longest text collected: one whose last part has not come by
    /// then is dropped, so that a MicroBlaze that never ends a text cannot
    /// grow it without bound.
    static constexpr std::size_t kMaxTextLength = 64 * 1024;

    /// `value` must outlive the handler.
    explicit PvLogHandler(PvValue<std::string>& value);

    /// Appends the message's dataSize data bytes to the text collected so
    /// far; the part whose msgPart equals msgPartSum assigns the whole text
    /// and starts a new one. Parts join in arrival order. False, with the
    /// collected text unchanged, when dataSize exceeds the data (logged).
    /// False too for a part that would take the text beyond kMaxTextLength:
    /// the text is dropped (a warning, at most once a minute) and so are its
    /// further parts, up to its last part or the first part of a new text.
    /// An exception of a slot passes; the text is started anew all the same.
    bool add(const Payload& message);

private:
    PvValue<std::string>& m_logValue;
    std::string m_text;
    // The rest of a text dropped at the cap is dropped too.
    bool m_dropping = false;
    MinuteLimiter m_dropLog;
};

/// Turns process-value messages into typed records: each record kind has
/// one public value to connect to; log text goes to logMessage.
///
/// Threads: pv runs on its caller's thread (the receive thread), and so do
/// the slots of the values, one message at a time; a slot must not assign the
/// value that calls it. Exceptions of slots pass out of pv.
class PvInterpreter
{
public:
    PvInterpreter();
    ~PvInterpreter();
    PvInterpreter(const PvInterpreter&) = delete;
    PvInterpreter& operator=(const PvInterpreter&) = delete;

    /// Interprets one message by its dataType: 1 ADC, 2 GPIO, 3 register,
    /// 5 status records (by key), 6 log text. True when it was interpreted;
    /// false for a key without record, for type 4 and for unknown types
    /// (these logged at most once a minute per process).
    bool pv(const PayloadBytes& message);

    PvValue<gpiopv::AcbxSwitch> gpioAcbxSwitch;
    PvValue<gpiopv::Acbx> gpioAcbx;
    PvValue<adcpv::Acbx> adcAcbx;
    PvValue<registerpv::Acbx> registerAcbx;
    PvValue<adcpv::MainAmpCde> adcMainAmpCde;
    PvValue<adcpv::MainAmpFg> adcMainAmpFg;
    PvValue<gpiopv::MainAmpCde> gpioMainAmpCde;
    PvValue<gpiopv::MainAmpFg> gpioMainAmpFg;
    PvValue<adcpv::PreAmpCde> adcPreAmpCde;
    PvValue<adcpv::PreAmpFg> adcPreAmpFg;
    PvValue<gpiopv::PreAmpCde> gpioPreAmpCde;
    PvValue<gpiopv::PreAmpFg> gpioPreAmpFg;
    PvValue<adcpv::PdCde> adcPdCde;
    PvValue<gpiopv::PdCde> gpioPdCde;
    PvValue<gpiopv::Pab> gpioPab;
    PvValue<statuspv::TransistorStates> transistorStates;
    PvValue<adcpv::PdFg> adcPdFg;
    PvValue<gpiopv::PdFg> gpioPdFg;
    /// Each complete MicroBlaze log text, line end included.
    PvValue<std::string> logMessage;

private:
    MsgTypes m_adcMsgTypes;
    MsgTypes m_gpioMsgTypes;
    MsgTypes m_registerMsgTypes;
    MsgTypes m_type4MsgTypes;
    MsgTypes m_statusMsgTypes;
    std::unique_ptr<PvLogHandler> m_logHandler;
};

/// A table entry: the key and a handler that copies sizeof(T) bytes from the
/// start of a message's data into a T, whatever dataSize and maxChNum say,
/// and assigns it to `value` (which must outlive the handler).
template <typename T>
std::pair<const MsgKey, MsgHandler> addMsgType(unsigned int hwMajor, unsigned int hwMinor, PvValue<T>& value)
{
    static_assert(sizeof(T) <= kPayloadDataLength);
    static_assert(std::is_trivially_copyable_v<T>);
    return {MsgKey{hwMajor, hwMinor}, [&value](const Payload& message) {
                T record;
                std::memcpy(&record, message.data.data(), sizeof(T));
                value.assign_and_signal(record);
            }};
}

/// Calls the handler of the message's key (data bytes 0 and 1); false when
/// `table` has none.
bool interpret(const MsgTypes& table, const Payload& message);

/// True when dataSize fits into the data; otherwise logs a warning.
bool checkSizes(const Payload& message);

/// The clock of the process-wide limiter of the unknown-type warning.
using LimiterClock = std::function<std::chrono::steady_clock::time_point()>;

/// For tests: the limiter starts anew (the next unknown type is logged at
/// once) and reads `clock`, or the steady clock when it is empty.
void resetUnknownTypeLimiterForTest(LimiterClock clock = {});

} // namespace kxsharedmemory

extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::AcbxSwitch, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::Acbx, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::adcpv::Acbx, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::registerpv::Acbx, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::adcpv::MainAmpCde, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::adcpv::MainAmpFg, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::MainAmpCde, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::MainAmpFg, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PreAmpCde, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PreAmpFg, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PreAmpCde, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PreAmpFg, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PdCde, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PdCde, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::Pab, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::statuspv::TransistorStates, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PdFg, tarvel::system::signals::AssignAlways>;
extern template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PdFg, tarvel::system::signals::AssignAlways>;
