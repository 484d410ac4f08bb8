/*
 * Turns the text of a finished answer into a verdict and a list of words, and builds the word
 * lists and lines of outgoing commands. An answer has to take the steps in order: line ends are
 * removed, the trailing checksum is verified and cut off, and the rest is split at blanks with the
 * first word as the status.
 */
#include "ublaze/UBlazeUtils.h"

#include <iomanip>

#include "HwLog.h"
#include "businesslogic/vtx/Crc32.h"
#include "businesslogic/vtx/StringUtils.h"

namespace businesslogic::vtx::hw::utils {

std::string quoted(const std::string& text)
{
    return createStr('"', text, '"');
}

std::string cleanUpString(const std::string& text)
{
    return String::Replace(text, "\r\n", "");
}

bool checkChecksum(const std::string& text, std::string& payload)
{
    // Searching from the back leaves blanks inside the payload alone. In "OK 12 1A2B" the blank
    // found is at index 5, so the checksum text starts at 6 and the CRC covers the 6 bytes "OK 12
    // ".
    const std::size_t blank = text.rfind(' ');
    if (blank == std::string::npos) {
        KX_HW_LOG(debug, "src/ublaze/UBlazeUtils:checkChecksum checksum no delimiter found");
        return false;
    }
    const std::string checksumText = text.substr(blank + 1);
    unsigned int received = 0;
    if (!stringToBinary(checksumText, received, 16)) {
        KX_HW_LOG(debug, "src/ublaze/UBlazeUtils:checkChecksum checksum (" << checksumText
                             << ") is not hexadecimal from position " << blank + 1 << " for payload '" << text
                             << "'");
        return false;
    }
    // The blank before the checksum belongs to what the CRC covers.
    const unsigned int calculated =
        crc32(reinterpret_cast<const unsigned char*>(text.data()), // bytes of the text
              static_cast<unsigned int>(blank + 1));
    if (calculated != received) {
        KX_HW_LOG(debug, "src/ublaze/UBlazeUtils:checkChecksum calculated checksum = "
                             << std::hex << calculated << " received checksum   = " << received);
        return false;
    }
    payload = text.substr(0, blank);
    return true;
}

bool getPayloadFromStr(const std::string& command, const std::string& payload, std::list<std::string>& words)
{
    if (payload.empty()) {
        KX_HW_LOG_1MIN(error, "getPayloadFromStr empty response, command=" << quoted(command)
                                                                           << " response: ");
        KX_HW_LOG(debug, "getPayloadFromStr empty response, command=" << quoted(command) << " response: ");
        return false;
    }
    std::list<std::string> split;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t blank = payload.find(' ', begin);
        // A trailing blank gives a last empty word: for "OK " the second pass begins at 3, the
        // length of the text, where substr is still valid and returns an empty string.
        split.push_back(payload.substr(begin, blank == std::string::npos ? std::string::npos : blank - begin));
        if (blank == std::string::npos) {
            break;
        }
        begin = blank + 1;
    }
    const bool ok = split.front() == "OK";
    split.pop_front();
    // The words are handed over even when the status is not "OK", so after a false result `words`
    // holds the rest of the failed answer.
    words = std::move(split);
    if (!ok) {
        KX_HW_LOG(warning, "getPayloadFromStr failed, command=" << quoted(command)
                                                                 << " response=" << quoted(payload));
    }
    return ok;
}

std::list<std::string> pushToFront(const std::list<std::string>& args, unsigned int number)
{
    std::list<std::string> result = args;
    result.push_front(std::to_string(number));
    return result;
}

std::string fromArray(const std::list<std::string>& words)
{
    std::string text;
    bool first = true;
    for (const auto& word : words) {
        if (!first) {
            text += ' ';
        }
        text += word;
        first = false;
    }
    return text;
}

} // namespace businesslogic::vtx::hw::utils
