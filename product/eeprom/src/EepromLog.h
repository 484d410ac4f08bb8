/*
 * Forwards log statements to TARVEL_LOG under one shared library tag.
 */
#pragma once

#include <tarvel/system/Log.h>

#define KXEEPROM_LOG(level, stream_expr) TARVEL_LOG(level, "libKxEepromData", stream_expr)
