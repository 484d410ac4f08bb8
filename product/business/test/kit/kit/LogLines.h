#pragma once

// The captured process log as records, for tests that check texts and
// levels of the business logic's lines.

#include <cstddef>
#include <string>
#include <vector>

#include "tarvel/system/test/LoggingFixture.h"

namespace businesslogic::vtx::test {

/// One log record: its level name ("debug", "info", "warning", "error"),
/// the tag of its library and its text.
struct LogLine
{
    std::string level;
    std::string tag;
    std::string text;

    bool operator==(LogLine const&) const = default;
};

/// The records of a captured output, in order. A line that does not start
/// a record continues the text of the one before.
std::vector<LogLine> parseLogLines(std::string const& output);

/// Captures the log while it lives (trace level and above) and hands out
/// the business library's records. One thread at a time.
class LogLines
{
public:
    /// All records of tag "libKxVTxBusiness" since creation or clear().
    std::vector<LogLine> business() const;
    /// Their texts only.
    std::vector<std::string> texts() const;
    /// The texts of the business records at `level`.
    std::vector<std::string> texts(std::string const& level) const;
    /// How many business records have exactly `text`.
    std::size_t count(std::string const& text) const;
    /// The whole captured output, for failure messages.
    std::string output() const { return m_fixture.output(); }
    void clear() { m_fixture.reset(); }

private:
    tarvel::system::test::LoggingFixture m_fixture;
};

} // namespace businesslogic::vtx::test
