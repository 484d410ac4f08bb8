// The commands of the main amplifiers' output parts as the simulated
// MicroBlaze received them: one table per generation of what an operation
// sends, each command compared as a whole body; the headers, the text
// commands and the values the operations keep.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmpFixture.h"
#include "amps/cde/main/MainAmpCdeOut.h"
#include "amps/fg/main/MainAmpFgOut.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
namespace cde = tarvel::vop::vtx::enums::cde;
namespace fg = tarvel::vop::vtx::enums::fg;
using namespace std::chrono_literals;

// Lengths of a whole command including its 37-byte header, which leaves 148 bytes behind the
// header for CDE and 196 for FG.
constexpr std::size_t kCdeSize = 185;
constexpr std::size_t kFgSize = 233;

Body cdeBody()
{
    return Body(kCdeSize);
}

Body fgBody()
{
    return Body(kFgSize);
}

/// CDE transistor entries: channels 0-9 with `values`, write code 2.
Body cdeTransistors(const std::vector<std::uint32_t>& values, std::uint8_t mode)
{
    // The mode tells the states apart in the tables below: 1 for off, 4 for standby, 9 for operate
    // and 11 for the bias-current calibration. The FG entries use the same codes.
    Body body = cdeBody();
    // The index is the channel itself: values 0 to 7 are the bias currents, 8 and 9 the two
    // drivers.
    for (unsigned c = 0; c < values.size(); ++c) {
        body.dac(kCdeDacOffset, c, 2, values[c], 0, mode);
    }
    return body;
}

/// FG transistor entries: the PA transistors, driver and pre-driver in
/// that order.
Body fgTransistors(const std::vector<std::uint32_t>& values, std::uint8_t mode)
{
    const std::vector<unsigned> channels = {8, 6, 4, 2, 14, 12, 10, 0};
    Body body = fgBody();
    // The index is looked up in the channel list, so value 6, the driver, goes to channel 10 and
    // value 7, the pre-driver, to channel 0. The list is read unchecked: pass no more than eight
    // values.
    for (unsigned i = 0; i < values.size(); ++i) {
        body.dac(kFgDacOffset, channels[i], 2, values[i], 0, mode);
    }
    return body;
}

// The parentheses matter: they make ten zeros, whereas braces would make the two elements 10 and
// 0.
const std::vector<std::uint32_t> kCdeOff(10, 0);
const std::vector<std::uint32_t> kFgOff(8, 0);

// Drives both output parts directly, without boards around them, so that each command seen comes
// from the part itself.
class MainAmpCommandTest : public AmpFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the parts take a reference to the link. Their constructors
        // already send commands, so a test that counts commands must call clearServed before its
        // own operation.
        AmpFixture::SetUp();
        m_cde = std::make_unique<MainAmpCdeOut>(*m_link, kCdeAddress, AmpType::mainAmpCDE);
        m_fg = std::make_unique<MainAmpFgOut>(*m_link, kFgAddress, AmpType::mainAmpFG);
        m_cde->setTimeoutSource([](OpStateAmpOut) { return std::chrono::milliseconds(10s); });
        m_fg->setTimeoutSource([](OpStateAmpOut) { return std::chrono::milliseconds(10s); });
        // The routes go through the members each time a report arrives, so m_cde and m_fg must
        // stay set as long as reports can come in.
        routeReports(kCdeAddress, [this](const auto& report) { m_cde->pvMainTranStates(report); });
        routeReports(kFgAddress, [this](const auto& report) { m_fg->pvMainTranStates(report); });
    }

    void TearDown() override
    {
        // The base shuts down before the parts are released, because the report routes still
        // dereference them until then.
        AmpFixture::TearDown();
        m_cde.reset();
        m_fg.reset();
    }

    /// The bodies of the hardware-access commands served since the last
    /// clear, with each header checked against the board's.
    std::vector<std::vector<std::uint8_t>> bodies(const BusModule& address, unsigned hwType, std::size_t size)
    {
        std::vector<std::vector<std::uint8_t>> result;
        for (const auto& command : hwAccesses()) {
            EXPECT_EQ(command.data.size(), size);
            // A missing header is reported and the entry skipped, so the header checks below never
            // dereference an empty one. The list then comes out shorter and the caller's
            // comparison fails as well.
            if (!command.header) {
                ADD_FAILURE() << "no header";
                continue;
            }
            EXPECT_EQ(command.header->hwMajor, 3u);
            EXPECT_EQ(command.header->hwMinor, hwType);
            // The header counts only what follows it: 148 for a CDE command of 185 bytes, 196 for
            // an FG command of 233.
            EXPECT_EQ(command.header->length, size - 37);
            // Compares the full list, so a command that also addressed a second module would fail.
            EXPECT_EQ(command.header->destinations(),
                      (std::vector<kxmbsim::ModuleAddress>{{address.bus, address.module}}));
            result.push_back(command.body);
        }
        return result;
    }

    static std::vector<std::vector<std::uint8_t>> expected(const std::vector<Body>& list)
    {
        std::vector<std::vector<std::uint8_t>> result;
        for (const auto& body : list) {
            result.push_back(body.bytes());
        }
        return result;
    }

    std::unique_ptr<MainAmpCdeOut> m_cde;
    std::unique_ptr<MainAmpFgOut> m_fg;
};

TEST_F(MainAmpCommandTest, ConstructionSendsTheInitCommands)
{
    // The CDE part sends two commands and leaves the transistors alone, while the FG part also
    // switches its transistors off. This is why only the CDE board has to add that command when it
    // is built.
    const auto cde =
        expected({cdeBody().poti(2, 0).poti(0, 0).poti(1, 0).poti(3, 0), cdeBody().gpio(2, false).gpio(3, false)});
    const auto fg = expected({fgBody().gpio(0, true).gpio(2, true).gpio(1, true),
                              fgBody().dac(kFgDacOffset, 18, 1, 4095, 0, 0).dac(kFgDacOffset, 17, 1, 4095, 0, 0),
                              fgTransistors(kFgOff, 1)});
    std::vector<std::vector<std::uint8_t>> cdeSent;
    std::vector<std::vector<std::uint8_t>> fgSent;
    // Both parts were constructed on one link, so the log is split by hardware type. Anything that
    // is not CDE, even an entry without a header, lands in the FG list and would break that
    // comparison.
    for (const auto& command : hwAccesses()) {
        (command.header && command.header->hwMinor == 4 ? cdeSent : fgSent).push_back(command.body);
    }
    EXPECT_EQ(cdeSent, cde);
    EXPECT_EQ(fgSent, fg);

    EXPECT_EQ(m_cde->potis().value(), tarvel::vop::vtx::structs::cde::MainAmpPoti{});
    EXPECT_EQ(m_cde->biasCurrents().value(), (IMainAmpCdeOut::BiasCurrents{}));
    // The CDE drivers start at 1600 without any call, the FG drivers at 0, and the bias currents
    // of both at their default value.
    EXPECT_EQ(m_cde->biasCurrentDrvs().value(), (IMainAmpCdeOut::BiasCurrentDrvs{1600, 1600}));
    EXPECT_EQ(m_fg->biasCurrents().value(), (IMainAmpFgOut::BiasCurrents{}));
    EXPECT_EQ(m_fg->biasCurrentDrvs().value(), (tarvel::vop::vtx::structs::fg::MainAmpDrivers{0, 0}));
}

TEST_F(MainAmpCommandTest, CdeOperationsSendTheirCommands)
{
    // The function act runs the operation and returns whether it succeeded; sent lists the
    // hardware accesses it must cause, in order.
    struct Case
    {
        const char* name;
        std::function<bool(MainAmpCdeOut&)> act;
        std::vector<Body> sent;
    };
    // The eight bias currents and two driver values that the loop below restores before each case,
    // in channel order.
    const std::vector<std::uint32_t> setPoints = {10, 11, 12, 13, 14, 15, 16, 17, 1600, 1600};
    const std::vector<std::uint32_t> newSetPoints = {20, 21, 22, 23, 24, 25, 26, 27, 1600, 1600};
    const IMainAmpCdeOut::BiasCurrents newPas = {20, 21, 22, 23, 24, 25, 26, 27};
    // New bias currents in operate are sent twice, first with standby mode 4 and then with operate
    // mode 9; in standby they are only kept. New CDE driver values are only kept even in operate.
    // Calibration starts from fixed values, 100 for the transistors and 500 for the drivers, not
    // from the set points, and ends with off; an empty result counts as success.
    const std::vector<Case> cases = {
        {"operate", [](auto& out) { return out.setTransistorsOpState(OpStateAmpOut::operate); },
         {cdeTransistors(setPoints, 9)}},
        {"standby", [](auto& out) { return out.setTransistorsOpState(OpStateAmpOut::standby); },
         {cdeTransistors(setPoints, 4)}},
        {"off", [](auto& out) { return out.setTransistorsOpState(OpStateAmpOut::off); }, {cdeTransistors(kCdeOff, 1)}},
        {"bias-current calibration", [](auto& out) { return out.biasCurrentCalibration().empty(); },
         {cdeTransistors({100, 100, 100, 100, 100, 100, 100, 100, 500, 500}, 11), cdeTransistors(kCdeOff, 1)}},
        {"new set points in operate",
         [newPas](auto& out) {
             // The && runs the second operation only after the first has succeeded, so a failed
             // state change shows up as a failed act.
             return out.setTransistorsOpState(OpStateAmpOut::operate) && out.setBiasCurrents(newPas);
         },
         {cdeTransistors(setPoints, 9), cdeTransistors(newSetPoints, 4), cdeTransistors(newSetPoints, 9)}},
        {"new set points in standby",
         [newPas](auto& out) {
             // setBiasCurrents must return true here although it sends nothing.
             return out.setTransistorsOpState(OpStateAmpOut::standby) && out.setBiasCurrents(newPas);
         },
         {cdeTransistors(setPoints, 4)}},
        {"new driver set points in operate",
         [](auto& out) {
             return out.setTransistorsOpState(OpStateAmpOut::operate) && out.setBiasCurrentsDrvs({1700, 1800}) &&
                    out.biasCurrentDrvs().value() == IMainAmpCdeOut::BiasCurrentDrvs{1700, 1800};
         },
         {cdeTransistors(setPoints, 9)}},
        {"gpioSet onOffP6V", [](auto& out) { return out.gpioSet(cde::GpioAmpMain::onOffP6V, true); },
         {cdeBody().gpio(2, true)}},
        {"gpioSet vdd1Off", [](auto& out) { return out.gpioSet(cde::GpioAmpMain::vdd1Off, false); },
         {cdeBody().gpio(0, false)}},
        {"potiSet currGate", [](auto& out) { return out.potiSet(cde::PotiAmpMain::currGate, 37); },
         {cdeBody().poti(1, 37)}},
        {"potiSet thrCntrl", [](auto& out) { return out.potiSet(cde::PotiAmpMain::thrCntrl, 5); },
         {cdeBody().poti(2, 5)}},
        {"dacSet vGateDrv1", [](auto& out) { return out.dacSet(cde::DacAmpMain::vGateDrv1, 1234); },
         {cdeBody().dac(kCdeDacOffset, 9, 1, 1234, 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases leave other set points and states behind, so each one starts from known values
        // with the transistors off. The commands this causes are dropped by clearServed and do not
        // count for the case.
        m_cde->setBiasCurrents({10, 11, 12, 13, 14, 15, 16, 17});
        m_cde->setBiasCurrentsDrvs({1600, 1600});
        ASSERT_TRUE(m_cde->setTransistorsOpState(OpStateAmpOut::off));
        clearServed();
        EXPECT_TRUE(c.act(*m_cde));
        EXPECT_EQ(bodies(kCdeAddress, 4, kCdeSize), expected(c.sent));
    }
}

TEST_F(MainAmpCommandTest, FgOperationsSendTheirCommands)
{
    struct Case
    {
        const char* name;
        std::function<bool(MainAmpFgOut&)> act;
        std::vector<Body> sent;
    };
    // Six bias currents, then the driver and the pre-driver, in the order fgTransistors expects;
    // newDrivers replaces only the last two.
    const std::vector<std::uint32_t> setPoints = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint32_t> newDrivers = {1, 2, 3, 4, 5, 6, 70, 80};
    // Unlike CDE, new FG driver values in operate are sent at once, as a standby command followed
    // by an operate command. In standby they are only kept. Calibration uses 100 for all eight
    // channels.
    const std::vector<Case> cases = {
        {"operate", [](auto& out) { return out.setTransistorsOpState(OpStateAmpOut::operate); },
         {fgTransistors(setPoints, 9)}},
        {"off", [](auto& out) { return out.setTransistorsOpState(OpStateAmpOut::off); }, {fgTransistors(kFgOff, 1)}},
        {"bias-current calibration", [](auto& out) { return out.biasCurrentCalibration().empty(); },
         {fgTransistors(std::vector<std::uint32_t>(8, 100), 11), fgTransistors(kFgOff, 1)}},
        {"new driver set points in operate",
         [](auto& out) {
             return out.setTransistorsOpState(OpStateAmpOut::operate) && out.setBiasCurrentsDrvs({70, 80});
         },
         {fgTransistors(setPoints, 9), fgTransistors(newDrivers, 4), fgTransistors(newDrivers, 9)}},
        {"new driver set points in standby",
         [](auto& out) {
             return out.setTransistorsOpState(OpStateAmpOut::standby) && out.setBiasCurrentsDrvs({70, 80});
         },
         {fgTransistors(setPoints, 4)}},
        {"dacSet iDMaxOffset", [](auto& out) { return out.dacSet(fg::DacAmpMain::iDMaxOffset, 4095); },
         {fgBody().dac(kFgDacOffset, 17, 1, 4095, 0, 0)}},
        {"gpioSet zeroGate", [](auto& out) { return out.gpioSet(fg::GpioAmpMain::zeroGate, false); },
         {fgBody().gpio(2, false)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These values make up setPoints: 1 to 6 are the bias currents, 7 and 8 the two drivers.
        m_fg->setBiasCurrents({1, 2, 3, 4, 5, 6});
        m_fg->setBiasCurrentsDrvs({7, 8});
        ASSERT_TRUE(m_fg->setTransistorsOpState(OpStateAmpOut::off));
        clearServed();
        EXPECT_TRUE(c.act(*m_fg));
        EXPECT_EQ(bodies(kFgAddress, 7, kFgSize), expected(c.sent));
    }
}

TEST_F(MainAmpCommandTest, CdeDriverSetPointsReachTheModuleWithTheNextStateChange)
{
    // Set while the part is still as constructed, so the first eight set points are 0 and only
    // channels 8 and 9 carry 1700 and 1800 in the standby command.
    ASSERT_TRUE(m_cde->setBiasCurrentsDrvs({1700, 1800}));
    clearServed();
    ASSERT_TRUE(m_cde->setTransistorsOpState(OpStateAmpOut::standby));
    EXPECT_EQ(bodies(kCdeAddress, 4, kCdeSize),
              expected({cdeTransistors({0, 0, 0, 0, 0, 0, 0, 0, 1700, 1800}, 4)}));
}

TEST_F(MainAmpCommandTest, PotiSetChangesOnlyItsFieldAndNotifiesOnChange)
{
    unsigned notified = 0;
    // Connecting must not itself call the slot, since the count is expected to be 1 after the
    // first change. The slot refers to the local counter, so it is disconnected before the test
    // returns.
    auto connection = m_cde->potis().connect([&notified](const auto&) { ++notified; });
    ASSERT_TRUE(m_cde->potiSet(cde::PotiAmpMain::currGate, 37));
    tarvel::vop::vtx::structs::cde::MainAmpPoti expectedPotis{};
    expectedPotis.currGate = 37;
    EXPECT_EQ(m_cde->potis().value(), expectedPotis);
    EXPECT_EQ(notified, 1u);

    clearServed();
    // Setting the same value again still sends its command to the module, but the value has not
    // changed and nobody is notified.
    ASSERT_TRUE(m_cde->potiSet(cde::PotiAmpMain::currGate, 37));
    EXPECT_EQ(hwAccesses().size(), 1u);
    EXPECT_EQ(notified, 1u);
    // Looks into the simulated board to see that the value arrived: currGate is poti 1, and the
    // other three keep the 0 from the start.
    withModel<kxmbsim::models::MainAmpCdeModel>(kCdeAddress, [](auto& model) {
        EXPECT_EQ(model.potis, (std::array<std::uint32_t, 4>{0, 37, 0, 0}));
    });
    connection.disconnect();
}

TEST_F(MainAmpCommandTest, PotiEepSetWritesThroughTheTextCommand)
{
    clearServed();
    // The expected text is command 53 with bus 1, module 2, poti 2 for thrCntrl and the value 99.
    ASSERT_TRUE(m_cde->potiEepSet(cde::PotiAmpMain::thrCntrl, 99));
    EXPECT_EQ(texts(), std::vector<std::string>{"#53 1 2 2 99"});
    EXPECT_EQ(m_cde->potisEep().value().thrCntrl, 99u);
    unsigned read = 0;
    // Reads poti 2 back from the simulated board with command 52, which shows that the value was
    // stored there and not only kept in the part.
    EXPECT_TRUE(m_cde->GetU("ampGetPoti_EEMEM_RDAC", 52, 2, read));
    EXPECT_EQ(read, 99u);
    // A refused write keeps the value.
    kxmbsim::Fault fault;
    // Limited to command 53, and persistent so that a retry is refused as well.
    fault.kind = kxmbsim::FaultKind::NotOk;
    fault.command = 53;
    fault.persistent = true;
    m_engine->addFault(fault);
    EXPECT_FALSE(m_cde->potiEepSet(cde::PotiAmpMain::thrCntrl, 5));
    EXPECT_EQ(m_cde->potisEep().value().thrCntrl, 99u);
}

TEST_F(MainAmpCommandTest, RefusedCommandsAnswerFalseAndKeepThePotis)
{
    kxmbsim::Fault fault;
    // Sets neither a command nor a data type, so one fault serves for the poti, GPIO and DAC
    // commands of both parts.
    fault.kind = kxmbsim::FaultKind::ResultBitZero;
    fault.persistent = true;
    m_engine->addFault(fault);
    EXPECT_FALSE(m_cde->potiSet(cde::PotiAmpMain::currGate, 37));
    // The kept potis still hold their defaults, so the new value is taken over only when the
    // module has accepted the command.
    EXPECT_EQ(m_cde->potis().value(), tarvel::vop::vtx::structs::cde::MainAmpPoti{});
    EXPECT_FALSE(m_cde->gpioSet(cde::GpioAmpMain::onOffM6V, true));
    EXPECT_FALSE(m_cde->dacSet(cde::DacAmpMain::vGateTrans3, 1));
    EXPECT_FALSE(m_fg->gpioSet(fg::GpioAmpMain::vPreOn, true));
    EXPECT_FALSE(m_fg->dacSet(fg::DacAmpMain::tempTest, 1));
}

TEST_F(MainAmpCommandTest, ValuesOutsideTheChannelMapsThrowAndSendNothing)
{
    clearServed();
    // The casts produce enum values that have no entry in the parts' channel maps; the lookup has
    // to throw before a command is built.
    const std::vector<std::function<void()>> calls = {
        [this] { m_cde->dacSet(static_cast<cde::DacAmpMain>(10), 1); },
        [this] { m_cde->gpioSet(static_cast<cde::GpioAmpMain>(4), true); },
        [this] { m_cde->potiSet(static_cast<cde::PotiAmpMain>(4), 1); },
        [this] { m_cde->potiEepSet(static_cast<cde::PotiAmpMain>(4), 1); },
        [this] { m_fg->dacSet(static_cast<fg::DacAmpMain>(10), 1); },
        [this] { m_fg->gpioSet(static_cast<fg::GpioAmpMain>(3), true); },
    };
    // The calls carry no names, so a failure is traced by its index in the list.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            calls[i]();
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            // This is the text libstdc++ gives the exception of std::map::at; another standard
            // library words it differently.
            EXPECT_STREQ(e.what(), "map::at");
        }
    }
    // Both kinds of log are checked because potiEepSet sends a text command while the other calls
    // use hardware accesses.
    EXPECT_TRUE(hwAccesses().empty());
    EXPECT_TRUE(texts().empty());
}

} // namespace
} // namespace businesslogic::vtx::hw::test
