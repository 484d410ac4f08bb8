#include "LogbookInterfaces.h"

#include "TarvelVop/converter/vtx/logbook/EntriesConverter.h"
#include "TarvelVop/converter/vtx/logbook/EntryConverter.h"
#include "TarvelVop/detail/SchemaText.h"

namespace tarvel::vop {

namespace detail {

void checkArguments(const tarvel::commframework::FunctionNodeValidator& validator, const Json::Value& args)
{
    try {
        validator.validate(args);
    } catch (const std::invalid_argument& e) {
        // The reason names the whole argument text, which a caller may make
        // as long as it likes; the log gets its start.
        constexpr std::size_t maxLength = 1024;
        const std::string reason = e.what();
        if (reason.size() <= maxLength) {
            throw;
        }
        throw std::invalid_argument(reason.substr(0, maxLength) + "... (cut)");
    }
}

} // namespace detail

namespace common {

void ProvidedTriggerFunctionNode::publish(std::function<void()> handler)
{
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
        call(EntryConverter::fromJsonToVal(args["entry"]));
        return Json::Value();
    });
}

void ProvidedFetchNode::publish(std::function<Entries(std::int64_t, std::int64_t)> handler)
{
    publishWith(std::move(handler), [](std::function<Entries(std::int64_t, std::int64_t)>& call, Json::Value& args) {
        const std::int64_t from = args["from"].asInt64();
        const std::int64_t until = args["until"].asInt64();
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

namespace {

constexpr const char* reader = R"(["reader"])";
constexpr const char* operatorRole = R"(["operator"])";
constexpr const char* nobody = "[]";
constexpr const char* noArguments = R"({"type": "object", "properties": {}, "additionalProperties": false})";
constexpr const char* noResult = R"({"type": "null"})";

std::string function(const char* readRoles, const char* writeRoles, const std::string& argumentType,
                     const std::string& resultType, unsigned timeoutMs)
{
    return std::string(R"({"permissions" : {"read": )") + readRoles + R"(, "write": )" + writeRoles + "}, " +
           R"("functionNodeType": {"argumentType": )" + argumentType + R"(,"resultType": )" + resultType + "}" +
           R"(, "timeoutInMs" : )" + std::to_string(timeoutMs) + " }";
}

std::string booleanValue(const char* writeRoles, bool readOnly, bool store)
{
    return std::string(R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": )") +
           writeRoles + R"(}, "readOnly": )" + (readOnly ? "true" : "false") + R"(, "store": )" +
           (store ? "true" : "false") + "}";
}

} // namespace

std::string updated() { return booleanValue(nobody, true, false); }

std::string fetch()
{
    const std::string arguments = vop::detail::schema::Object()
                                      .field("from", vop::detail::schema::signedNumber)
                                      .field("until", vop::detail::schema::signedNumber)
                                      .text();
    return function(reader, reader, arguments, EntriesConverter::getTypeDesc(), 10000);
}

std::string fetchAll() { return function(reader, reader, noArguments, EntriesConverter::getTypeDesc(), 10000); }

std::string clear() { return function(operatorRole, operatorRole, noArguments, noResult, 5000); }

std::string add()
{
    const std::string arguments = vop::detail::schema::Object().field("entry", EntryConverter::getTypeDesc()).text();
    return function(reader, nobody, arguments, noResult, 5000);
}

std::string useBrowserTimezone() { return booleanValue(reader, false, true); }

} // namespace metadata

namespace {

template <class Node>
std::shared_ptr<Node> makeFunctionNode(tarvel::zol::Interface& iface, const char* node, const std::string& meta)
{
    return std::make_shared<Node>(iface.transportContext(), iface.name() + node, meta);
}

} // namespace

ProvidedConsumerInterface::ProvidedConsumerInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                                     const std::string& name)
    : Interface(std::move(transport), name, false)
{
    updated = std::make_shared<tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::BoolConverter>>(
        transportContext(), this->name() + ":updated", metadata::updated(), false);
    fetch = makeFunctionNode<ProvidedFetchNode>(*this, ":fetch", metadata::fetch());
    fetchAll = makeFunctionNode<ProvidedFetchAllNode>(*this, ":fetchAll", metadata::fetchAll());
    clear = makeFunctionNode<common::ProvidedTriggerFunctionNode>(*this, ":clear", metadata::clear());
    add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*updated));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*fetch));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*fetchAll));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*clear));
}

ProvidedConsumerInterface::~ProvidedConsumerInterface()
{
    remove_node(*clear);
    remove_node(*fetchAll);
    remove_node(*fetch);
    remove_node(*updated);
    clear.reset();
    fetchAll.reset();
    fetch.reset();
    updated.reset();
}

ProvidedProducerInterface::ProvidedProducerInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                                     const std::string& name)
    : Interface(std::move(transport), name, false)
{
    add = makeFunctionNode<ProvidedAddNode>(*this, ":add", metadata::add());
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*add));
}

ProvidedProducerInterface::~ProvidedProducerInterface()
{
    remove_node(*add);
    add.reset();
}

ProvidedconfInterface::ProvidedconfInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                             const std::string& name)
    : Interface(std::move(transport), name, false)
{
    useBrowserTimezone = std::make_shared<tarvel::zol::ProvidedValueNode<tarvel::zol::BoolConverter>>(
        transportContext(), this->name() + ":useBrowserTimezone", metadata::useBrowserTimezone(), true);
    add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*useBrowserTimezone));
}

ProvidedconfInterface::~ProvidedconfInterface()
{
    remove_node(*useBrowserTimezone);
    useBrowserTimezone.reset();
}

} // namespace vtx::logbook

namespace vtx {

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
    remove(conf);
    remove(serviceProducer);
    remove(service);
    remove(customerProducer);
    remove(customer);
}

} // namespace vtx

} // namespace tarvel::vop
