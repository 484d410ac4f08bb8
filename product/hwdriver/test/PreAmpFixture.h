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
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCdeIn.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFgIn.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/PreAmpModels.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "ublaze/shm/ShmUblaze.h"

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

class PreAmpFixture : public ::testing::Test
{
public:
    void SetUp() override { start(); }
    void TearDown() override;

    /// Builds engine, connection and link with the three preamplifiers and
    /// `boards` (one of them at a preamplifier's address replaces it), or
    /// with `boards` only, and starts the connection. SetUp starts with the
    /// three; call stop() first to start again with others.
    void start(const std::vector<ExtraBoard>& boards = {}, bool only = false);
    void stop();

    void route(const BusModule& address, IPreAmpCdeIn& in);
    void route(const BusModule& address, IPreAmpFgIn& in);

    /// The hardware-access commands served (once all is served).
    std::vector<kxmbsim::LoggedCommand> hwAccesses();
    /// The text commands served ("#59 0 1 92 60 2").
    std::vector<std::string> texts();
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
    std::string logs() const { return m_logs.output(); }
    std::size_t countInLogs(const std::string& part) const;
    std::vector<tarvel::vop::vtx::logbook::Entry> entries() const;

protected:
    tarvel::system::test::LoggingFixture m_logs;
    std::shared_ptr<kxmbsim::ManualClock> m_engineClock = std::make_shared<kxmbsim::ManualClock>();
    std::shared_ptr<kxmbsim::Engine> m_engine;
    kxmbsim::FakeShmConnection* m_connection = nullptr;
    kxsharedmemory::PvInterpreter m_interpreter;
    std::unique_ptr<ShmUblaze> m_link;
    tarvel::system::ConnectionGuard m_routes;
    ServiceLogger m_serviceLogger;

private:
    mutable std::mutex m_entriesMutex;
    std::vector<tarvel::vop::vtx::logbook::Entry> m_entries;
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
