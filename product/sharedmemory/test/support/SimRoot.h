#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kx/testing/SandboxRoot.h"
#include "kxmbsim/MicroBlazeRings.h"
#include "kxsharedmemory/SimSandbox.h"

namespace kxsharedmemory::test {

/// The bytes of a text, as the peer produces them.
inline std::vector<std::uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

/// A sandbox root (KxRootDir) with the simulated devices laid out and
/// KxShmSimIrq naming its interrupt socket while the object lives.
class SimRoot
{
public:
    SimRoot();
    ~SimRoot();
    SimRoot(const SimRoot&) = delete;
    SimRoot& operator=(const SimRoot&) = delete;

    const kx::testing::SandboxRoot& sandbox() const { return m_sandbox; }
    const sim::SandboxLayout& layout() const { return m_layout; }
    /// The MicroBlaze's side (the simulator's ring side) over this
    /// sandbox's region and interrupt socket.
    std::unique_ptr<kxmbsim::MicroBlazeRings> makePeer() const;

private:
    kx::testing::SandboxRoot m_sandbox;
    sim::SandboxLayout m_layout;
    std::optional<std::string> m_previousIrq;
};

} // namespace kxsharedmemory::test
