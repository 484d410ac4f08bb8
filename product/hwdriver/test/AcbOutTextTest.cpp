// The ACB's text commands against the model: potentiometer memory,
// automatic standby, power-off, debug logs, and the start-up sequence with
// the MicroBlaze's clock set from an injected UTC clock.

#include <chrono>

#include "BoardFixture.h"
#include "LinkFixture.h"
#include "acb/AcbOut.h"
#include "board/Helper.h"

namespace businesslogic::vtx::hw::test {
namespace {

using enums::TwoState;
using kxmbsim::FaultKind;
using namespace std::chrono_literals;

/// What a signal emitted.
class Emitted
{
public:
    // The name is stored with the value, so one list can record several signals and also keep the
    // order in which they fired.
    void watch(IAcbOut::ValueSignal& signal, const std::string& name)
    {
        m_guard.addConnection(signal.connect([this, name](unsigned long long value) {
            std::lock_guard lock(m_mutex);
            m_values.push_back(name + "=" + std::to_string(value));
        }));
    }
    // Hands over what was collected and leaves an empty list, so each check sees only what came
    // after the last one.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_values, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_values;
    // Declared last and therefore destroyed first, while the mutex and the list used by the
    // connected lambdas still exist.
    tarvel::system::ConnectionGuard m_guard;
};

/// A wall clock that stands until slept on.
class SteppingUtcClock : public helper::IUtcClock
{
public:
    explicit SteppingUtcClock(TimePoint start) : m_now(start) {}
    TimePoint now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    // Returns at once and only moves the time forward, so code that waits for a certain moment
    // gets there without a real delay.
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        std::lock_guard lock(m_mutex);
        m_now += std::chrono::duration_cast<TimePoint::duration>(duration);
    }

private:
    // Mutable because the interface makes both methods const, yet sleepFor() has to change the
    // time.
    mutable std::mutex m_mutex;
    mutable TimePoint m_now;
};

/// 5 March 2024, 13:06:59.400 UTC.
helper::IUtcClock::TimePoint initMoment()
{
    using namespace std::chrono;
    // Chosen 600 ms before a full minute, so that waiting for the next whole second also carries
    // into the minutes.
    return time_point_cast<system_clock::duration>(sys_days{year{2024} / March / 5} + 13h + 6min + 59s + 400ms);
}

class AcbOutTextTest : public BoardFixture
{
protected:
    void SetUp() override
    {
        // Installed before anything is started or built, and the clock in use until now is kept
        // for TearDown.
        m_previousClock = helper::setUtcClock(&m_utcClock);
        start();
        m_out = std::make_unique<AcbOut>(*m_link, ActorsFactory<IAcbActors>());
        m_emitted.watch(m_out->potiPs[0], "potiPs0");
        m_emitted.watch(m_out->potiPs[1], "potiPs1");
        m_emitted.watch(m_out->potiEepPs[0], "potiEepPs0");
        m_emitted.watch(m_out->potiEepPs[1], "potiEepPs1");
        m_emitted.watch(m_out->potiFan, "potiFan");
        m_emitted.watch(m_out->potiEepFan, "potiEepFan");
        // Six different values, so a read from the wrong potentiometer or the wrong memory is
        // noticed. They come back in decimal: 0x100 is 256, 0x101 is 257, 0x1ff is 511, and 0x80,
        // 0x81 and 0x1fe are 128, 129 and 510.
        withModel([](kxmbsim::models::AcbModel& m) {
            m.potis = {0x100, 0x101, 0x1ff};
            m.potiEeproms = {0x80, 0x81, 0x1fe};
        });
        // Drops the commands of start-up and construction, so texts() begins empty in each test.
        clearServed();
    }

    void setStandbyBytes(std::uint8_t byte0, std::uint8_t byte1)
    {
        withModel([&](kxmbsim::models::AcbModel& m) {
            m.memory[0] = byte0;
            m.memory[1] = byte1;
        });
    }

    void TearDown() override
    {
        // The base is torn down while the injected clock is still installed, and the previous
        // clock returns only after that. m_utcClock is a member and outlives both steps.
        BoardFixture::TearDown();
        helper::setUtcClock(m_previousClock);
    }

    SteppingUtcClock m_utcClock{initMoment()};
    helper::IUtcClock* m_previousClock = nullptr;
    std::unique_ptr<AcbOut> m_out;
    Emitted m_emitted;
};

TEST_F(AcbOutTextTest, AutomaticStandbyWritesOnlyWhenTheBitDiffers)
{
    struct Case
    {
        std::uint8_t byte1;
        bool enable;
        std::vector<std::string> sent;
        std::uint8_t byte1After;
    };
    // Standby is bit 0 of the second byte. The bytes are always read first; a write follows only
    // if the bit has to change, and it repeats both bytes in decimal, 0x5a as 90. The other bits
    // are kept: 0x03 with standby off becomes 2, and 0xfe needs no write because its bit 0 is
    // already clear.
    const std::vector<Case> cases = {
        {0x01, true, {"#30 0 1"}, 0x01},
        {0x00, true, {"#30 0 1", "#31 0 1 90 1"}, 0x01},
        {0x03, false, {"#30 0 1", "#31 0 1 90 2"}, 0x02},
        {0xfe, false, {"#30 0 1"}, 0xfe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.byte1) + (c.enable ? " on" : " off"));
        setStandbyBytes(0x5a, c.byte1);
        clearServed();
        EXPECT_TRUE(m_out->AutomaticStandby(c.enable));
        EXPECT_EQ(texts(), c.sent);
        withModel([&](kxmbsim::models::AcbModel& m) {
            // The first byte is written along with the second but has to come out unchanged.
            EXPECT_EQ(m.memory[0], 0x5a);
            EXPECT_EQ(m.memory[1], c.byte1After);
        });
    }
}

TEST_F(AcbOutTextTest, AutomaticStandbyRefusesAnswersItCannotRead)
{
    struct Case
    {
        std::string payload;
        std::string logged;
    };
    // One byte too many, one too few, then two characters that are no hexadecimal number. "1g"
    // begins with a valid digit, so it is refused only if the whole text has to be a number.
    const std::vector<Case> cases = {
        {"OK 5A 01 02", "AutomaticStandby acb invalid response: \"5A 01 02\""},
        {"OK 5A", "AutomaticStandby acb invalid response: \"5A\""},
        {"OK zz 01", "AutomaticStandby acb invalid byte0=2 bytes"},
        {"OK 5A 1g", "AutomaticStandby acb invalid byte1=2 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        m_engine->setAnswer(LinkFixture::textAnswer(30, c.payload));
        clearServed();
        EXPECT_FALSE(m_out->AutomaticStandby(true));
        // Only the read went out. Nothing may be written on the basis of an answer that could not
        // be understood.
        EXPECT_EQ(texts(), (std::vector<std::string>{"#30 0 1"}));
        EXPECT_EQ(countInLogs(c.logged), 1u) << logs();
    }
    // The prepared answer has to go first, so that the last check meets the refused command and
    // not the "1g" text.
    m_engine->clearAnswers();
    m_engine->addFault(LinkFixture::fault(FaultKind::NotOk, true));
    EXPECT_FALSE(m_out->AutomaticStandby(true));
}

TEST_F(AcbOutTextTest, StoringAPotentiometerReadsItBackUnlessTheWriteFails)
{
    EXPECT_TRUE(m_out->PotiEepFan(100));
    // Command 33 stores and command 32 reads back. The emitted value follows the read, so
    // listeners learn what the board holds.
    EXPECT_EQ(texts(), (std::vector<std::string>{"#33 2 100", "#32 2"}));
    EXPECT_EQ(m_emitted.take(), (std::vector<std::string>{"potiEepFan=100"}));

    clearServed();
    EXPECT_TRUE(m_out->PotiEepPs(TwoState::Two, 77));
    EXPECT_EQ(texts(), (std::vector<std::string>{"#33 1 77", "#32 1"}));
    EXPECT_EQ(m_emitted.take(), (std::vector<std::string>{"potiEepPs1=77"}));

    clearServed();
    kxmbsim::Fault refused = LinkFixture::fault(FaultKind::NotOk, true);
    // Only the write is refused. A read would still succeed, so its absence below shows that it
    // was not attempted.
    refused.command = 33;
    m_engine->addFault(refused);
    EXPECT_FALSE(m_out->PotiEepFan(5));
    // The number of attempts is left open here; what matters is that each one is the write and
    // none is the read.
    for (const auto& text : texts()) {
        EXPECT_EQ(text, "#33 2 5");
    }
    EXPECT_TRUE(m_emitted.take().empty());
}

TEST_F(AcbOutTextTest, ReadsEmitWhatTheyReadAndNothingWhenTheyFail)
{
    EXPECT_TRUE(m_out->GetPotiPs(TwoState::Two));
    EXPECT_TRUE(m_out->GetPotiFan());
    EXPECT_TRUE(m_out->GetPotiEepPs(TwoState::One));
    EXPECT_EQ(texts(), (std::vector<std::string>{"#28 1", "#28 2", "#32 0"}));
    // Decimal forms of the values set up in the model: 0x101, 0x1ff and 0x80.
    EXPECT_EQ(m_emitted.take(), (std::vector<std::string>{"potiPs1=257", "potiFan=511", "potiEepPs0=128"}));

    // The command itself is answered with OK, but what follows is no number. That must count as a
    // failed read and emit nothing.
    m_engine->setAnswer(LinkFixture::textAnswer(28, "OK xyz"));
    EXPECT_FALSE(m_out->GetPotiFan());
    EXPECT_TRUE(m_emitted.take().empty());
}

TEST_F(AcbOutTextTest, ShutdownAndDebugLogsPassTheirArguments)
{
    EXPECT_TRUE(m_out->Shutdown(3));
    EXPECT_TRUE(m_out->DisableUBlazeLogs());
    EXPECT_EQ(texts(), (std::vector<std::string>{"#77 3", "#11 4 0"}));
    withModel([](kxmbsim::models::AcbModel& m) { EXPECT_EQ(m.powerOff, 3u); });
    EXPECT_EQ(m_engine->debugConfig(), "4 0");
}

TEST_F(AcbOutTextTest, InitReadsTheVersionSetsTheClockAndReadsEveryPotentiometer)
{
    std::vector<std::string> versions;
    tarvel::system::ConnectionGuard guard;
    guard.addConnection(m_out->uBlazeVersion.connect([&](const std::string& v) { versions.push_back(v); }));

    m_out->Init();

    // The order is fixed: version, clock, then for each potentiometer its present value before its
    // stored one. The clock stands at 13:06:59.400, and the time sent is the next whole second,
    // 13:07:00, as day, month, two-digit year, hour, minute and second.
    EXPECT_EQ(texts(), (std::vector<std::string>{"#6", "#13 05 03 24 13 07 00", "#28 0", "#32 0", "#28 1", "#32 1",
                                                 "#28 2", "#32 2"}));
    EXPECT_EQ(versions, (std::vector<std::string>{kVersion}));
    // Confirms that the board took over the time, beyond the text merely having been sent.
    EXPECT_EQ(m_engine->clockText(), "05 03 24 13 07 00");
    EXPECT_EQ(m_emitted.take(), (std::vector<std::string>{"potiPs0=256", "potiEepPs0=128", "potiPs1=257",
                                                          "potiEepPs1=129", "potiFan=511", "potiEepFan=510"}));
    EXPECT_EQ(countInLogs("Init acb timeUTC=\"05 03 24 13 07 00\""), 1u);
}

TEST_F(AcbOutTextTest, InitGoesOnWhenTheVersionCannotBeRead)
{
    // A version text that contains a space is not accepted as a version, so the signal stays
    // silent.
    m_engine->setVersionText("two words");
    std::vector<std::string> versions;
    tarvel::system::ConnectionGuard guard;
    guard.addConnection(m_out->uBlazeVersion.connect([&](const std::string& v) { versions.push_back(v); }));

    m_out->Init();

    EXPECT_TRUE(versions.empty());
    // The same eight commands as in a normal start and all six potentiometer values: the failed
    // version read ends nothing and is not repeated.
    EXPECT_EQ(texts().size(), 8u);
    EXPECT_EQ(m_emitted.take().size(), 6u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
