/*
 * Looks up interface bindings, extracts numbered collections from them and splits a binding name
 * into interface and peer. The map's order, shorter keys first, is what lets a collection be
 * checked for gaps in a single pass. BindingParser keeps the last parsed interface and peer as
 * state, and both extract methods run the same parse before returning one of them. Malformed text
 * raises std::invalid_argument, a missing binding LogicError.
 */
#include "tarvel/zol/BindingInfo.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tarvel/system/Exception.h"

namespace tarvel::zol {

namespace {

/// An index as a lexical conversion to unsigned reads it: decimal digits
/// after an optional sign, "-" negating modulo 2^32; nothing for anything
/// else, an empty text or a magnitude beyond 32 bits.
std::optional<unsigned> parseIndex(const std::string& text)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Catches an empty text and a lone sign.
    if (pos == text.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so the 64-bit value cannot overflow: 4294967295 passes,
        // 4294967296 is refused.
        if (value > std::numeric_limits<unsigned>::max()) {
            return std::nullopt;
        }
    }
    const auto magnitude = static_cast<unsigned>(value);
    // Unsigned subtraction wraps, so "-1" gives 4294967295.
    return negative ? 0U - magnitude : magnitude;
}

[[noreturn]] void throwInvalidFormat(const std::string& text)
{
    throw std::invalid_argument("\"" + text + "\" is invalid format for bindingInfo");
}

} // namespace

// Length decides first, text only between equal lengths: "z" comes before "aa". Keys are
// equivalent only when identical, so find() still matches exactly.
bool BindingComparator::operator()(const std::string& a, const std::string& b) const
{
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

std::string BindingInfo::getBindingForInterface(const std::string& key) const
{
    const auto it = find(key);
    if (it == end()) {
        TARVEL_THROW(tarvel::system::LogicError, "binding not found for interface '" + key + "'");
    }
    return it->second;
}

BindingInfo extractCollectionBindings(const std::string& prefix, const BindingInfo& bindings)
{
    const std::string pattern = prefix + ".";
    unsigned expected = 1;
    BindingInfo result;
    // The comparator visits "p.9" before "p.10", so the indices arrive in
    // numeric order.
    for (const auto& [key, target] : bindings) {
        // Skips rather than stops, because other prefixes may lie in between: "p.1", "q.1", "p.10"
        // is a possible order.
        if (key.compare(0, pattern.size(), pattern) != 0) {
            continue;
        }
        const auto index = parseIndex(key.substr(pattern.size()));
        if (!index) {
            throw std::invalid_argument("collections has an invalid index: " + key);
        }
        // Tested before the gap check, which would otherwise report index 0 as a missing 1.
        if (*index == 0) {
            throw std::invalid_argument("collections shall not begin with 0");
        }
        // With "p.1", "p.2" and "p.4", expected is 3 when index 4 arrives, so the error names 3.
        // No matching key at all gives an empty result.
        if (*index != expected) {
            throw std::invalid_argument("collections shall not have gaps, missing: " + std::to_string(expected));
        }
        result.emplace(key, target);
        ++expected;
    }
    return result;
}

CollectionBindingInfo::CollectionBindingInfo(const std::string& prefix, const BindingInfo& bindings)
    : BindingInfo(extractCollectionBindings(prefix, bindings))
{}

BindingParser::BindingParser(std::string defaultPeer) : m_remotePeer(std::move(defaultPeer)) {}

// Resolves ".." textually: "a/b/../c" becomes "a/c". Empty elements are kept, so a leading slash
// survives in "/a".
std::string BindingParser::normalizeCompName(const std::string& name)
{
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string element = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (element == "..") {
            // A ".." with nothing left to remove is dropped: "../x" gives "x".
            if (!elements.empty()) {
                elements.pop_back();
            }
        } else {
            elements.push_back(element);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    std::string result;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += elements[i];
    }
    return result;
}

void BindingParser::setInterfaceName(const std::string& name)
{
    // Only the part before the colon is normalized: "a/../b:if" becomes "b:if".
    const std::size_t colon = name.find(':');
    const std::string component = name.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : name.substr(colon);
    m_interfaceName = normalizeCompName(component) + rest;
}

void BindingParser::parseBinding(const std::string& fullName)
{
    const std::size_t at = fullName.find('@');
    std::string interfacePart;
    std::optional<std::string> peerPart;
    if (at != std::string::npos) {
        if (fullName.find('@', at + 1) != std::string::npos) {
            throwInvalidFormat(fullName);
        }
        // The last colon starts the interface name, so a peer may itself contain colons:
        // "K@h:9:if" gives interface "K:if" and peer "h:9".
        const std::size_t colon = fullName.rfind(':');
        if (colon == std::string::npos || colon < at) {
            throwInvalidFormat(fullName);
        }
        interfacePart = fullName.substr(0, at) + fullName.substr(colon);
        peerPart = fullName.substr(at + 1, colon - at - 1);
    } else {
        interfacePart = fullName;
    }
    // Exactly one colon must remain once the peer is cut out. Every format check comes before the
    // first assignment, so a refused name leaves the earlier interface and peer in place.
    if (interfacePart.empty() || interfacePart.find(':') == std::string::npos ||
        interfacePart.find(':') != interfacePart.rfind(':')) {
        throwInvalidFormat(fullName);
    }
    setInterfaceName(interfacePart);
    // Without an '@' the peer stays as it was, either the constructor's default or the one from an
    // earlier name.
    if (peerPart) {
        m_remotePeer = *peerPart;
    }
}

std::string BindingParser::extractInterface(const std::string& fullName)
{
    parseBinding(fullName);
    return m_interfaceName;
}

std::string BindingParser::extractRemotePeer(const std::string& fullName)
{
    parseBinding(fullName);
    return m_remotePeer;
}

} // namespace tarvel::zol
