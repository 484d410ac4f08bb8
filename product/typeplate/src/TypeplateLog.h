/*
 * Sends log output through TARVEL_LOG under the tag libKxTypeplate.
 */
#pragma once

#include <tarvel/system/Log.h>

#include <sstream>

#define KXTYPEPLATE_LOG(level, stream_expr) TARVEL_LOG(level, "libKxTypeplate", stream_expr)
