/*
 * Connects one detector board to the base class: setPotiValues turns the configured values into
 * two potentiometer settings, and potiFwd and potiRfl pass those on to the board's output side.
 * Readings come from m_in, the input side bound once at construction. The voltage check carries
 * state from call to call in its repetition counters, which reset() restarts.
 */
#include "unit/hw/pds/PdCde.h"

#include <memory>
#include <optional>
#include <vector>

#include "helper/Texts.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::cde::PotiPd;
using tarvel::vop::vtx::structs::cde::PdVoltage;

namespace {

constexpr unsigned repetitionLimit = 2;

} // namespace

// Each row ties a range in volts and its code to one PdVoltage member and owns a separate counter,
// so a bad reading of one voltage does not advance the count of another.
PdCde::PdCde(hw::IPdCde& board, PdCallbacks const& callbacks)
    : Pd(board, callbacks.interlockFunctions),
      // The fields p2v5Ref and voltCntr are not supervised.
      m_volts{{
          {{{{"p3v3Ref", 3.1, 3.5}, lgb::code::W240(), lgb::code::W240()}, &PdVoltage::p3v3Ref},
           std::make_unique<helper::CheckRepetition>(repetitionLimit, repetition())},
          {{{{"p3v6Int", 3.4, 3.8}, lgb::code::W241(), lgb::code::W241()}, &PdVoltage::p3v6Int},
           std::make_unique<helper::CheckRepetition>(repetitionLimit, repetition())},
          {{{{"p5vRef", 4.5, 5.5}, lgb::code::W242(), lgb::code::W242()}, &PdVoltage::p5vRef},
           std::make_unique<helper::CheckRepetition>(repetitionLimit, repetition())},
          {{{{"p6v", 5.5, 6.5}, lgb::code::W243(), lgb::code::W243()}, &PdVoltage::p6v},
           std::make_unique<helper::CheckRepetition>(repetitionLimit, repetition())},
      }},
      m_in(board.in())
{
}

void PdCde::reset()
{
    for (auto& record : m_volts) {
        record.repetition->reset();
    }
}

bool PdCde::checkVoltages()
{
    // One copy, so the whole check judges one set even while the receive
    // thread updates the value.
    std::optional<PdVoltage> const reading = m_in.voltages().value();
    // The list is rebuilt on every call; the counts survive because the counters live in m_volts.
    std::vector<hw::ToCheckRangeRepetition> checks;
    hw::makeToCheckRange(checks, m_volts, reading);
    return hw::checkRepetition(checks, logbook(), voltStr<double, 1>);
}

double PdCde::temperatureAverage()
{
    std::optional<double> const temperature = m_in.temp().value();
    return temperature.value_or(pdNoTemperature);
}

double PdCde::temperatureMax()
{
    return temperatureAverage();
}

bool PdCde::onStep2(OutputMode mode, PotiValues const& values)
{
    // A refused setting in this step is logged with an error code, whereas changeOutputMode passes
    // false and gets the warning.
    return setPotiValues(mode, values, true);
}

bool PdCde::changeOutputMode(OutputMode mode, PotiValues const& values)
{
    return setPotiValues(mode, values, false);
}

bool PdCde::potiFwd(unsigned int value)
{
    return board().out().potiSet(PotiPd::fwdOffset, value);
}

bool PdCde::potiRfl(unsigned int value)
{
    return board().out().potiSet(PotiPd::rflOffset, value);
}

PdCde::ProbesValue const& PdCde::probes() const
{
    return m_in.probes();
}

// Decides the code of a failed setting: with false, a failed forward setting is 228 and a failed
// reflected one 227.
bool PdCde::isFwdPoti0() const
{
    return false;
}

} // namespace businesslogic::vtx
