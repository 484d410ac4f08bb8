#pragma once

#include <exception>
#include <string>

#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

/// The message of the exception being handled: a platform exception's
/// attached message, else what(); call only inside a catch block.
inline std::string currentExceptionText()
{
    try {
        throw;
    } catch (tarvel::system::Exception const& e) {
        return tarvel::system::extractErrorMessage(e);
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace businesslogic::vtx
