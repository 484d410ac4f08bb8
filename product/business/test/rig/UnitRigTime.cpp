#include "rig/UnitRigTime.h"

#include <algorithm>
#include <stdexcept>

#include "kit/ManualTime.h"
#include "kxmbsim/Clock.h"
#include "kxmbsim/Engine.h"
#include "rig/RigWorker.h"

namespace businesslogic::vtx::test {

namespace {

using Members = std::vector<UnitRigTime::Member>;

void syncAll(Members const& members)
{
    for (auto const& member : members) {
        if (!member.engine->sync()) {
            throw std::runtime_error("the simulator did not deliver its records in time");
        }
    }
}

// On a member's worker only that one: it runs the rest of its queue
// itself, and waiting there for another worker that may wait for it in
// turn could block both.
void drainAll(Members const& members)
{
    for (auto const& member : members) {
        if (member.worker->onWorker()) {
            member.worker->drain();
            return;
        }
    }
    for (auto const& member : members) {
        member.worker->drain();
    }
}

} // namespace

void UnitRigTime::join(Member member, std::chrono::milliseconds slice)
{
    std::lock_guard lock(m_mutex);
    if (m_members.empty()) {
        m_slice = slice;
        setTestClockSleep([this](std::chrono::nanoseconds duration) {
            sleep(std::chrono::ceil<std::chrono::milliseconds>(duration));
        });
    }
    m_members.push_back(member);
}

void UnitRigTime::leave(RigWorker const* worker)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_members, [worker](Member const& m) { return m.worker == worker; });
    if (m_members.empty()) {
        setTestClockSleep({});
    }
}

void UnitRigTime::sleep(std::chrono::milliseconds duration)
{
    Members members;
    {
        // One sleep advances the clocks at a time; the workers are drained
        // without the lock, as their work may sleep too.
        std::lock_guard lock(m_mutex);
        members = m_members;
        while (duration.count() > 0) {
            auto const step = std::min(duration, m_slice);
            duration -= step;
            testClock().advance(step);
            for (auto const& member : members) {
                member.clock->advance(step);
            }
            syncAll(members);
        }
    }
    drainAll(members);
}

void UnitRigTime::settle()
{
    Members members;
    {
        std::lock_guard lock(m_mutex);
        members = m_members;
        syncAll(members);
    }
    drainAll(members);
}

std::shared_ptr<UnitRigTime> makeUnitRigTime()
{
    return std::make_shared<UnitRigTime>();
}

} // namespace businesslogic::vtx::test
