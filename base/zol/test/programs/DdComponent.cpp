// A component process that takes part in data distribution: it provides
// "<name>:values" with the writable integer "counter" and the function
// "whoami" (its argument times the factor in the environment variable
// KxDdFactor), and takes its master role from the node
// "ddswitch:role:master" of its own server.

#include <cstdlib>
#include <memory>
#include <string>

#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"
#include "tarvel/zol/app/DataDistributionAdapter.h"
#include "tarvel/zol/app/Main.h"

namespace ddtest {

using namespace tarvel::zol;

constexpr const char* intMeta =
    R"({"accessNodeType": {"type": "integer"}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";
constexpr const char* boolMeta =
    R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": [], "write": []}, "readOnly": true, "store": false})";

// Lets a plain function node take part in an interface: the base class is what add_node and
// remove_node accept, while m_node does the work and every override forwards to it. A handler is
// published through internals(), which gives it the raw JSON arguments.
class WhoamiNode : public GenericProvidedFunctionNode
{
public:
    // Base and m_node get the same name and the same metadata, so both describe one node. The name
    // is passed by reference and stays usable for both.
    WhoamiNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name)
        : GenericProvidedFunctionNode(name, "{}"), m_node(std::move(context), name, "{}")
    {
    }
    bool published() const override { return m_node.published(); }
    void unpublish() override { m_node.unpublish(); }
    tarvel::commframework::ProvidedFunctionNode& internals() override { return m_node; }
    void refreshPublishSignaling() override { m_node.refreshPublishSignaling(); }

private:
    tarvel::commframework::ProvidedFunctionNode m_node;
};

class ValuesInterface : public Interface
{
public:
    ValuesInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name)
        : Interface(std::move(transport), name, false),
          counter(std::make_shared<ProvidedValueNode<IntConverter>>(transportContext(), this->name() + ":counter",
                                                                    intMeta, false)),
          whoami(std::make_shared<WhoamiNode>(transportContext(), this->name() + ":whoami"))
    {
        add_node(static_cast<GenericProvidedValueNode&>(*counter));
        add_node(static_cast<GenericProvidedFunctionNode&>(*whoami));
    }
    // Removes the nodes in reverse order of adding, before the shared pointers below release them.
    ~ValuesInterface() override
    {
        remove_node(*whoami);
        remove_node(*counter);
    }

    std::shared_ptr<ProvidedValueNode<IntConverter>> counter;
    std::shared_ptr<WhoamiNode> whoami;
};

// Its name is fixed, not derived from the component's, so the role is read from the same node
// whatever name the process was started with.
class SwitchInterface : public Interface
{
public:
    explicit SwitchInterface(std::shared_ptr<tarvel::commframework::ITransport> transport)
        : Interface(std::move(transport), "ddswitch:role", false),
          master(std::make_shared<RequiredReadOnlyValueNode<BoolConverter>>(transportContext(),
                                                                            this->name() + ":master", boolMeta))
    {
        add_node(*master);
    }
    ~SwitchInterface() override { remove_node(*master); }

    std::shared_ptr<RequiredReadOnlyValueNode<BoolConverter>> master;
};

class DdComponent : public Component
{
public:
    // The bindings go unused, because neither interface name depends on them. The transport is
    // copied three times, not moved, since the base and both interfaces need it. A component "dd1"
    // provides "dd1:values:counter".
    DdComponent(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name,
                const BindingInfo&)
        : Component(transport, name), values(transport, name + ":values"), role(transport)
    {
        add(values);
        add(role);
    }
    // The interfaces are members and die before the Component base does, so they have to be taken
    // out here, while both sides still exist.
    ~DdComponent() override
    {
        remove(role);
        remove(values);
    }

    ValuesInterface values;
    SwitchInterface role;
};

// Empty because this process keeps no state of its own; it fills the logic place in BasicCreator,
// and the adapter ignores it.
class Logic
{
};

class DdAdapter : public app::DataDistributionAdapter
{
public:
    // The base receives the master node by reference, so the component must be fully built before
    // the adapter and must outlive it.
    DdAdapter(Logic&, DdComponent& component)
        : DataDistributionAdapter(component, *component.role.master), m_component(component)
    {
        // Read once at construction, so a later change of the environment has no effect. Unset
        // means factor 1; a text that does not start with a number gives 0 from atoi, and whoami
        // then answers 0.
        const char* text = std::getenv("KxDdFactor");
        const int factor = text != nullptr ? std::atoi(text) : 1;
        // The factor is captured by value, so the handler holds no reference to the adapter.
        // Factor 3 and {"value": 7} give 21; a missing "value" reads as null, which converts to 0.
        component.values.whoami->internals().publish(
            [factor](Json::Value& args) { return Json::Value(args["value"].asInt() * factor); });
        component.values.counter->publish();
    }
    ~DdAdapter() override { m_component.values.whoami->internals().unpublish(); }

private:
    DdComponent& m_component;
};

using Creator = app::BasicCreator<Logic, DdComponent, DdAdapter>;

} // namespace ddtest

int main(int argc, const char** argv)
{
    tarvel::zol::app::Main<ddtest::Creator, tarvel::system::Process, tarvel::commframework::Process> mainObject(
        argc, argv, 3, "ddtest");
    return mainObject();
}
