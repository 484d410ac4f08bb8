#pragma once

#include "Adapters.h"
#include "interfaces/TypeplateInterfaces.h"

#include <kxtypeplate/vtx/TypeplateVtx.h>
#include <tarvel/commframework/Process.h>
#include <tarvel/system/Process.h>
#include <tarvel/zol/app/Main.h>

namespace kxtypeplate::vtx {

/// What the service runs: the VTx device type plate, the component with its
/// 21 interfaces, then the three adapters; taken apart in the reverse order
/// (the adapters unpublish and disconnect before the interfaces go, the
/// type plate goes last).
class KxTypeplateComponent : public tarvel::zol::app::CreatorBase
{
public:
    /// The bindings are not used: the component requires nothing. Throws
    /// what building the members throws, with what was built taken apart.
    KxTypeplateComponent(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& componentName,
                         const tarvel::zol::BindingInfo& bindings);
    ~KxTypeplateComponent() override;

private:
    TypeplateVtx m_typeplate;
    tarvel::vop::vtx::TypeplateComponent m_component;
    TypeplateAdapter m_typeplateAdapter;
    ConfigsAdapter m_configsAdapter;
    HwOptionsAdapter m_hwOptionsAdapter;
};

class KxTypeplateMain
    : public tarvel::zol::app::Main<KxTypeplateComponent, tarvel::system::Process, tarvel::commframework::Process>
{
public:
    using Main::Main;
    ~KxTypeplateMain() override;
};

} // namespace kxtypeplate::vtx
