/*
 * Reads the logbook server's address and port from the environment and falls back to defaults when
 * a variable is unset or empty. A malformed value throws a LogicError instead of falling back.
 */
#include "lgb/LogbookServer.h"

#include <cstdlib>

#include <boost/asio/ip/address.hpp>

#include "tarvel/system/Exception.h"

namespace lgb {

namespace {

const char* environmentText(const char* variable)
{
    const char* text = std::getenv(variable);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

} // namespace

std::string logbookHost()
{
    const char* text = environmentText("KxRedisLogbookHost");
    if (text == nullptr) {
        return defaultLogbookHost;
    }
    boost::system::error_code ec;
    // Only parses and resolves no names, so "localhost" is refused.
    boost::asio::ip::make_address(text, ec);
    if (ec) {
        TARVEL_THROW(tarvel::system::LogicError,
                     std::string("KxRedisLogbookHost must be an IPv4 or IPv6 address, not '") + text + "'");
    }
    return text;
}

unsigned logbookPort()
{
    const char* text = environmentText("KxRedisLogbookPort");
    if (text == nullptr) {
        return defaultLogbookPort;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul alone would skip leading blanks and take a sign, hence the check for a first digit.
    // "80x" fails on the end pointer.
    if (*end != '\0' || value == 0 || value > 65535 || text[0] < '0' || text[0] > '9') {
        TARVEL_THROW(tarvel::system::LogicError,
                     std::string("KxRedisLogbookPort must be a port number from 1 to 65535, not '") + text + "'");
    }
    return static_cast<unsigned>(value);
}

} // namespace lgb
