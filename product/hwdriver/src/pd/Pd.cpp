/*
 * Translates detector types between the driver's enum and the MicroBlaze's hardware codes, and
 * turns probe voltages into powers. Both type conversions search the same table, so a new detector
 * needs one row there. The power path runs from fillProbeValues through pdMvToDbm, which rounds,
 * to toDbm, which applies the calibration line.
 */
#include "businesslogic/vtx/hw/pd/Pd.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "HwLog.h"
#include "kxsharedmemory/HwAccess.h"

namespace businesslogic::vtx::hw {

namespace {

using tarvel::vop::vtx::enums::PdType;

struct PdRow
{
    unsigned int hwCode;
    PdType type;
};

// The one table of detector types, keyed by the MicroBlaze's code.
constexpr std::array<PdRow, 4> kPdTable{{
    {eHWTYPE_PD_UNDEFINED, PdType::undefined},
    {eHWTYPE_PD_CDE_INTERNAL, PdType::cdeInternal},
    {eHWTYPE_PD_CDE_COMBINER, PdType::cdeCombiner},
    {eHWTYPE_PD_FG, PdType::fg},
}};

} // namespace

PdType Pd::convertType(unsigned int hwCode)
{
    const auto found =
        std::find_if(kPdTable.begin(), kPdTable.end(), [&](const PdRow& row) { return row.hwCode == hwCode; });
    if (found == kPdTable.end()) {
        KX_HW_LOG(error, "convertType got unknown pd type from uBlaze: " << hwCode);
        return PdType::undefined;
    }
    return found->type;
}

// A type without a row gives 0, here without a log line, unlike the opposite direction.
unsigned int Pd::convertType(PdType type)
{
    const auto found =
        std::find_if(kPdTable.begin(), kPdTable.end(), [&](const PdRow& row) { return row.type == type; });
    return found == kPdTable.end() ? 0 : found->hwCode;
}

// A straight line through the calibration point, with the slope in millivolts per dB. With the
// point 1000 mV at 50 dBm and slope 20, 900 mV gives 50 - 100 / 20 = 45 dBm.
double toDbm(double mVolt, const tarvel::vop::vtx::structs::Cal& cal)
{
    // A slope of zero would divide by zero, so it yields 0 dBm.
    if (cal.slope == 0.0) {
        return 0.0;
    }
    const double dBm = cal.dBm - (cal.mVolt - mVolt) / cal.slope;
    // Results below zero are cut to 0, so a reading of 0 can also stand for a negative power.
    return dBm < 0.0 ? 0.0 : dBm;
}

// Rounds to `precision` decimals: 45.26 with precision 1 becomes the text 45.3 and is read back as
// that number.
double pdMvToDbm(double mVolt, const tarvel::vop::vtx::structs::Cal& cal, unsigned int precision)
{
    const double dBm = toDbm(mVolt, cal);
    // Through the text, so that the value is exactly what a fixed-point
    // display shows; to_chars/from_chars ignore the locale. A precision too
    // large for the buffer leaves the value as it is.
    std::array<char, 400> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), dBm, std::chars_format::fixed, static_cast<int>(precision));
    if (written.ec != std::errc()) {
        return dBm;
    }
    // Preset, because from_chars leaves its target untouched when it fails.
    double rounded = dBm;
    std::from_chars(text.data(), written.ptr, rounded, std::chars_format::fixed);
    return rounded;
}

// Expects val and peak of both probes in millivolts and overwrites only the dBm fields. A peak
// uses the same calibration as its momentary value.
void PdValueConvert::fillProbeValues(tarvel::vop::vtx::structs::PdProbes& probes,
                                     const tarvel::vop::vtx::structs::Cal& forward,
                                     const tarvel::vop::vtx::structs::Cal& reflected, unsigned int precision)
{
    probes.vl.dBm = pdMvToDbm(probes.vl.val, forward, precision);
    probes.rl.dBm = pdMvToDbm(probes.rl.val, reflected, precision);
    probes.vl.peakdBm = pdMvToDbm(probes.vl.peak, forward, precision);
    probes.rl.peakdBm = pdMvToDbm(probes.rl.peak, reflected, precision);
}

} // namespace businesslogic::vtx::hw
