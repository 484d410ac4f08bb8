#pragma once

// The plug-in interface of board models. A model stands for one board kind
// (board class and hardware type code); the engine makes one instance per
// present board of that kind and serves that board's EEPROM, hardware-access
// commands, text commands and process values through it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kxmbsim/Types.h"

namespace kxmbsim {

/// What a model may touch while the engine serves it. Valid only during the
/// call it is handed to; the engine holds its lock, so a model never calls
/// the Engine itself.
class IBoardContext
{
public:
    virtual ~IBoardContext() = default;

    virtual const BoardSlot& slot() const = 0;
    virtual unsigned hwType() const = 0;
    /// The board's EEPROM image; changes stay.
    virtual std::vector<std::uint8_t>& eeprom() = 0;
    /// A channel of one of the model's tables. Throws
    /// tarvel::system::LogicError for an unknown table or channel.
    virtual ChannelValue processValue(const std::string& table, unsigned channel) const = 0;
    virtual void setProcessValue(const std::string& table, unsigned channel, const ChannelValue& value) = 0;
    /// Emits transistor-state reports of this board: after the
    /// acknowledgement of the command being served (if any), plus the
    /// spec's delay.
    virtual void reportTransistors(const TransistorReportSpec& spec) = 0;
};

/// How a text command names its board in front of its own arguments.
enum class TextAddress
{
    None,   ///< no address: the first model that answers serves it
    Bus,    ///< bus number first
    Module, ///< bus and module numbers first
};

/// A text command a model serves. The handler gets the arguments behind
/// the address and returns the answer words, or nothing to refuse
/// (answered "ERR <number>").
struct TextCommand
{
    unsigned number = 0;
    TextAddress address = TextAddress::Module;
    std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>& args, IBoardContext& ctx)>
        handler;
};

/// One process-value record a model emits: data type 1 (ADC), 2 (GPIO) or
/// 3 (register), one entry per channel, with the channels' values at start.
/// Header fields left empty take the board's own (class, hardware type,
/// bus, module).
struct PvTable
{
    std::string name;
    unsigned dataType = kPvAdc;
    std::vector<ChannelValue> defaults;
    std::optional<unsigned> hwMajor;
    std::optional<unsigned> hwMinor;
    std::optional<unsigned> port;
    std::optional<unsigned> addr;
    /// Besides the stream: its record also goes out as soon as a served
    /// command changes one of its channels (for signals that settle faster
    /// than the stream's period).
    bool sendOnChange = false;
};

/// One board kind's behaviour, one instance per present board.
///
/// Every member runs on the engine's thread or under the engine's lock, one
/// call at a time per engine; an exception is caught by the engine, logged,
/// and answered as a refusal.
class IBoardModel
{
public:
    virtual ~IBoardModel() = default;

    /// Size of its EEPROM in bytes (512, or 49,152 for the ACB).
    virtual std::size_t eepromSize() const = 0;
    /// Its EEPROM image when the scenario names none; empty for an erased
    /// EEPROM (all 0xFF).
    virtual std::vector<std::uint8_t> defaultEeprom() const { return {}; }

    /// Total size of its hardware-access command (37-byte header and body);
    /// 0 when it takes none. Commands of another size fail without a call.
    virtual std::size_t hwAccessSize() const = 0;
    /// Decodes one hardware-access command (the whole command, header
    /// included) into the model's state; true when the board carried it out
    /// (the answer's result byte for this module).
    virtual bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) = 0;

    virtual std::vector<TextCommand> textCommands() const { return {}; }
    virtual std::vector<PvTable> pvTables() const { return {}; }

    /// Right before the engine builds this board's records (the stream's
    /// and explicit emissions), with the engine's time: a model whose
    /// channels follow something outside its board (a plant) sets them here
    /// through `ctx`. Runs under the engine's lock; an exception is logged
    /// and the records go out as the channels stand.
    virtual void beforeRecords(std::chrono::steady_clock::time_point /*now*/, IBoardContext& /*ctx*/) {}
};

/// The models the engine may use, by (board class, hardware type code).
/// Filled before the engine is built; read-only afterwards.
class BoardModelRegistry
{
public:
    using Factory = std::function<std::unique_ptr<IBoardModel>(const BoardSlot& slot, unsigned hwType)>;

    /// Throws tarvel::system::LogicError when the kind has a model already.
    void add(unsigned major, unsigned hwType, Factory factory);
    /// A new instance for a board at `slot`, or nullptr when the kind has no
    /// model (the board is then present without behaviour: its EEPROM is
    /// served, its hardware-access commands fail).
    std::unique_ptr<IBoardModel> create(const BoardSlot& slot, unsigned hwType) const;

private:
    std::map<std::pair<unsigned, unsigned>, Factory> m_factories;
};

} // namespace kxmbsim
