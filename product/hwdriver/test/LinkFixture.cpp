/*
 * Builds a stack in which a ShmUblaze link talks to a simulated engine through a fake connection,
 * and adds helpers that read the engine's command log and the captured log text or build raw
 * messages. Both start routines keep one order: limit clock, engine, connection, link, and the
 * connection's start last, so the link is in place before process values flow. The link owns the
 * connection, while the fixtures keep raw pointers to it that are valid only as long as the link
 * lives. Teardown therefore drops the link first and the engine last.
 */
#include "LinkFixture.h"

#include <cstdio>
#include <cstdlib>

#include "businesslogic/vtx/Crc32.h"
#include "kx/testing/Wait.h"

namespace businesslogic::vtx::hw::test {

businesslogic::vtx::SteppedClock& limitClock()
{
    // Never removed, never destroyed: limiters may read it up to the exit.
    static businesslogic::vtx::SteppedClock* const clock = [] {
        // The initialiser of a function-local static runs once, even when first calls race, so one
        // clock is installed and later calls just return it.
        auto* created = new businesslogic::vtx::SteppedClock();
        businesslogic::vtx::setMonotonicClock(created);
        return created;
    }();
    return *clock;
}

kxmbsim::Scenario unitScenario(const std::string& name)
{
    // An unset and an empty variable count the same: both fall back to the working directory, so
    // "unit-full" becomes ./tools/mbsim/scenarios/unit-full.json.
    const char* base = std::getenv("KX_BINARY_DIR");
    return kxmbsim::loadScenario(std::string(base != nullptr && *base != '\0' ? base : ".") +
                                 "/tools/mbsim/scenarios/" + name + ".json");
}

void openRateLimits()
{
    limitClock().advance(std::chrono::minutes(2));
}

TapConnection::TapConnection(std::unique_ptr<kxmbsim::FakeShmConnection> fake) : m_fake(std::move(fake))
{
}

void TapConnection::initAck(const kxsharedmemory::ReceiveCallback& callback)
{
    // Keeps a copy beside the one handed to the fake, so that inject can reach the link by the
    // same callback as a genuine answer.
    m_ack = callback;
    m_fake->initAck(callback);
}

void TapConnection::initPvAndStart(const kxsharedmemory::ReceiveCallback& callback)
{
    m_fake->initPvAndStart(callback);
}

std::optional<unsigned int> TapConnection::sendCmd(const std::string& text, unsigned int channelNr)
{
    return m_fake->sendCmd(text, channelNr);
}

std::optional<unsigned int> TapConnection::sendCmdBinary(unsigned int dataType, const void* data,
                                                         unsigned int dataLength, unsigned int channelNr)
{
    return m_fake->sendCmdBinary(dataType, data, dataLength, channelNr);
}

void TapConnection::stop()
{
    m_fake->stop();
}

void TapConnection::inject(const kxsharedmemory::PayloadBytes& message)
{
    // Needs initAck to have run first, since m_ack is empty until then.
    m_ack(message);
}

void BoardRig::startRig(kxmbsim::EngineOptions options, std::chrono::milliseconds timeout, unsigned attempts)
{
    // Called for its side effect: the stepped clock must be installed before the link can log
    // anything rate-limited.
    limitClock();
    // Replaces whatever clock the caller put into the options, so the engine runs on
    // m_engineClock.
    options.clock = m_engineClock;
    m_engine = std::make_shared<kxmbsim::Engine>(std::move(options));
    auto connection = std::make_unique<kxmbsim::FakeShmConnection>(m_engine);
    // Taken before the move below; the link owns the object from then on, and the pointer dangles
    // once m_link is reset.
    m_connection = connection.get();
    // The empty sleeper makes retries follow at once instead of waiting in real time.
    m_link = std::make_unique<ShmUblaze>(std::move(connection), timeout, attempts, [](std::chrono::milliseconds) {});
    m_connection->initPvAndStart([this](kxsharedmemory::ReceivedBuffer message) { m_interpreter.pv(message); });
    m_serviceLogger.setSink([this](const tarvel::vop::vtx::logbook::Entry& entry) {
        // The same mutex guards the copy made in entries(), so a test can read while a board is
        // still writing.
        std::lock_guard lock(m_entriesMutex);
        m_entries.push_back(entry);
    });
}

void BoardRig::stopRig()
{
    // The connection dies with the link and with it the source of process values, so the routes
    // are cleared only when nothing can feed them. A second call finds empty members and does no
    // harm.
    m_link.reset();
    m_routes.clear();
    m_engine.reset();
}

std::size_t BoardRig::countInLogs(const std::string& part) const
{
    return countOf(logs(), part);
}

std::vector<tarvel::vop::vtx::logbook::Entry> BoardRig::entries() const
{
    std::lock_guard lock(m_entriesMutex);
    return m_entries;
}

std::vector<std::string> BoardRig::texts()
{
    // Dereferences the engine, so it may only be called between startRig and stopRig.
    return loggedTexts(*m_engine);
}

void LinkFixture::start(LinkOptions options)
{
    limitClock();
    kxmbsim::EngineOptions engineOptions;
    engineOptions.scenario = std::move(options.scenario);
    engineOptions.clock = m_engineClock;
    if (options.models) {
        engineOptions.models = options.models;
    }
    m_engine = std::make_shared<kxmbsim::Engine>(std::move(engineOptions));
    auto fake = std::make_unique<kxmbsim::FakeShmConnection>(m_engine);
    m_connection = fake.get();
    std::unique_ptr<kxsharedmemory::IShmConnection> connection;
    if (options.tap) {
        auto tap = std::make_unique<TapConnection>(std::move(fake));
        // Stays null unless the tap option is set; like m_connection it does not own its object.
        m_tap = tap.get();
        connection = std::move(tap);
    } else {
        connection = std::move(fake);
    }
    // Moving the unique_ptr leaves the object where it is, so this reference stays good after the
    // link has taken ownership. It names the outermost connection, the tap if there is one.
    kxsharedmemory::IShmConnection& started = *connection;
    m_link = std::make_unique<ShmUblaze>(std::move(connection), options.timeout, options.attempts,
                                         std::move(options.sleeper));
    if (options.pv) {
        started.initPvAndStart(options.pv);
    } else {
        started.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    }
}

void LinkFixture::TearDown()
{
    m_link.reset();
    m_engine.reset();
}

std::vector<kxmbsim::LoggedCommand> LinkFixture::served()
{
    // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(m_engine->sync());
    return m_engine->commandLog();
}

std::size_t LinkFixture::countInLogs(const std::string& part) const
{
    return countOf(logs(), part);
}

std::string LinkFixture::record(const std::string& part) const
{
    const std::string text = logs();
    const std::size_t at = text.find(part);
    if (at == std::string::npos) {
        return {};
    }
    // Cuts out the whole line around the first match. In "a\nfoo x\nb" the part "x" is at 6, the
    // newline before it at 1 and the one after it at 7, which gives "foo x". Without a newline on
    // one side, the record reaches to that end of the text.
    const std::size_t previous = text.rfind('\n', at);
    const std::size_t begin = previous == std::string::npos ? 0 : previous + 1;
    const std::size_t end = text.find('\n', at);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool LinkFixture::waitForLog(const std::string& part, std::chrono::milliseconds timeout) const
{
    return kx::testing::waitUntil([&] { return logs().find(part) != std::string::npos; }, timeout);
}

std::pair<bool, std::list<std::string>> LinkFixture::text(const std::string& command)
{
    std::list<std::string> words;
    const bool ok = m_link->command(command, words);
    return {ok, words};
}

kxmbsim::Fault LinkFixture::fault(kxmbsim::FaultKind kind, bool persistent)
{
    kxmbsim::Fault f;
    f.kind = kind;
    f.persistent = persistent;
    return f;
}

kxmbsim::AnswerOverride LinkFixture::textAnswer(unsigned command, const std::string& payload)
{
    kxmbsim::AnswerOverride answer;
    answer.command = command;
    answer.payload = payload;
    return answer;
}

kxmbsim::AnswerOverride LinkFixture::binaryAnswer(unsigned dataType, const std::vector<std::uint8_t>& bytes)
{
    kxmbsim::AnswerOverride answer;
    answer.dataType = dataType;
    answer.bytes = bytes;
    return answer;
}

std::vector<std::uint8_t> hwAccessRequest(unsigned bus, unsigned module, std::size_t body)
{
    std::vector<std::uint8_t> request(37 + body, 0);
    request[0] = 3;
    request[1] = 4;
    // Each bus has four destination bytes from offset 2 on: bus 1, module 2 sets byte 8. A module
    // number above 3 would land in the next bus's bytes.
    request[2 + 4 * bus + module] = 1;
    request[34] = 1;
    // The body length goes out low byte first: 300 gives 44, then 1. Two bytes hold at most 65535.
    request[35] = static_cast<std::uint8_t>(body & 0xff);
    request[36] = static_cast<std::uint8_t>(body >> 8);
    return request;
}

std::vector<std::uint8_t> hwAccessAnswer(unsigned bus, unsigned module, std::size_t size)
{
    std::vector<std::uint8_t> answer(size, 0);
    answer[0] = 3;
    answer[1] = 4;
    // The two range checks allow answers cut short within the header. With size 10, bus 1 and
    // module 2, byte 8 is set and the result byte at 24 is left out. The first two bytes are
    // written unchecked, so size must be at least 2.
    if (2 + 4 * bus + module < size) {
        answer[2 + 4 * bus + module] = 1;
    }
    if (18 + 4 * bus + module < size) {
        answer[18 + 4 * bus + module] = 1;
    }
    for (std::size_t i = 37; i < size; ++i) {
        // A running pattern instead of zeros, so that a shifted body does not compare equal; it
        // wraps at 256, as in 37 * 7 = 259, stored as 3.
        answer[i] = static_cast<std::uint8_t>(i * 7);
    }
    return answer;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Continues behind each match, so matches do not overlap: "aa" occurs twice in "aaaa". The
    // part must not be empty, or the search would never advance.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::string crcHex(const std::string& text)
{
    // Room for the eight digits of a 32-bit value and the terminator. Leading zeros are not
    // printed, so the result can be shorter than eight characters.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x",
                  businesslogic::vtx::crc32(reinterpret_cast<const unsigned char*>(text.data()), // text bytes
                                            static_cast<unsigned>(text.size())));
    return buffer;
}

std::vector<kxmbsim::LoggedCommand> loggedCommands(kxmbsim::Engine& engine, unsigned dataType)
{
    // Without the sync, commands still under way could be absent from the log.
    EXPECT_TRUE(engine.sync());
    std::vector<kxmbsim::LoggedCommand> result;
    for (auto& command : engine.commandLog()) {
        if (command.dataType == dataType) {
            result.push_back(std::move(command));
        }
    }
    return result;
}

std::vector<std::string> loggedTexts(kxmbsim::Engine& engine)
{
    std::vector<std::string> result;
    for (const auto& command : loggedCommands(engine, 0)) {
        result.push_back(command.text);
    }
    return result;
}

} // namespace businesslogic::vtx::hw::test
