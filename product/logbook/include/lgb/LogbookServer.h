#pragma once

#include <string>

namespace lgb {

/// The logbook's Redis server: a second instance beside the framework's, on
/// the IPv6 loopback of the device.
inline constexpr const char* defaultLogbookHost = "::1";
inline constexpr unsigned defaultLogbookPort = 6381;

/// The address of the logbook server: KxRedisLogbookHost when it is set and
/// not empty (tests, simulated runs, machines without IPv6), else
/// defaultLogbookHost. Throws tarvel::system::LogicError naming the variable
/// when its text is not an IPv4 or IPv6 address.
std::string logbookHost();

/// The port of the logbook server: KxRedisLogbookPort when it is set and not
/// empty, else defaultLogbookPort. Throws tarvel::system::LogicError naming
/// the variable when its text is not a port number from 1 to 65535.
unsigned logbookPort();

} // namespace lgb
