/*
 * Runs value-less writes with logging and reduces their outcome to a bool. VExecV adapts a void
 * function for ExecV, which calls OutV inside its try block, so the checks and log lines of OutV
 * apply to all three.
 */
#include "helper/Out.h"

namespace businesslogic::vtx {

namespace detail {

void logCaught(char const* kind, std::string const& name, std::optional<std::string> const& valueText,
               tarvel::system::Exception const& e)
{
    if (valueText) {
        KX_BL_LOG(error, kind << ' ' << name << ' ' << *valueText << ": " << tarvel::system::extractErrorMessage(e));
    } else {
        KX_BL_LOG(error, kind << ' ' << name << ": " << tarvel::system::extractErrorMessage(e));
    }
}

} // namespace detail

bool OutV(std::string const& name, std::function<bool()> const& fn)
{
    if (!fn) {
        KX_BL_LOG(error, "OutV " << name << " disconnected");
        return false;
    }
    KX_BL_LOG(info, "OutV " << name);
    bool const result = fn();
    if (!result) {
        KX_BL_LOG(error, "OutV " << name << " failed");
    }
    return result;
}

bool ExecV(std::string const& name, std::function<bool()> const& fn)
{
    try {
        return OutV(name, fn);
    } catch (tarvel::system::Exception const& e) {
        detail::logCaught("ExecV", name, std::nullopt, e);
        return false;
    }
}

bool VExecV(std::string const& name, std::function<void()> const& fn)
{
    std::function<bool()> wrapped;
    // Wrapping an empty fn would give a non-empty function, and OutV would call it instead of
    // reporting it as disconnected.
    if (fn) {
        // Capturing by reference is enough because wrapped is called only before this function
        // returns.
        wrapped = [&fn] {
            fn();
            return true;
        };
    }
    return ExecV(name, wrapped);
}

} // namespace businesslogic::vtx
