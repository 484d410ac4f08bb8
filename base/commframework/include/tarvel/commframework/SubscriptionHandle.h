#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tarvel::commframework {

/// Names one subscription at a back end: the number the back-end client
/// gave it and the channel or key it is on. A value type.
class SubscriptionHandle
{
public:
    SubscriptionHandle() = default;
    SubscriptionHandle(unsigned int id, std::string key) : m_id(id), m_key(std::move(key)) {}

    std::uint32_t id() const { return m_id; }
    const std::string& key() const { return m_key; }

    /// Compares the ids only: back ends keep their tables in subscription
    /// order by it.
    bool operator<(const SubscriptionHandle& other) const { return m_id < other.m_id; }

    /// Both id and key equal.
    bool operator==(const SubscriptionHandle& other) const
    {
        return m_id == other.m_id && m_key == other.m_key;
    }

private:
    std::uint32_t m_id = 0;
    std::string m_key;
};

/// "{<key>, <id>}".
std::ostream& operator<<(std::ostream& os, const SubscriptionHandle& handle);

} // namespace tarvel::commframework
