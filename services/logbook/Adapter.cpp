#include "Adapter.h"

#include <boost/signals2/connection.hpp>

#include "tarvel/system/Log.h"

namespace lgb {

namespace {

constexpr const char* kTag = "KxVTxLogbook";

// Presents a signal without payload the way the base's connect_accessnode
// expects a node, so that the signal connection joins the base's undo list
// in its place between the publications.
struct SignalAsNode
{
    struct Changed
    {
        tarvel::system::signals::signal<void>& signal;
        boost::signals2::connection connect(std::function<void()> slot, bool /*callNow*/)
        {
            return signal.connect(std::move(slot));
        }
    } changed;
};

} // namespace

void connectToInterface(Adapter& adapter, ILogbook& logbook,
                        tarvel::vop::vtx::logbook::ProvidedConsumerInterface& consumer)
{
    tarvel::zol::app::Adapter& base = adapter;
    base.publish(*consumer.clear, [&logbook] { logbook.clear(); });
    base.publish(*consumer.fetch, [&logbook](std::int64_t from, std::int64_t until) {
        return logbook.fetch(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(until));
    });
    base.publish(*consumer.fetchAll, [&logbook] { return logbook.fetchAll(); });

    // Runs on the thread that changed the logbook, after its lock is free.
    // A failed write must not turn a stored entry into a failed call.
    SignalAsNode source{{logbook.updated}};
    base.connect_accessnode(
        source,
        [node = consumer.updated] {
            try {
                node->write(true);
                node->write(false);
            } catch (const std::exception& e) {
                TARVEL_LOG(error, kTag, "Can not write " << node->name() << ": " << e.what());
            }
        },
        false);
}

Adapter::Adapter(IVTxLogbook& logbooks, tarvel::vop::vtx::LogbookComponent& component)
{
    const auto serve = [this](ILogbook& logbook, tarvel::vop::vtx::logbook::ProvidedConsumerInterface& consumer,
                              tarvel::vop::vtx::logbook::ProvidedProducerInterface& producer) {
        connectToInterface(*this, logbook, consumer);
        publish(*producer.add, [&logbook](const tarvel::vop::vtx::logbook::Entry& entry) { logbook.add(entry); });
    };
    serve(logbooks.customer(), component.customer, component.customerProducer);
    serve(logbooks.service(), component.service, component.serviceProducer);
    // A stored setting for the front ends; it goes with the component.
    component.conf.useBrowserTimezone->publish();
}

Adapter::~Adapter() = default;

} // namespace lgb
