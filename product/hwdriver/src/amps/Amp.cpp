/*
 * Answers questions about amplifier types from one constant table and converts RF input levels
 * between dBm and volts. Most type queries find their row by type, while the conversion from a
 * hardware code searches the same rows by code. A lookup without a match yields undefined, zero or
 * false instead of an error.
 */
#include "businesslogic/vtx/hw/amps/Amp.h"

#include <algorithm>
#include <array>
#include <optional>

#include "kxsharedmemory/HwAccess.h"

namespace businesslogic::vtx::hw {

namespace {

using tarvel::vop::vtx::enums::AmpRole;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::FreqRange;

struct AmpRow
{
    AmpType type;
    /// Nothing: the MicroBlaze has no code for it.
    std::optional<unsigned int> hwCode;
    bool preOrPrePre;
    bool main;
    FreqRange range;
};

// The one table of amplifier types.
constexpr std::array<AmpRow, 11> kAmpTable{{
    {AmpType::undefined, eHWTYPE_AMP_NONE, false, false, FreqRange::undefined},
    {AmpType::preAmpCDE, eHWTYPE_AMP_PREAMP_CDE, true, false, FreqRange::CDE},
    {AmpType::mainAmpCDE, eHWTYPE_AMP_MAINAMP_CDE, false, true, FreqRange::CDE},
    {AmpType::prePreAmpAB, std::nullopt, true, false, FreqRange::AB},
    {AmpType::preAmpAB, std::nullopt, true, false, FreqRange::AB},
    {AmpType::mainAmpAB, std::nullopt, false, true, FreqRange::AB},
    {AmpType::preAmpF, eHWTYPE_AMP_PREAMP_F, true, false, FreqRange::F},
    {AmpType::preAmpFG, eHWTYPE_AMP_PREAMP_FG, true, false, FreqRange::FG},
    {AmpType::mainAmpFG, eHWTYPE_AMP_MAINAMP_FG, false, true, FreqRange::FG},
    {AmpType::preAmpBC, std::nullopt, true, false, FreqRange::BC},
    {AmpType::mainAmpBC, std::nullopt, false, true, FreqRange::BC},
}};

const AmpRow* rowOf(AmpType type)
{
    const auto found = std::find_if(kAmpTable.begin(), kAmpTable.end(), [&](const AmpRow& row) { return row.type == type; });
    // The pointer refers to the constant table and so stays valid for the whole run.
    return found == kAmpTable.end() ? nullptr : &*found;
}

} // namespace

AmpType Amp::convertType(unsigned int hwCode)
{
    // An empty optional never equals a number, so rows without a code cannot match, not even for
    // code 0.
    const auto found =
        std::find_if(kAmpTable.begin(), kAmpTable.end(), [&](const AmpRow& row) { return row.hwCode == hwCode; });
    return found == kAmpTable.end() ? AmpType::undefined : found->type;
}

unsigned int Amp::convertType(AmpType type)
{
    const AmpRow* row = rowOf(type);
    // Types without a code give 0, so the way back is lost: mainAmpAB becomes 0, and no code
    // converts to mainAmpAB.
    return row != nullptr ? row->hwCode.value_or(0) : 0;
}

bool Amp::isPreOrPrePre(AmpType type)
{
    const AmpRow* row = rowOf(type);
    return row != nullptr && row->preOrPrePre;
}

bool Amp::isMain(AmpType type)
{
    const AmpRow* row = rowOf(type);
    return row != nullptr && row->main;
}

AmpRole Amp::role(AmpType type)
{
    // The undefined type has a row of its own, so the missing-row test alone would let it through
    // as a pre-amplifier.
    if (rowOf(type) == nullptr || type == AmpType::undefined) {
        return AmpRole::undefined;
    }
    return isMain(type) ? AmpRole::main : AmpRole::pre;
}

FreqRange Amp::frequencyRange(AmpType type)
{
    const AmpRow* row = rowOf(type);
    return row != nullptr ? row->range : FreqRange::undefined;
}

double RfInVoltDbmConvert::toVolt(double dBm, const tarvel::vop::vtx::structs::CalRfIn& point)
{
    // A straight line through the calibration point: 3 dB above point.dBm gives point.volt plus
    // three times kVoltPerDb.
    return point.volt + (dBm - point.dBm) * kVoltPerDb;
}

double RfInVoltDbmConvert::toDbm(double volt, const tarvel::vop::vtx::structs::CalRfIn& point)
{
    // Inverse of toVolt for the same point, apart from rounding.
    return (volt - point.volt) / kVoltPerDb + point.dBm;
}

} // namespace businesslogic::vtx::hw
