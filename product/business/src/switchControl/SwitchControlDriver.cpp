/*
 * Drives one external RF switch unit over two telnet connections, one for I2C exchanges with the
 * expanders and one that turns on the switches' supply. Init prepares the expanders, starts the
 * message thread, queues Pos0 for the switches and powers them once that is commanded. Each cycle
 * of the thread takes queued patterns from the switch drivers, merges them into one word, writes
 * it and compares registers and contacts with it. The stop flag and the shared waker cut waits
 * short, and the destructor lets counted calls and the thread finish before it closes the
 * connections.
 */
#include "switchControl/SwitchControlDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "BusinessLog.h"
#include "helper/Texts.h"
#include "kxeepromdata2/helper/ByteList.h"
#include "switchControl/SwitchControlSwitchDriver.h"
#include "switchControl/SwitchControlTypeplate.h"
#include "tarvel/system/RootDir.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using Slave = SwitchControlTelnetClient::SlaveAddresses;
using Messages = SwitchControlTelnetClient::MessageFactory;
using ByteList = kxeepromdata2::helper::ByteList;

// One condition variable for every wait of the driver: the answer
// collectors (on the I/O threads), the message thread and the destructor
// signal it after changing what a wait looks at.
struct SwitchControlDriver::Waker
{
    void notify()
    {
        // Taking the mutex orders the change before a waiter's next look.
        { std::lock_guard lock(mutex); }
        // Wakes all waiters because they wait for different conditions, and does so after the
        // mutex is free, so that they can take it at once.
        cv.notify_all();
    }

    std::mutex mutex;
    std::condition_variable cv;
};

// Counts the blocking calls in progress, so that the destructor lets them
// return before it takes the connections away.
class SwitchControlDriver::CallGuard
{
public:
    explicit CallGuard(SwitchControlDriver& driver) : m_driver(driver)
    {
        std::lock_guard lock(m_driver.m_callsMutex);
        ++m_driver.m_calls;
    }
    ~CallGuard()
    {
        // Once the count is down the destructor may go on: keep the waker
        // alive and touch nothing of the driver after that.
        std::shared_ptr<Waker> const waker = m_driver.m_waker;
        {
            std::lock_guard lock(m_driver.m_callsMutex);
            --m_driver.m_calls;
        }
        waker->notify();
    }
    // A copy would lower the count twice for one call.
    CallGuard(CallGuard const&) = delete;
    CallGuard& operator=(CallGuard const&) = delete;

private:
    SwitchControlDriver& m_driver;
};

namespace {

constexpr unsigned char answerStart = 0x06;
constexpr unsigned char commandWrite = 0x57;
// Index of the command byte in a request frame; a positive answer repeats that byte after 06.
constexpr std::size_t commandOffset = 6;
// A read frame holds its data count in two bytes from this index, high byte first.
constexpr std::size_t countOffset = 7;
// Counts the first attempt as well, so a frame is repeated at most twice.
constexpr unsigned tries = 3;
// Each switch owns six bits of the positions word, starting at six times its number: switch 1 has
// bits 6 to 11.
constexpr unsigned patternBits = 6;
constexpr unsigned patternMask = 0x3F;
// Stands for an unknown position; it is also what PositionGet returns when the unit gave no byte.
constexpr unsigned noPosition = 255;
constexpr unsigned char carriageReturn = 0x0D;
constexpr std::size_t passwordLength = 2;

std::string hex(unsigned value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

std::string hex6(unsigned value)
{
    // Six digits cover the three register bytes of a positions word: 0x1005 is shown as 001005.
    std::ostringstream text;
    text << std::hex << std::setw(6) << std::setfill('0') << value;
    return text.str();
}

// The answer of one try of an exchange. Its collector may still run after
// the try is over (the telnet client calls a copy of the callback outside
// its lock), so it writes only here, never into the next try's answer.
struct Answer
{
    explicit Answer(std::size_t required) : required(required) {}

    void add(std::vector<unsigned char> const& chunk)
    {
        // An answer may arrive in several chunks, so they are joined until the required length is
        // reached. Bytes beyond it are kept too. The flag is set under the mutex after the bytes
        // are in place, so a thread that sees it finds the whole answer in take().
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        if (bytes.size() >= required) {
            complete = true;
        }
    }

    std::vector<unsigned char> take()
    {
        // Returns a copy and leaves the bytes where they are, since the collector may still append
        // to them.
        std::lock_guard lock(mutex);
        return bytes;
    }

    std::size_t const required;
    std::mutex mutex; // guards bytes
    std::vector<unsigned char> bytes;
    std::atomic<bool> complete{false}; // read by the waiting thread without the mutex
};

// The answer length an exchange waits for: a write's 06 57, a read's 06 52
// and its data.
std::size_t requiredAnswerLength(std::vector<unsigned char> const& frame)
{
    // Checked before the frame is sent: a frame of six bytes or fewer ends before the command
    // byte, and reading it would run past the end.
    if (frame.size() <= commandOffset) {
        throw std::out_of_range("frame of " + std::to_string(frame.size()) + " bytes has no command byte");
    }
    if (frame[commandOffset] == commandWrite) {
        return 2;
    }
    // Both count bytes must be there, which takes at least nine bytes.
    if (frame.size() <= countOffset + 1) {
        throw std::out_of_range("read frame of " + std::to_string(frame.size()) + " bytes has no length");
    }
    // Joins the count bytes and adds the two status bytes: a count of 00 02 gives 2 + 2 = 4 bytes
    // to wait for.
    return ((static_cast<std::size_t>(frame[countOffset]) << 8U) | frame[countOffset + 1]) + 2;
}

// The position whose drive pattern `value` is in the switch type's row;
// nullopt for a release pattern (the Pos0 value) and a pattern of no
// position, which have no contacts to compare with.
std::optional<unsigned> commandedPosition(SwitchType type, unsigned value)
{
    auto const number = static_cast<std::size_t>(type);
    // Types are numbered from 1 while the rows start at 0, so type 0 and numbers beyond the table
    // have no row.
    if (number == 0 || number > SwitchControlSwitchDriver::PositionsArray.size()) {
        return std::nullopt;
    }
    auto const& row = SwitchControlSwitchDriver::PositionsArray[number - 1];
    auto const found = std::find(row.begin(), row.end(), value);
    // The search stops at the first match, so a pattern equal to the Pos0 value counts as a
    // release even if it appears again later in the row.
    if (found == row.begin() || found == row.end()) {
        return std::nullopt;
    }
    return static_cast<unsigned>(found - row.begin());
}

unsigned contactPosition(unsigned pair)
{
    // One contact bit must be set alone: 10 is position 1 and 01 is position 2. Neither or both
    // give 255.
    return pair == 0b10 ? 1U : pair == 0b01 ? 2U : noPosition;
}

// The interface password from its file: only from a regular file that its
// owner alone may read (root or this process's user), two printable
// characters, an ending line break allowed. Why it was refused goes to the
// log; the content never does.
std::optional<std::string> readInterfacePassword(std::string const& fullName, std::string const& configuredPath)
{
    std::string const path = tarvel::system::rootPath(configuredPath);
    // Logs the reason and returns the empty result, so each check can end the function in one
    // line.
    auto const refuse = [&](std::string const& why) {
        KX_BL_LOG(error, "SwitchControlDriver _ResetHW " << fullName << " FAILED - interface password file '" << path
                                                         << "' " << why);
        return std::nullopt;
    };
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) {
        return refuse("can't be read");
    }
    if (!S_ISREG(status.st_mode)) {
        return refuse("isn't a file");
    }
    // One permission bit for group or others is enough to refuse: mode 0600 passes, 0640 does not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return refuse("may be read by others than its owner");
    }
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        return refuse("belongs to another user");
    }
    std::ifstream file(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without the end-of-file bit and ends
    // here, not at the length check with a misleading reason.
    if (!file.good() && !file.eof()) {
        return refuse("can't be read");
    }
    // The two-character ending is tested first because it also ends with a line feed; otherwise
    // the carriage return would stay and count as a third character.
    if (content.ends_with("\r\n")) {
        content.resize(content.size() - 2);
    } else if (content.ends_with('\n')) {
        content.pop_back();
    }
    // The lower limit leaves out the space as well as control characters. Bytes from 0x80 up fail
    // one of the two comparisons, whether char is signed or not.
    bool const printable = std::all_of(content.begin(), content.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (content.size() != passwordLength || !printable) {
        return refuse("doesn't hold two printable characters");
    }
    return content;
}

// `bytes` with every occurrence of `secret` replaced by asterisks: a unit
// that echoes what it receives must not bring the password into the log.
std::vector<unsigned char> masked(std::vector<unsigned char> bytes, std::string const& secret)
{
    // An empty pattern is found at once without moving the search on, so the loop below would not
    // end.
    if (secret.empty()) {
        return bytes;
    }
    auto at = bytes.begin();
    while ((at = std::search(at, bytes.end(), secret.begin(), secret.end())) != bytes.end()) {
        std::fill_n(at, secret.size(), '*');
        // Goes on behind the replaced text. The asterisks take the same number of bytes, so the
        // length and the iterators stay valid.
        at += static_cast<std::ptrdiff_t>(secret.size());
    }
    return bytes;
}

} // namespace

SwitchControlDriver::SwitchControlDriver(ISwitchControlTelnetClientFactory const& telnetClientFactory,
                                         ISwitchControlSwitchDriverFactory const& switchDriverFactory, unsigned index,
                                         std::string const& ipAddress, SwitchControlDriverOptions options)
    : SwitchControlDriverBase(index, ipAddress),
      m_switchDriverFactory(switchDriverFactory),
      m_options(std::move(options)),
      m_waker(std::make_shared<Waker>())
{
    KX_BL_LOG(warning, "SwitchControlDriver SwitchControlDriver " << FullName(false) << " hardware reset disabled");
    // Without a shared I/O context each connection runs its own thread, so the callbacks arrive on
    // threads other than the message thread. If an address does not resolve, the exception leaves
    // the constructor and there is no driver.
    m_i2cClient = telnetClientFactory.Create(FullName(false), "I2c", IpAddress(), I2cPort, nullptr);
    m_ttlIoClient = telnetClientFactory.Create(FullName(false), "TtlIo", IpAddress(), TtlIoPort, nullptr);
    SwitchControlTypeplateRead(*m_i2cClient, FullName(false), m_options.typeplateRequestWait);
    // The logger goes in after the type plate read, so that bytes arriving outside an exchange are
    // reported from here on.
    std::lock_guard lock(m_exchangeMutex);
    _UnexpectedMessageLoggerSet();
}

SwitchControlDriver::~SwitchControlDriver()
{
    // The flag must be set before the wake-up: a waiter that wakes and does not see it would go
    // back to sleep for the rest of its time.
    m_stopRequested = true;
    m_waker->notify();
    {
        std::unique_lock lock(m_waker->mutex);
        m_waker->cv.wait(lock, [this] {
            // Takes the calls mutex while holding the waker's mutex. CallGuard releases the calls
            // mutex before it notifies, so the two are never held in the opposite order, which
            // could deadlock.
            std::lock_guard calls(m_callsMutex);
            return m_calls == 0;
        });
    }
    // Looked at after the counted calls have returned, because Init may be starting or replacing
    // the thread until then.
    if (m_thread.joinable()) {
        KX_BL_LOG(info, "SwitchControlDriver ~SwitchControlDriver Join '_thread'");
        m_thread.request_stop();
        m_thread.join();
    }
    // The connections go after the thread and the calls that write to them have ended.
    m_ttlIoClient.reset();
    m_i2cClient.reset();
    std::lock_guard lock(m_switchesMutex);
    m_switches.clear();
}

// Waits until the condition holds, the driver is stopping or the time is over, and returns the
// condition alone. A stop therefore looks like a time-out, and callers that must tell them apart
// check m_stopRequested. The condition runs with the waker's mutex held, so it must not call
// notify(). With a condition that is always false this is a pause that a stop can end.
bool SwitchControlDriver::_WaitFor(std::chrono::milliseconds duration, std::function<bool()> const& condition)
{
    std::unique_lock lock(m_waker->mutex);
    m_waker->cv.wait_for(lock, duration, [&] { return condition() || m_stopRequested; });
    return condition();
}

std::chrono::milliseconds SwitchControlDriver::_AnswerTimeout() const
{
    // The whole wait for one answer, taken as a single wait that the waker can end: a step of 10
    // ms and a count of 50 would give 500 ms.
    return m_options.answerPollStep * m_options.answerPollCount;
}

// --- Switch drivers -----------------------------------------------------------

std::shared_ptr<ISwitchControlSwitchDriver> SwitchControlDriver::Switch(unsigned switchNo) const
{
    // The returned pointer shares ownership, so the switch driver stays valid after the lock is
    // released. An unknown number gives a null pointer.
    std::lock_guard lock(m_switchesMutex);
    auto const found = std::find_if(m_switches.begin(), m_switches.end(),
                                    [switchNo](auto const& sw) { return sw->Index() == switchNo; });
    return found == m_switches.end() ? nullptr : *found;
}

// Lets callers walk through the switches without holding the mutex while they call into them; the
// copied pointers keep the switch drivers alive meanwhile.
SwitchControlDriver::SwitchDrivers SwitchControlDriver::_SwitchesCopy() const
{
    std::lock_guard lock(m_switchesMutex);
    return m_switches;
}

bool SwitchControlDriver::TryCreateSwCtrlSwDrv(unsigned switchNo, SwitchType type, SwitchUse use)
{
    auto const typeText = [](SwitchType t) { return fixedText<SwitchType, 3>(t); };
    auto const useText = [](SwitchUse u) { return fixedText<SwitchUse, 3>(u); };
    if (switchNo >= SwitchCount) {
        KX_BL_LOG(error, "SwitchControlDriver TryCreateSwCtrlSwDrv " << FullName(false) << " FAILED - switch number ("
                                                                     << switchNo << ") is out of range 0..."
                                                                     << SwitchCount - 1);
        return false;
    }
    // Asking again for the same switch with the same type and use succeeds and changes nothing. A
    // different type or use is refused and the existing switch driver stays as it is.
    if (auto const existing = Switch(switchNo)) {
        if (existing->SwitchType() == type && existing->SwitchUse() == use) {
            KX_BL_LOG(info, "SwitchControlDriver TryCreateSwCtrlSwDrv " << FullName(false) << " EXIST");
            return true;
        }
        KX_BL_LOG(warning, "SwitchControlDriver TryCreateSwCtrlSwDrv "
                               << FullName(false) << " '" << existing->FullName(false) << "' exist, but configuration ("
                               << typeText(existing->SwitchType()) << ", " << useText(existing->SwitchUse())
                               << ") isn't equal to '" << typeText(type) << ", " << useText(use)
                               << "' (invalid -> ignored)");
        return false;
    }
    std::shared_ptr<ISwitchControlSwitchDriver> created;
    try {
        // Nothing has been added to the list yet, so a type without drive patterns leaves the
        // driver unchanged.
        created = m_switchDriverFactory.DriverCreate(*this, switchNo, type, use);
    } catch (std::out_of_range const&) {
        KX_BL_LOG(error, "SwitchControlDriver TryCreateSwCtrlSwDrv " << FullName(false) << " FAILED - switch type ("
                                                                     << typeText(type) << ") has no drive patterns");
        return false;
    }
    {
        std::lock_guard lock(m_switchesMutex);
        m_switches.push_back(created);
    }
    KX_BL_LOG(info, "SwitchControlDriver TryCreateSwCtrlSwDrv '" << created->FullName(true) << "' created");
    return true;
}

bool SwitchControlDriver::SwitchUpdate(unsigned switchNo, unsigned value, unsigned /*unused*/)
{
    unsigned const shift = patternBits * switchNo;
    // Shifting a 32-bit value by 32 or more is undefined, so a switch number from 6 up gets an
    // empty field and leaves the word as it was.
    unsigned const field = shift < 32 ? patternMask << shift : 0U;
    unsigned previous = 0;
    unsigned word = 0;
    {
        std::lock_guard lock(m_wordMutex);
        previous = m_switchPositionsWord;
        // Clears the switch's field and puts the new bits in. With 0x41 stored, value 5 for switch
        // 1 clears bits 6 to 11, leaving 0x01, then adds 5 << 6 = 0x140, which makes 0x141.
        m_switchPositionsWord = (previous & ~field) | (shift < 32 ? (value & patternMask) << shift : 0U);
        word = m_switchPositionsWord;
    }
    KX_BL_LOG(info, "SwitchControlDriver SwitchUpdate " << FullName(false) << " Updating switchPositions (0x"
                                                        << hex(previous) << ") for switch" << hex(switchNo) << " to '"
                                                        << hex(value) << " (0x" << hex(word) << ")'");
    return false;
}

// --- Exchanges ------------------------------------------------------------------

void SwitchControlDriver::_UnexpectedMessageLoggerSet()
{
    // Callers hold m_exchangeMutex, so that this does not replace the collector of a try that is
    // just being set up. The name is captured by value because the client may still run a copy of
    // the callback later.
    m_i2cClient->MessageReceivedCallbackSet([fullName = FullName(false)](std::vector<unsigned char> const& chunk) {
        KX_BL_LOG(error, "SwitchControlDriver operator() " << fullName << " unexpected msg (" << ByteList{chunk}
                                                           << ") received");
    });
}

// Sends a frame and returns the answer's data without the two status bytes, trying up to three
// times. The result is empty after failure or stop, but also after a successful write, whose
// answer carries no data, so emptiness means failure for reads alone. A frame too short to hold
// its command or count throws before anything is sent.
SwitchControlDriver::Bytes SwitchControlDriver::_MessageWrite(std::string const& name, Bytes const& frame)
{
    std::size_t const required = requiredAnswerLength(frame);
    std::string const& fullName = FullName(false);
    KX_BL_LOG(debug, "SwitchControlDriver _MessageWrite " << fullName << " " << name
                                                          << " answerLengthRequired=" << required);
    for (unsigned attempt = 1; attempt <= tries; ++attempt) {
        if (m_stopRequested) {
            // Destruction ends the exchanges still to come without a word to
            // the unit; their failure is no news.
            KX_BL_LOG(debug, "SwitchControlDriver _MessageWrite " << fullName << " " << name << " stopped");
            return {};
        }
        auto const answer = std::make_shared<Answer>(required);
        {
            std::lock_guard lock(m_exchangeMutex);
            // The collector is in place before the frame goes out, so even an immediate answer is
            // caught. The mutex keeps the two steps together.
            m_i2cClient->MessageReceivedCallbackSet([answer, waker = m_waker](std::vector<unsigned char> const& chunk) {
                answer->add(chunk);
                if (answer->complete) {
                    waker->notify();
                }
            });
            m_i2cClient->Write(frame);
        }
        bool const complete = _WaitFor(_AnswerTimeout(), [&] { return answer->complete.load(); });
        // Taken after a time-out as well, so that a partial answer can be logged and judged.
        Bytes const bytes = answer->take();
        KX_BL_LOG(info, "SwitchControlDriver _MessageWrite " << fullName << " " << name << " answer received ("
                                                             << ByteList{bytes} << ")");
        {
            std::lock_guard lock(m_exchangeMutex);
            if (m_stopRequested) {
                // An answer still on its way is no news either.
                m_i2cClient->MessageReceivedCallbackSet(nullptr);
            } else {
                // Puts the logger back between tries, so bytes that come too late are reported and
                // not mistaken for the next answer.
                _UnexpectedMessageLoggerSet();
            }
        }
        if (!complete && m_stopRequested) {
            KX_BL_LOG(debug, "SwitchControlDriver _MessageWrite " << fullName << " " << name << " stopped");
            return {};
        }
        // A positive answer is 06 followed by the command byte of the request. The length is
        // checked separately: a read of one byte needs 3 bytes, so 06 52 alone passes here and is
        // rejected below.
        if (bytes.size() >= 2 && bytes[0] == answerStart && bytes[1] == frame[commandOffset]) {
            if (!complete) {
                KX_BL_LOG(warning, "SwitchControlDriver _MessageWrite " << fullName << " " << name
                                                                        << " FAILED - waiting for answer ("
                                                                        << _AnswerTimeout().count() << "ms) timed out");
            }
            // Asks for the length again instead of relying on the wait, because the last bytes may
            // have come between the time-out and take(). Such an answer is still used.
            if (bytes.size() >= required) {
                return Bytes(bytes.begin() + 2, bytes.end());
            }
            KX_BL_LOG(error, "SwitchControlDriver _MessageWrite " << fullName << " " << name << " FAILED - answer ("
                                                                  << ByteList{bytes}
                                                                  << ") doesn't match required length (" << required
                                                                  << ")");
        } else {
            KX_BL_LOG(error, "SwitchControlDriver _MessageWrite " << fullName << " " << name << " FAILED - Answer ("
                                                                  << ByteList{bytes} << ") wasn't 'ACK'.");
        }
        if (attempt < tries) {
            KX_BL_LOG(warning, "SwitchControlDriver _MessageWrite " << fullName << " FAILED - repetition #" << attempt);
        }
    }
    return {};
}

void SwitchControlDriver::_InitIoExpander(unsigned number, Slave address, Bytes const& data)
{
    // Blocks for the exchange, including its repetitions when the unit does not answer properly.
    _MessageWrite("Expander" + std::to_string(number) + " (write)", Messages::MessageWrite(address, 0, data));
    KX_BL_LOG(info, "SwitchControlDriver _InitIoExpander " << FullName(false) << " #" << number << " DONE");
}

unsigned SwitchControlDriver::PositionGet(EvaluateFunction evaluate)
{
    // Keeps the destructor from closing the connections while this call waits for the unit. The
    // message thread comes through here too, by way of PositionsCurrentCheck_.
    CallGuard const guard(*this);
    std::string const& fullName = FullName(false);
    // This write decides which port the next read returns: the read frame is the same one that
    // PositionsCommandedCheck_ uses for port 0 after writing 0x02.
    _MessageWrite("Expander2.Port1 (write)", Messages::MessageWrite(Slave::Expander2, 0, {0x01}));
    Bytes const positions = _MessageWrite("Expander2.Port1 (read)", Messages::MessageRead(Slave::Expander2, 0, 1));
    KX_BL_LOG(info, "SwitchControlDriver PositionGet " << fullName << " positions = " << ByteList{positions});
    // An exchange cut off by the destructor is no fault of the unit, so it gives 255 without an
    // error line.
    if (positions.empty() && m_stopRequested) {
        return noPosition;
    }
    if (positions.empty()) {
        KX_BL_LOG(error, "SwitchControlDriver PositionGet " << fullName << " 'positions' is EMPTY");
        return noPosition;
    }
    if (!evaluate) {
        KX_BL_LOG(error, "SwitchControlDriver PositionGet " << fullName << " 'evaluateFunc' is EMPTY");
        return noPosition;
    }
    // Runs on the calling thread with none of the driver's mutexes held.
    return evaluate(positions[0]);
}

// --- Start ------------------------------------------------------------------------

void SwitchControlDriver::Init()
{
    // Covers the whole start, so a destructor running meanwhile waits until Init has noticed the
    // stop and returned. The checks between the steps keep that short and leave out the final log
    // line when the start was cut off.
    CallGuard const guard(*this);
    _InitIoExpander(1, Slave::Expander1, {0x06, 0x00, 0x00});
    _InitIoExpander(2, Slave::Expander2, {0x06, 0x00, 0xFF});
    if (m_stopRequested) {
        return;
    }
    // Must come before _InitSwitches, which waits for the thread to take the queued positions and
    // would not get past that wait without it.
    _NextMessageThreadStart();
    if (m_stopRequested) {
        return;
    }
    _InitSwitches();
    if (m_stopRequested) {
        return;
    }
    KX_BL_LOG(info, "SwitchControlDriver Init " << FullName(false) << " DONE");
}

void SwitchControlDriver::_NextMessageThreadStart()
{
    // A repeated start ends the old thread first, so two threads never take from the same queues.
    // The join lasts until the running cycle and its pause are over.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    // Cleared before the new thread exists; clearing it afterwards could wipe out the thread's own
    // signal and leave the loop below waiting.
    m_threadStarted = false;
    m_thread = std::jthread([this](std::stop_token const& stop) {
        m_threadStarted = true;
        m_waker->notify();
        _NextMessageThreadFunction(stop);
    });
    // The poll time limits one wait, not the start as a whole: the loop goes on until the thread
    // has reported or the driver stops.
    while (!_WaitFor(m_options.startupPoll, [this] { return m_threadStarted.load(); })) {
        if (m_stopRequested) {
            return;
        }
    }
    KX_BL_LOG(info, "SwitchControlDriver _NextMessageThreadStart " << FullName(false) << " NextMessage thread started");
}

void SwitchControlDriver::_InitSwitches()
{
    for (auto const& sw : _SwitchesCopy()) {
        sw->Set(SwitchPositions::Pos0);
    }
    for (;;) {
        // Copied anew in each round, so a switch added meanwhile is waited for as well. Without
        // switches the test below is true at once.
        auto const switches = _SwitchesCopy();
        bool const allEmpty =
            std::all_of(switches.begin(), switches.end(), [](auto const& sw) { return sw->IsNextPositionsEmpty(); });
        // Read after the look at the queues: a cycle that took the last value
        // has begun by now, and the one after it begins later.
        std::size_t const started = m_cyclesStarted;
        if (allEmpty) {
            // Empty queues do not mean that the last patterns have reached the unit. If 5 cycles
            // have started, the fifth may still be writing, so the wait lasts until 6 are
            // completed, which implies that the fifth is done.
            while (!_WaitFor(m_options.startupPoll, [&] { return m_cyclesCompleted > started; })) {
                if (m_stopRequested) {
                    return;
                }
            }
            break;
        }
        // A pause between two looks at the queues, which a stop ends early.
        _WaitFor(m_options.startupPoll, [] { return false; });
        if (m_stopRequested) {
            return;
        }
    }
    // The RF switches get their supply only once their drive lines carry the
    // Pos0 patterns.
    _ActivatePowerForRfSwitches();
    KX_BL_LOG(info, "SwitchControlDriver _InitSwitches " << FullName(false) << " DONE");
}

void SwitchControlDriver::_ActivatePowerForRfSwitches()
{
    // Set before the write, so that the answer finds its callback. The answer is logged and
    // otherwise not used: the command is sent once and nothing waits for it.
    m_ttlIoClient->MessageReceivedCallbackSet([fullName = FullName(false)](std::vector<unsigned char> const& chunk) {
        KX_BL_LOG(debug, "SwitchControlDriver operator() " << fullName << " " << chunk.size() << " bytes received");
    });
    m_ttlIoClient->Write({0x01, 0x01});
    KX_BL_LOG(info, "SwitchControlDriver _ActivatePowerForRfSwitches " << FullName(false) << " DONE");
}

// --- Message thread ---------------------------------------------------------------

void SwitchControlDriver::_NextMessageThreadFunction(std::stop_token const& stop)
{
    // Two signals end the loop: the driver's flag on destruction and the stop token when the
    // thread is replaced.
    while (!m_stopRequested && !stop.stop_requested()) {
        // Counted before any queue is read; _InitSwitches relies on this order to tell which cycle
        // may have taken the last value.
        ++m_cyclesStarted;
        try {
            _SwitchesUpdate();
        } catch (std::exception const& e) {
            // The loop goes on: ending it would leave the unit uncommanded
            // while positions are still accepted.
            if (m_cycleExceptionLog.pass()) {
                KX_BL_LOG(error, "(1min) SwitchControlDriver _NextMessageThreadFunction "
                                     << FullName(false) << " Exception occurred - " << e.what());
            }
        } catch (...) {
            if (m_cycleExceptionLog.pass()) {
                KX_BL_LOG(error, "(1min) SwitchControlDriver _NextMessageThreadFunction "
                                     << FullName(false) << " Exception occurred - unknown exception");
            }
        }
        // Failed cycles count as completed too; otherwise an exception could keep _InitSwitches
        // waiting.
        ++m_cyclesCompleted;
        m_waker->notify();
        _WaitFor(m_options.cyclePause, [] { return false; });
    }
}

void SwitchControlDriver::_SwitchesUpdate()
{
    unsigned word = 0;
    bool any = false;
    Commanded commanded;
    for (auto const& sw : _SwitchesCopy()) {
        unsigned kept = 0;
        // The callback writes to local variables, so it has to run before TryGetNextPosition
        // returns. When the previous pattern must stay longer, the call returns true without
        // running it, and the switch is missing from the commanded list.
        bool const taken = sw->TryGetNextPosition([&](unsigned value) {
            KX_BL_LOG(debug, "SwitchControlDriver operator() " << sw->FullName(false) << " fill nextPosition with '0x"
                                                               << hex(value) << "'");
            commanded.emplace_back(sw, value);
            kept = value;
        });
        if (taken) {
            any = true;
            unsigned const shift = patternBits * sw->Index();
            if (shift < 32) {
                // Moves the pattern into the switch's field: 0x05 for switch 2 becomes 0x05 << 12
                // = 0x5000.
                word |= (kept & patternMask) << shift;
            }
        }
    }
    // A cycle with nothing queued sends nothing to the unit.
    if (!any) {
        return;
    }
    std::string const& fullName = FullName(false);
    KX_BL_LOG(info, "SwitchControlDriver _SwitchesUpdate " << fullName << " updating expander(s) with (0x" << hex(word)
                                                           << ")...");
    // Destruction ends the cycle between its steps: the checks of a word
    // cut short would only report the cut.
    PositionsCommanding_(word);
    if (!m_stopRequested) {
        PositionsCommandedCheck_(word);
    }
    // Comes after the register check, so the log shows first whether the outputs took the word and
    // then whether the contacts followed.
    if (!m_stopRequested) {
        PositionsCurrentCheck_(commanded);
    }
    KX_BL_LOG(info, "SwitchControlDriver _SwitchesUpdate " << fullName << " updating expander(s) with (0x" << hex(word)
                                                           << ") - DONE");
}

bool SwitchControlDriver::PositionsCommanding_(unsigned word)
{
    KX_BL_LOG(info, "SwitchControlDriver PositionsCommanding_ " << FullName(false) << " updating output registers with 0x"
                                                                << hex6(word));
    // Cuts the word into register bytes, lowest first: 0x041005 gives 05 and 10 for Expander1 and
    // 04 for Expander2. The field of switch 2, bits 12 to 17, is spread over both expanders, so
    // its pattern is complete after the second write.
    auto const byte = [word](unsigned shift) { return static_cast<unsigned char>((word >> shift) & 0xFFU); };
    _MessageWrite("Expander1 (write)", Messages::MessageWrite(Slave::Expander1, 0, {0x02, byte(0), byte(8)}));
    _MessageWrite("Expander2 (write)", Messages::MessageWrite(Slave::Expander2, 0, {0x02, byte(16)}));
    return true;
}

bool SwitchControlDriver::PositionsCommandedCheck_(unsigned word)
{
    std::string const& fullName = FullName(false);
    // Sent without data, this write leaves the outputs alone and prepares the read that follows.
    _MessageWrite("Expander1 (write)", Messages::MessageWrite(Slave::Expander1, 0, {0x02}));
    Bytes const expander1 = _MessageWrite("Expander1 (read)", Messages::MessageRead(Slave::Expander1, 0, 2));
    KX_BL_LOG(debug, "SwitchControlDriver PositionsCommandedCheck_ " << fullName << " valuesCurrentExpander1="
                                                                     << ByteList{expander1});
    // Low byte first, matching the order in which PositionsCommanding_ wrote them: 05 and 10 give
    // 0x05 + 256 * 0x10 = 0x1005.
    unsigned current = expander1.size() >= 2 ? expander1[0] + 256U * expander1[1] : 0U;
    _MessageWrite("Expander2.Port0 (write)", Messages::MessageWrite(Slave::Expander2, 0, {0x02}));
    Bytes const expander2 = _MessageWrite("Expander2.Port0 (read)", Messages::MessageRead(Slave::Expander2, 0, 1));
    KX_BL_LOG(debug, "SwitchControlDriver PositionsCommandedCheck_ " << fullName << " valueCurrentExpander2="
                                                                     << ByteList{expander2});
    if (!expander2.empty()) {
        // Adds the third byte above the other two: 04 turns 0x1005 into 0x041005, which can be
        // compared with the whole word.
        current |= static_cast<unsigned>(expander2[0]) << 16U;
    }
    KX_BL_LOG(debug, "SwitchControlDriver PositionsCommandedCheck_ " << fullName << " valueCurrent=0x"
                                                                     << hex6(current));
    if (current == word) {
        return true;
    }
    // A stop may have cut the reads short, so a difference then says nothing about the unit and is
    // not logged as an error.
    if (m_stopRequested) {
        return false;
    }
    KX_BL_LOG(error, "SwitchControlDriver PositionsCommandedCheck_ "
                         << fullName << " FAILED - commanded value(s) read back from hw (" << hex(current)
                         << ") aren't equal to required value(s) (" << hex(word) << ")");
    return false;
}

bool SwitchControlDriver::PositionsCurrentCheck_(Commanded const& commanded)
{
    if (commanded.empty()) {
        return true;
    }
    std::string const& fullName = FullName(false);
    // Passes the contact byte through unchanged, as one reading serves all the commanded switches.
    // If the unit gave none, the result is 255, each pair reads 11, and the comparison below
    // reports a mismatch.
    unsigned const contacts = PositionGet([&](unsigned byte) {
        KX_BL_LOG(debug, "SwitchControlDriver PositionsCurrentCheck_ " << fullName << " positionsValueCurrent=0x"
                                                                       << hex(byte));
        return byte;
    });
    if (m_stopRequested) {
        return false;
    }
    bool result = true;
    for (auto const& [sw, value] : commanded) {
        // Without contacts there is nothing to compare, so such a switch does not affect the
        // result.
        if (!sw->IsReadable()) {
            KX_BL_LOG(warning, "SwitchControlDriver PositionsCurrentCheck_ " << sw->FullName(false)
                                                                             << " IGNORED - isn't readable");
            continue;
        }
        // The contacts show a position, not a drive pattern: compare them with
        // the position whose pattern was commanded; a release leaves nothing
        // to compare.
        auto const required = commandedPosition(sw->SwitchType(), value);
        if (!required) {
            continue;
        }
        unsigned const index = sw->Index();
        // Each switch has two contact bits, starting at twice its number. A contact byte of 0x08
        // gives switch 1 the pair (0x08 >> 2) & 3 = 10, which is position 1.
        unsigned const pair = index < SwitchCount ? (contacts >> (2 * index)) & 3U : 0U;
        unsigned const current = contactPosition(pair);
        KX_BL_LOG(debug, "SwitchControlDriver PositionsCurrentCheck_ " << fullName << " positionRequired=" << *required
                                                                       << " index=" << index
                                                                       << " positionValueCurrent=0x" << hex(pair)
                                                                       << " positionCurrent=" << current);
        // The loop goes on after a mismatch, so each switch that is wrong gets its own error line.
        if (current != *required) {
            result = false;
            KX_BL_LOG(error, "SwitchControlDriver PositionsCurrentCheck_ "
                                 << sw->FullName(false) << " positionCurrent (" << current
                                 << ") isn't equal to positionRequired (" << *required << ")");
        }
    }
    return result;
}

// --- Interface reset --------------------------------------------------------------

bool SwitchControlDriver::_ResetHW(std::unique_ptr<ISwitchControlTelnetClient> connection)
{
    // Restarts the unit's interface through a short dialogue on a connection of its own: wait for
    // the first bytes, send the password, wait, send the restart command, wait. The function owns
    // the connection, which is closed on return.
    std::string const& fullName = FullName(false);
    if (!connection) {
        return false;
    }
    // Read before the dialogue begins, so a refused password file means that nothing is sent.
    std::optional<std::string> const password = readInterfacePassword(fullName, m_options.interfacePasswordFile);
    if (!password) {
        return false;
    }
    // Shared with the callback, because a copy of it may still run after this function has
    // returned.
    auto const received = std::make_shared<std::atomic<bool>>(false);
    connection->MessageReceivedCallbackSet(
        [received, waker = m_waker, fullName, secret = *password](std::vector<unsigned char> const& chunk) {
            std::vector<unsigned char> const shown = masked(chunk, secret);
            KX_BL_LOG(info, "SwitchControlDriver operator() " << fullName << " received='" << ByteList{shown} << "'\n"
                                                              << std::string(shown.begin(), shown.end()));
            *received = true;
            waker->notify();
        });
    // Any received bytes count as an answer; their content goes to the log and is not judged. A
    // stop also ends the wait with false, but without an error line.
    auto const waitForAnswer = [&](std::string const& what) {
        if (_WaitFor(_AnswerTimeout(), [&] { return received->load(); })) {
            return true;
        }
        if (!m_stopRequested) {
            KX_BL_LOG(error, "SwitchControlDriver _ResetHW " << fullName << " FAILED - waiting for " << what << " ("
                                                             << _AnswerTimeout().count() << "ms) timed out");
        }
        return false;
    };

    bool done = waitForAnswer("the unit's first bytes");
    struct Line
    {
        std::string name;
        std::string text;  // the bytes before the carriage return
        std::string shown; // what the log shows of them
        bool secret;
    };
    // The password has to go first, then the command. The flag is cleared before each line is
    // written, so an earlier answer does not count for it and a quick one is not lost.
    for (Line const& line : {Line{"password", *password, std::string(password->size(), '*') + "\\r", true},
                             Line{"restartInterface", "r", "r\\r", false}}) {
        // After a missing answer the remaining lines are not sent.
        if (!done) {
            break;
        }
        *received = false;
        KX_BL_LOG(info, "SwitchControlDriver _ResetHW " << fullName << " write " << line.name << " (" << line.shown
                                                        << ")");
        Bytes bytes(line.text.begin(), line.text.end());
        bytes.push_back(carriageReturn);
        if (line.secret) {
            connection->WriteSecret(bytes);
        } else {
            connection->Write(bytes);
        }
        done = waitForAnswer("the answer to " + line.name);
    }
    connection->MessageReceivedCallbackSet(nullptr);
    // True when the first bytes and the answers to both lines have arrived in time.
    return done;
}

} // namespace businesslogic::vtx
