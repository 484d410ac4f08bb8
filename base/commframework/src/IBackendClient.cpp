/*
 * Builds combined operations out of the client's single-node calls: write then publish, read many,
 * and unsubscribe then confirm.
 */
#include "tarvel/commframework/IBackendClient.h"

#include "tarvel/commframework/Exceptions.h"

namespace tarvel::commframework {

std::int64_t IBackendClient::writeAndPublishNode(const std::string& name, const std::string& value, bool mayCreate,
                                                 const std::string& message)
{
    // Comes first, so a write that throws publishes nothing.
    writeNode(name, value, mayCreate);
    return publishNode(name, message);
}

std::vector<std::optional<std::string>> IBackendClient::readNodes(const std::vector<std::string>& names)
{
    std::vector<std::optional<std::string>> values;
    values.reserve(names.size());
    for (const auto& name : names) {
        try {
            // A GetException leaves an empty slot, so result i still belongs to names[i]; other
            // exceptions end the whole read.
            values.emplace_back(readNode(name));
        } catch (const GetException&) {
            values.emplace_back();
        }
    }
    return values;
}

void IBackendClient::unsubscribeLater(const SubscriptionHandle& handle, std::function<void()> confirmed)
{
    unsubscribe(handle);
    if (confirmed) {
        confirmed();
    }
}

} // namespace tarvel::commframework
