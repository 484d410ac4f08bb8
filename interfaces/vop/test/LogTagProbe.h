#pragma once

#include <string>

namespace tarvel::vop::test {

/// Decodes `text` as a Generation inside the probe library; true when it
/// was refused with tarvel::system::LogicError.
bool probeRefusesGeneration(const std::string& text);

/// Runs the LimitCurrGet codec of the area library, as linked into the probe
/// library, on {"valueName": text}; true when it was refused with
/// tarvel::system::LogicError.
bool probeCodecRefusesSelector(const std::string& text);

} // namespace tarvel::vop::test
