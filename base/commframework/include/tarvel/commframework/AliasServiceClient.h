#pragma once

#include <memory>
#include <string>

namespace tarvel::commframework {

class RequiredFunctionNode;
struct TransportContext;

/// Resolution of component and device alias names by the system's alias
/// server.
class IAliasServiceClient
{
public:
    virtual ~IAliasServiceClient() = default;

    /// The resolved name, or "" when nothing applies or resolution failed.
    virtual std::string get(const std::string& name) = 0;

    /// The address of device `name`, or `name` itself when the alias
    /// server knows none.
    virtual std::string getDevice(const std::string& name) = 0;
};

/// Asks the alias server's function "aliases:operation:get", waiting at most
/// 250 ms. Every failure (no alias server, a late or malformed answer, a
/// name longer than 256 characters) gives an empty answer; nothing is
/// cached or logged.
///
/// Threads: any thread but a back end's I/O thread; calls block up to
/// 250 ms and run independently.
class AliasServiceClient : public IAliasServiceClient
{
public:
    /// `context`: the local server's context.
    explicit AliasServiceClient(std::shared_ptr<TransportContext> context);
    ~AliasServiceClient() override;

    std::string get(const std::string& name) override;

    /// get("@" + name); an answer beginning with "@" loses that one
    /// character.
    std::string getDevice(const std::string& name) override;

private:
    std::unique_ptr<RequiredFunctionNode> m_getAliasNode;
};

} // namespace tarvel::commframework
