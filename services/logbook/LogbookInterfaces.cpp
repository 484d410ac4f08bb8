/*
 * Turns calls that arrive as JSON into typed handler calls, and builds the logbook component's
 * nodes, interfaces and metadata texts. A node's publish hands its typed handler and a small
 * wrapper to publishWith, which checks the arguments and then runs the wrapper under the handler's
 * lock; the wrapper decodes the arguments and encodes the result. The argument check is built from
 * the metadata text the node is made with, so schema and wrapper must agree. Constructors register
 * nodes with their interface and interfaces with the component; destructors undo this backwards.
 */
#include "LogbookInterfaces.h"

#include "TarvelVop/converter/vtx/logbook/EntriesConverter.h"
#include "TarvelVop/converter/vtx/logbook/EntryConverter.h"
#include "TarvelVop/detail/InterfaceNodes.h"
#include "TarvelVop/detail/Metadata.h"
#include "TarvelVop/detail/SchemaText.h"

namespace tarvel::vop {

namespace common {

void ProvidedTriggerFunctionNode::publish(std::function<void()> handler)
{
    // The handler gives no value, so the wrapper answers with a default Json::Value, which the
    // caller sees as null.
    publishWith(std::move(handler), [](std::function<void()>& call, Json::Value&) {
        call();
        return Json::Value();
    });
}

} // namespace common

namespace vtx::logbook {

void ProvidedAddNode::publish(std::function<void(const Entry&)> handler)
{
    publishWith(std::move(handler), [](std::function<void(const Entry&)>& call, Json::Value& args) {
        // On a missing key this operator[] would insert a null member instead of failing. The
        // argument check in publishWith runs first and refuses a call without "entry", so the
        // converter gets a present member.
        call(EntryConverter::fromJsonToVal(args["entry"]));
        return Json::Value();
    });
}

void ProvidedFetchNode::publish(std::function<Entries(std::int64_t, std::int64_t)> handler)
{
    publishWith(std::move(handler), [](std::function<Entries(std::int64_t, std::int64_t)>& call, Json::Value& args) {
        // Both positions are read at their full 64 bits; narrowing them to 32 is left to the
        // handler the adapter publishes.
        const std::int64_t from = args["from"].asInt64();
        const std::int64_t until = args["until"].asInt64();
        // The list is encoded inside the wrapper, still under the shared lock, so unpublish waits
        // for the encoding as well as for the handler.
        return EntriesConverter::fromValToJsonValue(call(from, until));
    });
}

void ProvidedFetchAllNode::publish(std::function<Entries()> handler)
{
    publishWith(std::move(handler), [](std::function<Entries()>& call, Json::Value&) {
        return EntriesConverter::fromValToJsonValue(call());
    });
}

namespace metadata {

namespace md = vop::detail::metadata;
namespace schema = vop::detail::schema;

std::string updated() { return md::plainValue(schema::flag, {md::reader}, {}, true, false); }

std::string fetch()
{
    // The field names must equal the keys ProvidedFetchNode::publish reads. If "from" were renamed
    // only here, calls with the old name would be refused, and calls with the new one would leave
    // the wrapper reading a null, which asInt64 gives as 0.
    const std::string arguments =
        schema::Object().field("from", schema::signedNumber).field("until", schema::signedNumber).text();
    return md::function({md::reader}, {md::reader}, schema::functionType(arguments, EntriesConverter::getTypeDesc()),
                        10000);
}

std::string fetchAll()
{
    return md::function({md::reader}, {md::reader},
                        schema::functionType(schema::noArgument, EntriesConverter::getTypeDesc()), 10000);
}

std::string clear()
{
    return md::function({md::operatorRole}, {md::operatorRole},
                        schema::functionType(schema::noArgument, schema::noResult), 5000);
}

std::string add()
{
    // The schema comes from the same converter that decodes the entry in ProvidedAddNode::publish.
    const std::string arguments = schema::Object().field("entry", EntryConverter::getTypeDesc()).text();
    return md::function({md::reader}, {}, schema::functionType(arguments, schema::noResult), 5000);
}

std::string useBrowserTimezone() { return md::plainValue(schema::flag, {md::reader}, {md::reader}, false, true); }

} // namespace metadata

using vop::detail::makeNode;
using vop::detail::releaseNode;

ProvidedConsumerInterface::ProvidedConsumerInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                                     const std::string& name)
    : Interface(std::move(transport), name, false)
{
    updated = makeNode<tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::BoolConverter>>(*this, "updated",
                                                                                           metadata::updated(), false);
    fetch = makeNode<ProvidedFetchNode>(*this, "fetch", metadata::fetch());
    fetchAll = makeNode<ProvidedFetchAllNode>(*this, "fetchAll", metadata::fetchAll());
    clear = makeNode<common::ProvidedTriggerFunctionNode>(*this, "clear", metadata::clear());
    // add_node gets the nodes by reference to their generic bases; the shared pointers stay in the
    // members, for the destructor to release.
    add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*updated));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*fetch));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*fetchAll));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*clear));
}

ProvidedConsumerInterface::~ProvidedConsumerInterface()
{
    releaseNode(*this, clear);
    releaseNode(*this, fetchAll);
    releaseNode(*this, fetch);
    releaseNode(*this, updated);
}

ProvidedProducerInterface::ProvidedProducerInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                                     const std::string& name)
    : Interface(std::move(transport), name, false)
{
    add = makeNode<ProvidedAddNode>(*this, "add", metadata::add());
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*add));
}

ProvidedProducerInterface::~ProvidedProducerInterface() { releaseNode(*this, add); }

ProvidedconfInterface::ProvidedconfInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                             const std::string& name)
    : Interface(std::move(transport), name, false)
{
    useBrowserTimezone = makeNode<tarvel::zol::ProvidedValueNode<tarvel::zol::BoolConverter>>(
        *this, "useBrowserTimezone", metadata::useBrowserTimezone(), true);
    add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*useBrowserTimezone));
}

ProvidedconfInterface::~ProvidedconfInterface() { releaseNode(*this, useBrowserTimezone); }

} // namespace vtx::logbook

namespace vtx {

// The transport is copied, not moved, because the base and then five members take it in turn; a
// move would leave the later ones with a null pointer. With the name "logbook" the first interface
// becomes "logbook:customer".
LogbookComponent::LogbookComponent(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                   const std::string& name, const tarvel::zol::BindingInfo&)
    : Component(transport, name),
      customer(transport, name + ":customer"),
      customerProducer(transport, name + ":customerProducer"),
      service(transport, name + ":service"),
      serviceProducer(transport, name + ":serviceProducer"),
      conf(transport, name + ":conf")
{
    add(customer);
    add(customerProducer);
    add(service);
    add(serviceProducer);
    add(conf);
}

LogbookComponent::~LogbookComponent()
{
    // The destructor body runs before the members are destroyed, so the component lets go of each
    // interface while it still exists.
    remove(conf);
    remove(serviceProducer);
    remove(service);
    remove(customerProducer);
    remove(customer);
}

} // namespace vtx

} // namespace tarvel::vop
