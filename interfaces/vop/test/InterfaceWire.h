/*
 * Turns live interface objects and the snapshot file into plain data that tests can compare row by
 * row. The two collector functions take an interface and a callable that visits its node pointers,
 * and return one record per visit in visiting order, so callers may match records to snapshot rows
 * by index. The parsed snapshot is shared by all callers in the process and is read from disk
 * once.
 */
#pragma once

// What the wire tests of the generated interface classes share: the
// committed wire snapshot, the test names of the interfaces and what each
// side of a definition shows of its nodes.

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include "tarvel/zol/AccessNode.h"
#include "tarvel/zol/ValueNode.h"

namespace tarvel::vop::test {


inline std::string sourceDir()
{
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* source = std::getenv("KX_SOURCE_DIR");
    return source != nullptr ? source : "";
}

inline std::string snapshotPath()
{
    return sourceDir() + "/interfaces/vop/test/wire-snapshot.json";
}

/// "<prefix><definition>" with its namespace dotted: "scan:vtx.business.Unit".
inline std::string interfaceName(std::string prefix, std::string_view definition)
{
    for (std::size_t at = 0; at < definition.size(); ++at) {
        // For "vtx::business", position 3 matches: a dot is added and the extra increment skips
        // the second colon. At the last character substr returns just one character, so it cannot
        // match or throw.
        if (definition.substr(at, 2) == "::") {
            prefix += '.';
            ++at;
        } else {
            prefix += definition[at];
        }
    }
    return prefix;
}

inline const Json::Value& snapshot()
{
    // The lambda runs on the first call only, so a read or parse failure is reported in the test
    // that happens to call first; later callers get the same value without a new failure.
    static const Json::Value value = [] {
        std::ifstream in(snapshotPath());
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        if (!Json::parseFromStream(builder, in, &root, &errors)) {
            ADD_FAILURE() << snapshotPath() << ": " << errors;
        }
        return root;
    }();
    return value;
}

// Matches the exact template only; a class derived from it would still count as false.
template <class T>
struct IsWritableProvided : std::false_type
{};
template <class C>
struct IsWritableProvided<tarvel::zol::ProvidedValueNode<C>> : std::true_type
{};
template <class T>
struct IsReadOnlyRequired : std::false_type
{};
template <class C>
struct IsReadOnlyRequired<tarvel::zol::RequiredReadOnlyValueNode<C>> : std::true_type
{};

/// What one side shows of a node.
struct Seen
{
    std::string node;
    std::string fullName;
    std::string metadata;
    // When true, only the node name is filled in and the other fields keep their defaults.
    bool empty = false;
    bool function = false;
    bool readOnly = false;
    bool persistent = false;
    unsigned int timeoutMs = 0;
};

template <class Iface, class Members>
std::vector<Seen> seenProvided(Iface& iface, const Members& members)
{
    std::vector<Seen> seen;
    members(iface, [&](std::string_view node, const auto& pointer) {
        using Node = typename std::decay_t<decltype(pointer)>::element_type;
        Seen one;
        one.node = std::string(node);
        // Tests also pass moved-from interfaces, so the pointer must be checked before it is used.
        one.empty = !pointer;
        if (pointer) {
            one.fullName = pointer->name();
            one.metadata = pointer->metadata();
            if constexpr (std::is_base_of_v<tarvel::zol::GenericProvidedValueNode, Node>) {
                one.readOnly = !IsWritableProvided<Node>::value;
                one.persistent = pointer->persistent();
            } else {
                // A node type that is neither a value nor a function stops the build here.
                static_assert(std::is_base_of_v<tarvel::zol::GenericProvidedFunctionNode, Node>);
                one.function = true;
            }
        }
        seen.push_back(std::move(one));
    });
    return seen;
}

template <class Iface, class Members>
std::vector<Seen> seenRequired(Iface& iface, const Members& members)
{
    std::vector<Seen> seen;
    members(iface, [&](std::string_view node, const auto& pointer) {
        using Node = typename std::decay_t<decltype(pointer)>::element_type;
        Seen one;
        one.node = std::string(node);
        one.empty = !pointer;
        if (pointer) {
            one.fullName = pointer->name();
            // Having timeoutMs() is what marks a function node; value nodes keep an empty metadata
            // text and a zero time-out.
            if constexpr (requires { pointer->timeoutMs(); }) {
                // The typed value nodes leave their metadata to the framework
                // node; a function node keeps its own copy.
                one.metadata = pointer->metadata();
                one.function = true;
                one.timeoutMs = pointer->timeoutMs();
            } else {
                one.readOnly = IsReadOnlyRequired<Node>::value;
            }
        }
        seen.push_back(std::move(one));
    });
    return seen;
}

} // namespace tarvel::vop::test
