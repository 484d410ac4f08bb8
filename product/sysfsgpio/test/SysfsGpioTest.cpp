/*
 * Runs SysfsGpio with real file access on a sandbox directory that imitates sysfs. The fixture
 * lays out pin 993 as exported; its attributes are plain files that keep what was last written,
 * and nothing reacts to a write to export or unexport. The tests act through the pin and then read
 * the files back, or replace a file to make writes fail.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kx/testing/SandboxRoot.h"
#include "sysfs/SysfsGpio.h"

using kx::testing::SandboxRoot;
using sysfs::PinDirectionEn;

namespace {

/// A sandbox with an exported pin 993, as sysfs shows it.
class SysfsGpioTest : public ::testing::Test
{
protected:
    SysfsGpioTest()
    {
        // Both start empty, so any content found later was written by a pin.
        sandbox.writeFile("/sys/class/gpio/export", "");
        sandbox.writeFile("/sys/class/gpio/unexport", "");
        sandbox.writeFile(kDir + "value", "0\n");
        sandbox.writeFile(kDir + "direction", "in\n");
        sandbox.writeFile(kDir + "active_low", "0\n");
    }

    static inline const std::string kDir = "/sys/class/gpio/gpio993/";
    SandboxRoot sandbox;
};

TEST_F(SysfsGpioTest, DrivesAPinUnderTheRootPrefixAndUnexportsItWhenDestroyed)
{
    auto pin = sysfs::SysfsGpioFactory().create();
    EXPECT_EQ(pin->getId(), -1);
    EXPECT_FALSE(pin->setIdAndExport(993));
    // Still empty: the pin's folder was there, so no export was requested.
    EXPECT_EQ(sandbox.readFile("/sys/class/gpio/export"), "");
    EXPECT_EQ(pin->getId(), 993);

    ASSERT_TRUE(pin->initialize(false, PinDirectionEn::Out, false));
    // The fixture wrote "0" with a line feed; its absence shows that the file was written anew.
    EXPECT_EQ(sandbox.readFile(kDir + "active_low"), "0");
    EXPECT_EQ(sandbox.readFile(kDir + "direction"), "out");
    EXPECT_EQ(pin->getPinDirection(), PinDirectionEn::Out);
    EXPECT_TRUE(pin->setValue(true));
    EXPECT_EQ(sandbox.readFile(kDir + "value"), "1");
    EXPECT_TRUE(pin->getValue());
    EXPECT_TRUE(pin->setValue(false));
    EXPECT_FALSE(pin->getValue());
    EXPECT_FALSE(pin->getActiveLow());

    pin.reset();
    EXPECT_EQ(sandbox.readFile("/sys/class/gpio/unexport"), "993");
}

TEST_F(SysfsGpioTest, ExportsAPinWhoseFolderIsMissing)
{
    // Makes sure the folder is absent; remove_all does not mind a path that does not exist.
    std::filesystem::remove_all(sandbox.inside("/sys/class/gpio/gpio994"));
    sysfs::SysfsGpio pin;
    EXPECT_TRUE(pin.setIdAndExport(994));
    EXPECT_EQ(sandbox.readFile("/sys/class/gpio/export"), "994");
}

TEST_F(SysfsGpioTest, ValueThatCannotBeWrittenReportsFalseAlsoAfterTheReopen)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // A symlink cannot be created over an existing file, so that one goes first. /dev/full opens
    // normally but fails writes for lack of space.
    std::filesystem::remove(sandbox.inside(kDir + "value"));
    std::filesystem::create_symlink("/dev/full", sandbox.inside(kDir + "value"));

    sysfs::SysfsGpio pin;
    pin.setIdAndExport(993);
    // The check only needs the file to open, so it passes although no write can succeed.
    EXPECT_TRUE(pin.isAccessible());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(pin.initialize(false, PinDirectionEn::Out, false));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("value for writing"), std::string::npos);

    // A pin that came up with a working value file, which then fails: the
    // write, its retry on the reopened file and every later write report it.
    std::filesystem::remove(sandbox.inside(kDir + "value"));
    sandbox.writeFile(kDir + "value", "0\n");
    ASSERT_TRUE(pin.initialize(false, PinDirectionEn::Out, false));
    // Removing the path does not affect a stream already open on the old file. Without the
    // direction read below, setValue would still write there and succeed.
    std::filesystem::remove(sandbox.inside(kDir + "value"));
    std::filesystem::create_symlink("/dev/full", sandbox.inside(kDir + "value"));
    EXPECT_EQ(pin.getPinDirection(), PinDirectionEn::Out); // the cached stream moves off "value"
    EXPECT_FALSE(pin.setValue(true));
    EXPECT_FALSE(pin.setValue(false));
}

} // namespace
