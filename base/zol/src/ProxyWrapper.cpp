/*
 * Owns a proxy and starts it on construction, so a wrapper that exists holds a proxy whose start
 * has returned.
 */
#include "tarvel/zol/ProxyWrapper.h"

#include "tarvel/commframework/ITransport.h"
#include "tarvel/zol/dd/Proxy.h"

namespace tarvel::zol {

ProxyWrapper::ProxyWrapper(std::shared_ptr<tarvel::commframework::ITransport> transport,
                           const std::string& componentName, const std::vector<std::string>& remotes,
                           const std::string& localDevice)
    : m_proxy(std::make_unique<dd::Proxy>(std::move(transport), componentName, remotes, localDevice))
{
    // If this throws, the m_proxy member is still destroyed.
    m_proxy->start();
}

ProxyWrapper::~ProxyWrapper() = default;

} // namespace tarvel::zol
