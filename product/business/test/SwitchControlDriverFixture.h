#pragma once

// A switch unit's driver against our switch unit (tools/swunitsim), with
// waits short enough for tests, and a switch driver whose values and
// failures the test chooses.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TarvelVop/converter/vtx/structs/SwitchControlConfig.h"
#include "kit/SwUnitPeer.h"
#include "switchControl/SwitchControlDriver.h"
#include "switchControl/SwitchControlSwitchDriverFactory.h"

namespace businesslogic::vtx::test {

/// Answers within 2 s on a loaded machine, the type plate within 300 ms;
/// the cycles keep their production pause, which the position timers need.
inline SwitchControlDriverOptions testWaits()
{
    SwitchControlDriverOptions options;
    options.answerPollStep = std::chrono::milliseconds(20);
    options.answerPollCount = 100;
    options.startupPoll = std::chrono::milliseconds(10);
    options.typeplateRequestWait = std::chrono::milliseconds(300);
    return options;
}

/// Waits for time-out rows: 300 ms per try.
inline SwitchControlDriverOptions shortAnswerWaits()
{
    SwitchControlDriverOptions options = testWaits();
    options.answerPollStep = std::chrono::milliseconds(10);
    options.answerPollCount = 30;
    return options;
}

/// One peer and the driver of unit 0 on it ("fe80::1", led to the peer).
struct SwitchUnit
{
    explicit SwitchUnit(std::string const& scenario = "") : peer(scenario) {}

    SwitchControlDriver& make(SwitchControlDriverOptions options = testWaits(),
                              ISwitchControlSwitchDriverFactory const* factory = nullptr)
    {
        driver = std::make_unique<SwitchControlDriver>(telnet, factory != nullptr ? *factory : switches, 0, "fe80::1",
                                                       std::move(options));
        return *driver;
    }

    SwUnitPeer peer;
    SwUnitTestTelnetClientFactory telnet{peer};
    SwitchControlSwitchDriverFactory switches;
    std::unique_ptr<SwitchControlDriver> driver;
};

/// The output words of the unit's commanding in the peer's records: an
/// Expander1 write of 02 and two bytes followed by an Expander2 write of 02
/// and one byte.
inline std::vector<unsigned> outputWords(std::vector<SwUnitFrame> const& frames)
{
    std::vector<unsigned> words;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        auto const first = frames[i].data();
        auto const second = frames[i + 1].data();
        if (frames[i].device == "expander1" && frames[i].command == "W" && first.size() == 3 && first[0] == 0x02 &&
            frames[i + 1].device == "expander2" && frames[i + 1].command == "W" && second.size() == 2 &&
            second[0] == 0x02) {
            words.push_back(first[1] | (first[2] << 8U) | (second[1] << 16U));
        }
    }
    return words;
}

/// The configuration of a unit at `address` whose switches 0, 1, ... have
/// these types and uses; the others undefined.
inline tarvel::vop::vtx::structs::SwitchControlConfig switchUnitConfig(
    std::string address,
    std::vector<std::pair<tarvel::vop::vtx::enums::SwitchType, tarvel::vop::vtx::enums::SwitchUse>> const& switches)
{
    tarvel::vop::vtx::structs::SwitchControlConfig config;
    config.ipAddress = std::move(address);
    for (std::size_t i = 0; i < switches.size() && i < config.switchConfigurations.size(); ++i) {
        config.switchConfigurations[i].switchType = switches[i].first;
        config.switchConfigurations[i].switchUse = switches[i].second;
    }
    return config;
}

/// A switch driver that delivers the number of each position set as its
/// value and throws from TryGetNextPosition while `throws` lasts.
class ScriptedSwitchDriver final : public ISwitchControlSwitchDriver
{
public:
    ScriptedSwitchDriver(ISwitchControlDriver& unit, unsigned index, int throws)
        : m_unit(unit), m_index(index), m_name("sw" + std::to_string(index)), m_throws(throws)
    {
    }

    unsigned Index() const override { return m_index; }
    std::string const& Name() const override { return m_name; }
    std::string FullName(bool) override { return m_unit.FullName(false) + ":" + m_name; }
    SwitchPositions Get() override { return SwitchPositions::PosUnknown; }
    bool IsNextPositionsEmpty() override
    {
        std::lock_guard lock(m_mutex);
        return m_values.empty();
    }
    bool IsReadable() override { return false; }
    tarvel::vop::vtx::enums::SwitchType SwitchType() const override
    {
        return tarvel::vop::vtx::enums::SwitchType::SMA_Drum;
    }
    tarvel::vop::vtx::enums::SwitchUse SwitchUse() const override
    {
        return tarvel::vop::vtx::enums::SwitchUse::switcher;
    }
    void Set(SwitchPositions position) override
    {
        std::lock_guard lock(m_mutex);
        m_values.push_back(static_cast<unsigned>(position));
    }
    /// The next `count` calls of TryGetNextPosition with a value queued
    /// throw.
    void throwNext(int count)
    {
        std::lock_guard lock(m_mutex);
        m_throws = count;
    }
    bool TryGetNextPosition(NextPositionFunction onNextPosition) override
    {
        std::lock_guard lock(m_mutex);
        if (m_values.empty()) {
            return false;
        }
        if (m_throws > 0) {
            --m_throws;
            throw std::runtime_error("contacts jammed");
        }
        onNextPosition(m_values.front());
        m_values.pop_front();
        return true;
    }

private:
    ISwitchControlDriver& m_unit;
    unsigned const m_index;
    std::string const m_name;
    std::mutex m_mutex; // guards m_values and m_throws
    std::deque<unsigned> m_values;
    int m_throws;
};

class ScriptedSwitchDriverFactory : public ISwitchControlSwitchDriverFactory
{
public:
    explicit ScriptedSwitchDriverFactory(int throws = 0) : m_throws(throws) {}

    std::shared_ptr<ISwitchControlSwitchDriver> DriverCreate(SwitchControlDriver& driver, unsigned switchNo,
                                                             tarvel::vop::vtx::enums::SwitchType,
                                                             tarvel::vop::vtx::enums::SwitchUse) const override
    {
        return std::make_shared<ScriptedSwitchDriver>(driver, switchNo, m_throws);
    }

private:
    int const m_throws;
};

} // namespace businesslogic::vtx::test
