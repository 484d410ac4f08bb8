// The ACB binding's input feed on a driver input whose values the test
// sets: the order and arguments of the slot calls, the copy taken when the
// value is signalled, and an empty value calling nothing.

#include "rig/AcbBinding.h"

#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "rig/UnitRig.h"
#include "unit/hw/AcbIn.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::structs::AcbxGpio;
using tarvel::vop::vtx::structs::AcbxTemperature;
using tarvel::vop::vtx::structs::AcbxVoltage;

// Assigning one of the public values signals it to a connected feed, just as a changed reading
// would. The feed connects to gpio, temperature and voltage only; the ADC and register values are
// there to satisfy the interface.
class SetDriverIn : public hw::IAcbIn
{
public:
    PvValue<tarvel::vop::vtx::structs::AcbxAdc> adcValue;
    PvValue<AcbxGpio> gpioValue;
    PvValue<AcbxTemperature> temperatureValue;
    PvValue<AcbxVoltage> voltageValue;
    PvValue<tarvel::vop::vtx::structs::AcbxRegister> regValue;

    PvValue<tarvel::vop::vtx::structs::AcbxAdc> const& adc() const override { return adcValue; }
    PvValue<AcbxGpio> const& gpio() const override { return gpioValue; }
    PvValue<AcbxTemperature> const& temperature() const override { return temperatureValue; }
    PvValue<AcbxVoltage> const& voltage() const override { return voltageValue; }
    PvValue<tarvel::vop::vtx::structs::AcbxRegister> const& reg() const override { return regValue; }
    // These do nothing because the tests write the values directly instead of passing process
    // values in.
    void pvAdc(kxsharedmemory::adcpv::Acbx const&) override {}
    void pvGpio(kxsharedmemory::gpiopv::Acbx const&) override {}
    void pvRegister(kxsharedmemory::registerpv::Acbx const&) override {}
    void registerAdcsUpdatedCb(std::function<void()> const&) override {}
};

/// The feed from a settable driver input into the rig's ACB inputs, posted
/// to the rig's worker.
class AcbInFeedTest : public ::testing::Test
{
protected:
    // Called by each test itself, so that values can be set before the feed exists as well as
    // after. Slot calls run on the rig's worker, not on the thread that sets the value.
    void connect()
    {
        feed.emplace(driver, rig.acbIn(), [this](std::function<void()> work) { rig.post(std::move(work)); },
                     trace);
    }
    // Settling first lets the posted work finish before the trace is read. Clearing afterwards
    // means each use returns only the calls since the previous one.
    std::vector<TracedCall> fed()
    {
        rig.settle();
        auto calls = trace.calls();
        trace.clear();
        return calls;
    }

    UnitRig rig;
    SetDriverIn driver;
    BindingTrace trace;
    // Declared last so that it is destroyed first, while the driver and the trace it refers to
    // still exist.
    std::optional<AcbInFeed> feed;
};

TEST_F(AcbInFeedTest, EmptyValuesCallNothingAndAGpioValueFeedsItsEightSlotsInOrder)
{
    connect();
    // Connecting delivers the current gpio, temperature and voltage values, all still empty, and
    // none may reach a slot.
    EXPECT_EQ(fed(), std::vector<TracedCall>{}) << "three empty values at once";

    AcbxGpio gpio;
    // The two fans differ, so swapped indexes would show in the expected calls.
    gpio.tachoFan = {false, true};
    gpio.interlockGrCntr = {false, false};
    driver.gpioValue = std::optional<AcbxGpio>(gpio);
    EXPECT_EQ(fed(), (std::vector<TracedCall>{
                         {"SlotTachoFan0", "false", ""},
                         {"SlotTachoFan1", "true", ""},
                         {"SlotExcRegErrorStateActiv", "false", ""},
                         {"SlotExcRegRfInhibitMod", "false", ""},
                         {"SlotOperateStandbyCont", "false", ""},
                         {"SlotMuteEnableCont", "false", ""},
                         {"SlotInterlockGr0Cntr", "false", ""},
                         {"SlotInterlockGr1Cntr", "false", ""},
                     }));
    // Present optionals holding false: both interlocks open.
    EXPECT_TRUE(rig.acbIn().InterlockOpen());
    EXPECT_TRUE(rig.acbIn().TachoFan1());

    // Losing the value must not be passed on as a row of false readings.
    driver.gpioValue = std::optional<AcbxGpio>();
    EXPECT_EQ(fed(), std::vector<TracedCall>{}) << "a value gone empty";
}

TEST_F(AcbInFeedTest, AVoltageValueFeedsTheSevenRailsThenBothSuppliesAndTheTemperatureItsXadc)
{
    AcbxVoltage voltage;
    voltage.p5v = 5.0;
    voltage.p5vFpga = 5.1;
    voltage.p3v5 = 3.5;
    voltage.p12vSwitched = 12.0;
    voltage.p6v = 6.0;
    voltage.p1v8Pl = 1.8;
    voltage.m6v = -6.0;
    voltage.vddNt0 = 22.0;
    voltage.vddNt1 = 0.5;
    // This field has no slot. Its odd value would stand out in the list below if it were fed by
    // mistake.
    voltage.p12vGInOut = 99.0;
    driver.voltageValue = std::optional<AcbxVoltage>(voltage);
    AcbxTemperature temperature;
    temperature.xadc = 41.5;
    // Likewise not fed: only 41.5 may appear.
    temperature.board = 7.0;
    temperature.device = 8.0;
    driver.temperatureValue = std::optional<AcbxTemperature>(temperature);
    // Connected after both values are set, so the calls follow the feed's connection order: the
    // temperature comes first although the voltage was assigned first.
    connect();
    EXPECT_EQ(fed(), (std::vector<TracedCall>{
                         {"SlotTempInt", "41.5", ""},
                         {"SlotVoltage", "0, 5", ""},
                         {"SlotVoltage", "1, 5.1", ""},
                         {"SlotVoltage", "2, 3.5", ""},
                         {"SlotVoltage", "3, 12", ""},
                         {"SlotVoltage", "4, 6", ""},
                         {"SlotVoltage", "5, 1.8", ""},
                         {"SlotVoltage", "6, -6", ""},
                         {"SlotVddPs0", "22", ""},
                         {"SlotVddPs1", "0.5", ""},
                     }));
    EXPECT_EQ(rig.acbIn().VddPs0(), 22.0);
}

TEST_F(AcbInFeedTest, TheQueuedCopyCarriesTheValueAsItWasSignalled)
{
    connect();
    rig.settle();
    // The worker is held while two values are signalled.
    std::promise<void> release;
    // The work waits on a shared future because a std::function needs a copyable callable, which
    // one holding a plain std::future is not.
    rig.post([held = release.get_future().share()] { held.wait(); });
    AcbxTemperature temperature;
    temperature.xadc = 30.0;
    driver.temperatureValue = std::optional<AcbxTemperature>(temperature);
    temperature.xadc = 31.0;
    driver.temperatureValue = std::optional<AcbxTemperature>(temperature);
    // Must come before fed(), which settles the rig and needs the worker to be running again.
    release.set_value();
    // Work that read the driver only when it ran would give 31 twice; the copies give 30, then 31.
    EXPECT_EQ(fed(), (std::vector<TracedCall>{{"SlotTempInt", "30", ""}, {"SlotTempInt", "31", ""}}));
}

} // namespace
} // namespace businesslogic::vtx::test
