// The CDE and FG main-amplifier boards built from their typeplates, inputs
// and outputs over the models: what a new board sends, how its operating
// state follows the transistor commands, and that a refused command leaves
// both the operating and the recorded transistor state alone.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmpFixture.h"
#include "amps/cde/main/MainAmpCde.h"
#include "amps/cde/main/MainAmpCdeIn.h"
#include "amps/cde/main/MainAmpCdeOut.h"
#include "amps/fg/main/MainAmpFg.h"
#include "amps/fg/main/MainAmpFgIn.h"
#include "amps/fg/main/MainAmpFgOut.h"
#include "typeplate/TypePlateAmp.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using namespace std::chrono_literals;

const DefaultTpValues kDefaults{41208410, "MainAmp", false, 2};

// Limited to data type 4, the hardware accesses, so text commands are still served. It is
// persistent because a single refusal could be made good by the link's next attempt; it stays
// until clearFaults.
kxmbsim::Fault refusal()
{
    kxmbsim::Fault fault;
    fault.kind = kxmbsim::FaultKind::ResultBitZero;
    fault.dataType = 4;
    fault.persistent = true;
    return fault;
}

std::vector<std::uint8_t> cdeTransistorsOff()
{
    Body body(185);
    // All ten transistor channels get set point 0 with mode 1, the entry that switching off sends.
    for (unsigned c = 0; c < 10; ++c) {
        body.dac(kCdeDacOffset, c, 2, 0, 0, 1);
    }
    return body.bytes();
}

std::vector<std::uint8_t> fgTransistorsOff()
{
    Body body(233);
    // The FG transistor channels are not consecutive, so they are listed; 17 and 18 are DAC
    // channels too, but are written by a separate command at start.
    for (const unsigned c : {8u, 6u, 4u, 2u, 14u, 12u, 10u, 0u}) {
        body.dac(kFgDacOffset, c, 2, 0, 0, 1);
    }
    return body.bytes();
}

// Builds complete boards from their typeplate, input and output parts and keeps a raw pointer to
// each output part, so that a test can compare the board's operating state with the transistor
// state the part recorded.
class MainAmpBoardTest : public AmpFixture
{
protected:
    std::unique_ptr<MainAmpCde> makeCde()
    {
        auto out = std::make_unique<MainAmpCdeOut>(*m_link, kCdeAddress, AmpType::mainAmpCDE);
        // Gives the same ten seconds for whatever state is asked for.
        out->setTimeoutSource([](OpStateAmpOut) { return std::chrono::milliseconds(10s); });
        // Read before the part moves into the board, which owns it from then on; the pointer is
        // valid only while that board lives.
        m_cdeOut = out.get();
        MainAmpCde::Internals parts{
            std::make_unique<TypePlateAmp>(*m_link, kCdeAddress, kDefaults, AmpType::mainAmpCDE),
            std::make_unique<MainAmpCdeIn>(kCdeAddress, m_serviceLogger), std::move(out)};
        auto board = std::make_unique<MainAmpCde>(kCdeAddress, AmpType::mainAmpCDE, std::move(parts));
        // The route holds the board's raw pointer. A test must clear m_routes before its board
        // goes out of scope, or a late report would reach a destroyed board.
        routeReports(kCdeAddress, [b = board.get()](const auto& report) { b->out().pvMainTranStates(report); });
        return board;
    }

    std::unique_ptr<MainAmpFg> makeFg()
    {
        auto out = std::make_unique<MainAmpFgOut>(*m_link, kFgAddress, AmpType::mainAmpFG);
        out->setTimeoutSource([](OpStateAmpOut) { return std::chrono::milliseconds(10s); });
        m_fgOut = out.get();
        // FG boards take their own typeplate class, TypePlateAmpFg; otherwise the steps and the
        // lifetime rules are those of makeCde.
        MainAmpFg::Internals parts{
            std::make_unique<TypePlateAmpFg>(*m_link, kFgAddress, kDefaults, AmpType::mainAmpFG),
            std::make_unique<MainAmpFgIn>(kFgAddress, m_serviceLogger), std::move(out)};
        auto board = std::make_unique<MainAmpFg>(kFgAddress, AmpType::mainAmpFG, std::move(parts));
        routeReports(kFgAddress, [b = board.get()](const auto& report) { b->out().pvMainTranStates(report); });
        return board;
    }

    /// The bodies of the hardware-access commands to the board of hardware
    /// type `hwType`.
    std::vector<std::vector<std::uint8_t>> bodies(unsigned hwType)
    {
        std::vector<std::vector<std::uint8_t>> result;
        for (const auto& command : hwAccesses()) {
            // Both boards share one engine log, and the minor hardware type tells them apart: 4
            // for CDE, 7 for FG. Commands without a decoded header are passed over.
            if (command.header && command.header->hwMinor == hwType) {
                result.push_back(command.body);
            }
        }
        return result;
    }

    MainAmpCdeOut* m_cdeOut = nullptr;
    MainAmpFgOut* m_fgOut = nullptr;
};

TEST_F(MainAmpBoardTest, NewCdeBoardSendsItsThreeCommandsAndIsOff)
{
    auto board = makeCde();
    // Whole bodies are compared in order, so an additional, missing or swapped command fails. The
    // output part alone sends only the poti and GPIO commands; the transistors-off command is
    // added when the board is built.
    EXPECT_EQ(bodies(4), (std::vector<std::vector<std::uint8_t>>{
                             Body(185).poti(2, 0).poti(0, 0).poti(1, 0).poti(3, 0).bytes(),
                             Body(185).gpio(2, false).gpio(3, false).bytes(), cdeTransistorsOff()}));
    EXPECT_EQ(board->opState(), OpStateAmpOut::off);
    EXPECT_EQ(m_cdeOut->transistorState(), OpStateAmpOut::off);
    EXPECT_EQ(board->type(), AmpType::mainAmpCDE);
    EXPECT_EQ(board->addr(), kCdeAddress);
    // Erased EEPROM: the board is built all the same.
    EXPECT_FALSE(board->isInitialized());
    EXPECT_TRUE(board->error().value());
    EXPECT_NE(logs().find("src/amps/cde/main/MainAmpCde:init mainAmpCDE.1.2"), std::string::npos) << logs();
    m_routes.clear();
}

TEST_F(MainAmpBoardTest, NewFgBoardSendsItsThreeCommandsAndNothingMore)
{
    auto board = makeFg();
    // Here the output part already switches the transistors off in its own constructor, so the
    // board must not add a fourth command.
    EXPECT_EQ(bodies(7), (std::vector<std::vector<std::uint8_t>>{
                             Body(233).gpio(0, true).gpio(2, true).gpio(1, true).bytes(),
                             Body(233)
                                 .dac(kFgDacOffset, 18, 1, 4095, 0, 0)
                                 .dac(kFgDacOffset, 17, 1, 4095, 0, 0)
                                 .bytes(),
                             fgTransistorsOff()}));
    EXPECT_EQ(board->opState(), OpStateAmpOut::off);
    EXPECT_FALSE(board->isInitialized());
    m_routes.clear();
}

TEST_F(MainAmpBoardTest, OperatingStateFollowsTheTransistorCommands)
{
    auto cde = makeCde();
    auto fg = makeFg();
    // The field after is the operating state the board reports, recorded is the transistor state
    // in its output part, and commands is the number of hardware accesses expected per board.
    struct Step
    {
        const char* name;
        OpStateAmpOut state;
        bool refused;
        bool result;
        OpStateAmpOut after;
        OpStateAmpOut recorded;
        std::size_t commands;
    };
    // The steps build on each other and cannot be reordered: the refused ones expect operate
    // because the step before them reached it. The calibration state separates the two records:
    // the board takes it over, but nothing is sent and the transistors stay recorded as operate.
    const std::vector<Step> steps = {
        {"standby", OpStateAmpOut::standby, false, true, OpStateAmpOut::standby, OpStateAmpOut::standby, 1},
        {"operate", OpStateAmpOut::operate, false, true, OpStateAmpOut::operate, OpStateAmpOut::operate, 1},
        {"refused standby", OpStateAmpOut::standby, true, false, OpStateAmpOut::operate, OpStateAmpOut::operate, 0},
        {"refused off", OpStateAmpOut::off, true, false, OpStateAmpOut::operate, OpStateAmpOut::operate, 0},
        {"calibration state", OpStateAmpOut::biasCurrentCal, false, true, OpStateAmpOut::biasCurrentCal,
         OpStateAmpOut::operate, 0},
        {"off", OpStateAmpOut::off, false, true, OpStateAmpOut::off, OpStateAmpOut::off, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.refused) {
            // The fault names no board, so it meets the CDE and the FG command of this step alike.
            m_engine->addFault(refusal());
        }
        clearServed();
        EXPECT_EQ(cde->opState(s.state), s.result);
        EXPECT_EQ(cde->opState(), s.after);
        EXPECT_EQ(m_cdeOut->transistorState(), s.recorded);
        EXPECT_EQ(fg->opState(s.state), s.result);
        EXPECT_EQ(fg->opState(), s.after);
        EXPECT_EQ(m_fgOut->transistorState(), s.recorded);
        // A refused command may be logged several times as the link retries it, so the count is
        // compared only for accepted steps.
        if (!s.refused) {
            EXPECT_EQ(bodies(4).size(), s.commands);
            EXPECT_EQ(bodies(7).size(), s.commands);
        }
        // The fault is persistent and would otherwise refuse the following steps as well.
        m_engine->clearFaults();
    }
    m_routes.clear();
}

TEST_F(MainAmpBoardTest, MissingPartThrowsAndSendsNothing)
{
    // Cleared before the parts are made, so that a hardware access by the typeplate or the input
    // part would be noticed too.
    clearServed();
    MainAmpCde::Internals parts{
        std::make_unique<TypePlateAmp>(*m_link, kCdeAddress, kDefaults, AmpType::mainAmpCDE),
        std::make_unique<MainAmpCdeIn>(kCdeAddress, m_serviceLogger), nullptr};
    // Caught by hand instead of with EXPECT_THROW, because the message is compared as well.
    try {
        MainAmpCde board(kCdeAddress, AmpType::mainAmpCDE, std::move(parts));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "got nullptr for at least one board internal!");
    }
    EXPECT_TRUE(bodies(4).empty());
}

class MainAmpBoardWithImagesTest : public MainAmpBoardTest
{
protected:
    // The images are chosen in the constructor because gtest runs it before SetUp, so they are set
    // by the time the base fixture's SetUp runs.
    MainAmpBoardWithImagesTest()
    {
        m_cdeImage = boardImage("amp-main-cde");
        m_fgImage = boardImage("amp-main-fg");
    }
};

TEST_F(MainAmpBoardWithImagesTest, ReadableTypeplatesMakeInitialisedBoards)
{
    auto cde = makeCde();
    auto fg = makeFg();
    EXPECT_TRUE(cde->isInitialized());
    EXPECT_FALSE(cde->error().value());
    EXPECT_TRUE(fg->isInitialized());
    EXPECT_FALSE(fg->error().value());
    EXPECT_EQ(cde->tp().pcb().serialNumber.value(), "310001");
    // A readable typeplate adds no hardware access: the count is the same three as with an erased
    // EEPROM.
    EXPECT_EQ(bodies(4).size(), 3u);
    m_routes.clear();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
