/*
 * Builds the service's objects in one initializer list, where the adapters receive references to
 * m_typeplate and m_component, so these two must stay declared ahead of the adapters in the class.
 */
#include "KxTypeplateMain.h"

namespace kxtypeplate::vtx {

KxTypeplateComponent::KxTypeplateComponent(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                           const std::string& componentName, const tarvel::zol::BindingInfo& bindings)
    : m_typeplate(),
      m_component(std::move(transport), componentName, bindings),
      m_typeplateAdapter(m_typeplate, m_component),
      m_configsAdapter(m_typeplate, m_component),
      m_hwOptionsAdapter(m_typeplate, m_component)
{}

KxTypeplateComponent::~KxTypeplateComponent() = default;

KxTypeplateMain::~KxTypeplateMain() = default;

} // namespace kxtypeplate::vtx
