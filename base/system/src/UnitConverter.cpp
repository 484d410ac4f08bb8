/*
 * Converts between decibel values, watts and detector voltages, and derives the standing wave
 * ratio from a forward and a reflected voltage. Most results go through one rounding helper with
 * the caller's number of decimals. Some functions build on others and so work with watts that are
 * already rounded.
 */
#include "tarvel/system/UnitConverter.h"

#include <cmath>

#include "tarvel/system/Round.h"

namespace tarvel::unitconverter {

namespace {

double rounded(double value, unsigned int decimals)
{
    return tarvel::system::Round::ToDouble<double>(value, decimals);
}

// Detector constant of the forward and reflected power paths.
constexpr double detectorFactor = 180.0;

} // namespace

double thrDBtoFactor(double dB)
{
    // Amplitude ratio, hence the 20: 20 dB gives 10, while dBToFactor divides by 10 and gives 100.
    return std::pow(10.0, dB / 20.0);
}

double voltToDbm(double a, double b)
{
    if (b == 0.0) {
        return -35.0;
    }
    const double result = 20.0 * std::log10(a / b);
    // Equal voltages give a valid 0, which isnormal() would refuse, so zero is let through. A zero
    // a gives minus infinity and a negative ratio NaN; both end at -35.
    if (result != 0.0 && !std::isnormal(result)) {
        return -35.0;
    }
    return result;
}

double dBmToWatt(double dBm, unsigned int decimals)
{
    return rounded(std::pow(10.0, (dBm - 30.0) / 10.0), decimals);
}

double wattTodBm(double watt, unsigned int decimals)
{
    return rounded(30.0 + 10.0 * std::log10(watt), decimals);
}

double wattTodBw(double watt, unsigned int decimals)
{
    return rounded(10.0 * std::log10(watt), decimals);
}

double dBwToDBm(double dBw, unsigned int decimals)
{
    return rounded(dBw + 30.0, decimals);
}

double dBmToDBw(double dBm, unsigned int decimals)
{
    return rounded(dBm - 30.0, decimals);
}

double voltageToWattForward(double voltage, double factor, unsigned int decimals)
{
    // With factor 180, 1 V gives 1 * 1 * 45 = 45 W; dBmToVoltage inverts this formula.
    return rounded(voltage * voltage * (factor * 0.25), decimals);
}

double voltageToWattReflected(double voltage, double factor, unsigned int decimals, double divisor)
{
    return rounded(factor / (divisor * 4.0) * voltage * voltage, decimals);
}

double dBmToVoltage(double dBm, double factor, unsigned int decimals)
{
    return rounded(std::sqrt(dBmToWatt(dBm, 5) / (factor * 0.25)), decimals);
}

double voltageToDBm(double voltage, double factor, unsigned int decimals)
{
    const double watt = voltageToWattForward(voltage, factor, 5);
    // Power below 0.000005 W has been rounded to 0, whose logarithm would be minus infinity.
    if (watt == 0.0) {
        return rounded(-13.0, decimals);
    }
    return wattTodBm(watt, decimals);
}

// With divisor 1, 1 V forward is 45 W and 0.5 V reflected is 11.25 W; rho is sqrt(11.25 / 45) =
// 0.5 and the result 1.5 / 0.5 = 3. A return of 0 means that no ratio could be formed.
double calculateVswr(double reflectedVoltage, double forwardVoltage, unsigned int decimals, double divisor)
{
    // Rounded to two decimals, so 0.01 V (0.0045 W) counts as no forward power and avoids the
    // division by zero below.
    const double forward = std::sqrt(voltageToWattForward(forwardVoltage, detectorFactor, 2));
    if (forward == 0.0) {
        return 0.0;
    }
    const double reflected = voltageToWattReflected(reflectedVoltage, detectorFactor, decimals + 2, divisor);
    const double rho = std::sqrt(reflected) / forward;
    // Full reflection, where the ratio would be infinite.
    if (1.0 - rho == 0.0) {
        return 0.0;
    }
    const double vswr = rounded((1.0 + rho) / (1.0 - rho), decimals);
    return std::isnormal(vswr) ? vswr : 0.0;
}

double dBToFactor(double dB, unsigned int decimals)
{
    return rounded(std::pow(10.0, dB / 10.0), decimals);
}

double factorToDB(double factor, unsigned int decimals)
{
    return rounded(10.0 * std::log10(factor), decimals);
}

} // namespace tarvel::unitconverter
