#pragma once

#include <memory>
#include <string>

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::vop::test {

/// Decodes `text` as a Generation inside the probe library; true when it
/// was refused with tarvel::system::LogicError.
bool probeRefusesGeneration(const std::string& text);

/// Runs the LimitCurrGet codec of the area library, as linked into the probe
/// library, on {"valueName": text}; true when it was refused with
/// tarvel::system::LogicError.
bool probeCodecRefusesSelector(const std::string& text);

/// Writes `text` as a JSON string to "probe:unit:type" and reads it back as
/// the unit type through the unit interface's node, whose template the area
/// library builds, as linked into the probe library; true when the read was
/// refused with tarvel::system::LogicError.
bool probeNodeRefusesUnitType(const std::shared_ptr<commframework::ITransport>& transport, const std::string& text);

} // namespace tarvel::vop::test
