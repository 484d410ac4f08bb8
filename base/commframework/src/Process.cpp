/*
 * Brings the communication layer up over the base frame and takes it down in reverse. init starts
 * the base frame, then the Redis transport, and hands back a guard; getTransporter serves the
 * transport while the initialised flag is set; shutdown stops the transport before it lets the
 * base frame go. The mutex covers the transport and base guard pointers, not the work done with
 * them.
 */
#include "tarvel/commframework/Process.h"

#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/ProtectedRun.h"

namespace tarvel::commframework {

Process::Process() = default;

Process::~Process() = default;

Process& Process::get()
{
    // Defined here, not inline: one instance for the whole program, however
    // many libraries reach it.
    static Process instance;
    return instance;
}

std::shared_ptr<tarvel::system::ScopedProcessShutdown<Process>> Process::init(int argc, const char** argv,
                                                                               unsigned threads)
{
    // A repeated init changes nothing and returns a null guard.
    if (m_initialised) {
        return {};
    }
    // Released on the way out when the transport cannot be made, which
    // shuts the base frame down again.
    auto guard = tarvel::system::Process::get().init(argc, argv);
    auto transport = createTransporter(
        Transporters::redis, [](std::function<void()> loop) { tarvel::system::protectedRun(loop); }, threads);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_transport = std::move(transport);
    }
    // Set after the transport is stored, so that getTransporter cannot pass its check and find a
    // null pointer.
    m_initialised = true;
    TARVEL_LOG(info, "libTarvelCommFramework", "Command line arguments: {" << [&] {
        std::string list;
        // Starts at 1 to leave out the program name: arguments a and b are logged as {a, b}.
        for (int i = 1; i < argc; ++i) {
            list += (i > 1 ? ", " : "") + std::string(argv[i]);
        }
        return list;
    }() << "}");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_systemGuard = std::move(guard);
    }
    return std::make_shared<tarvel::system::ScopedProcessShutdown<Process>>([](const char* message) {
        TARVEL_LOG(error, "libTarvelCommFramework",
                   "Stopping the transporter failed. Your DB may be left in a dirty state.\n: "
                       << (message != nullptr ? message : ""));
    });
}

std::shared_ptr<ITransport> Process::getTransporter() const
{
    if (!m_initialised) {
        TARVEL_LOG(warning, "libTarvelCommFramework",
                   "Trying to access the transporter before the process is initialized");
        TARVEL_THROW(CommunicationException, "Trying to access the transporter before the process is initialized");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transport;
}

void Process::shutdown()
{
    // The base frame goes last, after the transport has stopped.
    std::shared_ptr<tarvel::system::ScopedProcessShutdown<tarvel::system::Process>> systemGuard;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied rather than moved: if stopAndJoin throws, the member still holds the base frame.
        systemGuard = m_systemGuard;
    }
    if (m_initialised) {
        // Needs the flag still set, since getTransporter throws without it, and the mutex free,
        // since getTransporter locks it.
        getTransporter()->stopAndJoin();
        m_initialised = false;
    }
    std::shared_ptr<ITransport> transport;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        transport = std::move(m_transport);
        m_systemGuard.reset();
    }
    // Both pointers are dropped outside the lock, the transport first.
    transport.reset();
    systemGuard.reset();
}

} // namespace tarvel::commframework
