#pragma once

// Which component provides each interface a process requires. The start
// script maps every binding key (a local name such as "lgbService") to the
// full name of a provided interface:
//
//     --bindings lgbService=logbook:service rfPath.1=vtxBusiness:rfPath1
//
// A target is "<component>:<interface>", optionally with "@<peer>" after the
// component name when the interface lives on another device's server.

#include <map>
#include <string>

namespace tarvel::zol {

/// Orders shorter texts first and texts of equal length bytewise, so that
/// numbered keys sort numerically ("x.2" before "x.10").
struct BindingComparator
{
    bool operator()(const std::string& a, const std::string& b) const;
};

/// Binding key to target, in BindingComparator order. A value type.
class BindingInfo : public std::map<std::string, std::string, BindingComparator>
{
public:
    using Comparator = BindingComparator;
    using std::map<std::string, std::string, BindingComparator>::map;

    /// The target bound to `key`. tarvel::system::LogicError "binding not
    /// found for interface '<key>'" when there is none.
    std::string getBindingForInterface(const std::string& key) const;
};

/// The numbered collection "<prefix>.1", "<prefix>.2", ... of `bindings`
/// (keys and targets unchanged). Throws std::invalid_argument, returning
/// nothing, for an index that is not an unsigned number ("collections has an
/// invalid index: <key>"), an index 0 ("collections shall not begin with 0")
/// and a gap ("collections shall not have gaps, missing: <index>").
BindingInfo extractCollectionBindings(const std::string& prefix, const BindingInfo& bindings);

/// The result of extractCollectionBindings as an object of its own.
class CollectionBindingInfo : public BindingInfo
{
public:
    CollectionBindingInfo(const std::string& prefix, const BindingInfo& bindings);
};

/// Takes a full interface name apart into the interface name proper
/// ("<component>:<interface>") and the peer whose server holds it. Not
/// synchronised; one parser per thread.
class BindingParser
{
public:
    /// `defaultPeer` stays the peer until a parsed name names another.
    explicit BindingParser(std::string defaultPeer);

    /// Resolves ".." elements of a "/"-separated component name
    /// ("a/b/../c" gives "a/c"); a name without them comes back unchanged.
    static std::string normalizeCompName(const std::string& name);

    /// `name` is "<component>:<rest>"; stores the normalised component
    /// followed by ":<rest>" as the interface name.
    void setInterfaceName(const std::string& name);

    /// Parses "<component>[@<peer>]:<interface>". std::invalid_argument
    /// "\"<text>\" is invalid format for bindingInfo" for more than one "@",
    /// an "@" without a later ":", or an interface part that is empty or does
    /// not hold exactly one ":".
    void parseBinding(const std::string& fullName);

    /// parseBinding, then the interface name or the peer.
    std::string extractInterface(const std::string& fullName);
    std::string extractRemotePeer(const std::string& fullName);

private:
    std::string m_remotePeer;
    std::string m_interfaceName;
};

} // namespace tarvel::zol
