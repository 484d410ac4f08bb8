#pragma once

// Private parts of the logging back end that need Boost.Log.

#include <boost/log/trivial.hpp>

#include "tarvel/system/Log.h"

namespace tarvel::system::log::boost_log {

/// Our levels in Boost.Log's severities, number for number; panic is fatal.
boost::log::trivial::severity_level toBoostLog(detail::logLevel level);

} // namespace tarvel::system::log::boost_log
