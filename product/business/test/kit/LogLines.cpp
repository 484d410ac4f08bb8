/*
 * Turns captured log output into records and answers questions about those with the business tag.
 * parseLogLines splits the text into lines, starts a record at each line that parseRecord accepts
 * and appends other lines to the record before. The LogLines methods build on business(), which
 * reads and parses the fixture's output anew on each call, so they see what was logged up to then.
 */
#include "kit/LogLines.h"

#include <algorithm>
#include <sstream>

namespace businesslogic::vtx::test {

namespace {

constexpr char const* businessTag = "libKxVTxBusiness";

/// "<date> <time> [<level>] [<thread>] <tag>: <text>" into `line`; false
/// when `text` is no record's start.
bool parseRecord(std::string const& text, LogLine& line)
{
    // Example: "D T [info ] [7] libKxVTxBusiness: Sleep 5ms" gives level "info", tag
    // "libKxVTxBusiness" and text "Sleep 5ms".
    std::size_t const levelBegin = text.find(" [");
    if (levelBegin == std::string::npos) {
        return false;
    }
    std::size_t const levelEnd = text.find(']', levelBegin);
    // The search starts behind the level's own bracket, so it finds the end of the thread field. A
    // missing level end is passed on as npos and rejected below.
    std::size_t const threadEnd = levelEnd == std::string::npos ? levelEnd : text.find("] ", levelEnd + 1);
    if (threadEnd == std::string::npos) {
        return false;
    }
    std::string level = text.substr(levelBegin + 2, levelEnd - levelBegin - 2);
    // Cuts the padding behind the level. For a level of blanks only, npos + 1 wraps to 0 and the
    // level becomes empty.
    level.erase(level.find_last_not_of(' ') + 1);
    std::string const message = text.substr(threadEnd + 2);
    // The first ": " ends the tag, so later ones stay in the text. Without one, the tag is empty
    // and the whole message is the text.
    std::size_t const tagEnd = message.find(": ");
    line.level = level;
    line.tag = tagEnd == std::string::npos ? std::string() : message.substr(0, tagEnd);
    line.text = tagEnd == std::string::npos ? message : message.substr(tagEnd + 2);
    return true;
}

} // namespace

std::vector<LogLine> parseLogLines(std::string const& output)
{
    std::vector<LogLine> lines;
    std::istringstream in(output);
    std::string text;
    while (std::getline(in, text)) {
        LogLine line;
        if (parseRecord(text, line)) {
            lines.push_back(std::move(line));
        } else if (!lines.empty()) {
            // A message with line breaks is joined again this way; lines ahead of the first record
            // are dropped.
            lines.back().text += "\n" + text;
        }
    }
    return lines;
}

std::vector<LogLine> LogLines::business() const
{
    std::vector<LogLine> lines = parseLogLines(m_fixture.output());
    std::erase_if(lines, [](LogLine const& line) { return line.tag != businessTag; });
    return lines;
}

std::vector<std::string> LogLines::texts() const
{
    std::vector<std::string> result;
    for (auto& line : business()) {
        result.push_back(std::move(line.text));
    }
    return result;
}

std::vector<std::string> LogLines::texts(std::string const& level) const
{
    std::vector<std::string> result;
    for (auto& line : business()) {
        if (line.level == level) {
            result.push_back(std::move(line.text));
        }
    }
    return result;
}

std::size_t LogLines::count(std::string const& text) const
{
    auto const lines = business();
    // Counts exact matches of the whole text, at whatever level.
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](LogLine const& line) { return line.text == text; }));
}

} // namespace businesslogic::vtx::test
