#pragma once

// Failures of the communication framework. Catch CommunicationException to
// handle all of them alike, a subclass to tell the kind. As for every
// exception of the system, what() is the generic text of std::exception;
// the message travels as error information:
//
//     catch (const tarvel::commframework::CommunicationException& e) {
//         log(tarvel::system::extractErrorMessage(e));
//     }
//
// Thrown with TARVEL_THROW, so the object in flight is Boost's wrapper,
// which copies into a std::exception_ptr.

#include "tarvel/system/Exception.h"

namespace tarvel::commframework {

/// A back-end connection failed and nothing recovers it; the transport was
/// used before it existed; a stored value was asked of a node without one.
class CommunicationException : public tarvel::system::Exception
{
public:
    CommunicationException() = default;
    ~CommunicationException() override = default;
};

/// A value or command could not be written to the back end, or a function
/// node was called that no provider has published.
class SetException : public CommunicationException
{
public:
    SetException() = default;
    ~SetException() override = default;
};

/// A value could not be read from the back end.
class GetException : public CommunicationException
{
public:
    GetException() = default;
    ~GetException() override = default;
};

/// A function call got no result within its time-out. Not related to
/// tarvel::system::TimeoutException.
class TimeoutException : public CommunicationException
{
public:
    TimeoutException() = default;
    ~TimeoutException() override = default;
};

/// A subscription could not be ended at the back end.
class UnsubscribeException : public CommunicationException
{
public:
    UnsubscribeException() = default;
    ~UnsubscribeException() override = default;
};

} // namespace tarvel::commframework
