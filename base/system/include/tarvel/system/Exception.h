#pragma once

// The exception family of the whole system. Every failure is thrown as one
// of these classes with the message attached as an ErrorMessageInfo and the
// throw location recorded by Boost's throw macro:
//
//     TARVEL_THROW(LogicError, "unsupported transporter type");
//
// Catch sites catch tarvel::system::Exception& (or a more specific class)
// before std::exception&. None of the classes overrides what(): the message
// travels as error information, read with extractErrorMessage, and the full
// diagnostic text comes from exceptionInspect.

#include <exception>
#include <string>

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

namespace tarvel::system {

/// Root of the family. Both bases are virtual so that classes deriving from
/// several members of the family hold a single Exception sub-object.
class Exception : public virtual std::exception, public virtual boost::exception
{
public:
    Exception() = default;
    ~Exception() override = default;
};

/// Programming and usage errors: a bad argument, a name that does not exist.
class LogicError : public virtual Exception
{
public:
    LogicError() = default;
    ~LogicError() override = default;
};

/// A value outside its allowed range.
class OutOfRange : public virtual LogicError
{
public:
    OutOfRange() = default;
    ~OutOfRange() override = default;
};

/// A failure at run time.
class RuntimeError : public Exception
{
public:
    RuntimeError() = default;
    ~RuntimeError() override = default;
};

/// A wait that ended without its event.
class TimeoutException : public Exception
{
public:
    TimeoutException() = default;
    ~TimeoutException() override = default;
};

/// The one error-info tag of the family; diagnostic texts show its name.
struct tagErrorMessage;

/// The human-readable message of an exception of the family.
using ErrorMessageInfo = boost::error_info<tagErrorMessage, std::string>;

/// The attached ErrorMessageInfo, or "" when none is attached.
std::string extractErrorMessage(const Exception& e);

/// Boost's verbose diagnostic text: throw location, dynamic type, what()
/// and one line per attached error info.
std::string exceptionInspect(const Exception& e);

} // namespace tarvel::system

/// Throws `Type` carrying `message_expr` (anything a std::string can be made
/// from) with the current source location.
#define TARVEL_THROW(Type, message_expr) \
    BOOST_THROW_EXCEPTION(Type() << ::tarvel::system::ErrorMessageInfo(message_expr))
