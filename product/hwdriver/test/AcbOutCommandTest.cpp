// The ACB's binary commands as the simulated MicroBlaze received them: one
// table of operations with the GPIO, register and potentiometer entries each
// sets, the exception-register initialisation, the actors' checks, the
// enumeration look-ups, and the model's state after a command.

#include <map>
#include <stdexcept>

#include "BoardFixture.h"
#include "LinkFixture.h"
#include "acb/AcbOut.h"

namespace businesslogic::vtx::hw::test {
namespace {

using enums::ModulePort;
using enums::OutputAux;
using enums::TwoState;

// The entries a command must set, by channel. A channel missing here must not merely be false: its
// set flag has to be 0 as well.
struct Entries
{
    std::map<unsigned, bool> gpios;
    std::map<unsigned, std::uint32_t> registers;
    std::map<unsigned, std::uint32_t> potis;
};

// Reads a little-endian word straight from the command, independent of the layout built in
// expectAcbCommand. at() throws if the data is too short.
std::uint32_t le32(const std::vector<std::uint8_t>& data, std::size_t at)
{
    // Each byte is widened to unsigned 32 bits before the shift. Otherwise it would be promoted to
    // a signed int, and a byte of 0x80 or more shifted by 24 would reach the sign bit.
    return std::uint32_t{data.at(at)} | (std::uint32_t{data.at(at + 1)} << 8) | (std::uint32_t{data.at(at + 2)} << 16) |
           (std::uint32_t{data.at(at + 3)} << 24);
}

/// Checks a whole ACB command: the header, then every entry of the body set
/// exactly as `expected` says and all other bytes 0.
void expectAcbCommand(const kxmbsim::LoggedCommand& command, const Entries& expected)
{
    // 37 header bytes and 461 body bytes. Fatal, because everything below indexes into the data;
    // it leaves only this helper, and the calling test goes on.
    ASSERT_EQ(command.data.size(), 498u);
    const auto& d = command.data;
    EXPECT_EQ(d[0], 1u);
    EXPECT_EQ(d[1], 1u);
    for (std::size_t i = 2; i < 34; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d[i], i == 2 ? 1u : 0u); // destination 0.0 only, result matrix empty
    }
    EXPECT_EQ(d[34], 1u);
    // The body length, low byte first: 0x01cd is 461.
    EXPECT_EQ(d[35], 0xcdu);
    EXPECT_EQ(d[36], 0x01u);
    std::vector<std::uint8_t> body(d.begin() + 37, d.end());
    std::vector<std::uint8_t> want(461, 0);
    for (const auto& [channel, value] : expected.gpios) {
        // The flag says that the entry is to be applied, the second byte what to apply. This is
        // how "switch off" (1, 0) differs from "leave alone" (0, 0).
        want[2 * channel] = 1;
        want[2 * channel + 1] = value ? 1 : 0;
    }
    for (const auto& [channel, value] : expected.registers) {
        // The registers follow the 188 GPIO entries of two bytes, at body byte 376. Each takes
        // five bytes, a flag and a little-endian value, so channel 3 starts at 391.
        const std::size_t at = 413 - 37 + 5 * channel;
        want[at] = 1;
        for (unsigned i = 0; i < 4; ++i) {
            want[at + 1 + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    for (const auto& [channel, value] : expected.potis) {
        // The potentiometers follow the 11 registers, at body byte 431, with ten bytes each. The
        // value begins at the fifth byte of the entry: channel 1 has its flag at 441 and its value
        // at 445 to 448. The remaining bytes stay 0.
        const std::size_t at = 468 - 37 + 10 * channel;
        want[at] = 1;
        for (unsigned i = 0; i < 4; ++i) {
            want[at + 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    // Compared byte by byte instead of as whole vectors, so a failure names the position both in
    // the body and in the command.
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (body[i] != want[i]) {
            ADD_FAILURE() << "body byte " << i << " (command byte " << i + 37 << ") is " << unsigned{body[i]}
                          << ", expected " << unsigned{want[i]};
        }
    }
}

class AcbOutCommandTest : public BoardFixture
{
protected:
    // Building the output part already sends one command. Tests that count commands either expect
    // it or call clearServed() first.
    void SetUp() override
    {
        start();
        m_out = std::make_unique<AcbOut>(*m_link, ActorsFactory<IAcbActors>());
    }

    // A pointer, because the part needs the link and can be built only after start().
    std::unique_ptr<AcbOut> m_out;
};

TEST_F(AcbOutCommandTest, ConstructionInitialisesTheExceptionRegister)
{
    // The command examined here was sent by SetUp, when it built m_out.
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    Entries expected;
    // Every output in the range is expected to be set, first as false. The 22 outputs listed after
    // this are then overwritten with true, so the other 114 must be switched off explicitly.
    for (unsigned output = 27; output <= 162; ++output) {
        expected.gpios[output] = false;
    }
    for (const unsigned output :
         {33, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 59, 67, 68, 69, 70, 77, 81, 82, 83, 95, 96}) {
        expected.gpios[output] = true;
    }
    expectAcbCommand(commands[0], expected);
    EXPECT_TRUE(commands[0].note.empty()) << commands[0].note;
    const auto& list = AcbExceptionRegister::get();
    EXPECT_EQ(list.size(), 136u);
    // Checks the table itself as well as the command, so an entry added or flipped in the table
    // shows up here.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& v) { return v.value; }), 22);
}

TEST_F(AcbOutCommandTest, AnOutputPartIsBuiltAlsoWhenTheInitialisationIsRefused)
{
    // The fault stays in force for the whole construction, so the repeated attempts are refused
    // too.
    m_engine->addFault(LinkFixture::fault(kxmbsim::FaultKind::ResultBitZero, true));
    // Removes the command from SetUp, so that only the attempts of the second output part are
    // counted.
    clearServed();

    std::unique_ptr<AcbOut> out;
    EXPECT_NO_THROW(out = std::make_unique<AcbOut>(*m_link, ActorsFactory<IAcbActors>()));

    EXPECT_EQ(hwAccesses().size(), 3u); // each attempt of the link
    EXPECT_EQ(countInLogs("can not send after 3 retries the command \"init exception registers\""), 1u) << logs();
    m_engine->clearFaults();
    // The refused initialisation leaves no lasting mark: once the fault is gone, the same object
    // sends normally.
    EXPECT_TRUE(out->rfInhibit(true));
}

TEST_F(AcbOutCommandTest, EveryOperationSetsItsEntriesInOneCommand)
{
    struct Case
    {
        std::string name;
        std::function<bool(AcbOut&)> run;
        Entries entries;
    };
    // Where an operation chooses by an enumeration, the cases pick separate members to pin the
    // look-up: Aux1 is output 4 and Aux6 is output 9. An "off" case still expects its entry, with
    // the flag set and the value 0. Values such as 0x01020304 and 0xfedcba98 have four different
    // bytes, so a swapped byte order or a cut-off high byte would be seen.
    const std::vector<Case> cases = {
        {"rfInhibit", [](AcbOut& o) { return o.rfInhibit(true); }, {{{47, true}, {48, true}}, {}, {}}},
        {"rfInhibit off", [](AcbOut& o) { return o.rfInhibit(false); }, {{{47, false}, {48, false}}, {}, {}}},
        {"CntrMuteModuleport Two 3",
         [](AcbOut& o) { return o.CntrMuteModuleport(TwoState::Two, ModulePort::ModulePort3, true); },
         {{{21, true}}, {}, {}}},
        {"CntrMuteModuleport One 1",
         [](AcbOut& o) { return o.CntrMuteModuleport(TwoState::One, ModulePort::ModulePort1, true); },
         {{{15, true}}, {}, {}}},
        {"ModuleportAmplOn 2",
         [](AcbOut& o) { return o.ModuleportAmplOn(ModulePort::ModulePort2, true); },
         {{{2, true}}, {}, {}}},
        {"OutputAux 6", [](AcbOut& o) { return o.OutputAux(OutputAux::Aux6, true); }, {{{9, true}}, {}, {}}},
        {"OutputAux 1", [](AcbOut& o) { return o.OutputAux(OutputAux::Aux1, false); }, {{{4, false}}, {}, {}}},
        {"FanOnOff", [](AcbOut& o) { return o.FanOnOff(true); }, {{{10, true}}, {}, {}}},
        {"FanPwmOn", [](AcbOut& o) { return o.FanPwmOn(true); }, {{{11, true}}, {}, {}}},
        {"CntrInterlGrConfirm One",
         [](AcbOut& o) { return o.CntrInterlGrConfirm(TwoState::One, true); },
         {{{12, true}}, {}, {}}},
        {"CntrInterlGrConfirm Two",
         [](AcbOut& o) { return o.CntrInterlGrConfirm(TwoState::Two, true); },
         {{{13, true}}, {}, {}}},
        {"PowerClear", [](AcbOut& o) { return o.PowerClear(true); }, {{{22, true}}, {}, {}}},
        {"PotiRst", [](AcbOut& o) { return o.PotiRst(true); }, {{{23, true}}, {}, {}}},
        {"AlarmCont One", [](AcbOut& o) { return o.AlarmCont(TwoState::One, true); }, {{{24, true}}, {}, {}}},
        {"AlarmCont Two", [](AcbOut& o) { return o.AlarmCont(TwoState::Two, true); }, {{{25, true}}, {}, {}}},
        {"ResetLevel 0",
         [](AcbOut& o) { return o.ResetLevel(enums::ResetLevel::ResetLevel0, true); },
         {{{27, true}}, {}, {}}},
        {"ResetLevel 3",
         [](AcbOut& o) { return o.ResetLevel(enums::ResetLevel::ResetLevel3, true); },
         {{{30, true}}, {}, {}}},
        {"GlobalExceptionReset", [](AcbOut& o) { return o.GlobalExceptionReset(true); }, {{{31, true}}, {}, {}}},
        {"SystemError", [](AcbOut& o) { return o.SystemError(true); }, {{{32, true}}, {}, {}}},
        {"BoardResetPl", [](AcbOut& o) { return o.BoardResetPl(true); }, {{{163, true}}, {}, {}}},
        {"EnableUBlazeWd", [](AcbOut& o) { return o.EnableUBlazeWd(true); }, {{{181, true}}, {}, {}}},
        {"FanPwmFreqDiv", [](AcbOut& o) { return o.FanPwmFreqDiv(7); }, {{}, {{0, 7}}, {}}},
        {"FanPwmFreqOnTime", [](AcbOut& o) { return o.FanPwmFreqOnTime(0x01020304); }, {{}, {{1, 0x01020304}}, {}}},
        {"FanSpeed", [](AcbOut& o) { return o.FanSpeed(3000); }, {{}, {{2, 3000}}, {}}},
        {"UCntrOverride One", [](AcbOut& o) { return o.UCntrOverride(TwoState::One, 500); }, {{}, {{3, 500}}, {}}},
        {"UCntrOverride Two",
         [](AcbOut& o) { return o.UCntrOverride(TwoState::Two, 0xfedcba98); },
         {{}, {{4, 0xfedcba98}}, {}}},
        {"PotiPs One", [](AcbOut& o) { return o.PotiPs(TwoState::One, 0x3ff); }, {{}, {}, {{0, 0x3ff}}}},
        {"PotiPs Two", [](AcbOut& o) { return o.PotiPs(TwoState::Two, 10); }, {{}, {}, {{1, 10}}}},
        {"PotiFan", [](AcbOut& o) { return o.PotiFan(0x12345678); }, {{}, {}, {{2, 0x12345678}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round, because the check below expects exactly one command for the
        // operation just run.
        clearServed();
        EXPECT_TRUE(c.run(*m_out));
        const auto commands = hwAccesses();
        ASSERT_EQ(commands.size(), 1u);
        expectAcbCommand(commands[0], c.entries);
    }
}

TEST_F(AcbOutCommandTest, TheModelTakesTheCommandIntoItsState)
{
    EXPECT_TRUE(m_out->rfInhibit(true));
    EXPECT_TRUE(m_out->UCntrOverride(TwoState::One, 500));
    EXPECT_TRUE(m_out->PotiPs(TwoState::Two, 10));
    withModel([](kxmbsim::models::AcbModel& model) {
        EXPECT_TRUE(model.gpioOutputs[47]);
        EXPECT_TRUE(model.gpioOutputs[48]);
        // The neighbour of the two outputs was set to false by the initialisation and must not be
        // touched by rfInhibit.
        EXPECT_FALSE(model.gpioOutputs[49]);
        EXPECT_TRUE(model.gpioOutputs[33]); // from the exception-register initialisation
        // TwoState::One selects register 3, while TwoState::Two on the next line selects
        // potentiometer 1.
        EXPECT_EQ(model.registers[3], 500u);
        EXPECT_EQ(model.potis[1], 10u);
        // The initialisation from SetUp and the three calls above.
        EXPECT_EQ(model.commands, 4u);
    });
}

TEST_F(AcbOutCommandTest, ActorsCheckChannelsAndLetALaterValueWin)
{
    // The actors are built directly on a client of their own, because AcbOut's operations take no
    // free channel number.
    UBlazeClient client("acb", *m_link);
    AcbActors actors(client, 1);
    clearServed();

    // A channel equal to the count: nothing sent.
    EXPECT_FALSE(actors.setGpios(
        "test", {{static_cast<eACBX_00_GPIO_OUT_CH>(5), true}, {static_cast<eACBX_00_GPIO_OUT_CH>(188), true}}));
    // The maximum in the message is the count, so the highest valid channel is one less: 187 for
    // GPIOs, 10 for registers and 2 for potentiometers.
    EXPECT_FALSE(actors.setRegisters("test", {{static_cast<eACBX_00_REGX_OUT_CH>(11), 1}}));
    EXPECT_FALSE(actors.setPotis("test", {{eACBX_00_POTI_CH_COUNT, 1}}));
    // The first list also held the valid channel 5. One bad channel refuses the whole list, and
    // the good part is not sent on its own.
    EXPECT_TRUE(hwAccesses().empty());
    EXPECT_EQ(countInLogs("setGpios Invalid channel 188 max: 188"), 1u);
    EXPECT_EQ(countInLogs("setRegisters Invalid channel 11 max: 11"), 1u);
    EXPECT_EQ(countInLogs("setPotis Invalid channel 3 max: 3"), 1u);

    // An empty list: a message with nothing set.
    EXPECT_TRUE(actors.setGpios("test", {}));
    // A later value of a channel overwrites an earlier one.
    EXPECT_TRUE(actors.setGpios(
        "test", {{static_cast<eACBX_00_GPIO_OUT_CH>(5), true}, {static_cast<eACBX_00_GPIO_OUT_CH>(5), false}}));
    // Channel 10 is the last valid register, so this also covers the upper edge of the register
    // area.
    EXPECT_TRUE(actors.setRegisters(
        "test", {{static_cast<eACBX_00_REGX_OUT_CH>(10), 1}, {static_cast<eACBX_00_REGX_OUT_CH>(10), 0xffffffff}}));
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 3u);
    // A default Entries means a complete command whose body is all zero.
    expectAcbCommand(commands[0], {});
    expectAcbCommand(commands[1], {{{5, false}}, {}, {}});
    expectAcbCommand(commands[2], {{}, {{10, 0xffffffff}}, {}});
    // The value of register 10 lies at command byte 413 + 50 + 1 = 464, after the flag.
    EXPECT_EQ(le32(commands[2].data, 413 + 5 * 10 + 1), 0xffffffffu);
}

TEST_F(AcbOutCommandTest, AValueOutsideItsTableThrowsBeforeAnythingIsSent)
{
    clearServed();
    // One past the last member, which makes it the first index outside a table of two.
    const auto outside = static_cast<TwoState>(2);
    try {
        m_out->CntrMuteModuleport(TwoState::Two, static_cast<ModulePort>(4), true);
        FAIL();
    } catch (const std::out_of_range& e) {
        // The text is the one libstdc++ gives for a missing key in an unordered_map, so this check
        // depends on that library as well as on the kind of container.
        EXPECT_STREQ(e.what(), "_Map_base::at");
    }
    EXPECT_THROW(m_out->CntrMuteModuleport(outside, ModulePort::ModulePort0, true), std::out_of_range);
    EXPECT_THROW(m_out->OutputAux(static_cast<OutputAux>(6), true), std::out_of_range);
    EXPECT_THROW(m_out->ResetLevel(static_cast<enums::ResetLevel>(4), true), std::out_of_range);
    EXPECT_THROW(m_out->ModuleportAmplOn(static_cast<ModulePort>(4), true), std::out_of_range);
    // These operations look up a two-element std::array instead of a map, and the message names
    // both the index 2 and the size 2.
    for (const auto& run : std::vector<std::function<void()>>{
             [&] { m_out->UCntrOverride(outside, 1); }, [&] { m_out->PotiPs(outside, 1); },
             [&] { m_out->PotiEepPs(outside, 1); }, [&] { m_out->AlarmCont(outside, true); },
             [&] { m_out->CntrInterlGrConfirm(outside, true); }, [&] { m_out->GetPotiPs(outside); }}) {
        try {
            run();
            // Without this, an operation that returned normally would pass unnoticed. ADD_FAILURE
            // lets the remaining operations run.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "array::at: __n (which is 2) >= _Nm (which is 2)");
        }
    }
    // served() rather than hwAccesses(), because PotiEepPs and GetPotiPs would go out as text
    // commands. Neither kind may have been sent.
    EXPECT_TRUE(served().empty());
}

TEST_F(AcbOutCommandTest, AFailedPotentiometerCommandLogsItsChannelAndEmitsNothing)
{
    unsigned emitted = 0;
    // Declared after the counter its lambdas refer to, so it is destroyed first.
    tarvel::system::ConnectionGuard guard;
    // Index 1 belongs to TwoState::Two, the channel used below and the number in the expected log
    // line.
    guard.addConnection(m_out->potiPs[1].connect([&](unsigned long long) { ++emitted; }));
    guard.addConnection(m_out->potiFan.connect([&](unsigned long long) { ++emitted; }));
    m_engine->addFault(LinkFixture::fault(kxmbsim::FaultKind::ResultBitZero, true));

    EXPECT_FALSE(m_out->PotiPs(TwoState::Two, 10));
    EXPECT_FALSE(m_out->PotiFan(10));

    EXPECT_EQ(emitted, 0u);
    EXPECT_EQ(countInLogs("PotiPs 1 failed"), 1u);
    EXPECT_EQ(countInLogs("PotiFan set PotiFan failed"), 1u);

    m_engine->clearFaults();
    EXPECT_TRUE(m_out->PotiPs(TwoState::Two, 10));
    // The same call now emits once. This proves the listener was connected all along and that the
    // zero above came from the failed command.
    EXPECT_EQ(emitted, 1u);
}

TEST(AcbEnumsTest, EnumerationsStreamTheirNames)
{
    // Returns the streamed text, and an exception thrown by the operator passes through to the
    // caller.
    auto text = [](auto value) {
        std::ostringstream os;
        os << value;
        return os.str();
    };
    EXPECT_EQ(text(TwoState::One), "One");
    EXPECT_EQ(text(TwoState::Two), "Two");
    // TwoState has no look-up that could fail: a value outside the enumeration streams as "Two".
    // The other three enumerations throw instead.
    EXPECT_EQ(text(static_cast<TwoState>(7)), "Two");
    EXPECT_EQ(text(OutputAux::Aux1), "Aux1");
    EXPECT_EQ(text(OutputAux::Aux6), "Aux6");
    EXPECT_EQ(text(enums::ResetLevel::ResetLevel2), "ResetLevel2");
    EXPECT_EQ(text(ModulePort::ModulePort3), "ModulePort3");
    try {
        text(static_cast<OutputAux>(6));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "_Map_base::at");
    }
    EXPECT_THROW(text(static_cast<enums::ResetLevel>(4)), std::out_of_range);
    EXPECT_THROW(text(static_cast<ModulePort>(4)), std::out_of_range);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
