/*
 * Holds the constant tables that give each position of a stored limit block its limit type, one
 * pair of tables per frequency range. Within each table the positions run from 0 without a gap;
 * fillFromHw in Limits.cpp counts up to the table's size and depends on that.
 */
#include "unit/limits/CurrentTempForReqRange.h"

#include <map>

namespace businesslogic::vtx::limits {

namespace {

using tarvel::vop::vtx::enums::FreqRange;
using C = tarvel::vop::vtx::enums::limits::Currents;
using T = tarvel::vop::vtx::enums::limits::Temps;

// The FG positions do not follow the enumeration: pre-drivers first, then
// drivers and transistors, and the HMC994 before the HMC998.
std::map<FreqRange, CurrentTempForReqRange> const kSlotMaps{
    {FreqRange::CDE,
     {{{0, C::cdeMainDrvMin},
       {1, C::cdeMainDrvMax},
       {2, C::cdeMainPreDrvMin},
       {3, C::cdeMainPreDrvMax},
       {4, C::cdeMainTransMin},
       {5, C::cdeMainTransMax}},
      {{0, T::cdeMainMax}, {1, T::cdePreMax}}}},
    {FreqRange::FG,
     {{{0, C::fgMainPreDrvMin},
       {1, C::fgMainPreDrvMax},
       {2, C::fgMainDrvMin},
       {3, C::fgMainDrvMax},
       {4, C::fgMainTransMin},
       {5, C::fgMainTransMax},
       {6, C::fgPreHmc994Min},
       {7, C::fgPreHmc994Max},
       {8, C::fgPreHmc998Min},
       {9, C::fgPreHmc998Max}},
      {{0, T::fgMainPixiMax}, {1, T::fgMainTransMax}, {2, T::fgMainDrvMax}, {3, T::fgPreMax}, {4, T::fgPreOvenMax}}}},
};

} // namespace

CurrentTempForReqRange const* slotMapsOf(FreqRange range)
{
    // For FG, position 2 of the currents is fgMainDrvMin, while for CDE the same position is
    // cdeMainPreDrvMin, so a position means nothing without its range.
    auto const found = kSlotMaps.find(range);
    return found == kSlotMaps.end() ? nullptr : &found->second;
}

} // namespace businesslogic::vtx::limits
