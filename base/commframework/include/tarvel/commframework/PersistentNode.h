#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace tarvel::commframework {

class DataPoint;
struct TransportContext;

/// The copy of a node's value in the persistence store of the local
/// context, under the node's own name, with plain change messages.
class PersistentNode
{
public:
    /// `context` must have a persistence client (the local context).
    PersistentNode(const std::shared_ptr<TransportContext>& context, const std::string& name);
    ~PersistentNode();

    PersistentNode(const PersistentNode&) = delete;
    PersistentNode& operator=(const PersistentNode&) = delete;

    /// The stored value, or "" when there is none.
    std::string read();

    /// Stores `value`, unless writeEnabled was cleared: then it stores
    /// nothing and sets writeEnabled again (skips exactly one write).
    void write(const std::string& value);

    void remove();

    /// Cleared by the owner to skip the next write.
    std::atomic<bool> writeEnabled{true};

private:
    std::shared_ptr<DataPoint> m_dataPoint;
};

} // namespace tarvel::commframework
