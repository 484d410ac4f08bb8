#pragma once

#include <memory>

namespace businesslogic::vtx {

class IBusiness;

namespace hw {
class IHardware;
}

namespace helper {

/// Has the business object check the measured values after every
/// measurement cycle the hardware model announces: each announcement posts
/// one job to a pool of four threads of its own, so the driver's receive
/// thread never waits for a check. Jobs are not merged; up to four checks
/// run at once.
///
/// Threads: the announcements come on the driver's thread, the checks run
/// on the pool's; construction, unregisterPushValues and destruction belong
/// to the owner's thread and must never run inside a check or an
/// announcement (replacing the hardware's callback waits for a running
/// one). The hardware model and the business object must outlive the
/// connector.
class PushValueConnector
{
public:
    /// Starts the pool and registers with `hardware` for `business`.
    PushValueConnector(hw::IHardware& hardware, IBusiness& business);
    /// unregisterPushValues, then the pool ends.
    ~PushValueConnector();

    PushValueConnector(PushValueConnector const&) = delete;
    PushValueConnector& operator=(PushValueConnector const&) = delete;

    /// Replaces the hardware's measurement callback by one that posts a
    /// check of `business`.
    void registerBlToPushValues(IBusiness& business);
    /// Replaces the callback by one that does nothing, then waits until the
    /// posted checks have run and the pool's threads have ended. Afterwards
    /// the connector only waits for its destruction.
    void unregisterPushValues();

private:
    struct Pool;

    hw::IHardware& m_hardware;
    std::unique_ptr<Pool> m_pool;
};

} // namespace helper
} // namespace businesslogic::vtx
