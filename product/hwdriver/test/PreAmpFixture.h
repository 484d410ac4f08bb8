#pragma once

// What the preamplifier tests share: the simulated MicroBlaze with a CDE
// preamplifier at 0.1, an FG preamplifier at 1.2 and an F preamplifier at
// 2.0 (engine on a manual clock behind the fake connection) under a
// ShmUblaze, the process-value interpreter fed by the connection, routes
// from it to input parts, a recording service logger and the captured log.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCdeIn.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFgIn.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/models/PreAmpModels.h"

namespace businesslogic::vtx::hw::test {

inline const BusModule kPreCde{0, 1};
inline const BusModule kPreFg{1, 2};
inline const BusModule kPreF{2, 0};

inline kxmbsim::BoardSlot preSlot(const BusModule& address)
{
    return kxmbsim::BoardSlot::amp(address.bus, address.module);
}

/// A further board of a scenario: where, its type code, its EEPROM image.
struct ExtraBoard
{
    BusModule address;
    unsigned type = 0;
    std::optional<std::vector<std::uint8_t>> eeprom;
};

class PreAmpFixture : public BoardRig
{
public:
    void SetUp() override { start(); }

    /// Builds engine, connection and link with the three preamplifiers and
    /// `boards` (one of them at a preamplifier's address replaces it), or
    /// with `boards` only, and starts the connection. SetUp starts with the
    /// three; call stop() first to start again with others.
    void start(const std::vector<ExtraBoard>& boards = {}, bool only = false);
    void stop() { stopRig(); }

    void route(const BusModule& address, IPreAmpCdeIn& in);
    void route(const BusModule& address, IPreAmpFgIn& in);

    /// The hardware-access commands served (once all is served).
    std::vector<kxmbsim::LoggedCommand> hwAccesses();
    void clearServed();

    /// Sets an ADC channel of the board at `address` (volts, amperes) and
    /// emits its records; returns once they were handled.
    void setAdc(const BusModule& address, unsigned channel, double value, bool valid = true);
    void setGpio(const BusModule& address, unsigned channel, bool on, bool valid = true);
    void emit(const BusModule& address);

    template <typename Model>
    void withModel(const BusModule& address, const std::function<void(Model&)>& f)
    {
        m_engine->withModel<Model>(preSlot(address), f);
    }

    IUBlaze& ublaze() { return *m_link; }
    kxmbsim::Engine& engine() { return *m_engine; }
    kxsharedmemory::PvInterpreter& interpreter() { return m_interpreter; }
    IServiceLogger& serviceLogger() { return m_serviceLogger; }
};

/// A preamplifier command body (the bytes behind the 37-byte header) built
/// from entries, for comparing a whole body at once. Offsets count from the
/// start of the command.
class PreAmpBody
{
public:
    struct Layout
    {
        std::size_t size;
        std::size_t dacOffset;
        std::size_t potiOffset;
        std::size_t rfAttOffset;
    };
    static constexpr Layout kCde{107, 47, 87, 97};
    static constexpr Layout kFg{139, 59, 99, 0};

    explicit PreAmpBody(const Layout& layout) : m_layout(layout), m_bytes(layout.size - 37, 0) {}

    PreAmpBody& gpio(unsigned channel, bool on);
    /// Write code 1, additional bytes 0.
    PreAmpBody& dac(unsigned channel, std::uint32_t value);
    PreAmpBody& poti(unsigned channel, std::uint32_t value);
    PreAmpBody& rfAtt(std::uint32_t value);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    void _entry(std::size_t offset, std::uint32_t value);

    Layout m_layout;
    std::vector<std::uint8_t> m_bytes;
};

/// Checks a command's header (amplifier class, `type`, size, destination
/// byte of `address`) and its body.
void expectPreAmpCommand(const kxmbsim::LoggedCommand& command, unsigned type, const BusModule& address,
                         const PreAmpBody& body);

} // namespace businesslogic::vtx::hw::test
