/*
 * Reads text from an Exception: just its attached message, empty when none is attached, or Boost's
 * full diagnostic output.
 */
#include "tarvel/system/Exception.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/get_error_info.hpp>

namespace tarvel::system {

std::string extractErrorMessage(const Exception& e)
{
    if (const std::string* message = boost::get_error_info<ErrorMessageInfo>(e)) {
        return *message;
    }
    return {};
}

std::string exceptionInspect(const Exception& e)
{
    return boost::diagnostic_information(e, true);
}

} // namespace tarvel::system
