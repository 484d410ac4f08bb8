/*
 * Puts ClientError values in a Boost error category, so they travel as error_code like network
 * failures.
 */
#include "Errors.h"

namespace redisclient {

namespace {

class ClientCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override { return "redisclient"; }
    std::string message(int value) const override
    {
        switch (static_cast<ClientError>(value)) {
        case ClientError::protocol: return "Redis protocol error";
        }
        return "Unknown redisclient error";
    }
};

} // namespace

boost::system::error_code makeErrorCode(ClientError error)
{
    // An error_code refers to its category by address, so one instance must outlive the call.
    static const ClientCategory category;
    return {static_cast<int>(error), category};
}

} // namespace redisclient
