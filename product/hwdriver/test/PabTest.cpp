// PAB boards over the simulated PABs: the commands at construction and on
// switching, the status lines, the collection's building and dispatch, and
// the type conversion.

#include <gtest/gtest.h>

#include "CalTestSupport.h"
#include "LinkFixture.h"
#include "ModuleFixture.h"
#include "businesslogic/vtx/hw/pab/Pab.h"
#include "pab/PabFactory.h"
#include "pab/PabLambda.h"
#include "pab/PabLambdaIn.h"
#include "pab/PabLambdaOut.h"
#include "pab/Pabs.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::BoardSlot;
using tarvel::vop::vtx::enums::PabType;
using tarvel::vop::vtx::structs::PabGpio;

// The last GPIO byte is at 37 + 5 = 42, which makes 43 bytes.
constexpr std::size_t kCommandSize = 43;

/// The hardware-access command as sent: header bytes 0, 1 and 35-36 and the
/// three GPIO entries (bytes 37-42).
struct PabCommand
{
    unsigned major;
    unsigned hwType;
    unsigned length;
    // Three pairs, one for each output: first whether the command touches the output, then its new
    // level. {0, 0, 0, 0, 1, 1} therefore switches output 2 on and leaves outputs 0 and 1 as they
    // are.
    std::array<unsigned, 6> entries;
};

PabCommand decode(const std::vector<std::uint8_t>& bytes)
{
    // A wrong size is reported here, but this check does not stop the test, so the size is tested
    // again below and an all-zero command is returned instead of reading past the end.
    EXPECT_EQ(bytes.size(), kCommandSize);
    PabCommand command{};
    if (bytes.size() != kCommandSize) {
        return command;
    }
    command.major = bytes[0];
    command.hwType = bytes[1];
    // The length is stored low byte first: bytes 6 and 0 give 6.
    command.length = bytes[35] | (bytes[36] << 8);
    for (std::size_t i = 0; i < 6; ++i) {
        command.entries[i] = bytes[37 + i];
    }
    return command;
}

// Pads a short list with zeros to six values, so that it compares with PabCommand::entries. The
// list must not hold more than six values, because std::copy does not check the room in the array.
std::array<unsigned, 6> gpioEntries(std::initializer_list<unsigned> bytes)
{
    std::array<unsigned, 6> result{};
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

class PabTest : public ModuleFixture
{
protected:
    /// PABs in the simulator at `slots` with `type`.
    void startWith(std::vector<std::pair<unsigned, unsigned>> busTypes, kxmbsim::models::PabModelOptions pab = {})
    {
        // Each pair is a bus number and the hardware code of the simulated board. No EEPROM image
        // is given, so the boards start with a blank EEPROM.
        ModuleOptions options;
        for (const auto& [bus, type] : busTypes) {
            options.boards.push_back({BoardSlot::pab(bus), type, std::nullopt});
        }
        options.pab = pab;
        start(std::move(options));
        // The factory takes the link by dereferencing m_link, so it is built after start.
        m_factory = std::make_unique<PabFactory>(*m_link, m_serviceLogger);
    }

    // Passes the interpreter's PAB GPIO records on to the collection. The handler holds pabs by
    // reference, so no such record may be emitted once the collection is gone.
    void route(Pabs& pabs)
    {
        m_routes.addConnection(
            m_interpreter.gpioPab.connect([&pabs](const kxsharedmemory::gpiopv::Pab& r) { pabs.pvGpio(r); }));
    }

    static PresentPabs presentTable(std::initializer_list<std::pair<unsigned, PabType>> entries)
    {
        // Buses that are not listed keep the value-initialised entry, which counts as not present.
        // The boards go to module 0, and a bus listed twice keeps its last type.
        PresentPabs table{};
        for (const auto& [bus, type] : entries) {
            table[bus][0] = {true, type};
        }
        return table;
    }

    std::unique_ptr<PabFactory> m_factory;
};

TEST_F(PabTest, ANewBoardSwitchesTheDrainSwitchAndThenTheRelayOffWithItsHardwareCode)
{
    struct Case
    {
        PabType type;
        unsigned hwType;
        // A pointer to the factory method, so that the three kinds share one loop although each
        // has its own create function.
        std::unique_ptr<IPabLambda> (PabFactory::*create)(const BusModule&) const;
    };
    const std::vector<Case> cases = {
        {PabType::lambda, 1, &PabFactory::createPabLambda},
        {PabType::lambda4Hu, 2, &PabFactory::createPabLambda4Hu},
        {PabType::meanwell4Hu, 3, &PabFactory::createPabMeanwell4Hu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hwType);
        // The simulator refuses a command whose hardware code is not its
        // board's: one simulated PAB of the case's kind.
        TearDown();
        // The simulator is set up anew in each pass after the TearDown above; gtest calls TearDown
        // once more when the test ends.
        startWith({{0, c.hwType}});
        // Forgets what was sent while starting, so that hwAccesses below holds just the commands
        // of the construction.
        clearServed();
        // The factory is dereferenced first because unique_ptr has no ->* operator, and the outer
        // parentheses are needed because a call binds tighter than .* does.
        const auto board = ((*m_factory).*c.create)(BusModule{0, 0});
        ASSERT_TRUE(board->isInitialized()) << "a blank EEPROM is read with the defaults";
        EXPECT_FALSE(board->error().value());
        EXPECT_EQ(board->type(), c.type);
        EXPECT_EQ(board->addr(), (BusModule{0, 0}));
        const auto commands = hwAccesses();
        ASSERT_EQ(commands.size(), 2u);
        const PabCommand drain = decode(commands[0]);
        EXPECT_EQ(drain.major, 2u);
        EXPECT_EQ(drain.hwType, c.hwType);
        // Three entries of two bytes each make 6.
        EXPECT_EQ(drain.length, 6u);
        // Output 0 is touched and set to 0: the drain switch goes off before the relay. The second
        // command below does the same for output 2, the relay.
        EXPECT_EQ(drain.entries, gpioEntries({1, 0, 0, 0, 0, 0}));
        const PabCommand relay = decode(commands[1]);
        EXPECT_EQ(relay.hwType, c.hwType);
        EXPECT_EQ(relay.entries, gpioEntries({0, 0, 0, 0, 1, 0}));
    }
}

TEST_F(PabTest, ABoardWithAnImageOrADamagedIdentityIsBuiltAndSwitchesOff)
{
    // Every PAB kind reads its defaults when the identity cannot be read.
    for (const char* image : {"pab-lambda", "broken-ident-damaged", "broken-ident-checksum"}) {
        SCOPED_TRACE(image);
        TearDown();
        ModuleOptions options;
        // The image takes the place of the blank EEPROM that startWith would give, which is why
        // the options are filled in by hand here.
        options.boards = {{BoardSlot::pab(0), 1, boardImage(image)}};
        start(std::move(options));
        m_factory = std::make_unique<PabFactory>(*m_link, m_serviceLogger);
        clearServed();
        std::unique_ptr<IPabLambda> board;
        // The assignment stands inside the macro so that the board outlives the check and can be
        // examined below.
        ASSERT_NO_THROW(board = m_factory->createPabLambda(BusModule{0, 0}));
        EXPECT_TRUE(board->isInitialized());
        EXPECT_FALSE(board->error().value());
        // The same two switch-off commands as for a blank EEPROM: a damaged identity does not stop
        // the board from being brought into its off state.
        EXPECT_EQ(hwAccesses().size(), 2u);
    }
}

TEST_F(PabTest, SwitchingSendsOneEntryAndReachesTheBoard)
{
    startWith({{1, 1}});
    const auto board = m_factory->createPabLambda(BusModule{1, 0});
    // Construction has already sent its two switch-off commands; without this the count of 1 below
    // would not hold.
    clearServed();

    EXPECT_TRUE(board->out().relayOn(true));
    auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(decode(commands[0]).entries, gpioEntries({0, 0, 0, 0, 1, 1}));
    // Looks at the simulated board itself, which shows that the command was carried out and not
    // merely sent. Output 0 stays off because its pair did not select it.
    m_engine->withModel<kxmbsim::models::PabModel>(BoardSlot::pab(1), [](kxmbsim::models::PabModel& model) {
        EXPECT_TRUE(model.gpioOutputs[2]);
        EXPECT_FALSE(model.gpioOutputs[0]);
    });

    clearServed();
    EXPECT_TRUE(board->out().drainSwOn(true));
    commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    // The relay is still on, yet its pair is 0, 0: a command carries just the output being
    // switched and does not repeat the state of the others.
    EXPECT_EQ(decode(commands[0]).entries, gpioEntries({1, 1, 0, 0, 0, 0}));
    m_engine->withModel<kxmbsim::models::PabModel>(
        BoardSlot::pab(1), [](kxmbsim::models::PabModel& model) { EXPECT_TRUE(model.gpioOutputs[0]); });
}

TEST_F(PabTest, AFailedCommandGivesFalse)
{
    startWith({{0, 1}});
    const auto board = m_factory->createPabLambda(BusModule{0, 0});
    // Added after the construction, so that the board's own switch-off commands still succeed. The
    // fault stays in force for both calls below, until clearFaults.
    m_engine->addFault(LinkFixture::fault(kxmbsim::FaultKind::ResultBitZero, true));
    EXPECT_FALSE(board->out().relayOn(true));
    EXPECT_FALSE(board->out().drainSwOn(true));
    m_engine->clearFaults();
    // The same call succeeds once the fault is gone, so an earlier failure does not block the
    // board.
    EXPECT_TRUE(board->out().relayOn(true));
}

TEST_F(PabTest, ABoardWhoseTypeplateIsNotReadSendsNothing)
{
    // A typeplate whose read fails. The two getters throw, so a board that used the typeplate's
    // data in spite of the failed read would be noticed.
    struct UnreadableTypeplate : ITypePlate
    {
        bool read() override { return false; }
        bool isInitialized() const override { return false; }
        const kxtypeplate::IdentStatisticTypeplate& board() const override { throw std::logic_error("unused"); }
        const kxtypeplate::SetIdentModification& boardSet() const override { throw std::logic_error("unused"); }
    };
    startWith({{0, 1}});
    // The parts are put together by hand instead of through the factory, as this is how the
    // unreadable typeplate gets into the board.
    PabLambda::Internals internals;
    internals.tp = std::make_unique<UnreadableTypeplate>();
    internals.in = std::make_unique<PabLambdaIn>(BusModule{0, 0}.dotted(), m_serviceLogger);
    internals.out =
        std::make_unique<PabLambdaOut>(*m_link, BusModule{0, 0}, PabType::lambda, ActorsFactory<IPabActors>());
    PabLambda board(BusModule{0, 0}, PabType::lambda, std::move(internals));

    EXPECT_FALSE(board.isInitialized());
    EXPECT_TRUE(board.error().value());
    // A later init does not get past the unread typeplate either.
    EXPECT_FALSE(board.init());
    // Covers both the constructor and init: neither the drain switch nor the relay was commanded.
    EXPECT_TRUE(hwAccesses().empty());
}

TEST_F(PabTest, AMissingPartIsRefused)
{
    startWith({});
    PabLambda::Internals internals;
    // Just the input part is set; the typeplate and the output stay null. One missing part is
    // enough for the constructor to throw.
    internals.in = std::make_unique<PabLambdaIn>(".0.0", m_serviceLogger);
    try {
        PabLambda board(BusModule{0, 0}, PabType::lambda, std::move(internals));
        // Reached if the constructor does not throw. FAIL does not throw itself, so the handler
        // below cannot swallow it.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "got nullptr for at least one board internal!");
    }
}

TEST_F(PabTest, TheCollectionBuildsTheSupportedKindsAndClearsTheOthers)
{
    // Hardware code 4 on bus 1 is rsp20005Hu, a kind this collection cannot build.
    startWith({{0, 2}, {1, 4}});
    Pabs pabs;
    // One entry that cannot be built makes the result false, but the board on bus 0 is built and
    // kept all the same.
    EXPECT_FALSE(pabs.createInstances(presentTable({{0, PabType::lambda4Hu}, {1, PabType::rsp20005Hu}}), *m_factory));

    ASSERT_EQ(pabs.getPabs().size(), 1u);
    EXPECT_EQ(std::get<std::reference_wrapper<IPabLambda>>(pabs.getPabs()[0]).get().type(), PabType::lambda4Hu);
    EXPECT_TRUE(pabs.present()[0][0].present);
    // The entry loses its present flag and keeps its type, so a reader of the table can still tell
    // which kind was found.
    EXPECT_FALSE(pabs.present()[1][0].present);
    EXPECT_EQ(pabs.present()[1][0].type, PabType::rsp20005Hu);
    EXPECT_EQ(countInLogs("createInstances Can not create pab rsp20005Hu in hw driver!"), 1u);

    const PabPtr found = pabs.get(BusModule{0, 0});
    ASSERT_TRUE(std::holds_alternative<IPabLambda*>(found));
    // Compares addresses: get and getPabs must lead to the same board object, not to two copies.
    EXPECT_EQ(std::get<IPabLambda*>(found), &std::get<std::reference_wrapper<IPabLambda>>(pabs.getPabs()[0]).get());
    const PabPtr missing = pabs.get(BusModule{1, 0});
    // An unknown address gives a null pointer inside the variant, so a caller has to test the
    // pointer as well as the alternative.
    ASSERT_TRUE(std::holds_alternative<IPabLambda*>(missing));
    EXPECT_EQ(std::get<IPabLambda*>(missing), nullptr);
}

TEST_F(PabTest, AnEmptyTableBuildsNothingAndSucceeds)
{
    startWith({});
    Pabs pabs;
    // Nothing was asked for, so nothing failed: the result is true and no command is sent.
    EXPECT_TRUE(pabs.createInstances(PresentPabs{}, *m_factory));
    EXPECT_TRUE(pabs.getPabs().empty());
    EXPECT_TRUE(hwAccesses().empty());
}

TEST_F(PabTest, TheStatusLinesFollowTheRecords)
{
    // With statusFollowsRelay the simulated status lines change with the relay, which lets the
    // test drive them through relayOn.
    startWith({{0, 1}}, {.statusFollowsRelay = true});
    Pabs pabs;
    ASSERT_TRUE(pabs.createInstances(presentTable({{0, PabType::lambda}}), *m_factory));
    route(pabs);
    // get may give a null pointer; dereferencing it is allowed here because createInstances has
    // just succeeded for this address.
    auto& board = *std::get<IPabLambda*>(pabs.get(BusModule{0, 0}));
    EXPECT_FALSE(board.in().gpio().value().has_value()) << "empty until the first record";

    emit(BoardSlot::pab(0));
    EXPECT_EQ(board.in().gpio().value(), (PabGpio{false, false}));

    // Switching alone does not change the published value; the new state arrives with the next
    // record.
    ASSERT_TRUE(board.out().relayOn(true));
    emit(BoardSlot::pab(0));
    EXPECT_EQ(board.in().gpio().value(), (PabGpio{true, true}));

    // Channel 1 (AC OK) is beyond the record's count; channel 0 is valid.
    openRateLimits();
    kxmbsim::Fault shortRecord;
    shortRecord.kind = kxmbsim::FaultKind::PvSmallMaxChNum;
    shortRecord.table = "gpio";
    // With a count of 1 just channel 0 is valid in the record.
    shortRecord.value = 1u;
    m_engine->addFault(shortRecord);
    emit(BoardSlot::pab(0));
    // Both lines are published as one value, so a single missing channel empties it although
    // channel 0 was good.
    EXPECT_FALSE(board.in().gpio().value().has_value());
    const auto logged = entries();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].value.description, "Got invalid value and unpublish node for pab.0.0");
    EXPECT_EQ(countInLogs("value was not updated from channel: NT_AC_OK"), 1u);
}

TEST_F(PabTest, ARecordWithoutItsBoardIsDroppedOnceAMinute)
{
    // The simulator has a PAB on bus 1 that the collection does not know.
    startWith({{0, 1}, {1, 1}});
    Pabs pabs;
    ASSERT_TRUE(pabs.createInstances(presentTable({{0, PabType::lambda}}), *m_factory));
    route(pabs);
    openRateLimits();

    // Two records within the same minute give one log line. Opening the limits again lets the
    // third record through, which makes two.
    emit(BoardSlot::pab(1));
    emit(BoardSlot::pab(1));
    EXPECT_EQ(countInLogs("(1min) pv invalid pv for 1.0"), 1u);
    openRateLimits();
    emit(BoardSlot::pab(1));
    EXPECT_EQ(countInLogs("(1min) pv invalid pv for 1.0"), 2u);
    // The stray record of bus 1 must not end up in the board on bus 0.
    EXPECT_FALSE(std::get<IPabLambda*>(pabs.get(BusModule{0, 0}))->in().gpio().value().has_value());
}

TEST(PabConvertTypeTest, ConvertsBothWays)
{
    tarvel::system::test::LoggingFixture logs;
    // Code 7 is unknown and becomes undefined, but undefined converts back to 0. The way back is
    // therefore checked just for codes up to 4.
    const std::vector<std::pair<unsigned, PabType>> codes = {
        {0, PabType::undefined}, {1, PabType::lambda},     {2, PabType::lambda4Hu},
        {3, PabType::meanwell4Hu}, {4, PabType::rsp20005Hu}, {7, PabType::undefined},
    };
    for (const auto& [code, type] : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Pab::convertType(code), type);
        if (code <= 4) {
            EXPECT_EQ(Pab::convertType(type), code);
        }
    }
    EXPECT_EQ(logs.output().find("got unknown pab type"), std::string::npos) << "codes convert silently";

    // The value 9 lies outside the enumeration: it converts to 0, and unlike an unknown code it is
    // logged.
    EXPECT_EQ(Pab::convertType(static_cast<PabType>(9)), 0u);
    EXPECT_EQ(countOf(logs.output(), "convertType got unknown pab type from Zol: "), 1u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
