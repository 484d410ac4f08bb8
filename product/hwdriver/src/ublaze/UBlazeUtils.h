#pragma once

// The MicroBlaze's text answers, and the argument lists of text commands.
// No state; any thread.

#include <list>
#include <string>

namespace businesslogic::vtx::hw::utils {

/// `text` between double quotes.
std::string quoted(const std::string& text);

/// `text` without any "\r\n" pair (each pair of the original removed).
std::string cleanUpString(const std::string& text);

/// Checks an answer "<payload> <checksum>": the checksum, the text after the
/// last blank, is the CRC-32 in hexadecimal of every byte before it, that
/// blank included. On success `payload` becomes the text before the blank;
/// on failure it is left as it was and the reason is logged at debug level.
bool checkChecksum(const std::string& text, std::string& payload);

/// Splits a checked payload at every single blank (two blanks give an empty
/// word) and puts the words after the first into `words`. True when the
/// first word is exactly "OK". An empty payload counts as no answer: false,
/// `words` untouched, an error at most once a minute. `command` only names
/// the command in messages.
bool getPayloadFromStr(const std::string& command, const std::string& payload, std::list<std::string>& words);

/// A copy of `args` with `number` in decimal in front.
std::list<std::string> pushToFront(const std::list<std::string>& args, unsigned int number);

/// The words joined by single blanks.
std::string fromArray(const std::list<std::string>& words);

} // namespace businesslogic::vtx::hw::utils
