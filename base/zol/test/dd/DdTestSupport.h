/*
 * Builds one device for a test: a component with an interface that holds a value node and a
 * function node, everything on the one transport handed in. Construction goes from the inside out:
 * nodes are created, added to their interface, and the interface is then added to the component.
 * Destruction takes the same steps back, so each part is removed while it still exists.
 */
#pragma once

// A small distributed component for the data-distribution tests: the
// interface "<component>:values" with a writable integer "counter" and the
// function "whoami", which multiplies its argument by the device's factor.

#include <atomic>
#include <memory>
#include <string>

#include "ZolTestSupport.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

namespace kx::ddtest {

constexpr const char* intMeta =
    R"({"accessNodeType": {"type": "integer"}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";

class ValuesInterface : public tarvel::zol::Interface
{
public:
    // The base is built first and takes the transport by move, so the nodes get their context from
    // transportContext() and not from the emptied parameter. A name "a:values" gives the nodes
    // "a:values:counter" and "a:values:whoami".
    ValuesInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name, int factor)
        : Interface(std::move(transport), name, false),
          counter(std::make_shared<tarvel::zol::ProvidedValueNode<tarvel::zol::IntConverter>>(
              transportContext(), this->name() + ":counter", intMeta, false)),
          whoami(std::make_shared<kx::zoltest::DoublingFunctionNode>(transportContext(), this->name() + ":whoami"))
    {
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*counter));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*whoami));
        // With factor 3, an argument of 7 gives 21.
        whoami->publish([this, factor](int value) {
            ++handlerRuns;
            return value * factor;
        });
    }

    ~ValuesInterface() override
    {
        remove_node(*whoami);
        remove_node(*counter);
    }

    std::shared_ptr<tarvel::zol::ProvidedValueNode<tarvel::zol::IntConverter>> counter;
    std::shared_ptr<kx::zoltest::DoublingFunctionNode> whoami;
    // Atomic, so it can be read while the handler counts on another thread.
    std::atomic<int> handlerRuns{0};
};

/// One device's component with its values interface.
struct Device
{
    Device(std::shared_ptr<tarvel::commframework::ITransport> t, const std::string& name, int factor)
        : transport(std::move(t)), component(transport, name), values(transport, name + ":values", factor)
    {
        component.add(values);
    }

    ~Device() { component.remove(values); }

    // Must stay the first member: `t` is moved into it, and component and values are then built
    // from it.
    std::shared_ptr<tarvel::commframework::ITransport> transport;
    tarvel::zol::Component component;
    ValuesInterface values;
};

} // namespace kx::ddtest
