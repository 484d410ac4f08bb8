#pragma once

// What the PAB and detector tests share: the simulated MicroBlaze with the
// PAB and detector models (engine on a manual clock behind the fake
// connection) under a ShmUblaze, the process-value interpreter fed by the
// connection as the driver's root object feeds it, the service logger with
// a recording sink, and the captured log.

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/PabModel.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "ublaze/shm/ShmUblaze.h"

namespace businesslogic::vtx::hw::test {

struct ModuleOptions
{
    std::vector<kxmbsim::BoardSpec> boards;
    kxmbsim::models::PabModelOptions pab{};
    std::chrono::milliseconds timeout{std::chrono::seconds(2)};
};

class ModuleFixture : public ::testing::Test
{
public:
    /// Builds engine, connection and link and starts the connection.
    void start(ModuleOptions options);
    void TearDown() override;

    /// The hardware-access commands served, as whole commands (header and
    /// body).
    std::vector<std::vector<std::uint8_t>> hwAccesses();
    /// The text commands served ("#67 0 1 1").
    std::vector<std::string> texts();
    void clearServed() { m_engine->clearCommandLog(); }

    /// Emits every record of the board at `slot` and returns once they were
    /// handled.
    void emit(const kxmbsim::BoardSlot& slot);
    /// Hands `record` to the link's receive path as the MicroBlaze would.
    template <typename Record>
    void emitRecord(unsigned dataType, const Record& record)
    {
        std::vector<std::uint8_t> data(sizeof record);
        std::memcpy(data.data(), &record, sizeof record);
        m_engine->emitStatus(dataType, data);
        ASSERT_TRUE(m_engine->sync());
    }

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

} // namespace businesslogic::vtx::hw::test
