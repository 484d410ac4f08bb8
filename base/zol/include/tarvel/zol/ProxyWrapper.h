#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::zol {

namespace dd {
class Proxy;
}

/// Owns and starts the mirror of one component of remote devices in the
/// proxy program. Failures of creating or starting the mirror propagate.
class ProxyWrapper
{
public:
    /// `remotes`: peer texts as for the option "remote"; `localDevice`: the
    /// address under which the remote devices reach this device's server.
    ProxyWrapper(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& componentName,
                 const std::vector<std::string>& remotes, const std::string& localDevice);
    virtual ~ProxyWrapper();

    ProxyWrapper(const ProxyWrapper&) = delete;
    ProxyWrapper& operator=(const ProxyWrapper&) = delete;

private:
    std::unique_ptr<dd::Proxy> m_proxy;
};

} // namespace tarvel::zol
