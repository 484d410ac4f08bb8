#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "unit/limits/ILimits.h"

namespace businesslogic::vtx {

namespace hw {
class ILimitsEeprom;
class ITypePlateAcb;
struct LimitsSet;
} // namespace hw

/// The unit's limits: two blocks that mirror the ACB EEPROM's limit blocks
/// 0 and 1, each an observable value that signals every change. The unit
/// creates one, calls init with its type and hands it to the limit checkers
/// and the temporary limits adapter; the business process's limits
/// interface calls the getters, setters and store.
///
/// Before init every get and set answers "Not supported for unittype " and
/// the unit type. After init block 0 holds the stored block, or the
/// family's default (CDE and DE units the CDE block, F and FG units the FG
/// block, others none), and block 1 the stored block or nothing. A stored
/// block counts only when it is valid, has currents and a frequency range
/// with slot maps (CDE or FG).
///
/// Threads: any. Gets read copies of the blocks under their values' locks.
/// Sets, init and store hold one mutex of this object, so two sets of one
/// block never lose one of them and nothing changes a block while it is
/// stored; the blocks' change signals are emitted after that mutex is
/// released, on the calling thread. An observer must not set the block
/// that it observes (its signal's lock is held).
class Limits : public ILimits
{
public:
    using Currents = tarvel::vop::vtx::enums::limits::Currents;
    using Temps = tarvel::vop::vtx::enums::limits::Temps;
    using Result = tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;

    /// Highest limits a set accepts (the interface's schema): mA, degrees
    /// Celsius.
    static constexpr std::uint64_t kCurrentMax = 19999;
    static constexpr std::uint64_t kTempMax = 199;

    /// The blocks behind `eeprom`, which must outlive this object.
    explicit Limits(hw::ILimitsEeprom& eeprom);
    /// The blocks of the ACB typeplate, which must outlive this object. While
    /// the typeplate is not initialised (no EEPROM typeplate found) both
    /// blocks count as unreadable and store answers false.
    explicit Limits(hw::ITypePlateAcb& typePlate);
    ~Limits() override;

    Limits(Limits const&) = delete;
    Limits& operator=(Limits const&) = delete;

    Result tempGet(Temps type) const override;
    /// Refuses a value above kCurrentMax with "<type> value <v> is out of
    /// range 0..19999".
    std::string currSet(tarvel::vop::vtx::structs::limits::CurrentWithType const& limit) override;
    /// Refuses a value above kTempMax with "<type> value <v> is out of range
    /// 0..199".
    std::string tempSet(tarvel::vop::vtx::structs::limits::TempWithType const& limit) override;
    BlockValue const& block(unsigned n) const override;
    /// Block 0, then block 1, each only when it holds a value: hands it to the
    /// EEPROM's setters and, while everything went well so far, commits it.
    /// A failed hand-over of block 0 leaves both blocks uncommitted (block 1
    /// is still handed over); a failed commit ends the store with a warning
    /// "Error while storing limits block <n>". Blocks the caller for the
    /// EEPROM writes.
    bool store() override;
    /// Never throws for stored data: an unreadable block 0 takes the
    /// family's default with the info line "Use default limits for unit
    /// type <t>", an unreadable block 1 keeps its content. A second init
    /// reads again.
    void init(tarvel::vop::vtx::enums::TypeUnit type) override;
    Result currGet(Currents type) const override;

private:
    Limits(hw::ILimitsEeprom& eeprom, std::function<bool()> readable);

    std::string _unitTypeError() const;
    std::string _notSupported(std::string const& typeName) const;
    /// Reads stored block n into m_blocks; false when it is unusable.
    /// Holds m_mutex.
    bool _read(unsigned n);
    /// Assigns the present content of m_blocks[n] to block n's value, which
    /// signals when it changed.
    void _publish(unsigned n);

    hw::ILimitsEeprom& m_eeprom;
    // False while the blocks cannot be reached (typeplate not initialised).
    std::function<bool()> m_readable;
    std::atomic<tarvel::vop::vtx::enums::TypeUnit> m_type{tarvel::vop::vtx::enums::TypeUnit::undefined};
    std::array<BlockValue, 2> m_block;

    // Guards m_blocks, the blocks as sets, init and store leave them, and
    // serialises those operations (the EEPROM's setters are not
    // thread-safe either). Never held while a block value signals.
    std::mutex m_mutex;
    std::array<std::optional<Block>, 2> m_blocks;
    // One per block: a publication reads m_blocks and assigns the value as
    // one step, so an older content never replaces a newer one.
    std::array<std::mutex, 2> m_publishMutex;
};

/// Where a limit type lives: (block, position) of the first entry of that
/// type in block 0, else in block 1; a block without value is skipped.
/// std::out_of_range "index not found in map!" for notUsed and for a type in
/// neither block.
using LimitsBlocks = std::array<std::optional<ILimits::Block>, 2>;
std::pair<unsigned, std::size_t> getCurrIndex(LimitsBlocks const& blocks, tarvel::vop::vtx::enums::limits::Currents type);
std::pair<unsigned, std::size_t> getTempIndex(LimitsBlocks const& blocks, tarvel::vop::vtx::enums::limits::Temps type);

/// The typed current entries of a stored block of `range`: position p
/// below the size of the range's slot map is {stored value p, its type},
/// every other {0, notUsed} (no values: all {0, notUsed}). std::out_of_range
/// for a range without slot maps.
std::array<tarvel::vop::vtx::structs::limits::CurrentWithType, 16>
fillCurrentsFromHw(std::optional<std::array<unsigned, 16>> const& values, tarvel::vop::vtx::enums::FreqRange range);
/// The same for the temperature entries.
std::array<tarvel::vop::vtx::structs::limits::TempWithType, 8>
fillTempsFromHw(std::optional<std::array<unsigned, 8>> const& values, tarvel::vop::vtx::enums::FreqRange range);
/// Hands `block` to the setters: currents (the low 32 bits of each value,
/// in position order), temperatures, frequency range; false at the first
/// setter that answers false. A block of the undefined range is refused
/// with the error line "Can not save limits with undefined frequency
/// range!". Exceptions of the setters pass.
bool fillBlockToHw(ILimits::Block const& block, hw::LimitsSet const& set);

} // namespace businesslogic::vtx
