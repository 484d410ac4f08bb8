// The ACB's switch ports: commanded positions through command 76, reported
// positions from the switch records, directly and from the model's stream.

#include <atomic>
#include <stdexcept>

#include "BoardFixture.h"
#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::FaultKind;

// Runs the switch ports on a started board and listens to all four reported positions, two for
// each port, so that a test can check both the values and how many change notifications they
// caused.
class SwitchPortTest : public BoardFixture
{
protected:
    void SetUp() override
    {
        // The ports keep working through the link, so it has to exist before they are built.
        start();
        m_ports = std::make_unique<SwitchPorts>(*m_link);
        for (unsigned port = 0; port < 2; ++port) {
            for (unsigned index = 0; index < 2; ++index) {
                m_guard.addConnection(m_ports->port(port).posSigIn(index).connect([this](bool) { ++m_notes; }));
            }
        }
    }

    void TearDown() override
    {
        // The handlers capture this fixture; they are disconnected before the base class takes the
        // board down.
        m_guard.clear();
        BoardFixture::TearDown();
    }

    std::vector<bool> reported(unsigned port)
    {
        auto& p = m_ports->port(port);
        return {p.posSigIn(0).value(), p.posSigIn(1).value()};
    }

    std::unique_ptr<SwitchPorts> m_ports;
    tarvel::system::ConnectionGuard m_guard;
    // Sums the notifications of all four positions. Tests read it with exchange(0), so each step
    // counts from zero.
    std::atomic<unsigned> m_notes{0};
};

TEST_F(SwitchPortTest, ARecordReportsItsPortsPositionsOnceAndAnEqualOneStaysSilent)
{
    EXPECT_TRUE(m_ports->pushValue(switchRecord(1, true, false)));
    EXPECT_EQ(reported(1), (std::vector<bool>{true, false}));
    EXPECT_EQ(reported(0), (std::vector<bool>{false, false}));
    EXPECT_EQ(m_notes.exchange(0), 1u);
    // The log prints position 1 before position 0, so {true, false} appears as 'false|true'.
    EXPECT_EQ(countInLogs("updatePositions for SwPrt1 from 'false|false' to 'false|true'"), 1u);

    EXPECT_TRUE(m_ports->pushValue(switchRecord(1, true, false)));
    EXPECT_EQ(m_notes.exchange(0), 0u);
    EXPECT_EQ(countInLogs("updatePositions"), 1u);

    EXPECT_TRUE(m_ports->pushValue(switchRecord(1, false, true)));
    EXPECT_EQ(reported(1), (std::vector<bool>{false, true}));
    // Both positions flip, and each one notifies for itself.
    EXPECT_EQ(m_notes.exchange(0), 2u);
    EXPECT_EQ(countInLogs("updatePositions for SwPrt1 from 'false|true' to 'true|false'"), 1u);
}

TEST_F(SwitchPortTest, ARecordWithABadChannelOrPortChangesNothing)
{
    openRateLimits();
    auto badChannel = switchRecord(0, true, true);
    // Only the second channel is bad, yet position 0 must stay false as well: a record is applied
    // as a whole or not at all.
    badChannel.entries[1].valid = 0;
    EXPECT_FALSE(m_ports->pushValue(badChannel));
    auto shortRecord = switchRecord(0, true, true);
    // Announces one channel, so the second counts as missing. It gives the same limited message as
    // the invalid one, hence a single line for both records.
    shortRecord.header.maxChNum = 1;
    EXPECT_FALSE(m_ports->pushValue(shortRecord));
    EXPECT_EQ(reported(0), (std::vector<bool>{false, false}));
    EXPECT_EQ(countInLogs("(1min) GPIO value was not updated from channel: SWITCH_SIG_POS_2"), 1u);

    EXPECT_FALSE(m_ports->pushValue(switchRecord(2, true, true)));
    // Port 7 is refused like port 2 but leaves no line, since both share one limit and the first
    // port used it up.
    EXPECT_FALSE(m_ports->pushValue(switchRecord(7, true, true)));
    EXPECT_EQ(countInLogs("(1min) got unknown switch port push value for port 2"), 1u);
    EXPECT_EQ(countInLogs("unknown switch port"), 1u);
    EXPECT_EQ(m_notes.load(), 0u);
}

TEST_F(SwitchPortTest, CommandingAPositionSendsCommand76AndKeepsWhatWasAccepted)
{
    auto& port0 = m_ports->port(0);
    EXPECT_TRUE(port0.setPosE2(true));
    EXPECT_TRUE(m_ports->port(1).setPosE1(true));
    // The arguments are port, position index and value: setPosE2 on port 0 gives "0 1 1", setPosE1
    // on port 1 gives "1 0 1".
    EXPECT_EQ(texts(), (std::vector<std::string>{"#76 0 1 1", "#76 1 0 1"}));
    EXPECT_FALSE(port0.posSet(0).value());
    EXPECT_TRUE(port0.posSet(1).value());
    EXPECT_TRUE(m_ports->port(1).posSet(0).value());

    kxmbsim::Fault refused = LinkFixture::fault(FaultKind::NotOk, true);
    // Limits the refusal to command 76; as it is permanent, resending cannot succeed either. The
    // commanded positions then keep their last accepted values.
    refused.command = 76;
    m_engine->addFault(refused);
    EXPECT_FALSE(port0.setPosE1(true));
    EXPECT_FALSE(port0.setPosE2(false));
    EXPECT_FALSE(port0.posSet(0).value());
    EXPECT_TRUE(port0.posSet(1).value());
}

TEST_F(SwitchPortTest, TheModelsSwitchReportsTheCommandedPosition)
{
    route(*m_ports);
    emitAcb();
    // The first records report all positions as false, which equals the initial state, so nothing
    // is notified.
    EXPECT_EQ(m_notes.load(), 0u);

    EXPECT_TRUE(m_ports->port(0).setPosE2(true));
    emitAcb();

    EXPECT_EQ(reported(0), (std::vector<bool>{false, true}));
    EXPECT_EQ(reported(1), (std::vector<bool>{false, false}));
    withModel([](kxmbsim::models::AcbModel& m) { EXPECT_TRUE(m.switchOutputs[0][1]); });
}

TEST_F(SwitchPortTest, NumbersAboveOneThrow)
{
    // This is the text of libstdc++'s std::array::at, so the test depends on that library and on
    // both ports and positions being held in arrays of two.
    const std::string message = "array::at: __n (which is 2) >= _Nm (which is 2)";
    for (const auto& run : std::vector<std::function<void()>>{
             [&] { m_ports->port(2); }, [&] { m_ports->port(0).posSigIn(2); }, [&] { m_ports->port(1).posSet(2); }}) {
        try {
            run();
            // Unlike FAIL, this does not leave the test, so the remaining accessors are still
            // tried.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

} // namespace
} // namespace businesslogic::vtx::hw::test
