// business_push_values: the time from a measurement cycle's announcement
// by the driver (the ACB's ADC record taken over on the in-process
// simulator) to the start of the business object's check of the measured
// values, through the push-value connector's pool of four threads. Raw
// baseline in the same run: the same announcement calling the check
// directly on the driver's thread. Prints the median and mean of both and
// the ratio of the medians.
//
//     business_push_values [announcements]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Business.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "helper/PushValueConnector.h"
#include "helper/Sleeper.h"
#include "kit/BusinessTestUnit.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Scenario.h"
#include "rig/InProcessHardware.h"
#include "rig/UnitRig.h"

namespace {

using namespace businesslogic::vtx;
using Clock = std::chrono::steady_clock;

/// The driver's hardware model with its measurement callback wrapped, so
/// that the moment of each announcement is taken just before the callback
/// registered runs. Everything else goes to the hardware model unchanged.
class AnnouncementTap : public hw::IHardware
{
public:
    explicit AnnouncementTap(hw::IHardware& hardware) : m_hardware(hardware) {}

    bool init() override { return m_hardware.init(); }
    void start(bool enableWatchdog) override { m_hardware.start(enableWatchdog); }
    hw::IAcb& acb() const override { return m_hardware.acb(); }
    hw::PresentBoards const& present() const override { return m_hardware.present(); }
    hw::IPds& pds() override { return m_hardware.pds(); }
    hw::IAmps& amps() override { return m_hardware.amps(); }
    hw::IPabs& pabs() override { return m_hardware.pabs(); }
    hw::SwitchPorts& switchPorts() override { return m_hardware.switchPorts(); }
    bool sendDirectUblazeCmd(std::string const& text) override { return m_hardware.sendDirectUblazeCmd(text); }
    hw::IShmUBlaze::DebugAnswer const& directUblazeCmdAnswers() const override
    {
        return m_hardware.directUblazeCmdAnswers();
    }
    void registerMeasurmentsUpdatedCb(std::function<void()> const& callback) override
    {
        m_hardware.registerMeasurmentsUpdatedCb([this, callback] {
            announced.store(Clock::now());
            callback();
        });
    }
    void enableMuteMode(bool enabled) override { m_hardware.enableMuteMode(enabled); }
    hw::ServiceLogger& serviceLogger() override { return m_hardware.serviceLogger(); }

    std::atomic<Clock::time_point> announced{};

private:
    hw::IHardware& m_hardware;
};

struct Figures
{
    double medianUs = 0;
    double meanUs = 0;
};

Figures figuresOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size()};
}

} // namespace

int main(int argc, char** argv)
{
    int const announcements = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (announcements <= 0) {
        std::fprintf(stderr, "usage: business_push_values [announcements]\n");
        return 2;
    }
    try {
        test::InProcessUnit simulated(test::rigScenario("unit-fg"));
        std::unique_ptr<hw::IHardware> hardware = test::InProcessHardwareFactory(simulated.engine).create();
        if (!hardware->init()) {
            std::fprintf(stderr, "the hardware model did not initialise\n");
            return 1;
        }
        hardware->start(false);
        AnnouncementTap tap(*hardware);

        // The business object's unit holds no hardware model of its own:
        // the tap is the one announcing.
        auto factory = std::make_unique<test::BusinessTestUnitFactory>(
            test::BusinessTestUnitFactory::Options{.hardware = false});
        test::BusinessTestUnitFactory& units = *factory;
        Business business(std::make_unique<helper::Sleeper>(), test::InProcessHardwareFactory(simulated.engine),
                          std::move(factory));
        business.start(tarvel::vop::vtx::enums::AutomaticRfOn::off, false);
        test::CountingLimitsOld& limits = units.unit().countingLimits();
        std::atomic<Clock::time_point> checkStarted{};
        limits.setCheckHook([&] { checkStarted.store(Clock::now()); });

        // One announcement at a time, each waited for, so that the pool is
        // idle when the next one comes.
        auto const measure = [&] {
            std::vector<double> samples;
            samples.reserve(announcements);
            for (int n = 0; n < announcements; ++n) {
                unsigned const before = limits.checks;
                simulated.engine->emitProcessValues(kxmbsim::BoardSlot::acb());
                auto const deadline = Clock::now() + std::chrono::seconds(10);
                while (limits.checks == before) {
                    if (Clock::now() > deadline) {
                        throw std::runtime_error("an announcement was not checked within 10 s");
                    }
                    std::this_thread::yield();
                }
                samples.push_back(
                    std::chrono::duration<double, std::micro>(checkStarted.load() - tap.announced.load()).count());
            }
            return figuresOf(samples);
        };

        tap.registerMeasurmentsUpdatedCb([&business] { business.checkMeasuredValues(); });
        Figures const direct = measure();
        Figures pooled;
        {
            helper::PushValueConnector connector(tap, business);
            pooled = measure();
        }

        // The tap goes before the hardware model that calls it.
        hardware->registerMeasurmentsUpdatedCb([] {});

        std::printf("business_push_values: %d announcements of the ACB's ADC record on the in-process simulator\n",
                    announcements);
        std::printf("  through the pool: median %.2f us, mean %.2f us from announcement to check\n", pooled.medianUs,
                    pooled.meanUs);
        std::printf("  direct call (raw): median %.2f us, mean %.2f us\n", direct.medianUs, direct.meanUs);
        std::printf("  ratio (median): %.1f\n", direct.medianUs > 0 ? pooled.medianUs / direct.medianUs : 0.0);
        return 0;
    } catch (std::exception const& e) {
        std::fprintf(stderr, "business_push_values failed: %s\n", e.what());
        return 1;
    }
}
