/*
 * Keeps the two limit blocks twice: m_blocks is the working copy under m_mutex, m_block the
 * published one that the getters read. init() fills the working copy from the EEPROM or the
 * defaults, currSet and tempSet change single entries, and each of them then publishes through
 * _publish. store() writes the working copy back. Lookups go by limit type and take the first
 * match, block 0 before block 1.
 */
#include "unit/limits/Limits.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "BusinessLog.h"
#include "businesslogic/vtx/hw/acb/ITypePlateAcb.h"
#include "businesslogic/vtx/hw/config/IConfigEeprom.h"
#include "config/Config.h"
#include "helper/Texts.h"
#include "unit/UnitTypes.h"
#include "unit/limits/CurrentTempForReqRange.h"
#include "unit/limits/LimitsDefaults.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::limits::CurrentWithType;
using tarvel::vop::vtx::structs::limits::TempWithType;

template <typename E>
std::string nameOf(E value)
{
    return fixedText<E, 0>(value);
}

std::string typeText(TypeUnit type)
{
    std::ostringstream os;
    os << type;
    return os.str();
}

/// The first entry of `type` in `blocks`, block 0 first.
template <typename Type, typename Entries>
std::pair<unsigned, std::size_t> getIndex(LimitsBlocks const& blocks, Type type, Entries ILimits::Block::*entries)
{
    // notUsed is turned away before the search, so it cannot match an entry that carries it.
    if (type != Type::notUsed) {
        for (unsigned n = 0; n < blocks.size(); ++n) {
            // An empty block is skipped, so a returned block number always names a filled block
            // and callers dereference it without a check. A type found only at position 3 of block
            // 1 gives {1, 3}.
            if (!blocks[n]) {
                continue;
            }
            auto const& list = (*blocks[n]).*entries;
            for (std::size_t position = 0; position < list.size(); ++position) {
                if (list[position].type == type) {
                    return {n, position};
                }
            }
        }
    }
    throw std::out_of_range("index not found in map!");
}

/// Entries {stored value p, type of p} for the positions of `slots`, in
/// position order while p is below the map's size.
template <typename Entry, std::size_t N, typename Slots>
std::array<Entry, N> fillFromHw(std::optional<std::array<unsigned, N>> const& values, Slots const& slots)
{
    // Positions without a slot keep this value-initialised entry: FG maps 10 of the 16 currents,
    // so 10 to 15 stay that way. Missing values leave the whole array so.
    std::array<Entry, N> entries{};
    if (values) {
        // The slots are an unordered map, hence the counting. A gap in its keys would make at()
        // throw.
        for (unsigned position = 0; position < slots.size() && position < N; ++position) {
            entries[position] = {(*values)[position], slots.at(position)};
        }
    }
    return entries;
}

limits::CurrentTempForReqRange const& slotMapsAt(FreqRange range)
{
    auto const* maps = limits::slotMapsOf(range);
    if (maps == nullptr) {
        throw std::out_of_range("no slot map for " + FreqRangeStr(range));
    }
    return *maps;
}

/// The low 32 bits of each value, as the EEPROM block holds them.
template <std::size_t N, typename Entry>
std::array<unsigned, N> low32(std::array<Entry, N> const& entries)
{
    // Only values are stored, in their positions. The types are rebuilt from position and
    // frequency range at the next read, which is why fillBlockToHw also stores the range.
    std::array<unsigned, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = static_cast<unsigned>(entries[i].value & 0xffffffffu);
    }
    return values;
}

} // namespace

std::pair<unsigned, std::size_t> getCurrIndex(LimitsBlocks const& blocks, tarvel::vop::vtx::enums::limits::Currents type)
{
    return getIndex(blocks, type, &ILimits::Block::currents);
}

std::pair<unsigned, std::size_t> getTempIndex(LimitsBlocks const& blocks, tarvel::vop::vtx::enums::limits::Temps type)
{
    return getIndex(blocks, type, &ILimits::Block::temps);
}

std::array<CurrentWithType, 16> fillCurrentsFromHw(std::optional<std::array<unsigned, 16>> const& values,
                                                   FreqRange range)
{
    return fillFromHw<CurrentWithType>(values, slotMapsAt(range).currents);
}

std::array<TempWithType, 8> fillTempsFromHw(std::optional<std::array<unsigned, 8>> const& values, FreqRange range)
{
    return fillFromHw<TempWithType>(values, slotMapsAt(range).temps);
}

bool fillBlockToHw(ILimits::Block const& block, hw::LimitsSet const& set)
{
    // _read rejects a block with an undefined range, so one stored that way could not be loaded
    // again.
    if (block.freqRange == FreqRange::undefined) {
        KX_BL_LOG(error, "Can not save limits with undefined frequency range!");
        return false;
    }
    // The chain stops at the first refusal; the frequency range is set only after both value lists
    // were accepted.
    return set.setCurrents(low32(block.currents)) && set.setTempsMax(low32(block.temps)) &&
           set.setFreqRange(block.freqRange);
}

Limits::Limits(hw::ILimitsEeprom& eeprom) : Limits(eeprom, [] { return true; }) {}

// The lambda keeps a reference, so the type plate must outlive this object. It is asked at each
// init() and store(), not once at construction.
Limits::Limits(hw::ITypePlateAcb& typePlate)
    : Limits(typePlate, [&typePlate] { return typePlate.isInitialized(); })
{
}

Limits::Limits(hw::ILimitsEeprom& eeprom, std::function<bool()> readable)
    : m_eeprom(eeprom), m_readable(std::move(readable))
{
}

Limits::~Limits() = default;

std::string Limits::_unitTypeError() const
{
    TypeUnit const type = m_type;
    return UnitTypes::isValid(type) ? std::string() : "Not supported for unittype " + typeText(type);
}

std::string Limits::_notSupported(std::string const& typeName) const
{
    return typeName + " is not supported for " + typeText(m_type);
}

Limits::Result Limits::currGet(Currents type) const
{
    if (auto error = _unitTypeError(); !error.empty()) {
        return {0, std::move(error)};
    }
    // Index and value are taken from the same local copy, so a concurrent publish cannot move the
    // entry between lookup and read. The getters do not take m_mutex.
    LimitsBlocks const blocks{m_block[0].value(), m_block[1].value()};
    try {
        auto const [n, position] = getCurrIndex(blocks, type);
        return {blocks[n]->currents.at(position).value, {}};
    } catch (std::out_of_range const&) {
        return {0, _notSupported(nameOf(type))};
    }
}

Limits::Result Limits::tempGet(Temps type) const
{
    if (auto error = _unitTypeError(); !error.empty()) {
        return {0, std::move(error)};
    }
    LimitsBlocks const blocks{m_block[0].value(), m_block[1].value()};
    try {
        auto const [n, position] = getTempIndex(blocks, type);
        return {blocks[n]->temps.at(position).value, {}};
    } catch (std::out_of_range const&) {
        return {0, _notSupported(nameOf(type))};
    }
}

std::string Limits::currSet(CurrentWithType const& limit)
{
    if (auto error = _unitTypeError(); !error.empty()) {
        return error;
    }
    if (limit.value > kCurrentMax) {
        return nameOf(limit.type) + " value " + std::to_string(limit.value) + " is out of range 0.." +
               std::to_string(kCurrentMax);
    }
    unsigned n = 0;
    {
        // Lookup and write share one lock, so init() cannot replace the block in between.
        std::lock_guard lock(m_mutex);
        std::size_t position = 0;
        try {
            std::tie(n, position) = getCurrIndex(m_blocks, limit.type);
        } catch (std::out_of_range const&) {
            return _notSupported(nameOf(limit.type));
        }
        m_blocks[n]->currents[position] = limit;
    }
    // Runs after m_mutex is released, because _publish takes the publish mutex first and m_mutex
    // second.
    _publish(n);
    return {};
}

std::string Limits::tempSet(TempWithType const& limit)
{
    if (auto error = _unitTypeError(); !error.empty()) {
        return error;
    }
    // The maximum itself is accepted. The check comes before the lookup, so a value too large is
    // reported even for a type that neither block holds.
    if (limit.value > kTempMax) {
        return nameOf(limit.type) + " value " + std::to_string(limit.value) + " is out of range 0.." +
               std::to_string(kTempMax);
    }
    unsigned n = 0;
    {
        std::lock_guard lock(m_mutex);
        std::size_t position = 0;
        try {
            std::tie(n, position) = getTempIndex(m_blocks, limit.type);
        } catch (std::out_of_range const&) {
            return _notSupported(nameOf(limit.type));
        }
        m_blocks[n]->temps[position] = limit;
    }
    _publish(n);
    return {};
}

ILimits::BlockValue const& Limits::block(unsigned n) const
{
    return m_block.at(n);
}

bool Limits::store()
{
    // Held through the EEPROM writes, so setters and init() wait until storing ends.
    std::lock_guard lock(m_mutex);
    if (!m_readable()) {
        KX_BL_LOG(error, "store limits not stored: the ACB typeplate was not read");
        return false;
    }
    bool result = true;
    for (unsigned n = 0; n < m_blocks.size(); ++n) {
        if (!m_blocks[n]) {
            continue;
        }
        hw::LimitsSet const& set = m_eeprom.limitsConfSet(n);
        // Every block is handed over, but nothing is committed after a
        // failure: a half-stored pair of blocks would not match memory.
        bool const handedOver = fillBlockToHw(*m_blocks[n], set);
        // If block 0 is refused for an undefined range, result turns false; block 1 is still
        // handed over, but its write() is not reached.
        result = result && handedOver;
        if (result && !set.write()) {
            KX_BL_LOG(warning, "Error while storing limits block " << n);
            return false;
        }
    }
    // Also true when both blocks are empty, as there was nothing to write.
    return result;
}

void Limits::init(TypeUnit type)
{
    {
        std::lock_guard lock(m_mutex);
        m_type = type;
        bool const readable = m_readable();
        if (!readable) {
            KX_BL_LOG(error, "init limits blocks not readable: the ACB typeplate was not read");
        }
        // An unreadable type plate short-circuits the read, so the EEPROM is not touched. For a
        // type in neither family block 0 keeps its earlier content.
        if (!readable || !_read(0)) {
            if (UnitTypes::isCDEOrDE(type)) {
                m_blocks[0] = LimitsDefaults::cde();
            } else if (UnitTypes::isFOrFG(type)) {
                m_blocks[0] = LimitsDefaults::fg();
            }
            KX_BL_LOG(info, "Use default limits for unit type " << type);
        }
        if (readable) {
            // The answer is ignored because block 1 has no defaults; a failed read leaves it as it
            // was.
            _read(1);
        }
    }
    _publish(0);
    _publish(1);
}

// Replaces m_blocks[n] only when the stored block is usable; the caller must hold m_mutex.
bool Limits::_read(unsigned n)
{
    hw::Limits const stored = m_eeprom.limitsConf(n);
    // Missing temperatures do not reject the block; their entries are then value-initialised.
    if (!stored.isValid || !stored.currents || stored.freqRange == FreqRange::undefined) {
        return false;
    }
    // Checked before filling, since slotMapsAt would otherwise throw out of init().
    if (limits::slotMapsOf(stored.freqRange) == nullptr) {
        KX_BL_LOG(error, "init limits block " << n << " not used: no limit positions for "
                                              << FreqRangeStr(stored.freqRange));
        return false;
    }
    m_blocks[n] = Block{stored.freqRange, fillCurrentsFromHw(stored.currents, stored.freqRange),
                        fillTempsFromHw(stored.tempsMax, stored.freqRange)};
    return true;
}

void Limits::_publish(unsigned n)
{
    // Held over copy and assignment, so that of two publishers of one block the later copy is also
    // assigned last; otherwise older content could overwrite newer.
    std::lock_guard publishing(m_publishMutex[n]);
    std::optional<Block> content;
    {
        std::lock_guard lock(m_mutex);
        content = m_blocks[n];
    }
    // Assigned without m_mutex, so whatever the assignment triggers does not block work on the
    // other copy.
    m_block[n] = std::move(content);
}

} // namespace businesslogic::vtx
