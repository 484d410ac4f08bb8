// The component: its own interface with "master", and the directory of its
// interfaces.

#include <memory>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZolTestSupport.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/TransportKinds.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/ValueNode.h"

using namespace tarvel::zol;
using kx::commtest::messageOf;
using kx::commtest::Recorder;
using kx::commtest::TransportKindNames;
using kx::commtest::TransportKinds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks that a component publishes its own master node for as long as it lives, refuses an empty
// name and keeps a directory of the interfaces added to it. The fixture's helpers ask the backend
// client directly, so the tests see what is stored rather than what the component reports. The
// directory test records the added and removed signals and compares them with the listing.
template <typename Kind>
class ComponentTest : public kx::commtest::TransportTest<Kind>
{
protected:
    std::string read(const std::string& key) { return this->context->backendClient->readNode(key); }
    bool exists(const std::string& key) { return this->context->backendClient->nodeExists(key); }
};
TYPED_TEST_SUITE(ComponentTest, TransportKinds, TransportKindNames);

TYPED_TEST(ComponentTest, PublishesItsMasterNodeAsTrue)
{
    const std::string name = kx::zoltest::uniqueComponentName("fresh");
    const std::string master = name + ":component:master";
    {
        Component component(this->transport, name);
        EXPECT_EQ(component.name(), name);
        EXPECT_EQ(this->read(master), "true");
        // The meta data is stored under a key of its own and compared as exact text, so a change
        // in spacing or member order fails too.
        EXPECT_EQ(this->read(tarvel::commframework::wire::metaKey(master)),
                  R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": [], "write": []}, )"
                  R"("readOnly": true, "store": false})");
        // Not an interface of the program: the directory starts empty.
        EXPECT_THAT(component.componentIntrospection().interfaces(), IsEmpty());
    }
    EXPECT_FALSE(this->exists(master));
    // Value and meta are separate keys, and both must go with the component.
    EXPECT_FALSE(this->exists(tarvel::commframework::wire::metaKey(master)));
}

TYPED_TEST(ComponentTest, RefusesAnEmptyName)
{
    EXPECT_EQ(messageOf<tarvel::system::RuntimeError>([&] { Component(this->transport, ""); }),
              "component name shall not be empty");
    // The name check also works by itself, with the same error as the component's constructor.
    EXPECT_EQ(messageOf<tarvel::system::RuntimeError>([] { ValidComponentName(""); }),
              "component name shall not be empty");
    EXPECT_EQ(ValidComponentName("x"), "x");
    // This is the key an empty name would lead to; the refusal must come before anything is
    // published.
    EXPECT_FALSE(this->exists(":component:master"));
}

TYPED_TEST(ComponentTest, ListsItsInterfacesByName)
{
    Component component(this->transport, kx::zoltest::uniqueComponentName("directory"));
    Interface zeta(this->transport, "comp:zeta", false);
    Interface alpha(this->transport, "comp:alpha", false);
    // A second object with the name of alpha, to show that the directory goes by name and not by
    // object.
    Interface alphaAgain(this->transport, "comp:alpha", false);
    Recorder added;
    component.interfaceAdded.connect([&](const std::string& name) { added.add(name); });
    component.add(zeta);
    component.add(alpha);
    component.add(alphaAgain);

    const auto& directory = component.componentIntrospection();
    // The signal follows the add calls, in their order, so the repeated name is announced twice
    // though it is listed once.
    EXPECT_THAT(added.all(), ElementsAre("comp:zeta", "comp:alpha", "comp:alpha"));
    EXPECT_THAT(directory.interfaces(), ElementsAre("comp:alpha", "comp:zeta"));
    // The first object added under a name stays; alphaAgain did not replace it.
    EXPECT_EQ(&directory.interface("comp:alpha"), &alpha);
    // The text is that of the standard library's map, passed on unchanged.
    EXPECT_EQ(messageOf<std::out_of_range>([&] { directory.interface("comp:none"); }), "map::at");

    Recorder removed;
    component.interfaceRemoved.connect([&](const std::string& name) {
        // The suffix tells only whether two names are listed at the moment of the signal. For
        // alpha there are still two, so the signal comes before its entry is erased. For zeta just
        // one is left, which gives " gone".
        removed.add(name + (directory.interfaces().size() == 2 ? " listed" : " gone"));
    });
    // Either object of a name removes the one entry.
    component.remove(alphaAgain);
    component.remove(zeta);
    EXPECT_THAT(removed.all(), ElementsAre("comp:alpha listed", "comp:zeta gone"));
    // Empty although alpha itself was not removed: removing alphaAgain took the shared entry.
    EXPECT_THAT(directory.interfaces(), IsEmpty());
}
