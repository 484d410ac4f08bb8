/*
 * Builds the driver's object tree over one shared-memory connection and runs it through its life:
 * construct, init, start, destroy. Construction starts the receive thread, discovers the fitted
 * boards and creates objects for them; init then reads the ACB typeplate and initialises the
 * boards, and start connects the process-value routes. Commands go out through m_ublaze, while
 * received messages enter at pushValueShm and pass through m_interpreter to the connected routes.
 */
#include "Hardware.h"

#include <chrono>
#include <variant>

#include "HardwareBuilder.h"
#include "HwLog.h"
#include "PvRoutes.h"
#include "UblazeLogging.h"
#include "acb/AcbCreator.h"
#include "amps/AmpFactory.h"
#include "amps/Amps.h"
#include "businesslogic/vtx/hw/board/Mutable.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "kxsharedmemory/ShmConnection.h"
#include "pab/PabFactory.h"
#include "pab/Pabs.h"
#include "pd/PdFactory.h"
#include "pd/Pds.h"
#include "ublaze/shm/ShmUblaze.h"

namespace businesslogic::vtx::hw {

namespace {

template <typename Table>
unsigned countPresent(const Table& table)
{
    unsigned count = 0;
    for (const auto& bus : table) {
        for (const auto& slot : bus) {
            count += slot.present ? 1 : 0;
        }
    }
    return count;
}

} // namespace

std::unique_ptr<IShmUBlaze> HardwareBuilder::createUBlaze(std::unique_ptr<kxsharedmemory::IShmConnection> connection) const
{
    return std::make_unique<ShmUblaze>(std::move(connection), std::chrono::milliseconds(4000), 3);
}

std::unique_ptr<IBoardReader> HardwareBuilder::createBoardReader() const
{
    return std::make_unique<BoardReader>();
}

std::unique_ptr<IAcb> HardwareBuilder::createAcb(IServiceLogger& serviceLogger, IUBlaze& ublaze) const
{
    return AcbCreator().create(serviceLogger, ublaze);
}

std::unique_ptr<IHardware> HardwareFactory::create() const
{
    auto connection = std::make_unique<kxsharedmemory::ShmConnection>();
    // The temporary builder is enough, because the constructor uses it only while it runs and
    // keeps no reference to it.
    return std::make_unique<Hardware>(std::move(connection), HardwareBuilder());
}

// m_connection is declared before m_ublaze, so the raw pointer is taken before the move hands
// ownership to the link. The receive callback captures this, which ties the object to its address;
// the deleted copy operations keep it there.
Hardware::Hardware(std::unique_ptr<kxsharedmemory::IShmConnection> connection, const HardwareBuilder& builder)
    : m_connection(connection.get()), m_ublaze(builder.createUBlaze(std::move(connection)))
{
    // Connected before the receive thread starts, so log texts have their routes from the first
    // message on.
    connectLogging(m_interpreter, m_connections);
    // Every command's acknowledgement arrives on the receive thread that
    // this starts, so it runs before the first command.
    m_connection->initPvAndStart([this](kxsharedmemory::ReceivedBuffer message) { pushValueShm(message); });

    // Discovery is itself a command and needs the running link. Its result decides which boards
    // the factories below are asked for.
    m_present = builder.createBoardReader()->presentBoards(*m_ublaze);
    m_acb = builder.createAcb(m_serviceLogger, *m_ublaze);
    m_switchPorts = std::make_unique<SwitchPorts>(*m_ublaze);
    KX_HW_LOG(info, "Hardware " << countPresent(m_present.pds) << "pds " << countPresent(m_present.amps) << "amps "
                                << countPresent(m_present.pabs) << "pabs");

    m_pds = std::make_unique<Pds>();
    m_pabs = std::make_unique<Pabs>();
    m_amps = std::make_unique<Amps>();
    m_pds->createInstances(m_present.pds, PdFactory(*m_ublaze, m_serviceLogger));
    m_pabs->createInstances(m_present.pabs, PabFactory(*m_ublaze, m_serviceLogger));
    m_amps->createInstances(m_present.amps, AmpFactory(m_serviceLogger, *m_ublaze));
}

Hardware::~Hardware()
{
    // Routes go first, so that a message still arriving before the stop no longer finds a way to a
    // board. The raw m_connection is still valid here, as m_ublaze is destroyed only after this
    // body.
    m_connections.clear();
    m_connection->stop();
}

bool Hardware::init()
{
    // Only this read decides the result. When it fails, neither the ACB outputs nor any board is
    // initialised.
    if (!m_acb->tp().read()) {
        KX_HW_LOG(error, "reading the ACB typeplate failed: the hardware is not initialised");
        return false;
    }
    m_acb->out().Init();
    m_pds->init();
    m_amps->init();
    m_pabs->init();
    return true;
}

void Hardware::start(bool enableWatchdog)
{
    connectPvCallbacks(m_connections, m_interpreter, *m_amps, *m_switchPorts, m_acb->in(), *m_pds, *m_pabs);
    // The parameter hides the method of the same name, hence the explicit this. The routes are
    // already connected when the watchdog is switched.
    this->enableWatchdog(enableWatchdog);
}

void Hardware::enableWatchdog(bool enable)
{
    KX_HW_LOG(info, "enable ublaze watchdog " << enable);
    // A refused command is only logged, so the caller of start does not learn of it.
    if (!m_acb->out().EnableUBlazeWd(enable)) {
        KX_HW_LOG(error, "switching the ublaze watchdog " << (enable ? "on" : "off") << " failed");
    }
}

IPds& Hardware::pds()
{
    return *m_pds;
}

IAmps& Hardware::amps()
{
    return *m_amps;
}

IPabs& Hardware::pabs()
{
    return *m_pabs;
}

bool Hardware::sendDirectUblazeCmd(const std::string& text)
{
    return m_ublaze->debugCmd(text);
}

const IShmUBlaze::DebugAnswer& Hardware::directUblazeCmdAnswers() const
{
    return m_ublaze->debugAck();
}

void Hardware::registerMeasurmentsUpdatedCb(const std::function<void()>& callback)
{
    m_acb->in().registerAdcsUpdatedCb(callback);
}

void Hardware::enableMuteMode(bool enabled)
{
    KX_HW_LOG(info, "enableMuteMode for hwdriver: " << enabled);
    // Covers the main amplifiers and, below, the ACB; other amplifiers and the detectors and
    // supplies are not touched. The visitor takes its wrapper by value, yet get() still reaches
    // the real board. The reference casts throw std::bad_cast if an input object does not
    // implement Mutable.
    for (auto& amp : m_amps->mainAmps()) {
        std::visit([enabled](auto board) { dynamic_cast<Mutable&>(board.get().in()).muteEnabled(enabled); }, amp);
    }
    dynamic_cast<Mutable&>(m_acb->in()).muteEnabled(enabled);
}

// Runs on the receive thread, which also delivers command acknowledgements. A route that sent a
// blocking command from here would wait for an answer that this same thread has to bring.
void Hardware::pushValueShm(const std::array<unsigned char, 1024>& message)
{
    m_interpreter.pv(message);
}

} // namespace businesslogic::vtx::hw
