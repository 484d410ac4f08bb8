/*
 * Checks which pin calls the GPIO controller makes, and in which order, without touching real
 * pins. The factory hands the controller recording pins that write into one call list shared by
 * both lines, so the expected lists also fix the order between the lines. The factory has to
 * outlive the controller, since the pins keep references to its members.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GpioController.h"
#include "sysfs/ISysfsGpio.h"

using kxsharedmemory::GpioController;
using sysfs::PinDirectionEn;
using Calls = std::vector<std::string>;

namespace {

/// A pin that records its calls as "<n>: call"; n counts pins in creation
/// order.
class RecordingPin : public sysfs::ISysfsGpio
{
public:
    RecordingPin(Calls& calls, int number, bool& valueWrites) : m_calls(calls), m_number(number), m_valueWrites(valueWrites) {}
    ~RecordingPin() override { note("destroyed"); }

    bool initialize(bool activeLow, PinDirectionEn direction, bool value) override
    {
        // std::to_string turns a bool into 0 or 1, so active-high, output, low reads "initialize 0
        // out 0".
        note("initialize " + std::to_string(activeLow) + " " + sysfs::directionToString(direction) + " " +
             std::to_string(value));
        return true;
    }
    void deinitialize() override {}
    bool isAccessible() override { return true; }
    void setPinDirection(PinDirectionEn) override {}
    PinDirectionEn getPinDirection() override { return PinDirectionEn::Out; }
    void setActiveLow(bool) override {}
    bool getActiveLow() override { return false; }
    bool setValue(bool value) override
    {
        note("value " + std::to_string(value));
        // Read through a reference at call time, so a test can make writes fail on pins that
        // already exist.
        return m_valueWrites;
    }
    bool getValue() override { return false; }
    bool setIdAndExport(unsigned int id) override
    {
        note("export " + std::to_string(id));
        // The test expects configuring to succeed although this returns false, so the controller
        // must not take the result as a failure.
        return false;
    }
    int getId() override { return -1; }

private:
    void note(const std::string& call) { m_calls.push_back(std::to_string(m_number) + ": " + call); }

    Calls& m_calls;
    int m_number;
    bool& m_valueWrites;
};

class RecordingFactory : public sysfs::ISysfsGpioFactory
{
public:
    std::unique_ptr<sysfs::ISysfsGpio> create() const override
    {
        // Incremented before use: the first pin is number 1, the interrupt line, and the second is
        // 2, the reset line.
        return std::make_unique<RecordingPin>(calls, ++created, valueWrites);
    }
    // Mutable because create() is const yet has to count and record.
    mutable Calls calls;
    mutable int created = 0;
    mutable bool valueWrites = true;
};

TEST(GpioController, ConfiguresLowOutputsAndPulsesEachLineOnce)
{
    RecordingFactory factory;
    {
        GpioController lines(factory);
        EXPECT_EQ(factory.created, 2);
        EXPECT_TRUE(lines.configureGpioIrq(993));
        EXPECT_TRUE(lines.configureGpioReset(994));
        EXPECT_TRUE(lines.triggerIrq());
        EXPECT_TRUE(lines.triggerReset());
        EXPECT_EQ(factory.calls, (Calls{"1: export 993", "1: initialize 0 out 0", "2: export 994",
                                        "2: initialize 0 out 0", "1: value 1", "1: value 0", "2: value 1",
                                        "2: value 0"}));

        // A failed rising edge is reported and not followed by the falling one.
        factory.calls.clear();
        factory.valueWrites = false;
        EXPECT_FALSE(lines.triggerIrq());
        EXPECT_EQ(factory.calls, (Calls{"1: value 1"}));
        // Emptied before the scope ends, so that the list below holds nothing but the destructor
        // calls.
        factory.calls.clear();
    }
    EXPECT_EQ(factory.calls, (Calls{"2: destroyed", "1: destroyed"})) << "reset line first";
}

} // namespace
