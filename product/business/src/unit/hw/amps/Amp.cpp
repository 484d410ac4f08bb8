/*
 * Turns failed state changes and out-of-range readings of an amplifier board into logbook entries
 * and a pass or fail answer. State changes run through opState. The measured-value checks add the
 * formatter of their unit and the module's logbook, and for settling voltages its time-out
 * checker, and leave the comparison to the shared range functions. The template bodies live in
 * this source, so the instantiations at its end are what other sources link against.
 */
#include "unit/hw/amps/Amp.h"

#include "BusinessLog.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "lgb/code/Codes.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

namespace {

// Shared by checkVolts and both branches of checkVoltagesByTime, so that a voltage reads the same
// everywhere, with one decimal.
std::string volts(double value)
{
    return voltStr<double, 1>(value);
}

} // namespace

template <class I, class HwI>
Amp<I, HwI>::Amp(HwI& board, LgbIfInterlockFunctions const& functions) : Module<I, HwI>(board, functions)
{
}

template <class I, class HwI>
typename Amp<I, HwI>::AmpType Amp<I, HwI>::type() const
{
    return this->board().type();
}

template <class I, class HwI>
bool Amp<I, HwI>::opState(OpStateAmpOut state, bool isError)
{
    HwI& board = this->board();
    if (Out<OpStateAmpOut>(
            this->idStr() + ":opState", [&board](OpStateAmpOut s) { return board.opState(s); }, state,
            &AmpHelper::OpStateStr)) {
        return true;
    }
    // Reached after a failed change only. isError picks the code for standby alone: off and
    // operate write E10 and E13 either way, yet the answer is still true when isError is false.
    switch (state) {
    case OpStateAmpOut::off:
        this->logbook().write(lgb::code::E10());
        break;
    case OpStateAmpOut::standby:
        if (isError) {
            this->logbook().write(lgb::code::E12());
        } else {
            this->logbook().write(lgb::code::W12());
        }
        break;
    case OpStateAmpOut::operate:
        this->logbook().write(lgb::code::E13());
        break;
    case OpStateAmpOut::biasCurrentCal:
        break;
    }
    return !isError;
}

template <class I, class HwI>
bool Amp<I, HwI>::checkRepet(std::vector<hw::ToCheckRangeRepetition> const& checks,
                             hw::DoubleFormatter const& formatter)
{
    return hw::checkRepetition(checks, this->logbook(), formatter);
}

template <class I, class HwI>
bool Amp<I, HwI>::checkTemps(std::vector<hw::ToCheckRangeRepetition> const& checks)
{
    return checkRepet(checks, &celsiusStr<double, 1>);
}

template <class I, class HwI>
bool Amp<I, HwI>::checkVolts(std::vector<hw::ToCheckRangeRepetition> const& checks)
{
    return checkRepet(checks, &volts);
}

template <class I, class HwI>
bool Amp<I, HwI>::checkCurrs(std::vector<hw::ToCheckRangeRepetition> const& checks)
{
    return checkRepet(checks, &milliAmpereStr<double>);
}

template <class I, class HwI>
bool Amp<I, HwI>::checkVoltagesByTime(TimePoint deadline, std::vector<hw::ToCheckRange> const& checks, bool all)
{
    if (all) {
        return hw::checkDoubles(deadline, checks, this->timeoutChecker(), this->logbook(), &volts);
    }
    // Every range is tested (and written when it fails), also after one
    // has passed: the logbook shows each that did not come up.
    bool singleOk = false;
    // The ranges are tested one after another against the same absolute deadline, so a later one
    // gets no fresh settling time. With two ranges of which the first fails, its code is written
    // and the answer is still true if the second passes.
    for (hw::ToCheckRange const& check : checks) {
        if (hw::checkDouble(deadline, check, this->timeoutChecker(), this->logbook(), &volts)) {
            singleOk = true;
        }
    }
    KX_BL_LOG(debug, "src/unit/hw/amps/Amp:checkVoltagesSingleOk " << (singleOk ? 1 : 0));
    return singleOk;
}

// A further pairing of interface and board needs its own line here, otherwise its members are
// undefined at link time.
template class Amp<IAmpMainCde, hw::IMainAmpCde>;
template class Amp<IAmpPreCde, hw::IPreAmpCde>;
template class Amp<IAmpMainFg, hw::IMainAmpFg>;
template class Amp<IAmpPreFg, hw::IPreAmpFg>;

} // namespace businesslogic::vtx
