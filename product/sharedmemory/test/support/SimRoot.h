#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ShmTestPeer.h"
#include "kx/testing/SandboxRoot.h"
#include "kxsharedmemory/SimSandbox.h"

namespace kxsharedmemory::test {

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
    /// A new peer over this sandbox's region and socket.
    std::unique_ptr<ShmTestPeer> makePeer() const;

private:
    kx::testing::SandboxRoot m_sandbox;
    sim::SandboxLayout m_layout;
    std::optional<std::string> m_previousIrq;
};

} // namespace kxsharedmemory::test
