#pragma once

// Forward declarations of the few Boost types the client headers name, so
// that including them does not pull in Boost.Asio. Code that builds an
// endpoint or runs the io_context includes <boost/asio.hpp> itself.

namespace boost::asio {
class io_context;
namespace ip {
class tcp;
template <typename InternetProtocol>
class basic_endpoint;
} // namespace ip
} // namespace boost::asio

namespace boost::system {
class error_code;
} // namespace boost::system

namespace redisclient {

/// A TCP endpoint: IPv4, IPv6, or IPv6 link-local with its scope id. The
/// clients connect to addresses only; they never look a name up.
using Endpoint = boost::asio::ip::basic_endpoint<boost::asio::ip::tcp>;

} // namespace redisclient
