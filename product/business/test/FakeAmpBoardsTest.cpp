// The kit's fake amplifier boards, as the module tests rely on them: one
// ordered call log with scripted answers, readings assigned by the test on
// any thread or scheduled on the product clock, settable typeplates.

#include "kit/FakeAmpBoards.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/ManualTime.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::OpStateAmpOut;
namespace enums = tarvel::vop::vtx::enums;
namespace structs = tarvel::vop::vtx::structs;

TEST(FakeAmpBoards, CommandsOfSeveralBoardsLandInOneOrderedLogWithTheirScriptedAnswers)
{
    // Both boards get the same log, which is what makes the order of commands across boards
    // checkable.
    auto const log = std::make_shared<BoardCallLog>();
    FakeMainAmpFg main({0, 2}, log);
    FakePreAmpFg pre({1, 0}, log);
    hw::IMainAmpFg& mainBoard = main;
    hw::IPreAmpFg& preBoard = pre;
    // The script belongs to this board and this command name, and must be in place before the
    // command is sent.
    main.answer("gpioSet", false);

    EXPECT_TRUE(mainBoard.opState(OpStateAmpOut::standby));
    EXPECT_FALSE(mainBoard.out().gpioSet(enums::fg::GpioAmpMain::vPreOn, true));
    EXPECT_TRUE(mainBoard.out().dacSet(enums::fg::DacAmpMain::vGateDrv, 1200));
    EXPECT_TRUE(mainBoard.out().setBiasCurrents({100, 100, 100, 100, 100, 100}));
    EXPECT_TRUE(mainBoard.out().setBiasCurrentsDrvs({4000, 500}));
    EXPECT_TRUE(preBoard.gain(-3.5));
    EXPECT_TRUE(preBoard.initGain(0.0));
    EXPECT_TRUE(preBoard.out().potiSet(enums::fg::PotiAmpPre::vGateHmc998, 512));
    // The result is laid down beforehand; the calibration command then returns this set and is
    // logged like the other commands.
    main.outputs().setCalibrationResult({3});
    EXPECT_EQ(mainBoard.out().biasCurrentCalibration(), std::set<unsigned int>{3});

    // The refused gpioSet has its line too: the log shows what was asked for, not what was
    // accepted. Gains are printed with two decimals.
    EXPECT_EQ(log->texts(), (std::vector<std::string>{
                                "opState(standby)",
                                "gpioSet(vPreOn, true)",
                                "dacSet(vGateDrv, 1200)",
                                "setBiasCurrents({100, 100, 100, 100, 100, 100})",
                                "setBiasCurrentsDrvs(drv: 4000 - preDrv: 500)",
                                "gain(-3.50)",
                                "initGain(0.00)",
                                "potiSet(vGateHmc998, 512)",
                                "biasCurrentCalibration()",
                            }));
    // The texts do not name a board, so the address tells them apart. Index 5 is the sixth
    // command, gain(-3.50), which went to the pre-amplifier at {1, 0}.
    EXPECT_EQ(log->calls()[5].address, (hw::BusModule{1, 0}));
    EXPECT_EQ(mainBoard.opState(), OpStateAmpOut::standby);
    EXPECT_EQ(mainBoard.out().biasCurrentDrvs().value(), (structs::fg::MainAmpDrivers{4000, 500}));

    main.answer("setBiasCurrents", false);
    EXPECT_FALSE(mainBoard.out().setBiasCurrents({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mainBoard.out().biasCurrents().value()[0], 100u) << "a refused set point is not stored";
    // The operating state follows the same rule as the bias currents: "operate" is refused, so the
    // accepted "standby" stays readable.
    main.answer("opState", false);
    EXPECT_FALSE(mainBoard.opState(OpStateAmpOut::operate));
    EXPECT_EQ(mainBoard.opState(), OpStateAmpOut::standby);
}

TEST(FakeAmpBoards, AReadingAssignedOnAnotherThreadReachesTheObserversOnlyWhenItChanges)
{
    FakePreAmpCde pre({0, 0});
    hw::IPreAmpCde const& board = pre;
    // Atomic because the readings are assigned on other threads. Each thread is joined before the
    // count is checked, so the number is final by then.
    std::atomic<int> notified = 0;
    // The scoped connection ends the subscription when the test leaves its scope. It is declared
    // after the counter and so is destroyed before it.
    boost::signals2::scoped_connection const connection = board.in().volt().connect([&](auto const&) { ++notified; });
    // Value-initialised so that the fields left alone compare equal; the later change of p5v25
    // from 5.1 to 5.2 is then the single difference between the records.
    structs::cde::PreAmpVoltage reading{};
    reading.p5v25 = 5.1;

    std::thread([&] { pre.inputs().volt(reading); }).join();
    std::thread([&] { pre.inputs().volt(reading); }).join();
    EXPECT_EQ(notified.load(), 1) << "an equal record notifies nobody";
    reading.p5v25 = 5.2;
    pre.inputs().volt(reading);
    EXPECT_EQ(notified.load(), 2);
    EXPECT_EQ(board.in().volt().value(), reading);
}

TEST(FakeAmpBoards, ScheduledReadingsAreAssignedWhenTheProductClockReachesThem)
{
    ManualTime time;
    FakeMainAmpCde main({1, 1});
    hw::IMainAmpCde const& board = main;
    structs::cde::MainAmpVoltage low{};
    structs::cde::MainAmpVoltage high{};
    high.vdDrv = 48.0;
    auto const start = time.now();
    // The later reading is scheduled first, to show that the due time decides and not the order of
    // the at() calls.
    main.at(start + 40ms, [&] { main.inputs().volt(high); });
    main.at(start + 20ms, [&] { main.inputs().volt(low); });

    // Scheduling assigns nothing by itself: before the clock moves there is no reading at all,
    // which differs from the zeroed record that comes next.
    EXPECT_EQ(board.in().volt().value(), std::nullopt);
    // Lands exactly on the first due time, and a reading due at that very moment is assigned. The
    // one for 40 ms stays pending.
    time.advance(20ms);
    EXPECT_EQ(board.in().volt().value(), low);
    EXPECT_EQ(main.pending(), 1u);
    // Moves the clock to 50 ms after the start, past the due time of 40 ms: a reading is not lost
    // when the clock steps over it.
    time.advance(30ms);
    EXPECT_EQ(board.in().volt().value(), high);
    EXPECT_EQ(main.pending(), 0u);
}

TEST(FakeAmpBoards, TypeplatesAndValuesAreTheTestsToSet)
{
    FakePreAmpFg pre({0, 1});
    hw::IPreAmpFg& board = pre;
    structs::fg::PreAmpAssemblyCal cal{};
    cal.vGateHmc998 = 300;
    // Written through the fake and read back through the interface, where the calibration is an
    // optional: value() would throw if nothing had been set.
    pre.typeplate().assemblyCal() = cal;
    EXPECT_EQ(board.tp().assemblyCal().value().vGateHmc998, 300u);

    pre.setType(enums::AmpType::preAmpF);
    pre.setGainLimits(-20.0, 10.0);
    pre.setGain0dB(1.5);
    EXPECT_EQ(board.type(), enums::AmpType::preAmpF);
    EXPECT_EQ(board.gainMin(), -20.0);
    EXPECT_EQ(board.gainMax(), 10.0);
    EXPECT_EQ(board.gain0dB(), 1.5);
    // The board counts as initialised and its typeplate as readable without any set-up by the
    // test.
    EXPECT_TRUE(board.isInitialized());
    EXPECT_TRUE(board.tp().read());
    // Setting values and reading the typeplate are not commands, so they leave the call log empty.
    EXPECT_TRUE(pre.calls().empty());
}

} // namespace
} // namespace businesslogic::vtx::test
