#pragma once

// For code that creates sockets, timers and other Asio objects on an
// IOService's context. Everything else includes IOService.h alone.
#include <boost/asio/io_context.hpp>

#include "tarvel/system/IOService.h"
