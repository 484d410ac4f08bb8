/*
 * Checks the exception classes from the catching side: which handlers match each class, how the
 * message is attached and read back, and what the full diagnostic text contains. The message
 * travels as Boost error info, separate from what(), so extractErrorMessage() and
 * exceptionInspect() are the ways the tests read it.
 */
#include "tarvel/system/Exception.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace tarvel::system;

namespace {

// Tells whether a handler for Caught would take what thrower throws. The result is false both for
// an exception of another type and when nothing is thrown.
template <class Caught>
bool caughtAs(const std::function<void()>& thrower)
{
    try {
        thrower();
    } catch (const Caught&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

TEST(Exception, EachClassIsCaughtByItsBasesOnly)
{
    struct Row
    {
        const char* name;
        std::function<void()> thrower;
        bool asLogicError;
        bool asOutOfRange;
        bool asRuntimeError;
        bool asTimeout;
    };
    // The flags give the expected matches below Exception. OutOfRange is the one row with two of
    // them, because it is also a LogicError.
    const Row rows[] = {
        {"Exception", [] { TARVEL_THROW(Exception, "m"); }, false, false, false, false},
        {"LogicError", [] { TARVEL_THROW(LogicError, "m"); }, true, false, false, false},
        {"OutOfRange", [] { TARVEL_THROW(OutOfRange, "m"); }, true, true, false, false},
        {"RuntimeError", [] { TARVEL_THROW(RuntimeError, "m"); }, false, false, true, false},
        {"TimeoutException", [] { TARVEL_THROW(TimeoutException, "m"); }, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These three bases are common to all rows, so they have no column in the table.
        EXPECT_TRUE(caughtAs<Exception>(row.thrower));
        EXPECT_TRUE(caughtAs<std::exception>(row.thrower));
        EXPECT_TRUE(caughtAs<boost::exception>(row.thrower));
        EXPECT_EQ(caughtAs<LogicError>(row.thrower), row.asLogicError);
        EXPECT_EQ(caughtAs<OutOfRange>(row.thrower), row.asOutOfRange);
        EXPECT_EQ(caughtAs<RuntimeError>(row.thrower), row.asRuntimeError);
        EXPECT_EQ(caughtAs<TimeoutException>(row.thrower), row.asTimeout);
    }
}

// If OutOfRange held two Exception parts, the conversion to Exception would be ambiguous and a
// handler for Exception would not match it.
TEST(Exception, OutOfRangeHasOneExceptionSubObject)
{
    try {
        TARVEL_THROW(OutOfRange, "too far");
    } catch (const LogicError& asLogic) {
        const Exception& viaLogic = asLogic;
        try {
            // Throws the same object again, not a copy, which is what makes the two addresses
            // comparable.
            throw;
        } catch (const Exception& asException) {
            EXPECT_EQ(&viaLogic, &asException);
            EXPECT_EQ(extractErrorMessage(asException), "too far");
        }
    }
}

TEST(Exception, MessageIsErrorInfoAndWhatStaysGeneric)
{
    try {
        TARVEL_THROW(LogicError, std::string("unsupported transporter type"));
    } catch (const Exception& e) {
        EXPECT_EQ(extractErrorMessage(e), "unsupported transporter type");
        // what() keeps the standard library's default text, so code that logs only what() does not
        // show the message.
        EXPECT_STREQ(e.what(), "std::exception");
    }
}

TEST(Exception, ExtractErrorMessageWithoutInfoIsEmpty)
{
    try {
        // Thrown without the macro, so no message is attached; reading it must give an empty text.
        // The last check does the same with an object that was never thrown.
        BOOST_THROW_EXCEPTION(RuntimeError());
    } catch (const Exception& e) {
        EXPECT_EQ(extractErrorMessage(e), "");
    }
    EXPECT_EQ(extractErrorMessage(TimeoutException()), "");
}

TEST(Exception, InspectShowsLocationTypeWhatAndMessage)
{
    int throwLine = 0;
    try {
        // The throw must stay on the very next line, since the diagnostic text is searched for
        // exactly this line number.
        throwLine = __LINE__ + 1;
        TARVEL_THROW(OutOfRange, "value 7 out of range");
    } catch (const Exception& e) {
        const std::string text = exceptionInspect(e);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("ExceptionTest.cpp(" + std::to_string(throwLine) + "): Throw in function "),
                  std::string::npos);
        // The throwing function's name is included; for a test body it contains the name of the
        // test.
        EXPECT_NE(text.find("InspectShowsLocationTypeWhatAndMessage"), std::string::npos);
        EXPECT_NE(text.find("Dynamic exception type: "), std::string::npos);
        EXPECT_NE(text.find("tarvel::system::OutOfRange"), std::string::npos);
        EXPECT_NE(text.find("std::exception::what: std::exception"), std::string::npos);
        // Error info is printed as its tag type followed by the value.
        EXPECT_NE(text.find("[tarvel::system::tagErrorMessage*] = value 7 out of range"), std::string::npos);
    }
}
