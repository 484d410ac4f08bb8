/*
 * Turns unit values into the fixed words used in log lines, and builds the hyphen text that marks
 * a name of type as not set. The functions share no state, so calls need no order.
 */
#include "unit/UnitTexts.h"

namespace businesslogic::vtx {

std::string Twenty3Hyphens()
{
    // Parentheses matter here: braces would pick the initializer-list constructor and give two
    // characters instead of 23.
    return std::string(23, '-');
}

std::string StateMuteReadyStr(tarvel::vop::vtx::enums::StateMuteReady state)
{
    using tarvel::vop::vtx::enums::StateMuteReady;
    switch (state) {
    case StateMuteReady::off:
        return "off";
    case StateMuteReady::requested:
        return "requested";
    case StateMuteReady::on:
        return "on";
    }
    return {};
}

std::string LocalRemoteStr(tarvel::vop::vtx::enums::LocalRemote local)
{
    using tarvel::vop::vtx::enums::LocalRemote;
    switch (local) {
    case LocalRemote::local:
        return "local";
    case LocalRemote::localLockout:
        return "localLockout";
    case LocalRemote::remote:
        return "remote";
    }
    return {};
}

std::string StateStr(tarvel::vop::common::Tristate state)
{
    using tarvel::vop::common::Tristate;
    switch (state) {
    case Tristate::okay:
        return "okay";
    case Tristate::warning:
        return "warning";
    case Tristate::fault:
        return "fault";
    }
    return {};
}

} // namespace businesslogic::vtx
