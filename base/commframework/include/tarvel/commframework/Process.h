#pragma once

// The framework's part of the process frame: the transport of the process.
//
//     auto guard = tarvel::commframework::Process::get().init(argc, argv, 5);
//     auto transport = tarvel::commframework::Process::get().getTransporter();
//     ...
//     guard.reset();   // stops the transport, then shuts the base frame down

#include <atomic>
#include <memory>
#include <mutex>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/system/Process.h"

namespace tarvel::commframework {

class ITransport;

/// One instance per process, reached through get(). init and shutdown are
/// for the main thread; getTransporter may be called from any thread.
class Process
{
public:
    /// Programs never construct it themselves; they use get().
    Process();
    /// Releases the transport and the base frame guard without stopping
    /// anything: the transport is stopped only through shutdown().
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    /// The one instance, shared by every library of the process.
    static Process& get();

    /// Initialises the base frame (tarvel::system::Process::init with the
    /// same arguments) and creates the Redis transport with `threads`
    /// callback workers, each loop run through protectedRun. Returns the
    /// shutdown guard, or an empty pointer when already initialised. A
    /// failed transport creation propagates (CommunicationException when
    /// the local servers cannot be reached); the process then stays not
    /// initialised and the base frame is shut down again.
    std::shared_ptr<tarvel::system::ScopedProcessShutdown<Process>> init(int argc, const char** argv,
                                                                          unsigned threads);

    /// The transport; CommunicationException "Trying to access the
    /// transporter before the process is initialized" before init and after
    /// shutdown.
    std::shared_ptr<ITransport> getTransporter() const;

    /// Stops the transport (stopAndJoin), releases it, then releases the
    /// base frame guard, so the base frame is shut down last. A second call
    /// only releases what is left. A CommunicationException from stopping
    /// leaves the process initialised and propagates.
    void shutdown();

private:
    // Set only after m_transport holds the transport.
    std::atomic<bool> m_initialised{false};
    // Guards m_systemGuard and m_transport: getTransporter may run on any
    // thread while the main thread shuts down.
    mutable std::mutex m_mutex;
    std::shared_ptr<tarvel::system::ScopedProcessShutdown<tarvel::system::Process>> m_systemGuard;
    std::shared_ptr<ITransport> m_transport;
};

} // namespace tarvel::commframework

namespace tarvel::system {

/// The framework process's shutdown guard reports a failed stop of the
/// transport.
template <>
struct ShutdownFailureOf<tarvel::commframework::Process>
{
    using type = tarvel::commframework::CommunicationException;
};

} // namespace tarvel::system
