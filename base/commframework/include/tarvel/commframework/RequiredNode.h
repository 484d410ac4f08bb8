#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tarvel::commframework {

class DataNodeValidator;
class DataPoint;
class SubscriptionGuard;
struct TransportContext;

/// A consumer's view of a value node another component provides. Values
/// are JSON texts, validated against the consumer's own copy of the
/// metadata before they are written.
///
/// Threads: any thread; callbacks run on the node's strand, one that throws
/// is logged and dropped. Every subscription lasts as long as its guard.
class RequiredNode
{
public:
    RequiredNode(std::shared_ptr<TransportContext> context, const std::string& name, const std::string& metadata);
    virtual ~RequiredNode();

    RequiredNode(const RequiredNode&) = delete;
    RequiredNode& operator=(const RequiredNode&) = delete;

    /// GetException while the provider has not published the node.
    std::string read() const;

    /// Validates (std::invalid_argument) and writes `value` if the node is
    /// published; otherwise SetException and nothing is sent.
    virtual void write(const std::string& value);

    /// Whether the provider has published the node.
    bool available() const;

    /// Each value written by another writer, not by this node.
    std::shared_ptr<SubscriptionGuard> subscribeChanged(std::function<void(std::string)> callback);
    /// The provider publishes the node (not reported when it exists now).
    std::shared_ptr<SubscriptionGuard> subscribeCreation(std::function<void()> callback);
    /// The provider unpublishes the node or goes away.
    std::shared_ptr<SubscriptionGuard> subscribeDeletion(std::function<void()> callback);

    const std::string& name() const { return m_nodeName; }

private:
    std::string m_nodeName;
    std::shared_ptr<DataNodeValidator> m_validator;
    std::shared_ptr<DataPoint> m_valuePoint;
};

/// A consumer's view of a guarded node: write sends a request that the
/// provider accepts or refuses; the outcome shows only as a changed value.
class RequiredGuardedNode : public RequiredNode
{
public:
    RequiredGuardedNode(const std::shared_ptr<TransportContext>& context, const std::string& name,
                        const std::string& metadata);
    ~RequiredGuardedNode() override;

    /// Sends the request without validating or waiting. SetException when no
    /// guarded provider is published (nothing stored or sent).
    void write(const std::string& value) override;

private:
    std::shared_ptr<TransportContext> m_context;
    std::string m_writeRequestKey;
};

} // namespace tarvel::commframework
