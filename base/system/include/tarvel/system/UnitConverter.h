#pragma once

/// RF power and level conversions. Every function that takes `decimals`
/// rounds its final result once with Round::ToDouble; domain errors give
/// the C library's NaN or infinities unless a function says otherwise.
namespace tarvel::unitconverter {

/// 10^(dB/20), not rounded.
double thrDBtoFactor(double dB);

/// 20·log10(a/b), not rounded; -35 when b is 0 or the result is neither 0
/// nor a finite normal number (so also for a <= 0).
double voltToDbm(double a, double b);

/// 10^((dBm - 30)/10).
double dBmToWatt(double dBm, unsigned int decimals);

/// 30 + 10·log10(watt); 0 W gives -infinity.
double wattTodBm(double watt, unsigned int decimals);

/// 10·log10(watt).
double wattTodBw(double watt, unsigned int decimals);

/// dBW + 30.
double dBwToDBm(double dBw, unsigned int decimals);

/// dBm - 30.
double dBmToDBw(double dBm, unsigned int decimals);

/// voltage² · (factor · 0.25).
double voltageToWattForward(double voltage, double factor, unsigned int decimals);

/// factor / (divisor · 4) · voltage².
double voltageToWattReflected(double voltage, double factor, unsigned int decimals, double divisor);

/// sqrt(dBmToWatt(dBm, 5) / (factor · 0.25)).
double dBmToVoltage(double dBm, double factor, unsigned int decimals);

/// wattTodBm of voltageToWattForward(voltage, factor, 5); -13 (rounded)
/// when that power is 0.
double voltageToDBm(double voltage, double factor, unsigned int decimals);

/// VSWR from the detector voltages with the detector factor 180: forward
/// power rounded to 2 decimals, reflected power to decimals + 2. Gives 0 for
/// no forward power, for a reflection coefficient of exactly 1 and for any
/// result that is not a finite normal number; a coefficient above 1 gives a
/// negative result.
double calculateVswr(double reflectedVoltage, double forwardVoltage, unsigned int decimals, double divisor);

/// 10^(dB/10).
double dBToFactor(double dB, unsigned int decimals);

/// 10·log10(factor).
double factorToDB(double factor, unsigned int decimals);

} // namespace tarvel::unitconverter
