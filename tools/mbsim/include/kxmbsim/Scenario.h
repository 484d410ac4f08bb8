#pragma once

// What the simulated MicroBlaze starts with: the boards that are present,
// their EEPROM images, the version text, process-value settings, answer
// overrides, faults and debug scripts. Read from one JSON file, the same
// for the in-process fake and the simulator process:
//
// {
//   "version": "KX-MB 2.4.1",
//   "boards": [ {"board": "acb", "type": 1, "eeprom": "acb.bin"},
//               {"board": "amp 1.2", "type": 7} ],
//   "processValues": { "periodMs": 500, "paused": false,
//                      "values": [ {"board": "amp 1.2", "table": "adc",
//                                   "channel": 3, "value": 1.25,
//                                   "raw": 4000, "valid": true} ] },
//   "answers": [ {"command": 28, "words": ["1f"]},
//                {"command": 6, "payload": "OK 12  7"},
//                {"dataType": 4, "board": "amp 0.0", "hex": "01 02 ff"} ],
//   "faults": [ {"kind": "delayAck", "command": 6, "delayMs": 200,
//                "persistent": true} ],
//   "debug": [ {"text": "ver", "answer": ["line 1\r\n", "line 2\r\n"]} ],
//   "plant": { "defaults": [...], "rules": [...], "options": {...},
//              "events": [...] }
// }
//
// Every member is optional; unknown members are errors, so that a misspelt
// key does not silently do nothing. EEPROM image paths are relative to the
// scenario file's folder; an image shorter than the board's EEPROM is
// filled up with 0xFF (erased), a longer one is an error.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kxmbsim/Faults.h"
#include "kxmbsim/Types.h"

namespace kxmbsim {

struct BoardSpec
{
    BoardSlot slot;
    /// Hardware type code as the hardware-state answer reports it (0-255).
    unsigned hwType = 0;
    /// The image file's bytes; nothing: the model's default or erased.
    std::optional<std::vector<std::uint8_t>> eeprom;
};

/// A channel value at start.
struct ProcessValueSetting
{
    BoardSlot board;
    std::string table;
    unsigned channel = 0;
    ChannelValue value;
};

struct Scenario
{
    /// Answer of command 6.
    std::string version = "mbsim";
    std::vector<BoardSpec> boards;
    /// Period of the process-value stream; 0: no stream, values go out only
    /// when emitted explicitly.
    std::chrono::milliseconds pvPeriod{0};
    bool pvPaused = false;
    std::vector<ProcessValueSetting> processValues;
    std::vector<AnswerOverride> answers;
    std::vector<Fault> faults;
    std::vector<DebugScript> debug;
    /// The member "plant" as compact JSON text, for the plant library
    /// (tools/mbsim/plant), which reads it; the engine does not. Checked
    /// here only for being an object of the members "defaults", "rules",
    /// "options" and "events".
    std::optional<std::string> plant;
};

/// Reads a scenario file. Throws tarvel::system::RuntimeError when the file
/// or an image cannot be read, tarvel::system::LogicError naming the file
/// and the member for anything malformed.
Scenario loadScenario(const std::string& path);
/// The same for a JSON text; image paths are relative to `baseDir`, and
/// messages name `origin`.
Scenario parseScenario(std::string_view json, const std::string& baseDir, const std::string& origin = "scenario");

/// One member of "faults", "answers" or "processValues.values" on its own
/// (the control socket sends them one at a time). Throws
/// tarvel::system::LogicError for malformed text.
Fault parseFault(std::string_view json);
AnswerOverride parseAnswer(std::string_view json);
ProcessValueSetting parseProcessValue(std::string_view json);
/// Bytes written as hexadecimal digits, blanks between them allowed
/// ("01 02 ff", "0102ff"). Throws tarvel::system::LogicError naming the text
/// for anything else or an odd number of digits.
std::vector<std::uint8_t> parseHexBytes(std::string_view text);

} // namespace kxmbsim
