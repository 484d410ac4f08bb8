#pragma once

// The English texts of logbook codes, built when a logbook is read from the
// entry's type, number and parameter text (a JSON object written by
// Params.h). The texts themselves are one table in the library
// (src/EntryTextTable.h).
//
// Parameter text: parsed leniently, so text that is not JSON reads as an
// empty object; a missing field reads as 0, false or the empty text. A
// coded text is therefore produced even for empty parameters (module 0 on
// bus 0, group 1, "off").
//
// Failures that leave the creators: an enumeration text the converter does
// not know ("outputMode", "operatingClass", "interlockMode", "role") logs
// "No valid conversion to enum for value <text>" and throws
// tarvel::system::LogicError; a field of the wrong JSON type (a text where
// a number is read, parameters that are a JSON array) throws jsoncpp's
// exception (a std::exception).
//
// Threads: no state; any thread, concurrently.

#include <string>

#include "TarvelVop/converter/vtx/enums/LogbookEntryType.h"
#include "lgb/code/Code.h"

namespace lgb {

/// The text a code stands for when nothing else has one.
inline constexpr const char* unknownEntryText = "unknown entry";

/// The text of the codes of one entry type.
class ITextCreator
{
public:
    /// The text of `code` with the parameter text `params`; never empty,
    /// unknownEntryText when the number has no text.
    virtual std::string create(const code::Code& code, const std::string& params) const = 0;
    /// True when create(code, "") gives anything but unknownEntryText, and
    /// when that call throws a std::exception (swallowed).
    virtual bool containsId(const code::Code& code) const = 0;
    virtual ~ITextCreator() = default;
};

class BaseTextCreator : public ITextCreator
{
public:
    bool containsId(const code::Code& code) const override;
};

/// Error numbers: the error table, else the texts shared with warnings.
class ErrorTextCreator : public BaseTextCreator
{
public:
    std::string create(const code::Code& code, const std::string& params) const override;
};

/// Warning numbers: the warning table, else the texts shared with errors.
class WarningTextCreator : public BaseTextCreator
{
public:
    std::string create(const code::Code& code, const std::string& params) const override;
};

/// Info numbers: the info table only (never the shared texts).
class InfoTextCreator : public BaseTextCreator
{
public:
    std::string create(const code::Code& code, const std::string& params) const override;
};

/// The texts that error and warning numbers share; warnings of some of them
/// add " reduced RF Power".
class ErrorWarningTexts
{
public:
    /// The shared text of the code's number for its entry type, else
    /// unknownEntryText. Only the requested text is built.
    std::string getText(const code::Code& code, const std::string& params) const;
};

/// Recurring pieces of the texts; `p` is the parameter text.
namespace commontexts {

/// "<module> on bus <bus>"
std::string ModuleOnBus(const std::string& p);
/// "for amplifier <module> on bus <bus>"
std::string ForAmp(const std::string& p);
/// "for power detector <module> on bus <bus>"
std::string ForPd(const std::string& p);
/// "for power supply <module> on bus <bus>"
std::string ForPab(const std::string& p);
/// "failed " + ForAmp(p), ForPd(p), ForPab(p)
std::string FailedForAmp(const std::string& p);
std::string FailedForPd(const std::string& p);
std::string FailedForPab(const std::string& p);
/// s + " out of range"
std::string OutOfR(const std::string& s);
/// "Setting", a blank when s is not empty, s
std::string Setting(const std::string& s);
/// " failed"
std::string failed();
/// "on" when "on" is true, else "off"
std::string OnOff(const std::string& p);
/// "group" + 1 in decimal: the group as users count them (group 0 reads 1).
std::string GroupNrExtern(const std::string& p);
/// " reduced RF Power" for warnings, else empty.
std::string Reduced(tarvel::vop::vtx::enums::LogbookEntryType type);
/// The text of "value".
std::string value(const std::string& p);

} // namespace commontexts

/// "Interlock <n> (<interactive|automatic>) was <opened|closed>", the mode
/// from "interlockMode".
std::string interlock(unsigned n, const std::string& p, bool opened);
/// "Output Mode of RF-Path \"<path>\" changed to <display text of outputMode>"
std::string outputMode(const std::string& p);
/// "Operating Class of RF-Path \"<path>\" changed to <display text of operatingClass>"
std::string operatingClass(const std::string& p);
/// "Interrupted System Bus (X102) before <word> <value>"
std::string systemBusErrorMsg(const std::string& word, const std::string& p);
/// "Invalid configuration for <unit|device> <nr>", the word from "role".
std::string invalidConfig(const std::string& p);
/// "Detected defective fan 1 (with fan 0 ok)" for "ok" true, the digits
/// swapped for false.
std::string getFanText(const std::string& p);

} // namespace lgb
