/*
 * Maps a table and a number to an ordered row of pieces, all built at compile time. A piece is
 * either fixed text or a marker that is filled in from the entry's JSON parameters at rendering
 * time. The lookup compares table and number from the top down and takes the first match, then the
 * pieces of that row are rendered left to right and appended. Nothing is inserted between them, so
 * the blanks have to come from the pieces themselves.
 */
#pragma once

// The texts of the logbook codes: one row per (table, number), each text a
// short list of pieces joined without separators. This is the one place to
// read or change a text; EntryTexts.cpp only renders the pieces.
//
// Tables: Error, Warning and Info answer their own entry type; Shared holds
// the texts that error and warning numbers share and is asked only when the
// type's own table has no row (so error 286 answers from Error). Info never
// falls back to Shared.

#include <array>
#include <cstddef>

namespace lgb::texts {

// Part of the key, because a number alone is not unique: 286 has a row in Error and another in
// Shared. The text creator for an entry type decides which table is asked first.
enum class Table
{
    Error,
    Warning,
    // Info 1 is an unknown entry although Shared has a row 1, because the info lookup ends with
    // this table.
    Info,
    // A row here can be hidden for one type and still serve the other: warning 286 is answered
    // from here, error 286 is not. Adding a row to Error or Warning under a number used here
    // therefore changes the text of that type only.
    Shared,
};

// renderPiece in EntryTexts.cpp has one case per kind. A new kind needs a case there too,
// otherwise it falls through the switch and adds nothing to the text.
enum class PieceKind
{
    // Has to stay the default kind of Piece. A row with one piece leaves four slots at this kind,
    // and each renders as an empty string.
    None,             // unused slot
    Text,             // the literal `text`
    // Parameters {"module":3,"bus":1} give "3 on bus 1". Absent fields count as 0, so an entry
    // without parameters reads "0 on bus 0".
    ModuleOnBus,      // "<module> on bus <bus>"
    // Starts without a blank, so the piece before it has to end with one or be followed by
    // piece::blank.
    ForAmp,           // "for amplifier " ModuleOnBus
    ForPd,            // "for power detector " ModuleOnBus
    ForPab,           // "for power supply " ModuleOnBus
    // Has no leading blank, unlike Failed. Row 9 works because its setting text ends with one:
    // "Setting POTI " and this piece give "Setting POTI failed for amplifier 3 on bus 1".
    FailedForAmp,     // "failed " ForAmp
    FailedForPd,      // "failed " ForPd
    FailedForPab,     // "failed " ForPab
    // Ends without a blank, so a row that goes on with an amplifier puts piece::blank between:
    // "VDD_1 out of range", " ", "for amplifier 3 on bus 1".
    OutOfRange,       // `text` " out of range"
    // The added blank stands before `text`, not after it. A text such as "to OFF " brings its own
    // trailing blank for the piece that follows.
    Setting,          // "Setting", a blank when `text` is not empty, `text`
    // Brings its own leading blank because it follows a value directly: "Turning RF ", "on" and "
    // failed" give "Turning RF on failed".
    Failed,           // " failed"
    // An absent "on" counts as false and gives "off".
    OnOff,            // "on" / "off" of "on"
    // The parameters count groups from zero and the text from one, so {"group":0} shows 1. An
    // absent group also shows 1.
    GroupNrExtern,    // "group" + 1
    // Depends on the entry type, not on the parameters. Shared row 6 ends with " reduced RF Power"
    // for a warning and directly after the bus number for an error.
    Reduced,          // " reduced RF Power" for warnings only
    // Converted to a string by the JSON library, so both {"value":2} and {"value":"2"} show 2. An
    // absent value leaves nothing, and the blanks around it remain.
    Value,            // the text of "value"
    // Read from the parameters; it is not the error, warning or info type of the entry.
    TypeField,        // the text of "type"
    VersionField,     // the text of "version"
    // An absent "watt" counts as false and therefore shows "dBm".
    PowerUnit,        // "W" when "watt" is true, else "dBm"
    // Only the name of the mode, for use inside a longer row such as 272. OutputModeChange renders
    // a whole sentence instead.
    OutputModeStr,    // display text of "outputMode"
    OperatingClassStr,// display text of "operatingClass"
    // The mode in brackets comes from "interlockMode" in the parameters. With number 1 and the
    // automatic mode the text is "Interlock 1 (automatic) was opened".
    InterlockOpened,  // interlock(`number`, p, true)
    InterlockClosed,  // interlock(`number`, p, false)
    // A complete sentence that also needs "path" from the parameters, which is why row 200 has no
    // other piece.
    OutputModeChange, // outputMode(p)
    OperatingClassChange, // operatingClass(p)
    // `text` names what the bus is interrupted before and "value" is appended to it: "unit" with
    // {"value":2} ends in "before unit 2".
    SystemBus,        // systemBusErrorMsg(`text`, p)
    // Takes "role" to choose between unit and device, and "nr" for the number behind it.
    InvalidConfig,    // invalidConfig(p)
    FanText,          // getFanText(p)
};

// An aggregate whose helpers below fill the members by position, so changing the member order
// breaks them. Members that are left out keep the defaults, which make an empty slot harmless.
struct Piece
{
    PieceKind kind = PieceKind::None;
    // Turned into a std::string when rendered, so it must not be null; kinds that need no text
    // keep the empty default. The pointer does not own its characters, so it has to refer to a
    // literal or other storage that lives as long as the table.
    const char* text = "";
    // Read for the two interlock kinds only, as the interlock shown in the text. It is not the
    // entry number, which is kept in Row.
    unsigned number = 0;
};

// The length of the longest rows: 270, 271 and 312 use all five slots. A sixth piece in a row does
// not compile until this is raised, which makes every row larger.
inline constexpr std::size_t maxPieces = 5;

// Table and number together form the key. Nothing checks that a key is used once; a second row
// with the same pair would compile and never be found, because the search stops at the first
// match.
struct Row
{
    Table table;
    // Compared with the id of the code. Rows need no sorting, since the search is linear.
    unsigned number;
    // Rendered in order from the first slot to the last, unused ones included.
    std::array<Piece, maxPieces> pieces;
};

namespace piece {
// Must contain every blank that the neighbouring pieces do not bring along.
constexpr Piece lit(const char* text) { return {PieceKind::Text, text}; }
constexpr Piece setting(const char* text) { return {PieceKind::Setting, text}; }
constexpr Piece outOfR(const char* text) { return {PieceKind::OutOfRange, text}; }
// `n` is the interlock, not the entry: rows 127 and 129 pass 1 and 2. The empty text in between is
// needed to reach the third member.
constexpr Piece interlockOpened(unsigned n) { return {PieceKind::InterlockOpened, "", n}; }
constexpr Piece interlockClosed(unsigned n) { return {PieceKind::InterlockClosed, "", n}; }
constexpr Piece systemBus(const char* word) { return {PieceKind::SystemBus, word}; }
// Joins two pieces of which neither has a blank at the joint, such as an out-of-range text and
// forAmp.
inline constexpr Piece blank{PieceKind::Text, " "};
// A fixed text without blanks, so rows can put either " Group " or a single blank behind it. Info
// 236 with {"group":1} reads "RF-Path 2 selected".
inline constexpr Piece rfPath{PieceKind::Text, "RF-Path"};
// This and the kinds below take nothing from the row, so one shared constant each is enough; a
// piece that needs a text or a number is made by a function instead.
inline constexpr Piece moduleOnBus{PieceKind::ModuleOnBus};
inline constexpr Piece forAmp{PieceKind::ForAmp};
inline constexpr Piece forPd{PieceKind::ForPd};
inline constexpr Piece forPab{PieceKind::ForPab};
inline constexpr Piece failedForAmp{PieceKind::FailedForAmp};
inline constexpr Piece failedForPd{PieceKind::FailedForPd};
inline constexpr Piece failedForPab{PieceKind::FailedForPab};
inline constexpr Piece failed{PieceKind::Failed};
inline constexpr Piece onOff{PieceKind::OnOff};
inline constexpr Piece groupNrExtern{PieceKind::GroupNrExtern};
// Used in Shared rows, where the same row can serve an error and a warning. In an Error row it
// would always be empty.
inline constexpr Piece reduced{PieceKind::Reduced};
inline constexpr Piece value{PieceKind::Value};
inline constexpr Piece typeField{PieceKind::TypeField};
inline constexpr Piece versionField{PieceKind::VersionField};
inline constexpr Piece powerUnit{PieceKind::PowerUnit};
inline constexpr Piece outputModeStr{PieceKind::OutputModeStr};
inline constexpr Piece operatingClassStr{PieceKind::OperatingClassStr};
inline constexpr Piece outputModeChange{PieceKind::OutputModeChange};
inline constexpr Piece operatingClassChange{PieceKind::OperatingClassChange};
inline constexpr Piece invalidConfig{PieceKind::InvalidConfig};
inline constexpr Piece fanText{PieceKind::FanText};
} // namespace piece

// clang-format off
inline constexpr Row entryTextTable[] = {
    // Error texts
    {Table::Error, 3, {piece::lit("Temperature below average "), piece::forAmp}},
    {Table::Error, 4, {piece::lit("Temperature above average "), piece::forAmp}},
    {Table::Error, 9, {piece::setting("POTI "), piece::failedForAmp}},
    {Table::Error, 10, {piece::setting("to OFF "), piece::failedForAmp}},
    {Table::Error, 13, {piece::setting("to Operate 1 "), piece::failedForAmp}},
    {Table::Error, 15, {piece::lit("Self-Protection occurred "), piece::forAmp}},
    {Table::Error, 17, {piece::lit("RF can not be activated with invalid system cfg")}},
    {Table::Error, 28, {piece::lit("Inconsistent firmware versions")}},
    {Table::Error, 62, {piece::lit("Too high driver current "), piece::forAmp}},
    {Table::Error, 67, {piece::lit("Invalid device cfg! Wrong amplifier "), piece::moduleOnBus}},
    {Table::Error, 68, {piece::lit("Invalid device cfg! Wrong power det. "), piece::moduleOnBus}},
    {Table::Error, 73, {piece::outOfR("Voltage"), piece::blank, piece::forPab}},
    {Table::Error, 77, {piece::lit("Bias-Current-Cal. "), piece::failedForAmp}},
    {Table::Error, 79, {piece::lit("Detected all fans to be defective")}},
    {Table::Error, 80, {piece::lit("Too high input level "), piece::forAmp}},
    {Table::Error, 82, {piece::lit("Switching "), piece::failedForPab}},
    {Table::Error, 83, {piece::lit("Too high amp-input "), piece::forAmp}},
    {Table::Error, 100, {piece::lit("Bias-Current-Calibration failed")}},
    {Table::Error, 131, {piece::lit("Invalid device cfg! Wrong power supply "), piece::moduleOnBus}},
    {Table::Error, 203, {piece::setting("AMPL_ON "), piece::lit("failed"), piece::lit(" for bus "), piece::value}},
    {Table::Error, 205, {piece::lit("Too high pre driver current "), piece::forAmp}},
    {Table::Error, 207, {piece::setting("vGateCha3024 "), piece::failedForAmp}},
    {Table::Error, 208, {piece::setting("vGateHmc998 "), piece::failedForAmp}},
    {Table::Error, 209, {piece::setting("vGateHmc994 "), piece::failedForAmp}},
    {Table::Error, 211, {piece::setting("of RfCtrlVdd "), piece::failedForAmp}},
    {Table::Error, 212, {piece::setting("of VDD_1 "), piece::failedForAmp}},
    {Table::Error, 213, {piece::setting("of VDD_2 "), piece::failedForAmp}},
    {Table::Error, 237, {piece::lit("Connecting failed")}},
    {Table::Error, 238, {piece::lit("Connection lost")}},
    {Table::Error, 258, {piece::lit("Invalid Product Type "), piece::typeField}},
    {Table::Error, 259, {piece::lit("Incompatible Firmware "), piece::versionField}},
    {Table::Error, 260, {piece::lit("Start not finished")}},
    {Table::Error, 261, {piece::lit("Not in REMOTE mode")}},
    {Table::Error, 262, {piece::lit("Acquiring exclusive lock failed")}},
    {Table::Error, 263, {piece::lit("Initialization failed")}},
    {Table::Error, 264, {piece::lit("Cyclic check failed")}},
    {Table::Error, 265, {piece::setting("Automatic Standby to "), piece::onOff, piece::failed}},
    {Table::Error, 266, {piece::setting("Fan Control Mode to "), piece::value, piece::failed}},
    {Table::Error, 267, {piece::lit("Turning RF "), piece::onOff, piece::failed}},
    {Table::Error, 268, {piece::setting("Power Unit to "), piece::powerUnit, piece::failed}},
    {Table::Error, 269, {piece::setting("Mute Ready to "), piece::onOff, piece::failed}},
    {Table::Error, 270, {piece::lit("Selecting of "), piece::rfPath, piece::lit(" Group "), piece::groupNrExtern, piece::failed}},
    {Table::Error, 271, {piece::lit("Selecting of "), piece::rfPath, piece::blank, piece::groupNrExtern, piece::failed}},
    {Table::Error, 272, {piece::setting("Output Mode to "), piece::outputModeStr, piece::failed}},
    {Table::Error, 273, {piece::setting("Operating Class to "), piece::operatingClassStr, piece::failed}},
    {Table::Error, 274, {piece::setting("Gain to "), piece::value, piece::failed}},
    {Table::Error, 275, {piece::lit("Connecting to unit"), piece::failed}},
    {Table::Error, 276, {piece::lit("Connection to unit lost")}},
    {Table::Error, 278, {piece::systemBus("unit")}},
    {Table::Error, 279, {piece::systemBus("device")}},
    {Table::Error, 282, {piece::invalidConfig}},
    {Table::Error, 286, {piece::outOfR("+3.5V"), piece::blank, piece::forAmp}},
    {Table::Error, 292, {piece::setting("DAC V_G_PRE "), piece::failedForAmp}},
    {Table::Error, 297, {piece::outOfR("V_PRE_MON "), piece::blank, piece::forAmp}},
    {Table::Error, 301, {piece::outOfR("PRE_VDD_MON"), piece::blank, piece::forAmp}},
    {Table::Error, 305, {piece::lit("Too low HMC998 current "), piece::forAmp}},
    {Table::Error, 306, {piece::lit("Too high HMC998 current "), piece::forAmp}},
    {Table::Error, 307, {piece::lit("Too low HMC994 current "), piece::forAmp}},
    {Table::Error, 308, {piece::lit("Too high HMC994 current "), piece::forAmp}},
    {Table::Error, 309, {piece::lit("Temperature failure "), piece::forAmp}},
    {Table::Error, 310, {piece::lit("RF input overdrive "), piece::forAmp}},
    {Table::Error, 311, {piece::lit("-6V failure "), piece::forAmp}},
    {Table::Error, 312, {piece::outOfR("All VDDs"), piece::lit(" for all amplifiers of "), piece::rfPath, piece::blank, piece::groupNrExtern}},

    // Warning texts
    {Table::Warning, 19, {piece::lit("RF can not be activated with open Interlock")}},
    {Table::Warning, 70, {piece::lit("High input level "), piece::forAmp}},
    {Table::Warning, 78, {piece::fanText}},
    {Table::Warning, 97, {piece::outOfR("Gate current"), piece::blank, piece::forAmp}},
    {Table::Warning, 102, {piece::lit("Bias-Curr.-Cal. can not run with open Interlock")}},
    {Table::Warning, 103, {piece::lit("Bias-Curr.-Cal. can not run while RF is on")}},
    {Table::Warning, 104, {piece::lit("Bias-Curr.-Cal. can not run while Self-Test runs")}},
    {Table::Warning, 218, {piece::lit("Unexpected VDD_1 "), piece::forAmp}},
    {Table::Warning, 219, {piece::lit("Unexpected VDD_2 "), piece::forAmp}},
    {Table::Warning, 220, {piece::lit("Unexpected VDD_1 "), piece::forAmp}},
    {Table::Warning, 221, {piece::lit("Unexpected VDD_2 "), piece::forAmp}},
    {Table::Warning, 222, {piece::outOfR("Gate current"), piece::blank, piece::forAmp}},
    {Table::Warning, 223, {piece::lit("Voltage drop for drain switch (VDD_1) "), piece::forAmp}},
    {Table::Warning, 224, {piece::lit("Voltage drop for drain switch (VDD_2) "), piece::forAmp}},
    {Table::Warning, 231, {piece::outOfR("3V6"), piece::blank, piece::forAmp}},
    {Table::Warning, 232, {piece::outOfR("5V25"), piece::blank, piece::forAmp}},
    {Table::Warning, 233, {piece::outOfR("6V_INT"), piece::blank, piece::forAmp}},
    {Table::Warning, 234, {piece::outOfR("-5V"), piece::blank, piece::forAmp}},
    {Table::Warning, 240, {piece::outOfR("3V3_REF"), piece::blank, piece::forPd}},
    {Table::Warning, 241, {piece::outOfR("3V6_INT"), piece::blank, piece::forPd}},
    {Table::Warning, 242, {piece::outOfR("5V_REF"), piece::blank, piece::forPd}},
    {Table::Warning, 243, {piece::outOfR("6V"), piece::blank, piece::forPd}},
    {Table::Warning, 250, {piece::outOfR("ACB 5V")}},
    {Table::Warning, 251, {piece::outOfR("ACB 5V_FPGA")}},
    {Table::Warning, 252, {piece::outOfR("ACB 3V5")}},
    {Table::Warning, 253, {piece::outOfR("ACB 12V_SWITCHED")}},
    {Table::Warning, 254, {piece::outOfR("ACB 6V")}},
    {Table::Warning, 255, {piece::outOfR("ACB 1V8_PL")}},
    {Table::Warning, 256, {piece::outOfR("ACB -6V")}},
    {Table::Warning, 257, {piece::lit("Too high internal temperature of ACB")}},
    {Table::Warning, 284, {piece::setting("regulated voltage limit "), piece::blank, piece::failedForAmp}},
    {Table::Warning, 290, {piece::setting("limit PRE_ODR_REF "), piece::failedForAmp}},
    {Table::Warning, 291, {piece::setting("temperature limit "), piece::failedForAmp}},
    {Table::Warning, 298, {piece::lit("Voltage drop for drain switch (VDD_SW_MON) "), piece::forAmp}},
    {Table::Warning, 300, {piece::outOfR("-6V-ACB"), piece::blank, piece::forAmp}},
    {Table::Warning, 303, {piece::outOfR("+6V-ACB"), piece::blank, piece::forAmp}},
    {Table::Warning, 304, {piece::outOfR("+7V"), piece::blank, piece::forAmp}},

    // Info texts
    {Table::Info, 20, {piece::lit("System restarted")}},
    {Table::Info, 101, {piece::lit("Bias-Current-Calibration finished")}},
    {Table::Info, 125, {piece::lit("Mute was activated")}},
    {Table::Info, 126, {piece::lit("Mute was deactivated")}},
    {Table::Info, 127, {piece::interlockOpened(1)}},
    {Table::Info, 128, {piece::interlockClosed(1)}},
    {Table::Info, 129, {piece::interlockOpened(2)}},
    {Table::Info, 130, {piece::interlockClosed(2)}},
    {Table::Info, 200, {piece::outputModeChange}},
    {Table::Info, 201, {piece::operatingClassChange}},
    {Table::Info, 206, {piece::lit("RF was turned off because of opened interlock")}},
    {Table::Info, 229, {piece::lit("RF was turned on")}},
    {Table::Info, 230, {piece::lit("RF was turned off")}},
    {Table::Info, 236, {piece::rfPath, piece::blank, piece::groupNrExtern, piece::lit(" selected")}},
    {Table::Info, 239, {piece::lit("Connected")}},
    {Table::Info, 277, {piece::lit("All units connected")}},
    {Table::Info, 280, {piece::lit("User settings were reset to their factory defaults")}},

    // Texts shared by error and warning numbers
    {Table::Shared, 1, {piece::lit("Too high temperature "), piece::forAmp}},
    {Table::Shared, 6, {piece::lit("Too low current "), piece::forAmp, piece::reduced}},
    {Table::Shared, 7, {piece::outOfR("-5V"), piece::blank, piece::forAmp}},
    {Table::Shared, 12, {piece::setting("to Operate 0 "), piece::failedForAmp}},
    {Table::Shared, 14, {piece::setting("attenuation "), piece::failedForAmp}},
    {Table::Shared, 44, {piece::setting("current "), piece::failedForAmp}},
    {Table::Shared, 63, {piece::lit("Too low driver current "), piece::forAmp, piece::reduced}},
    {Table::Shared, 202, {piece::outOfR("VDD"), piece::blank, piece::forAmp, piece::reduced}},
    {Table::Shared, 204, {piece::lit("Too low pre driver current "), piece::forAmp, piece::reduced}},
    {Table::Shared, 210, {piece::setting("vGateHmc994 "), piece::failedForAmp}},
    {Table::Shared, 214, {piece::outOfR("6V-Switched"), piece::blank, piece::forAmp}},
    {Table::Shared, 215, {piece::outOfR("VDD_1"), piece::blank, piece::forAmp, piece::reduced}},
    {Table::Shared, 216, {piece::outOfR("VDD_2"), piece::blank, piece::forAmp, piece::reduced}},
    {Table::Shared, 217, {piece::lit("Unexpected VDD "), piece::forAmp}},
    {Table::Shared, 225, {piece::outOfR("VD_DRV"), piece::blank, piece::forAmp, piece::reduced}},
    {Table::Shared, 226, {piece::outOfR("VD_PRE_DRV"), piece::blank, piece::forAmp, piece::reduced}},
    {Table::Shared, 227, {piece::setting("POTI 0 "), piece::failedForPd}},
    {Table::Shared, 228, {piece::setting("POTI 1 "), piece::failedForPd}},
    {Table::Shared, 235, {piece::outOfR("Gate current"), piece::blank, piece::forAmp}},
    {Table::Shared, 285, {piece::outOfR("-6V"), piece::blank, piece::forAmp}},
    {Table::Shared, 286, {piece::outOfR("+3.5V"), piece::blank, piece::forAmp}},
    {Table::Shared, 287, {piece::outOfR("+5V"), piece::blank, piece::forAmp}},
    {Table::Shared, 288, {piece::outOfR("VDD_PRE_10V_MON"), piece::blank, piece::forAmp}},
    {Table::Shared, 289, {piece::outOfR("VDD_PRE_15V_MON"), piece::blank, piece::forAmp}},
    {Table::Shared, 293, {piece::setting("ZERO_GATE "), piece::failedForPd}},
    {Table::Shared, 294, {piece::outOfR("-3.5V"), piece::blank, piece::failedForPd}},
    {Table::Shared, 295, {piece::lit("Unexpected VDD_SW_MON "), piece::forAmp}},
    {Table::Shared, 296, {piece::outOfR("VDD_SW_MON"), piece::blank, piece::failedForPd}},
    {Table::Shared, 302, {piece::outOfR("VDD_MON"), piece::blank, piece::forAmp}},
};
// clang-format on

} // namespace lgb::texts
