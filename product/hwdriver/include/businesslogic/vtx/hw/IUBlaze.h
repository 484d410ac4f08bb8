#pragma once

#include <list>
#include <string>
#include <vector>

namespace businesslogic::vtx::hw {

/// The command path to the MicroBlaze: one command at a time, each tried a
/// configured number of times, each attempt waiting for the checked
/// acknowledgement.
///
/// Threads: any thread may call; commands are serialised, so a caller blocks
/// up to attempts x (time-out + 50 ms), 3 x 4,050 ms as the driver builds
/// it. Never call a command from an observer that runs on the link's receive
/// thread: every acknowledgement would wait behind it.
class IUBlaze
{
public:
    virtual ~IUBlaze() = default;

    /// Sends the text command `text` ("<number> <arguments>"; the link puts
    /// "#" in front). True when an acknowledgement came in time, passed its
    /// checksum and began with "OK"; `answer` then holds the words after
    /// "OK" (possibly none). Throws std::invalid_argument, with nothing sent,
    /// when the text does not fit into one message.
    virtual bool command(const std::string& text, std::list<std::string>& answer) = 0;

    /// Sends `request` as a binary command of `dataType` (1 EEPROM read,
    /// 2 EEPROM write, 3 hardware state, 4 hardware access). True when an
    /// acknowledgement with data came in time and every addressed module
    /// reported success (not checked for data type 3); `answer` then holds
    /// its data. `name` only names the command in messages. Throws
    /// std::invalid_argument, with nothing sent, for a request longer than
    /// one message.
    virtual bool command(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                         std::vector<unsigned char>& answer) = 0;
};

} // namespace businesslogic::vtx::hw
