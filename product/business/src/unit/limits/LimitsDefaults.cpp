/*
 * Builds a family's default limits by joining two sources: the slot maps say which limit type sits
 * at which position, and the constant tables give each type's value. The CDE and FG blocks differ
 * only in the range passed to the common builder.
 */
#include "unit/limits/LimitsDefaults.h"

#include <cstdint>
#include <map>
#include <stdexcept>

#include "unit/limits/CurrentTempForReqRange.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::FreqRange;
using C = LimitsDefaults::Currents;
using T = LimitsDefaults::Temps;

// Milliampere.
std::map<C, std::uint64_t> const kCurrents{
    {C::cdeMainDrvMin, 100},     {C::cdeMainDrvMax, 2200},   {C::cdeMainPreDrvMin, 360}, {C::cdeMainPreDrvMax, 500},
    {C::cdeMainTransMin, 100},   {C::cdeMainTransMax, 2500}, {C::fgMainDrvMin, 100},     {C::fgMainDrvMax, 5600},
    {C::fgMainPreDrvMin, 100},   {C::fgMainPreDrvMax, 600},  {C::fgMainTransMin, 100},   {C::fgMainTransMax, 5600},
    {C::fgPreHmc998Min, 300},    {C::fgPreHmc998Max, 550},   {C::fgPreHmc994Min, 125},   {C::fgPreHmc994Max, 450},
};

// Degrees Celsius.
std::map<T, std::uint64_t> const kTemps{
    {T::cdeMainMax, 85},    {T::cdePreMax, 80}, {T::fgMainPixiMax, 85}, {T::fgMainTransMax, 95},
    {T::fgMainDrvMax, 90},  {T::fgPreMax, 90},  {T::fgPreOvenMax, 90},
};

// Needs a range with slot maps, because the result of slotMapsOf is dereferenced at once; CDE and
// FG are the ranges passed here.
LimitsDefaults::Block defaultBlock(FreqRange range)
{
    auto const& slots = *limits::slotMapsOf(range);
    LimitsDefaults::Block block;
    block.freqRange = range;
    block.currents = LimitsDefaults::fillCurrents(slots.currents);
    for (auto const& [position, type] : slots.temps) {
        block.temps.at(position) = LimitsDefaults::fillTempMax(type);
    }
    return block;
}

} // namespace

LimitsDefaults::Block LimitsDefaults::cde()
{
    return defaultBlock(FreqRange::CDE);
}

LimitsDefaults::Block LimitsDefaults::fg()
{
    return defaultBlock(FreqRange::FG);
}

std::array<tarvel::vop::vtx::structs::limits::CurrentWithType, 16>
LimitsDefaults::fillCurrents(std::unordered_map<unsigned, Currents> const& slots)
{
    std::array<tarvel::vop::vtx::structs::limits::CurrentWithType, 16> currents{};
    for (auto const& [position, type] : slots) {
        // Both at() calls throw std::out_of_range, for a position above 15 or a type without a
        // default, so a type added to a slot map needs an entry in kCurrents too. A slot with
        // cdeMainDrvMax becomes {2200, cdeMainDrvMax}.
        currents.at(position) = {kCurrents.at(type), type};
    }
    return currents;
}

tarvel::vop::vtx::structs::limits::TempWithType LimitsDefaults::fillTempMax(Temps type)
{
    return {kTemps.at(type), type};
}

} // namespace businesslogic::vtx
