// The MV820 and TR640 type plates; the MV820 image is built and parsed by
// the independent image tool.

#include "EepromImageTool.h"

#include <kx/testing/SandboxRoot.h>
#include <kx/testing/Wait.h>
#include <kxeepromdata2/types/Date.h>
#include <kxtypeplate/mv820/TypeplateMv820.h>
#include <kxtypeplate/trx/TypeplateTrx.h>
#include <tarvel/system/PeriodicTimer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kxtypeplate;
using namespace kxtypeplate::mv820;
using kxeepromdata2::test::ImageFile;
using tarvel::vop::common::typeplate::Ident;
using ::testing::HasSubstr;

namespace {

// Runs type plates over image files and a sandboxed file system and checks what they publish, what
// reaches the image and what the login file says. start reads the ident block, then the
// statistics, publishes one more power-up than stored and sets up the hourly timer, without
// writing. Later identity updates and ticks rewrite the image from the published values.
// identState tells the source of the identity: 0 for none, 1 for the image, 2 for a received one.
// The last test lets the timer and the updates compete for the image.
const std::string kImage = R"({"windowSize": 256, "blocks": [
    {"type": "ident", "partNumber": "1234.5678", "variant": 3, "serialNumber": 123456, "productDate": "2021-01-05",
     "productIndex": "01.02", "name": "MV820", "hwCode": 4, "readCode": 9, "testInstruction": "02.01"},
    {"type": "statistics", "hours": 17, "cycles": 4}]})";

// The values differ from those in kImage, so a field left over from the image would show. Numbers
// are in packed form: part number 87654321 reads as 8765.4321 and product index 305 as 03.05.
Ident receivedIdent()
{
    Ident ident;
    ident.name = "NEWNAME";
    ident.partNumber = 87654321;
    // The arguments are day, month and year: the image later shows 2024-03-07.
    ident.productDate = kxeepromdata2::types::Date(7, 3, 2024).value().raw();
    ident.serialNumber = 654321;
    ident.variant = 12;
    ident.hwCode = 7;
    ident.productIndex = 305;
    ident.readCode = 11;
    ident.testInstruction = 102;
    return ident;
}

class TypeplateMv820Test : public ::testing::Test
{
protected:
    TypeplateMv820Test()
    {
        sandbox.writeFile("/opt/velmora/etc/sw_partnumber", "3180.9999\n");
        // Placing a file there makes the /run directory exist in the sandbox, where
        // login-info.json is written later.
        sandbox.writeFile("/run/.keep", "");
    }

    // The typeplate works on the image's access and its factory writes to the fixture, so the
    // image must be declared before the returned object in a test.
    std::unique_ptr<TypeplateMv820> make(ImageFile& image)
    {
        return std::make_unique<TypeplateMv820>(
            image.access(),
            TypeplateMv820Options{.timerFactory = [this](unsigned int periodMs, std::function<void()> tick) {
                // Records the requested period and still creates a real timer. With the period of
                // one hour it does not fire during a test, so ticks are triggered by calling
                // operatingHoursTick.
                timerPeriods.push_back(periodMs);
                return std::make_unique<tarvel::system::PeriodicTimer>(periodMs, std::move(tick));
            }});
    }

    kx::testing::SandboxRoot sandbox;
    std::vector<unsigned int> timerPeriods;
};

TEST_F(TypeplateMv820Test, StartReadsTheImageAndPublishesOneMorePowerUpWithoutWriting)
{
    ImageFile image(kImage);
    const auto before = image.bytes();
    auto typeplate = make(image);
    typeplate->start();

    EXPECT_EQ(typeplate->identState(), 1);
    EXPECT_EQ(typeplate->device.signals.serialNumber.value(), "123456");
    EXPECT_EQ(typeplate->device.signals.partNumber.value(), "1234.5678");
    EXPECT_EQ(typeplate->device.signals.name.value(), "MV820");
    EXPECT_EQ(typeplate->device.signals.productDate.value(), "2021-01-05");
    EXPECT_EQ(typeplate->device.operatingHours.value(), 17);
    // The image holds 4 cycles and this start counts as the fifth. The image keeps its 4 until
    // something is written.
    EXPECT_EQ(typeplate->device.powerUpCycles.value(), 5);
    EXPECT_EQ(image.bytes(), before);
    // 3600000 ms are one hour, and exactly one timer is requested.
    EXPECT_THAT(timerPeriods, ::testing::ElementsAre(3600000u));
}

TEST_F(TypeplateMv820Test, AnIdentityReceivedBeforeStartIsKeptAndNotWrittenUntilStarted)
{
    ImageFile image(kImage);
    const auto before = image.bytes();
    auto typeplate = make(image);
    // Arrives before start, so it must win over the identity in the image: state 2 and serial
    // number 654321 remain afterwards.
    typeplate->onIdent2DeviceUpdate(receivedIdent());
    EXPECT_EQ(typeplate->identState(), 2);
    typeplate->start();

    EXPECT_EQ(typeplate->identState(), 2);
    EXPECT_EQ(typeplate->deviceIdent(), receivedIdent());
    EXPECT_EQ(typeplate->device.signals.serialNumber.value(), "654321");
    // The statistics are still read from the image, 4 plus this start, even though the identity
    // there is passed over.
    EXPECT_EQ(typeplate->device.powerUpCycles.value(), 5);
    EXPECT_EQ(image.bytes(), before);
}

TEST_F(TypeplateMv820Test, AnIdentityReceivedAfterStartRewritesBothBlocksAtOnce)
{
    ImageFile image(kImage);
    auto typeplate = make(image);
    typeplate->start();
    typeplate->onIdent2DeviceUpdate(receivedIdent());

    EXPECT_EQ(typeplate->device.signals.partNumber.value(), "8765.4321");
    const Json::Value parsed = image.parse();
    // These checks stop the test if the image is broken, because the lines below index both
    // blocks.
    ASSERT_EQ(parsed["problems"].size(), 0u) << parsed.toStyledString();
    ASSERT_EQ(parsed["blocks"].size(), 2u) << parsed.toStyledString();
    const Json::Value& ident = parsed["blocks"][0]["decoded"];
    EXPECT_TRUE(parsed["blocks"][0]["checksumValid"].asBool());
    EXPECT_EQ(ident["name"].asString(), "NEWNAME");
    EXPECT_EQ(ident["partNumber"].asString(), "8765.4321");
    EXPECT_EQ(ident["variant"].asString(), "12");
    EXPECT_EQ(ident["serialNumber"].asString(), "654321");
    EXPECT_EQ(ident["productDate"].asString(), "2024-03-07");
    EXPECT_EQ(ident["productIndex"].asString(), "03.05");
    EXPECT_EQ(ident["testInstruction"].asString(), "01.02");
    EXPECT_EQ(ident["hwCode"].asInt(), 7);
    EXPECT_EQ(ident["readCode"].asInt(), 11);
    EXPECT_EQ(ident["alignment"].asInt(), 16);
    EXPECT_EQ(ident["eepromSize"].asInt(), 100);
    // The published cycles are one above what the image held; now stored.
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["hours"].asInt(), 17);
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["cycles"].asInt(), 5);
    // The same update also refreshes the login file, not just the image.
    EXPECT_THAT(sandbox.readFile("/run/login-info.json"), HasSubstr("\"serialNumber\" : \"654321\""));
}

TEST_F(TypeplateMv820Test, TheHourlyTickPublishesAndWritesTheNextHour)
{
    ImageFile image(kImage);
    auto typeplate = make(image);
    typeplate->start();
    typeplate->operatingHoursTick();

    EXPECT_EQ(typeplate->device.operatingHours.value(), 18);
    const Json::Value parsed = image.parse();
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["hours"].asInt(), 18);
    // The tick stores the power-up counted at start along with the new hour, while the ident block
    // keeps its content.
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["cycles"].asInt(), 5);
    EXPECT_EQ(parsed["blocks"][0]["decoded"]["serialNumber"].asString(), "123456");
}

TEST_F(TypeplateMv820Test, AnUnreadableImageEndsTheReadingQuietlyAndTheTimerStillRuns)
{
    struct Case
    {
        const char* name;
        std::string description;
        int identState;
        int cycles;
    };
    // Reading ends at the first block that fails. With a short ident block the statistics are not
    // reached, so cycles stay 0 although the image holds 1; with short statistics the identity has
    // already been taken, giving state 1.
    const Case cases[] = {
        {"an erased image", R"({"windowSize": 256, "blocks": []})", 0, 0},
        {"a short ident block",
         R"({"windowSize": 256, "blocks": [{"type": "ident", "dataLength": 20}, {"type": "statistics", "hours": 1, "cycles": 1}]})",
         0, 0},
        {"a short statistics block",
         R"({"windowSize": 256, "blocks": [{"type": "ident", "serialNumber": 42}, {"type": "statistics", "dataLength": 2}]})",
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole loop, so periods from the previous case must go
        // before the size check.
        timerPeriods.clear();
        ImageFile image(c.description);
        auto typeplate = make(image);
        EXPECT_NO_THROW(typeplate->start());
        EXPECT_EQ(typeplate->identState(), c.identState);
        EXPECT_EQ(typeplate->device.powerUpCycles.value(), c.cycles);
        EXPECT_EQ(timerPeriods.size(), 1u);
    }
}

TEST_F(TypeplateMv820Test, AValueTheIdentBlockCannotHoldIsLoggedNotThrown)
{
    ImageFile image(kImage);
    const auto before = image.bytes();
    auto typeplate = make(image);
    typeplate->start();
    // Created after start so that it captures just the messages of the update.
    kxeepromdata2::test::CapturedLog log;
    Ident ident = receivedIdent();
    ident.variant = 100; // beyond the two digits of a variant
    EXPECT_NO_THROW(typeplate->onIdent2DeviceUpdate(ident));
    EXPECT_THAT(log.output(), HasSubstr("MV820 image not updated"));
    // Not even the statistics are rewritten: the cycles in the image stay at 4 although 5 are
    // published.
    EXPECT_EQ(image.bytes(), before);
}

TEST_F(TypeplateMv820Test, TheBoardHandlersPublishOnTheirOwnTypeplates)
{
    ImageFile image(kImage);
    auto typeplate = make(image);
    typeplate->onIdent2Iq2rfBoardUpdate(receivedIdent());
    // The count is cut to its low 32 bits: 2^32 + 6 is published as 6.
    typeplate->onStatisticsIq2rfBoardUpdate({.operationalHours = (1ull << 32) + 6, .powerUpCycles = 9});
    typeplate->onIdent2IpsBoardUpdate(receivedIdent());
    Ident gnss = receivedIdent();
    gnss.serialNumber = 99;
    typeplate->onIdent2GnssBoardUpdate(gnss);

    EXPECT_EQ(typeplate->iq2rfBoard.signals.serialNumber.value(), "654321");
    EXPECT_EQ(typeplate->iq2rfBoard.operatingHours.value(), 6);
    EXPECT_EQ(typeplate->iq2rfBoard.powerUpCycles.value(), 9);
    EXPECT_EQ(typeplate->ipsBoard.partNumber.value(), "8765.4321");
    // A short serial number is published as it is, without leading zeros.
    EXPECT_EQ(typeplate->gnssBoard.serialNumber.value(), "99");
    // Board identities must not leak into the device's own type plate, and they leave the identity
    // state alone.
    EXPECT_EQ(typeplate->device.signals.serialNumber.value(), "");
    EXPECT_EQ(typeplate->identState(), 0);
}

TEST(VariantLoginInfo, EachVariantNamesItsApplicationAndDeviceCategory)
{
    kx::testing::SandboxRoot sandbox;
    sandbox.writeFile("/opt/velmora/etc/sw_partnumber", "3180.9999\n");
    sandbox.writeFile("/run/.keep", "");
    {
        trx::TypeplateTrx typeplate;
        EXPECT_EQ(typeplate.boards.size(), 7u);
        typeplate.start();
        // Passes the identity straight to the login file; the MV820 below gets there through its
        // device update.
        typeplate.setLoginInfo(receivedIdent());
        const std::string login = sandbox.readFile("/run/login-info.json");
        EXPECT_THAT(login, HasSubstr("\"applicationName\" : \"TR640\""));
        EXPECT_THAT(login, HasSubstr("\"deviceCategory\" : \"Relay Booster\""));
        EXPECT_THAT(login, HasSubstr("\"partNumber\" : \"8765.4321\""));
        EXPECT_THAT(login, HasSubstr("\"serialNumber\" : \"654321\""));
    }
    {
        // Both variants write the same file. It still holds the TR640 entries at this point, so
        // finding MV820 shows that they were replaced.
        ImageFile image(kImage);
        TypeplateMv820 typeplate(image.access());
        typeplate.start();
        typeplate.onIdent2DeviceUpdate(receivedIdent());
        EXPECT_THAT(sandbox.readFile("/run/login-info.json"), HasSubstr("\"applicationName\" : \"MV820\""));
        EXPECT_THAT(sandbox.readFile("/run/login-info.json"),
                    HasSubstr("\"deviceCategory\" : \"Waveform Drive Module\""));
    }
}

} // namespace

namespace {

TEST(TypeplateMv820Timer, TicksAndIdentityUpdatesNeverMeetInTheImageAndDestructionStopsTheTicks)
{
    kx::testing::SandboxRoot sandbox;
    sandbox.writeFile("/run/.keep", "");
    ImageFile image(kImage);
    // The timer changes these while the test's own thread reads them, hence atomic. They are
    // declared outside the block so that they outlive the typeplate and can be compared after its
    // destruction.
    std::atomic<int> ticks{0};
    std::atomic<int> lastHours{0};
    {
        // Every 2 ms instead of every hour.
        TypeplateMv820 typeplate(image.access(),
                                 TypeplateMv820Options{.timerFactory = [](unsigned int, std::function<void()> tick) {
                                     // Ignores the requested hour and uses 2 ms, so that ticks
                                     // fall between and during the updates.
                                     return std::make_unique<tarvel::system::PeriodicTimer>(2, std::move(tick));
                                 }});
        // Connected before start so that no tick is missed. The hour is set before the counter, so
        // a reader that sees the new count also sees its hour.
        typeplate.device.operatingHours.connect([&](int hours) {
            lastHours = hours;
            ++ticks;
        });
        typeplate.start();
        Ident ident = receivedIdent();
        // Runs at least 30 updates and goes on until five signals have come, but at most 3000
        // times, so a timer that does not fire cannot hang the test. Serial numbers stay at six
        // digits, up to 102999.
        for (int i = 0; i < 30 || (ticks < 5 && i < 3000); ++i) {
            ident.serialNumber = 100000 + static_cast<std::uint64_t>(i);
            typeplate.onIdent2DeviceUpdate(ident);
        }
        ASSERT_TRUE(kx::testing::waitUntil([&] { return ticks >= 5; }));
    }
    // Taken after the typeplate is gone, so the image is parsed while nothing writes to it.
    const int after = ticks;
    const Json::Value parsed = image.parse();
    ASSERT_EQ(parsed["problems"].size(), 0u) << parsed.toStyledString();
    EXPECT_TRUE(parsed["blocks"][0]["checksumValid"].asBool());
    EXPECT_TRUE(parsed["blocks"][1]["checksumValid"].asBool());
    EXPECT_EQ(parsed["blocks"][0]["decoded"]["name"].asString(), "NEWNAME");
    // The last tick both published and wrote its hour before destruction.
    EXPECT_GE(lastHours, 17 + 4);
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["hours"].asInt(), lastHours);
    // Ten periods of the 2 ms timer, enough for one that still runs to raise the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // would show a tick after destruction
    EXPECT_EQ(ticks, after);
}

} // namespace
