#pragma once

#include <string>

namespace tarvel::vop::test {

/// Decodes `text` as a Generation inside the probe library; true when it
/// was refused with tarvel::system::LogicError.
bool probeRefusesGeneration(const std::string& text);

} // namespace tarvel::vop::test
