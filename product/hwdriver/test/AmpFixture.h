#pragma once

// What the amplifier tests share: the simulated MicroBlaze with a CDE main
// amplifier at 1.2 and an FG main amplifier at 0.3 (engine on a manual
// clock behind the fake connection) under a ShmUblaze, the process-value
// interpreter fed by the connection, routes from it to the boards' parts as
// the amplifier collection makes them, a recording service logger and the
// captured log.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCdeIn.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFgIn.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/models/MainAmpModels.h"

namespace businesslogic::vtx::hw::test {

inline const BusModule kCdeAddress{1, 2};
inline const BusModule kFgAddress{0, 3};

inline kxmbsim::BoardSlot slotOf(const BusModule& address)
{
    return kxmbsim::BoardSlot::amp(address.bus, address.module);
}

class AmpFixture : public BoardRig
{
public:
    void SetUp() override;

    /// Hands every transistor report of `address` to `take` on the receive
    /// thread, as the amplifier collection does.
    void routeReports(const BusModule& address,
                      std::function<void(const kxsharedmemory::statuspv::TransistorStates&)> take);
    void route(const BusModule& address, IMainAmpCdeIn& in);
    void route(const BusModule& address, IMainAmpFgIn& in);

    /// The hardware-access commands served (once all is served).
    std::vector<kxmbsim::LoggedCommand> hwAccesses();
    void clearServed() { m_engine->clearCommandLog(); }

    /// Sets an ADC channel of the board at `address` (value in the model's
    /// units) and emits its records; returns once they were handled.
    void setAdc(const BusModule& address, unsigned channel, double value, bool valid = true);
    void setGpio(const BusModule& address, unsigned channel, bool on, bool valid = true);
    void emit(const BusModule& address);
    /// Runs every message due on the engine's clock after `step`.
    void advanceEngine(std::chrono::milliseconds step);

    template <typename Model>
    void withModel(const BusModule& address, const std::function<void(Model&)>& f)
    {
        m_engine->withModel<Model>(slotOf(address), f);
    }

    kxmbsim::Engine& engine() { return *m_engine; }

protected:
    /// The EEPROM images the boards start with (none: erased); set before
    /// SetUp.
    std::optional<std::vector<std::uint8_t>> m_cdeImage;
    std::optional<std::vector<std::uint8_t>> m_fgImage;
};

/// A board EEPROM image built from tools/mbsim/scenarios/images (its name
/// without ".bin"); fails the test when it was not built.
std::vector<std::uint8_t> boardImage(const std::string& name);

/// A command body (the bytes behind the 37-byte header) built from entries,
/// for comparing a whole body at once.
class Body
{
public:
    explicit Body(std::size_t totalSize) : m_bytes(totalSize - 37, 0) {}

    Body& gpio(unsigned channel, bool on);
    Body& dac(std::size_t dacOffset, unsigned channel, std::uint32_t code, std::uint32_t value, std::uint8_t add0,
              std::uint8_t add1);
    Body& poti(unsigned channel, std::uint32_t value);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    void _put32(std::size_t at, std::uint32_t value);

    std::vector<std::uint8_t> m_bytes;
};

/// Byte offsets from the start of the command.
inline constexpr std::size_t kCdeDacOffset = 45;
inline constexpr std::size_t kFgDacOffset = 43;

} // namespace businesslogic::vtx::hw::test
