#pragma once

// What the board tests share: the simulated MicroBlaze with the ACB model
// (engine on a manual clock behind the fake connection) under a ShmUblaze,
// the process-value interpreter fed by the connection as the driver's root
// object feeds it, the service logger with a recording sink, and the
// captured log.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Records.h"
#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/AcbModel.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "ublaze/shm/ShmUblaze.h"

namespace businesslogic::vtx::hw::test {

/// The version text of the simulated MicroBlaze (one word, as the driver
/// reads it).
inline constexpr const char* kVersion = "KX-MB-2.4.1";

struct BoardOptions
{
    std::chrono::milliseconds timeout{std::chrono::seconds(2)};
    unsigned attempts = 3;
    /// The ACB's EEPROM image; none: erased.
    std::optional<std::vector<std::uint8_t>> acbEeprom;
};

class BoardFixture : public ::testing::Test
{
public:
    /// Builds engine, connection and link and starts the connection.
    void start(BoardOptions options = {});
    void TearDown() override;

    // Commands, as the engine decoded them.

    /// Everything served, once all is served.
    std::vector<kxmbsim::LoggedCommand> served();
    /// The hardware-access commands served.
    std::vector<kxmbsim::LoggedCommand> hwAccesses();
    /// The text commands served ("#28 0").
    std::vector<std::string> texts();
    void clearServed() { m_engine->clearCommandLog(); }

    // Process values.

    /// Routes the interpreter's ACB records to `in` (and its switch records
    /// to `ports`), as the root object does.
    void route(IAcbIn& in);
    void route(SwitchPorts& ports);
    void setPv(const char* table, unsigned channel, const kxmbsim::ChannelValue& value);
    /// Emits every record of the ACB and returns once they were handled.
    void emitAcb();

    void withModel(const std::function<void(kxmbsim::models::AcbModel&)>& f);

    // Logs and the service logbook.

    std::string logs() const { return m_logs.output(); }
    std::size_t countInLogs(const std::string& part) const;
    /// The service-logbook entries the sink received.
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

} // namespace businesslogic::vtx::hw::test
