#pragma once

// The time of in-process rigs that run together in one process: the
// product's test clock and its sleep hook are the process's, so every rig
// alive at once must move on the same time (see makeUnitRigTime).

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace kxmbsim {
class Engine;
class ManualClock;
} // namespace kxmbsim

namespace businesslogic::vtx::test {

class RigWorker;

/// The members' simulators and workers. A sleep advances the test clock
/// and every member's simulator clock slice by slice (one sleep at a time,
/// each slice's records delivered), then drains the members' workers. The
/// first member installs the test clock's sleep, the last one to leave
/// takes it out. Any thread; a member leaves before its parts go, when no
/// sleep of the time runs any more.
class UnitRigTime
{
public:
    struct Member
    {
        kxmbsim::ManualClock* clock;
        kxmbsim::Engine* engine;
        RigWorker* worker;
    };

    /// The first member's slice is the time's.
    void join(Member member, std::chrono::milliseconds slice);
    void leave(RigWorker const* worker);

    /// Throws std::runtime_error when a simulator did not deliver its
    /// records in time.
    void sleep(std::chrono::milliseconds duration);
    /// Every simulator's due records delivered, the workers drained.
    void settle();

private:
    std::vector<Member> _members();

    std::mutex m_mutex; // guards the members and the slice; one advance at a time
    std::vector<Member> m_members;
    std::chrono::milliseconds m_slice{20};
};

/// A new time to share among rigs.
std::shared_ptr<UnitRigTime> makeUnitRigTime();

} // namespace businesslogic::vtx::test
