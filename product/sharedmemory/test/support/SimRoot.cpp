/*
 * Points the process environment at a newly laid out sandbox for the object's lifetime, then
 * restores the earlier setting.
 */
#include "SimRoot.h"

#include <cstdlib>

#include "kxsharedmemory/PlatformCreator.h"

namespace kxsharedmemory::test {

SimRoot::SimRoot() : m_layout(sim::createSandbox(m_sandbox.path()))
{
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    if (const char* previous = std::getenv(kSimIrqEnv)) {
        m_previousIrq = previous;
    }
    ::setenv(kSimIrqEnv, m_layout.irqSocket.c_str(), 1);
}

SimRoot::~SimRoot()
{
    if (m_previousIrq) {
        ::setenv(kSimIrqEnv, m_previousIrq->c_str(), 1);
    } else {
        ::unsetenv(kSimIrqEnv);
    }
}

std::unique_ptr<kxmbsim::MicroBlazeRings> SimRoot::makePeer() const
{
    return std::make_unique<kxmbsim::MicroBlazeRings>(m_layout.regionFile, m_layout.irqSocket);
}

} // namespace kxsharedmemory::test
