#pragma once

#include <exception>
#include <optional>
#include <string>

#include "BusinessLog.h"
#include "device/ExceptionText.h"

namespace businesslogic::vtx {

/// `run`'s answer; none after an error line "<step> <object> exception:
/// <message>" when it threw a std::exception. The RF steps run their
/// sequence through it: a sequence leaves a throwing step at once, and the
/// device above only knows true and false.
template <typename Step>
std::optional<bool> caughtStep(char const* step, std::string const& object, Step&& run)
{
    try {
        return run();
    } catch (std::exception const&) {
        KX_BL_LOG(error, step << " " << object << " exception: " << currentExceptionText());
        return std::nullopt;
    }
}

} // namespace businesslogic::vtx
