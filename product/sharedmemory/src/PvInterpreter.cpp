/*
 * Sorts incoming process-value messages by data type and hands each to its target. pv decodes the
 * bytes to a Payload, then either looks up a handler in the table of that data type by the first
 * two data bytes, or, for log messages, gives the part to a PvLogHandler, which joins parts until
 * the last and then signals the whole text. Table entries made in the constructor link a key to a
 * value; an unknown key or type yields false. The warning for unknown types goes through a limiter
 * shared by all interpreters of the process.
 */
#include "kxsharedmemory/PvInterpreter.h"

#include <mutex>
#include <optional>

#include "VTxLog.h"
#include "kxsharedmemory/HwAccess.h"

// Explicit instantiation compiles the template's members here for these record types, whether or
// not this code uses them. A second such definition of the same one in the program would break the
// one-definition rule.
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::AcbxSwitch, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::Acbx, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::adcpv::Acbx, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::registerpv::Acbx, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::adcpv::MainAmpCde, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::adcpv::MainAmpFg, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::MainAmpCde, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::MainAmpFg, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PreAmpCde, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PreAmpFg, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PreAmpCde, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PreAmpFg, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PdCde, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PdCde, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::Pab, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::statuspv::TransistorStates, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::adcpv::PdFg, tarvel::system::signals::AssignAlways>;
template class tarvel::system::signals::Value<kxsharedmemory::gpiopv::PdFg, tarvel::system::signals::AssignAlways>;

namespace kxsharedmemory {

namespace {

/// Lets the unknown-type warning through at most once a minute for the
/// whole process: the first at once, then one per period, each starting at
/// the check that let a warning through. Locked, as several interpreters
/// may run on different threads.
class UnknownTypeLimiter
{
public:
    static constexpr std::chrono::milliseconds kPeriod{60000};

    // Asks and takes in one step: a true result has already started the next period. Calls at 0 s,
    // 30 s and 60 s give true, false and true, as the deadline set at 0 s is exactly 60 s and only
    // times before it are refused.
    bool elapsed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = m_clock ? m_clock() : std::chrono::steady_clock::now();
        // Created on first use as already elapsed.
        if (!m_deadline) {
            m_deadline = now;
        }
        if (now < *m_deadline) {
            return false;
        }
        m_deadline = now + kPeriod;
        return true;
    }

    // Clearing the deadline makes the next check pass at once; a deadline taken from one clock
    // would mean nothing to another. An empty clock brings back the steady clock.
    void reset(LimiterClock clock)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clock = std::move(clock);
        m_deadline.reset();
    }

private:
    std::mutex m_mutex;
    LimiterClock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};

UnknownTypeLimiter& unknownTypeLimiter()
{
    static UnknownTypeLimiter limiter;
    return limiter;
}

// Process-value data types.
constexpr unsigned int kAdcType = 1;
constexpr unsigned int kGpioType = 2;
constexpr unsigned int kRegisterType = 3;
constexpr unsigned int kType4 = 4;
constexpr unsigned int kStatusType = 5;
constexpr unsigned int kLogType = 6;

} // namespace

PvLogHandler::PvLogHandler(PvValue<std::string>& value) : m_logValue(value) {}

// Returns true if the part was taken into the text, last or not, and false if it was dropped. The
// text so far and the dropping flag carry over between calls. If part 2 of 4 exceeds the limit,
// parts 1 and 2 are gone, 3 and 4 are refused, and 4 clears the flag so that the next text is
// taken.
bool PvLogHandler::add(const Payload& message)
{
    if (!checkSizes(message)) {
        return false;
    }
    const bool last = message.msgPart == message.msgPartSum;
    if (m_dropping) {
        // A first part begins a new text; any other part belongs to the one
        // dropped, up to its last part.
        if (message.msgPart != 1) {
            m_dropping = !last;
            return false;
        }
        m_dropping = false;
    }
    // The sum may reach the limit exactly; one byte more drops the text. Testing before the append
    // keeps the collected text within the limit.
    if (m_text.size() + message.dataSize > PvLogHandler::kMaxTextLength) {
        if (m_dropLog.allow()) {
            TARVEL_LOG(warning, kVTxLogTag,
                       "(1min) Log text without its last part grew beyond " << PvLogHandler::kMaxTextLength
                                                                            << " bytes: dropped");
        }
        std::string().swap(m_text); // its memory goes too
        // If the part that overflowed was the last one, nothing of this text is still to come and
        // the next part starts afresh.
        m_dropping = !last;
        return false;
    }
    m_text.append(reinterpret_cast<const char*>(message.data.data()), message.dataSize); // bytes as characters
    if (last) {
        // Taken out before the slots run, so a throwing slot cannot make this
        // text reappear in front of the next one.
        std::string complete;
        complete.swap(m_text);
        m_logValue.assign_and_signal(std::move(complete));
    }
    return true;
}

PvInterpreter::PvInterpreter()
    // The record kinds by data type and key: two or three keys of one kind
    // feed the same value.
    : m_adcMsgTypes{
          addMsgType(eHWMAJORTYPE_ACB, 1, adcAcbx),
          addMsgType(eHWMAJORTYPE_AMP, 3, adcPreAmpCde),
          addMsgType(eHWMAJORTYPE_AMP, 4, adcMainAmpCde),
          addMsgType(eHWMAJORTYPE_AMP, 5, adcPreAmpFg),
          addMsgType(eHWMAJORTYPE_AMP, 6, adcPreAmpFg),
          addMsgType(eHWMAJORTYPE_AMP, 7, adcMainAmpFg),
          addMsgType(eHWMAJORTYPE_PD, 1, adcPdCde),
          addMsgType(eHWMAJORTYPE_PD, 2, adcPdCde),
          addMsgType(eHWMAJORTYPE_PD, 3, adcPdFg),
      },
      m_gpioMsgTypes{
          addMsgType(eHWMAJORTYPE_ACB, 1, gpioAcbx),
          addMsgType(eHWMAJORTYPE_PAB, 1, gpioPab),
          addMsgType(eHWMAJORTYPE_PAB, 2, gpioPab),
          addMsgType(eHWMAJORTYPE_PAB, 3, gpioPab),
          addMsgType(eHWMAJORTYPE_AMP, 3, gpioPreAmpCde),
          addMsgType(eHWMAJORTYPE_AMP, 4, gpioMainAmpCde),
          addMsgType(eHWMAJORTYPE_AMP, 5, gpioPreAmpFg),
          addMsgType(eHWMAJORTYPE_AMP, 6, gpioPreAmpFg),
          addMsgType(eHWMAJORTYPE_AMP, 7, gpioMainAmpFg),
          addMsgType(eHWMAJORTYPE_PD, 1, gpioPdCde),
          addMsgType(eHWMAJORTYPE_PD, 2, gpioPdCde),
          addMsgType(eHWMAJORTYPE_PD, 3, gpioPdFg),
          addMsgType(eHWMAJORTYPE_SWITCH, 1, gpioAcbxSwitch),
      },
      m_registerMsgTypes{
          addMsgType(eHWMAJORTYPE_ACB, 1, registerAcbx),
      },
      m_statusMsgTypes{
          addMsgType(eHWMAJORTYPE_AMP, 4, transistorStates),
          addMsgType(eHWMAJORTYPE_AMP, 7, transistorStates),
      },
      m_logHandler(std::make_unique<PvLogHandler>(logMessage))
{
}

PvInterpreter::~PvInterpreter() = default;

// False means the message was not used: its type or key is unknown, or the log handler refused the
// part. The data type picks the table first, so equal leading bytes in an ADC and a GPIO message
// reach different values.
bool PvInterpreter::pv(const PayloadBytes& message)
{
    const Payload payload = toPayload(message);
    switch (payload.dataType) {
    case kAdcType:
        return interpret(m_adcMsgTypes, payload);
    case kGpioType:
        return interpret(m_gpioMsgTypes, payload);
    case kRegisterType:
        return interpret(m_registerMsgTypes, payload);
    case kType4:
        return interpret(m_type4MsgTypes, payload);
    case kStatusType:
        return interpret(m_statusMsgTypes, payload);
    case kLogType:
        return m_logHandler->add(payload);
    default:
        // The limiter is asked first: a period starts whether or not the
        // level lets the line through.
        if (unknownTypeLimiter().elapsed() &&
            tarvel::system::log::detail::isEnabled(tarvel::system::log::detail::logLevel::warning)) {
            TARVEL_LOG(warning, kVTxLogTag, "(1min) Can not interpret pv data type: " << payload.dataType);
        }
        return false;
    }
}

bool interpret(const MsgTypes& table, const Payload& message)
{
    // Data starting with eHWMAJORTYPE_AMP and 6 finds adcPreAmpFg in the ADC table, the same value
    // as with 5. With 1 the ADC table has no entry, and the result is false without a log line.
    const auto found = table.find(MsgKey{message.data[0], message.data[1]});
    if (found == table.end()) {
        return false;
    }
    found->second(message);
    return true;
}

// The header's size is compared with the fixed data length, so a completely filled payload passes.
// The log handler relies on this test before it reads dataSize bytes from the data.
bool checkSizes(const Payload& message)
{
    if (message.dataSize <= kPayloadDataLength) {
        return true;
    }
    TARVEL_LOG(warning, kVTxLogTag,
               "datasize in header (" << message.dataSize << " is bigger than data size (" << kPayloadDataLength
                                      << ")!");
    return false;
}

void resetUnknownTypeLimiterForTest(LimiterClock clock)
{
    unknownTypeLimiter().reset(std::move(clock));
}

} // namespace kxsharedmemory
