#pragma once

#include <memory>
#include <string>

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::vop::test {

/// Reads and writes one node of each template kind over package converters
/// (provided read-only and writable, required writable and read-only, the
/// typed view and its change signal) on `transport`; returns what it read,
/// one line per node. Compiled as an object of its own: a test looks into
/// it for copies of the node templates that only the area libraries may
/// hold.
std::string consumeOneNodeOfEachKind(const std::shared_ptr<commframework::ITransport>& transport);

} // namespace tarvel::vop::test
