// A small component process built the way every program is: generated-style
// interface classes that own their nodes, a component that owns the
// interfaces, a logic object and an adapter that wires them.
//
// It provides "<name>:status" with "echo" (the last text of the peer, read
// only) and "setting" (writable by others, kept in the logic), and requires
// the interface bound to the key "peer", whose node "text" it mirrors.

#include <memory>
#include <string>

#include "tarvel/system/Log.h"
#include "tarvel/system/Signals.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"
#include "tarvel/zol/app/Adapter.h"
#include "tarvel/zol/app/Main.h"

namespace demo {

using namespace tarvel::zol;

// Serves both the provided echo and the required text of the peer, so a change here alters the
// description of both nodes.
constexpr const char* stringMeta =
    R"({"accessNodeType": {"type": "string"}, "permissions": {"read": [], "write": []}, "readOnly": true, "store": false})";
// This is the one place that states the range 0 to 100: SetSetting stores what it is given, and
// the logic's start value 42 has to lie inside it.
constexpr const char* settingMeta =
    R"({"accessNodeType": {"type": "integer", "minimum": 0, "maximum": 100}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";

// Holds the two nodes but no values of its own: their content comes from DemoLogic through the
// connections that DemoAdapter makes.
class ProvidedStatusInterface : public Interface
{
public:
    ProvidedStatusInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name)
        : Interface(std::move(transport), name, false),
          echo(std::make_shared<ProvidedReadOnlyValueNode<StringConverter>>(transportContext(), this->name() + ":echo",
                                                                            stringMeta, false)),
          setting(std::make_shared<ProvidedValueNode<IntConverter>>(transportContext(), this->name() + ":setting",
                                                                    settingMeta, false))
    {
        add_node(static_cast<GenericProvidedValueNode&>(*echo));
        add_node(static_cast<GenericProvidedValueNode&>(*setting));
    }

    ~ProvidedStatusInterface() override
    {
        remove_node(*setting);
        remove_node(*echo);
    }

    std::shared_ptr<ProvidedReadOnlyValueNode<StringConverter>> echo;
    std::shared_ptr<ProvidedValueNode<IntConverter>> setting;
};

class RequiredPeerInterface : public Interface
{
public:
    // The full interface name comes from the caller, and just ":text" is appended. It has to match
    // the name under which the peer provides its interface.
    RequiredPeerInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name)
        : Interface(std::move(transport), name, true),
          text(std::make_shared<RequiredReadOnlyValueNode<StringConverter>>(transportContext(), this->name() + ":text",
                                                                            stringMeta))
    {
        add_node(*text);
    }

    ~RequiredPeerInterface() override { remove_node(*text); }

    std::shared_ptr<RequiredReadOnlyValueNode<StringConverter>> text;
};

class DemoComponent : public Component
{
public:
    // The two interfaces get their names differently: status from this component's own name, peer
    // from the binding for the key "peer". With the name "a" and a binding to "b:info", the
    // process provides "a:status:echo" and reads "b:info:text".
    DemoComponent(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name,
                  const BindingInfo& bindings)
        : Component(transport, name),
          status(transport, name + ":status"),
          peer(transport, bindings.getBindingForInterface("peer"))
    {
        add(status);
        add(peer);
    }

    // Takes the interfaces out in reverse order while they are still alive; as members they are
    // destroyed before the Component base.
    ~DemoComponent() override
    {
        remove(peer);
        remove(status);
    }

    ProvidedStatusInterface status;
    RequiredPeerInterface peer;
};

// Keeps the state and knows nothing of nodes or transport. Its setters are the targets of incoming
// node values, and its two signal values are the sources for the provided nodes.
class DemoLogic
{
public:
    void SetPeerText(std::string text)
    {
        // Logged before the next line moves the text away; after the move its content is
        // unspecified.
        TARVEL_LOG(info, "ZolDemoComponent", "peer says " << text);
        lastPeerText = std::move(text);
    }

    // Assigning the signal value, not a plain integer, is what lets the connection in the adapter
    // carry the new value on to the node.
    void SetSetting(std::int64_t value) { setting = value; }

    tarvel::system::signals::Value<std::string, tarvel::system::signals::AssignOnlyOnChange<2>> lastPeerText;
    // Starts at 42, so there is a value to provide before anyone has written one.
    tarvel::system::signals::Value<std::int64_t, tarvel::system::signals::AssignAlways> setting{42};
};

// Wires both directions and keeps no members. A peer text goes from the node to SetPeerText, into
// lastPeerText and out through echo.
class DemoAdapter : public app::Adapter
{
public:
    DemoAdapter(DemoLogic& logic, DemoComponent& component)
    {
        connect(logic.lastPeerText, *component.status.echo, true);
        connect(logic.setting, *component.status.setting, true);
        // The setting is connected both ways: a written 55 reaches SetSetting, which assigns
        // logic.setting, and the connection above leads from there back to the same node.
        connect_accessnode(*component.status.setting, create_callback(logic, &DemoLogic::SetSetting), false);
        connect_accessnode(*component.peer.text, create_callback(logic, &DemoLogic::SetPeerText), true);
    }
};

using Creator = app::BasicCreator<DemoLogic, DemoComponent, DemoAdapter>;

} // namespace demo

int main(int argc, const char** argv)
{
    tarvel::zol::app::Main<demo::Creator, tarvel::system::Process, tarvel::commframework::Process> mainObject(
        argc, argv, 3, "demoComponent");
    return mainObject();
}
