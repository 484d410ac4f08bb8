/*
 * Drives SysfsGpioImpl against an in-memory file map and a sleep function that only notes each
 * duration, so the tests neither touch the real /sys nor wait. A pin looks exported while its
 * value path is in the map's set of accessible paths, and a test controls the pin's surroundings
 * by adding or leaving out that path. Pins then go through setIdAndExport, initialize and the
 * accessors, in that order. The checks read the recorded writes, the recorded sleeps and the error
 * texts.
 */
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingFileIO.h"
#include "sysfs/SysfsGpioImpl.h"

using namespace std::chrono_literals;
using sysfs::PinDirectionEn;
using sysfs::SysfsGpioImpl;
using sysfs::test::RecordingFileIO;

namespace {

const std::string kDir = "/sys/class/gpio/gpio993/";

class SysfsGpioImplTest : public ::testing::Test
{
protected:
    // The expected paths all start at /sys, so KxRootDir is taken out of the environment before a
    // pin is made.
    SysfsGpioImplTest()
    {
        ::unsetenv("KxRootDir");
        // With both paths set, a successful write to unexport erases the value path from the
        // accessible set, so the pin's folder seems gone afterwards.
        io.unexportPath = "/sys/class/gpio/unexport";
        io.valuePathAfterUnexport = kDir + "value";
    }

    // The pin works on the fixture's io and its sleep function captures the fixture, so a pin must
    // be destroyed before the fixture is.
    std::unique_ptr<SysfsGpioImpl> makePin()
    {
        return std::make_unique<SysfsGpioImpl>(io, [this](std::chrono::milliseconds d) { sleeps.push_back(d); });
    }

    /// A pin whose folder exists, initialised as an output.
    std::unique_ptr<SysfsGpioImpl> initialisedPin()
    {
        // Accessible before setIdAndExport, so no export is written and initialize succeeds
        // without sleeping.
        io.accessible.insert(kDir + "value");
        auto pin = makePin();
        pin->setIdAndExport(993);
        EXPECT_TRUE(pin->initialize(false, PinDirectionEn::Out, false));
        // Drops the three set-up writes, so that a test sees only what it causes itself.
        io.writes.clear();
        return pin;
    }

    // Returns the text of the std::runtime_error that the call throws. Without an exception it
    // returns a marker text, so a comparison fails with a readable message. Other exception types
    // pass through and fail the test.
    template <typename F>
    static std::string errorOf(F&& f)
    {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no std::runtime_error";
    }

    RecordingFileIO io;
    // The durations the pins asked to sleep, in order.
    std::vector<std::chrono::milliseconds> sleeps;
};

using Writes = std::vector<std::pair<std::string, std::string>>;

TEST_F(SysfsGpioImplTest, InitializeAsLowOutputWritesPolarityThenDirectionThenValue)
{
    io.accessible.insert(kDir + "value");
    auto pin = makePin();
    EXPECT_FALSE(pin->setIdAndExport(993)) << "already exported: nothing written";
    EXPECT_TRUE(io.writes.empty());
    EXPECT_EQ(pin->getId(), 993);

    EXPECT_TRUE(pin->initialize(false, PinDirectionEn::Out, false));
    // Comparing the whole vector checks order and number at once: a fourth write, such as one to
    // export, would fail here.
    EXPECT_EQ(io.writes, (Writes{{kDir + "active_low", "0"}, {kDir + "direction", "out"}, {kDir + "value", "0"}}));
    // The first access check succeeds, so there is nothing to wait for.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(SysfsGpioImplTest, ExportsAPinNotYetThereAndWaitsForItsFolder)
{
    // Nothing is accessible yet, so the pin counts as not exported and its number goes to the
    // export file.
    auto pin = makePin();
    EXPECT_TRUE(pin->setIdAndExport(993));
    EXPECT_EQ(io.writes, (Writes{{"/sys/class/gpio/export", "993"}}));

    // The folder appears after the third check.
    auto sleeper = [this](std::chrono::milliseconds d) {
        sleeps.push_back(d);
        // Checks one and two fail and each is followed by a sleep. The second sleep adds the path,
        // so check three succeeds and exactly two sleeps of 50 ms are recorded.
        if (sleeps.size() == 2) {
            io.accessible.insert(kDir + "value");
        }
    };
    SysfsGpioImpl waiting(io, sleeper);
    waiting.setIdAndExport(993);
    EXPECT_TRUE(waiting.initialize(true, PinDirectionEn::In, true));
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{50ms, 50ms}));
    // All three arguments reach their files, the value even for an input. A file that was never
    // written would read as an empty text here and fail the comparison.
    EXPECT_EQ(io.contents[kDir + "active_low"], "1");
    EXPECT_EQ(io.contents[kDir + "direction"], "in");
    EXPECT_EQ(io.contents[kDir + "value"], "1");
}

TEST_F(SysfsGpioImplTest, GivesUpAfterFiftyAttemptsAndStaysUninitialised)
{
    auto pin = makePin();
    pin->setIdAndExport(993);
    // Restarts the count, so that it covers the checks of initialize alone.
    io.accessChecks = 0;
    EXPECT_FALSE(pin->initialize(false, PinDirectionEn::Out, false));
    // A sleep follows every failed check, the last one included: 50 checks and 50 sleeps of 50 ms,
    // 2.5 s in real time.
    EXPECT_EQ(io.accessChecks, 50);
    ASSERT_EQ(sleeps.size(), 50u);
    for (auto d : sleeps) {
        EXPECT_EQ(d, 50ms);
    }
    EXPECT_EQ(errorOf([&] { pin->getValue(); }),
              "SysfsGpioImpl(993): Call the initialize function before accessing the gpio!");

    // A later attempt succeeds once the pin is there.
    io.accessible.insert(kDir + "value");
    // The same object may be initialised again without another setIdAndExport.
    EXPECT_TRUE(pin->initialize(false, PinDirectionEn::Out, true));
}

TEST_F(SysfsGpioImplTest, ErrorTextsNameThePinAndTheFile)
{
    {
        // A pin that was never given a number reports itself as -1.
        auto pin = makePin();
        EXPECT_EQ(errorOf([&] { pin->initialize(false, PinDirectionEn::Out, false); }),
                  "SysfsGpioImpl(-1): before initialize call the 'setIdAndExport' function");
        EXPECT_EQ(errorOf([&] { pin->setValue(true); }),
                  "SysfsGpioImpl(-1): Call the initialize function before accessing the gpio!");
    }
    auto pin = initialisedPin();
    struct Case
    {
        const char* name;
        std::string failingPath;
        std::function<void()> call;
        std::string expected;
    };
    // The calls use the pin by reference, so it has to outlive the table. A failing setValue is
    // not listed because it returns false instead of throwing.
    const std::vector<Case> cases = {
        {"direction write", kDir + "direction", [&] { pin->setPinDirection(PinDirectionEn::In); },
         "SysfsGpioImpl(993): error accessing /sys/class/gpio/gpio993/direction for writing"},
        {"direction read", kDir + "direction", [&] { pin->getPinDirection(); },
         "SysfsGpioImpl(993): error accessing /sys/class/gpio/gpio993/direction for reading"},
        {"active_low write", kDir + "active_low", [&] { pin->setActiveLow(true); },
         "SysfsGpioImpl(993): error accessing /sys/class/gpio/gpio993/active_low"},
        {"active_low read", kDir + "active_low", [&] { pin->getActiveLow(); },
         "SysfsGpioImpl(993): error accessing /sys/class/gpio/gpio993/active_low"},
        {"value read", kDir + "value", [&] { pin->getValue(); },
         "SysfsGpioImpl(993): error accessing /sys/class/gpio/gpio993/value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning replaces the previous case's path. The fake fails writes by this set and reads
        // by missing content, so doing both serves read and write cases alike.
        io.failingWrites = {c.failingPath};
        io.contents.erase(c.failingPath);
        EXPECT_EQ(errorOf(c.call), c.expected);
    }
}

TEST_F(SysfsGpioImplTest, FailedSetupWriteMakesInitializeReturnFalseAndPrintTheError)
{
    io.accessible.insert(kDir + "value");
    // The value is written last, so polarity and direction have already been written when the
    // set-up fails.
    io.failingWrites = {kDir + "value"};
    auto pin = makePin();
    pin->setIdAndExport(993);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(pin->initialize(false, PinDirectionEn::Out, false));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "SysfsGpioImpl(993): error accessing /sys/class/gpio/gpio993/value for writing\n");
    // The failed set-up leaves the pin uninitialised.
    EXPECT_EQ(errorOf([&] { pin->setValue(true); }),
              "SysfsGpioImpl(993): Call the initialize function before accessing the gpio!");
}

TEST_F(SysfsGpioImplTest, ReadsBackDirectionPolarityAndValue)
{
    auto pin = initialisedPin();
    struct Case
    {
        std::string text;
        PinDirectionEn expected;
    };
    // Only the exact text "in" means input; an empty or longer text such as "int" reads as output.
    for (const auto& c : std::vector<Case>{{"in", PinDirectionEn::In},
                                           {"out", PinDirectionEn::Out},
                                           {"", PinDirectionEn::Out},
                                           {"int", PinDirectionEn::Out}}) {
        SCOPED_TRACE("direction '" + c.text + "'");
        io.contents[kDir + "direction"] = c.text;
        EXPECT_EQ(pin->getPinDirection(), c.expected);
    }
    io.contents[kDir + "active_low"] = "1";
    io.contents[kDir + "value"] = "0";
    EXPECT_TRUE(pin->getActiveLow());
    EXPECT_FALSE(pin->getValue());
    io.contents[kDir + "value"] = "x";
    // The read itself succeeds and the conversion to a number fails. The exception is a
    // std::logic_error, so errorOf would not catch it.
    EXPECT_THROW(pin->getValue(), std::invalid_argument);
}

TEST_F(SysfsGpioImplTest, DestroyingUnexportsOnceAndOnlyAnExportedPin)
{
    auto pin = initialisedPin();
    // This pin was found already exported and is unexported all the same. The reset after it must
    // not write a second time.
    pin->deinitialize();
    pin.reset();
    EXPECT_EQ(io.writes, (Writes{{"/sys/class/gpio/unexport", "993"}}));

    io.writes.clear();
    // Without a number there is nothing to unexport, so destroying the pin writes nothing.
    auto never = makePin();
    never.reset();
    EXPECT_TRUE(io.writes.empty());
}

} // namespace
