#pragma once

// What the PAB and detector tests share: the simulated MicroBlaze with the
// PAB and detector models (engine on a manual clock behind the fake
// connection) under a ShmUblaze, the process-value interpreter fed by the
// connection as the driver's root object feeds it, the service logger with
// a recording sink, and the captured log.

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/models/PabModel.h"

namespace businesslogic::vtx::hw::test {

struct ModuleOptions
{
    std::vector<kxmbsim::BoardSpec> boards;
    kxmbsim::models::PabModelOptions pab{};
    std::chrono::milliseconds timeout{std::chrono::seconds(2)};
};

class ModuleFixture : public BoardRig
{
public:
    /// Builds engine, connection and link and starts the connection.
    void start(ModuleOptions options);

    /// The hardware-access commands served, as whole commands (header and
    /// body).
    std::vector<std::vector<std::uint8_t>> hwAccesses();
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

};

} // namespace businesslogic::vtx::hw::test
