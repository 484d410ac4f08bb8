#pragma once

// The simulated unit in process: the simulator's engine for a scenario on a
// manual clock, and the hardware factory that builds the driver's hardware
// model on it as the business process's factory builds it on the
// simulator process.

#include <memory>
#include <utility>

#include "businesslogic/vtx/hw/HardwareFactory.h"

namespace kxmbsim {
class Engine;
class ManualClock;
struct Scenario;
namespace plant {
class Plant;
}
} // namespace kxmbsim

namespace businesslogic::vtx::test {

/// The engine with the scenario's models and plant; nothing happens on it
/// until its clock is advanced (or a control call emits).
struct InProcessUnit
{
    explicit InProcessUnit(kxmbsim::Scenario const& scenario);

    std::shared_ptr<kxmbsim::ManualClock> clock;
    /// Null for a scenario without one.
    std::shared_ptr<kxmbsim::plant::Plant> plant;
    std::shared_ptr<kxmbsim::Engine> engine;
};

/// Each create() connects a new hardware model to the engine (the engine
/// has one connection at a time).
class InProcessHardwareFactory : public hw::HardwareFactory
{
public:
    explicit InProcessHardwareFactory(std::shared_ptr<kxmbsim::Engine> engine) : m_engine(std::move(engine)) {}

    std::unique_ptr<hw::IHardware> create() const override;

private:
    std::shared_ptr<kxmbsim::Engine> m_engine;
};

} // namespace businesslogic::vtx::test
