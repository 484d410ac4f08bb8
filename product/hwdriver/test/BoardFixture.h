#pragma once

// What the board tests share: the simulated MicroBlaze with the ACB model
// (engine on a manual clock behind the fake connection) under a ShmUblaze,
// the process-value interpreter fed by the connection as the driver's root
// object feeds it, the service logger with a recording sink, and the
// captured log.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "Records.h"
#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/models/AcbModel.h"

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

class BoardFixture : public BoardRig
{
public:
    /// Builds engine, connection and link and starts the connection.
    void start(BoardOptions options = {});

    // Commands, as the engine decoded them.

    /// Everything served, once all is served.
    std::vector<kxmbsim::LoggedCommand> served();
    /// The hardware-access commands served.
    std::vector<kxmbsim::LoggedCommand> hwAccesses();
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
};

} // namespace businesslogic::vtx::hw::test
