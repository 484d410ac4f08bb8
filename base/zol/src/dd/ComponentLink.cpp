/*
 * Links the provided nodes of one component to the data distribution. Adding an interface
 * registers its nodes and connects their signals, so that a local change, call or result becomes a
 * DDMessage on newUpdateSignal; onNewMessage takes the opposite path and applies a received
 * message to the node it names. The master flag decides who answers full update requests, relays
 * messages and publishes call results. The node maps hold plain pointers, so a node has to be
 * removed before it is destroyed. Where both mutexes are needed, the node mutex is taken before
 * the publish mutex.
 */
#include "tarvel/zol/dd/ComponentLink.h"

#include <map>
#include <optional>

#include <json/value.h>

#include "DdDetail.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/commframework/ProvidedNode.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/Interface.h"

namespace tarvel::zol::dd {

namespace {

using detail::logTag;
constexpr const char* exciterNode = "activeExciter";

/// genericRead of each node, in their order; the keys of the nodes that
/// share a back-end client are read in one step (one round trip for all
/// instead of one each), and genericRead decides only where that gave
/// nothing.
std::vector<std::string> readValues(const std::vector<const GenericProvidedValueNode*>& nodes)
{
    // Stays empty for a node whose value the grouped read did not deliver; that is what sends it
    // to genericRead at the end.
    std::vector<std::optional<std::string>> values(nodes.size());
    std::map<tarvel::commframework::IBackendClient*, std::vector<std::size_t>> byClient;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // A node without a framework node joins no group and is read through genericRead alone.
        if (const auto* framework = nodes[i]->valueNode()) {
            byClient[framework->client().get()].push_back(i);
        }
    }
    for (const auto& [client, indices] : byClient) {
        std::vector<std::string> keys;
        keys.reserve(indices.size());
        for (const std::size_t i : indices) {
            keys.push_back(nodes[i]->valueNode()->name());
        }
        try {
            auto read = client->readNodes(keys);
            // The k-th answer belongs to the k-th key, and indices[k] leads back to the node. If
            // nodes 0 and 2 share a client, indices is {0, 2} and read[1] lands in values[2]. A
            // reply shorter than the key list leaves the remaining values empty.
            for (std::size_t k = 0; k < indices.size() && k < read.size(); ++k) {
                values[indices[k]] = std::move(read[k]);
            }
        } catch (const tarvel::commframework::CommunicationException&) {
            // Each node's own read tells what there is.
        }
    }
    std::vector<std::string> texts;
    texts.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        texts.push_back(values[i] ? std::move(*values[i]) : nodes[i]->genericRead());
    }
    return texts;
}

} // namespace

std::unique_ptr<IComponentLink> createProxyComponentLink(std::string componentName,
                                                         const std::vector<std::string>& criticalNodeNames,
                                                         std::shared_ptr<tarvel::commframework::ITransport> transport);

// The transport is used by the proxy link only; a normal link works on the nodes it is given and
// drops the argument. A mode outside the two cases yields a null pointer.
std::unique_ptr<IComponentLink> createComponentLink(DDMode mode, std::string componentName,
                                                    const std::vector<std::string>& criticalNodeNames,
                                                    std::shared_ptr<tarvel::commframework::ITransport> transport)
{
    switch (mode) {
    case DDMode::normal:
        return std::make_unique<ComponentLink>(std::move(componentName), criticalNodeNames);
    case DDMode::proxy:
        return createProxyComponentLink(std::move(componentName), criticalNodeNames, std::move(transport));
    }
    return nullptr;
}

ComponentLink::ComponentLink(std::string componentName, const std::vector<std::string>& criticalNodeNames)
    : m_componentName(std::move(componentName)), m_criticalNodeNames(criticalNodeNames)
{
}

// The slots connected in addNode capture this, so they have to be detached before the members go.
// Value nodes are detached through their stored connections; for function nodes no connections are
// kept, and resetInternFlow is called on each one still registered.
ComponentLink::~ComponentLink()
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    for (auto& [name, connections] : m_valueNodeConnections) {
        for (auto& connection : connections) {
            connection.disconnect();
        }
    }
    for (auto& [name, node] : m_functionNodes) {
        node->internals().resetInternFlow();
    }
}

// Changes only the flag. The function node slots and the message handlers test it when they run,
// so a change of role needs no reconnecting.
void ComponentLink::setAsMaster(bool master)
{
    m_master = master;
}

// Splits "Comp:If:node" into its three parts. Any other number of pieces, such as "If:node" or a
// name with a third colon, gives three empty strings instead of an error.
std::tuple<std::string, std::string, std::string> ComponentLink::nodeNameToParts(const std::string& name)
{
    const auto parts = detail::splitAll(name, ':');
    if (parts.size() != 3) {
        return {};
    }
    return {parts[0], parts[1], parts[2]};
}

// Counterpart of nodeNameToParts for incoming messages: these carry only interface and node name,
// and the own component name is put in front here. The sending component may therefore have a
// different name.
std::string ComponentLink::fullName(const std::string& ifName, const std::string& nodeName) const
{
    return m_componentName + ":" + ifName + ":" + nodeName;
}

// Sends one message at a time, whichever thread a node signal fires on. The mutex is recursive
// because _answerFullUpdateRequest already holds it when it calls this.
void ComponentLink::publishNewUpdate(const DDMessage& message)
{
    std::lock_guard<std::recursive_mutex> lock(m_publishMutex);
    newUpdateSignal(message);
}

// Holds the node mutex for the whole interface, since the addNode overloads change the maps
// without locking themselves. An interface without provided nodes adds nothing and is not logged.
void ComponentLink::addInterface(const Interface& interface)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    auto& introspection = interface.interfaceIntrospection();
    const auto valueNames = introspection.providedValueNodes();
    const auto functionNames = introspection.providedFunctionNodes();
    if (!valueNames.empty() || !functionNames.empty()) {
        TARVEL_LOG(info, logTag, "add interface " << interface.name() << " to data distributor");
    }
    for (const auto& name : valueNames) {
        addNode(introspection.providedValueNode(name));
    }
    for (const auto& name : functionNames) {
        addNode(introspection.providedFunctionNode(name));
    }
}

// Like addInterface, takes the lock that the removeNode overloads rely on. The nodes must still
// exist here, as their names and signals are used to detach them.
void ComponentLink::removeInterface(const Interface& interface)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    TARVEL_LOG(info, logTag, "remove interface " << interface.name() << " from data distributor");
    auto& introspection = interface.interfaceIntrospection();
    for (const auto& name : introspection.providedValueNodes()) {
        removeNode(introspection.providedValueNode(name));
    }
    for (const auto& name : introspection.providedFunctionNodes()) {
        removeNode(introspection.providedFunctionNode(name));
    }
}

// The first registration of a name wins. A second call returns before anything is connected, so
// one change is not published twice. The caller holds the node mutex.
void ComponentLink::addNode(GenericProvidedValueNode& node)
{
    const std::string& name = node.name();
    if (m_valueNodes.count(name) != 0) {
        return;
    }
    TARVEL_LOG(debug, logTag, "add node " << name << " to data distributor");
    m_valueNodes.emplace(name, &node);
    // The component part is dropped: messages name a node by interface and node name, and the
    // receiver adds its own component.
    const auto [component, ifName, nodeName] = nodeNameToParts(name);
    std::vector<boost::signals2::connection> connections;
    // The init captures copy the names, because a lambda cannot capture structured bindings
    // directly in C++17 and the slot outlives this call.
    connections.push_back(node.genericChanged.connect(
        [this, ifName = ifName, nodeName = nodeName](const std::string& value) {
            if (nodeName == exciterNode) {
                TARVEL_LOG(info, logTag, nodeName << " change: " << value);
            }
            publishNewUpdate(DDMessage(DDMessageType::valueUpdate, ifName, nodeName, value));
        },
        false));
    connections.push_back(node.unpublished.connect([this, ifName = ifName, nodeName = nodeName] {
        publishNewUpdate(DDMessage(DDMessageType::unpublishValue, ifName, nodeName, std::string()));
    }));
    // Kept under the node name so that removeNode and the destructor can cut exactly these
    // connections.
    m_valueNodeConnections[name] = std::move(connections);
}

// Wires a function node into the distribution. Calls are forwarded in either role, while results
// and the publish and unpublish notices go out only from the master. The caller holds the node
// mutex, and a name that is already registered is left as it is.
void ComponentLink::addNode(GenericProvidedFunctionNode& node)
{
    const std::string& name = node.name();
    if (m_functionNodes.count(name) != 0) {
        return;
    }
    TARVEL_LOG(debug, logTag, "add node " << name << " to data distributor");
    m_functionNodes.emplace(name, &node);
    const auto [component, ifName, nodeName] = nodeNameToParts(name);
    auto& function = node.internals();
    function.newCallSignal.connect([this, ifName = ifName, nodeName = nodeName](const std::string& request) {
        publishNewUpdate(DDMessage(DDMessageType::functionCallTrigger, ifName, nodeName, request));
    });
    // Replaces the node's own result publisher: on a slave the caller gets
    // the master's result instead of the local one.
    function.callResultSignal.disconnect_all_slots();
    function.callResultSignal.connect(
        [this, &function, ifName = ifName, nodeName = nodeName](const std::string& result) {
            // A slave drops its local result here. The one for its caller arrives later as a
            // functionCallResult message and goes through publishFunctionCallResult.
            if (!m_master) {
                return;
            }
            publishNewUpdate(DDMessage(DDMessageType::functionCallResult, ifName, nodeName, result));
            function.publishNewCallResult(result);
        });
    function.publishSignal.connect([this, ifName = ifName, nodeName = nodeName] {
        if (m_master) {
            publishNewUpdate(DDMessage(DDMessageType::publishFunctionCall, ifName, nodeName, std::string()));
        }
    });
    function.unpublishSignal.connect([this, ifName = ifName, nodeName = nodeName] {
        if (m_master) {
            publishNewUpdate(DDMessage(DDMessageType::unpublishFunctionCall, ifName, nodeName, std::string()));
        }
    });
}

// Disconnects before erasing, so that no later change of the node calls into this link. A name
// that was never added passes through without effect.
void ComponentLink::removeNode(GenericProvidedValueNode& node)
{
    const std::string& name = node.name();
    TARVEL_LOG(debug, logTag, "remove node " << name << " from data distributor");
    const auto it = m_valueNodeConnections.find(name);
    if (it != m_valueNodeConnections.end()) {
        for (auto& connection : it->second) {
            connection.disconnect();
        }
        m_valueNodeConnections.erase(it);
    }
    m_valueNodes.erase(name);
}

void ComponentLink::removeNode(GenericProvidedFunctionNode& node)
{
    const std::string& name = node.name();
    TARVEL_LOG(debug, logTag, "remove node " << name << " from data distributor");
    // Only a registered node is reset, so the internal flow of a node this link never took over
    // stays untouched.
    if (m_functionNodes.count(name) != 0) {
        node.internals().resetInternFlow();
        m_functionNodes.erase(name);
    }
}

// Writes a received value into the local node. The name is the full one with the component in
// front, which is why the exciter node is searched as a substring here but compared whole
// elsewhere. An unknown name is logged and dropped, so devices may differ in the nodes they
// provide.
void ComponentLink::updateValueNode(const std::string& name, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    if (name.find(exciterNode) != std::string::npos) {
        TARVEL_LOG(info, logTag, "write " << name << ": " << value);
    }
    const auto it = m_valueNodes.find(name);
    if (it == m_valueNodes.end()) {
        TARVEL_LOG(warning, logTag, "Could not find node " << name << " to synchronize with value " << value);
        return;
    }
    it->second->genericWrite(value);
}

void ComponentLink::unpublishValueNode(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    const auto it = m_valueNodes.find(name);
    if (it == m_valueNodes.end()) {
        TARVEL_LOG(warning, logTag, "Could not find node " << name << " to unpublish");
        return;
    }
    it->second->unpublishWithoutNotification();
}

// Starts a call that was made on another device. The node mutex stays held while the call is
// processed; being recursive, it lets slots on the same thread come back into this link.
void ComponentLink::triggerFunctionCall(const std::string& name, const std::string& request)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    const auto it = m_functionNodes.find(name);
    if (it == m_functionNodes.end()) {
        TARVEL_LOG(warning, logTag, "Could not find node " << name << " to call with value " << request);
        return;
    }
    it->second->internals().processNewCall(request);
}

// Hands the result straight to publishNewCallResult and bypasses callResultSignal, so a received
// result is not sent out once more.
void ComponentLink::publishFunctionCallResult(const std::string& name, const std::string& result)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    const auto it = m_functionNodes.find(name);
    if (it == m_functionNodes.end()) {
        TARVEL_LOG(warning, logTag, "Could not find node " << name << " to publish result " << result);
        return;
    }
    it->second->internals().publishNewCallResult(result);
}

// Critical names are compared with the keys of the function node map, so they must be full names
// such as "Comp:If:node". Names of value nodes or of nodes not registered are skipped silently.
void ComponentLink::refreshCriticalData()
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    for (const auto& name : m_criticalNodeNames) {
        const auto it = m_functionNodes.find(name);
        if (it != m_functionNodes.end()) {
            it->second->refreshPublishSignaling();
        }
    }
}

// Keeps the node mutex for the complete message, so no interface is added or removed halfway
// through a full update. The methods called from here may lock again because the mutex is
// recursive.
void ComponentLink::onNewMessage(const DDMessage& message)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    _handleMessage(message);
}

void ComponentLink::_handleMessage(const DDMessage& message)
{
    switch (message.type) {
    case DDMessageType::fullUpdateRequest:
        TARVEL_LOG(info, logTag, "got FullUpdateRequest");
        // A slave logs the request but stays silent, so that only the master's values are spread.
        if (m_master) {
            _answerFullUpdateRequest(message);
        }
        break;
    case DDMessageType::fullUpdate:
        TARVEL_LOG(info, logTag, "got Full Update");
        for (const auto& [ifName, nodeName, value] : JsonMessageUtil::unpackNodeUpdateVector(message.payload)) {
            updateValueNode(fullName(ifName, nodeName), value);
        }
        // Comes after the loop, so the critical function nodes are refreshed once all values of
        // the update have been written.
        refreshCriticalData();
        break;
    case DDMessageType::valueUpdate: {
        const auto [ifName, nodeName, value] = JsonMessageUtil::unpackNodeUpdate(message.payload);
        updateValueNode(fullName(ifName, nodeName), value);
        // The master passes a change from one peer on to the others. The message goes out
        // unchanged, with its origin, by which InterComponentCom leaves out the peer it came from.
        if (m_master) {
            publishNewUpdate(message);
        }
        break;
    }
    case DDMessageType::functionCallTrigger: {
        const auto [ifName, nodeName, request] = JsonMessageUtil::unpackNodeUpdate(message.payload);
        triggerFunctionCall(fullName(ifName, nodeName), request);
        if (m_master) {
            publishNewUpdate(message);
        }
        break;
    }
    case DDMessageType::functionCallResult: {
        const auto [ifName, nodeName, result] = JsonMessageUtil::unpackNodeUpdate(message.payload);
        publishFunctionCallResult(fullName(ifName, nodeName), result);
        break;
    }
    case DDMessageType::unpublishValue: {
        const auto [ifName, nodeName, value] = JsonMessageUtil::unpackNodeUpdate(message.payload);
        unpublishValueNode(fullName(ifName, nodeName));
        break;
    }
    // Answered whatever the role, unlike fullUpdateRequest.
    case DDMessageType::fullComponentUpdateRequest:
        _answerFullComponentUpdateRequest();
        break;
    // The remaining types, among them publishFunctionCall and injectProxy, need no action on the
    // nodes.
    default:
        break;
    }
}

void ComponentLink::_answerFullUpdateRequest(const DDMessage& request)
{
    std::lock_guard<std::recursive_mutex> nodeLock(m_nodeMutex);
    // Taken before the values are read and held until the answer is out. Otherwise a newer
    // valueUpdate could be sent between reading and answering, and the older value in the full
    // update would then overwrite it at the receiver.
    std::lock_guard<std::recursive_mutex> publishLock(m_publishMutex);
    std::vector<const GenericProvidedValueNode*> published;
    for (const auto& [name, node] : m_valueNodes) {
        if (node->published()) {
            published.push_back(node);
        }
    }
    // Runs parallel to published: values[i] is the text of published[i], which the loop below
    // relies on.
    std::vector<std::string> values = readValues(published);
    std::vector<NodeUpdate> updates;
    updates.reserve(published.size());
    for (std::size_t i = 0; i < published.size(); ++i) {
        const auto [component, ifName, nodeName] = nodeNameToParts(published[i]->name());
        if (nodeName == exciterNode) {
            TARVEL_LOG(info, logTag, nodeName << " read for full update: " << values[i]);
        }
        updates.emplace_back(ifName, nodeName, std::move(values[i]));
    }
    DDMessage answer(DDMessageType::fullUpdate, JsonMessageUtil::packNodeUpdateVector(updates));
    // Names the peer that asked. InterComponentCom does not skip the origin for a fullUpdate, so
    // the answer reaches the requester.
    answer.origin = request.origin;
    publishNewUpdate(answer);
}

// Describes every registered node with its metadata, including unpublished ones, whereas the full
// update lists published values only. It takes no lock of its own and depends on the one held by
// onNewMessage.
void ComponentLink::_answerFullComponentUpdateRequest()
{
    FullComponentUpdate update;
    std::vector<const GenericProvidedValueNode*> published;
    std::vector<std::size_t> publishedAt;
    for (const auto& [name, node] : m_valueNodes) {
        const auto [component, ifName, nodeName] = nodeNameToParts(name);
        if (node->published()) {
            published.push_back(node);
            // Remembers the row of each published node, so that the values can be read together
            // afterwards. With three nodes of which the second is unpublished, publishedAt is {0,
            // 2} and the middle row keeps its empty value.
            publishedAt.push_back(update.valueNodeUpdates.size());
        }
        update.valueNodeUpdates.push_back(FullValueNodeData{ifName, nodeName, std::nullopt, node->metadata()});
    }
    std::vector<std::string> values = readValues(published);
    for (std::size_t i = 0; i < published.size(); ++i) {
        update.valueNodeUpdates[publishedAt[i]].value = std::move(values[i]);
    }
    for (const auto& [name, node] : m_functionNodes) {
        const auto [component, ifName, nodeName] = nodeNameToParts(name);
        update.functionNodeUpdates.push_back({ifName, nodeName, node->published(), node->metadata()});
    }
    publishNewUpdate(DDMessage(DDMessageType::fullComponentUpdate, JsonMessageUtil::fromFullComponentUpdate(update)));
}

// The name and metadata are copied into the base class, not moved, because the framework node is
// built from the same parameters afterwards.
DDGenericProvidedValueNode::DDGenericProvidedValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                                       std::string name, std::string metadata)
    : GenericProvidedValueNode(name, metadata),
      m_providedNode(std::make_unique<tarvel::commframework::ProvidedNode>(std::move(context), name, metadata, false,
                                                                           std::string()))
{
    // Gives genericChanged its means to subscribe to the framework node and to read the present
    // value. Both hooks capture this.
    genericChanged.setHooks(
        [this](std::function<void(std::string)> callback) {
            return genericSubscribeChanged([callback](const std::string& text) { callback(text); });
        },
        [this] { return genericRead(); });
}

// The hooks reach into m_providedNode, so they are torn down while that node still exists.
DDGenericProvidedValueNode::~DDGenericProvidedValueNode()
{
    genericChanged.teardown();
}

bool DDGenericProvidedValueNode::published() const
{
    return m_providedNode->published();
}

void DDGenericProvidedValueNode::unpublish()
{
    m_providedNode->unpublish();
}

// Tries the live value, then the stored one, then the default. Only a CommunicationException leads
// to the next step; other exceptions reach the caller.
std::string DDGenericProvidedValueNode::genericRead() const
{
    try {
        return m_providedNode->read();
    } catch (const tarvel::commframework::CommunicationException&) {
    }
    try {
        return m_providedNode->storedValue();
    } catch (const tarvel::commframework::CommunicationException&) {
    }
    return m_providedNode->getDefault();
}

void DDGenericProvidedValueNode::genericWrite(const std::string& value)
{
    m_providedNode->write(value);
}

bool DDGenericProvidedValueNode::persistent() const
{
    return false;
}

void DDGenericProvidedValueNode::publish()
{
    m_providedNode->publish();
}

void DDGenericProvidedValueNode::unpublishWithoutNotification()
{
    m_providedNode->unpublish();
}

// Adapts the callback to the framework's signature, which passes the text by value. The callback
// is copied into the lambda, since the reference may be gone by the time a change arrives.
std::shared_ptr<tarvel::commframework::SubscriptionGuard>
DDGenericProvidedValueNode::genericSubscribeChanged(const std::function<void(const std::string&)>& callback)
{
    return m_providedNode->subscribeChanged([callback](std::string text) { callback(text); });
}

DDGenericProvidedFunctionNode::DDGenericProvidedFunctionNode(
    std::shared_ptr<tarvel::commframework::TransportContext> context, std::string name, std::string metadata)
    : GenericProvidedFunctionNode(name, metadata),
      m_internalNode(std::make_unique<tarvel::commframework::ProvidedFunctionNode>(std::move(context), name, metadata))
{
}

DDGenericProvidedFunctionNode::~DDGenericProvidedFunctionNode() = default;

bool DDGenericProvidedFunctionNode::published() const
{
    return m_internalNode->published();
}

void DDGenericProvidedFunctionNode::unpublish()
{
    m_internalNode->unpublish();
}

// The reference is valid as long as this node lives. ComponentLink connects its slots to the
// signals of the returned object.
tarvel::commframework::ProvidedFunctionNode& DDGenericProvidedFunctionNode::internals()
{
    return *m_internalNode;
}

void DDGenericProvidedFunctionNode::refreshPublishSignaling()
{
    m_internalNode->refreshPublishSignaling();
}

} // namespace tarvel::zol::dd
