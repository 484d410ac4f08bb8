/*
 * Checks rounding and the radio power conversions against tables of known results. Each row holds
 * a label, a deferred call and the expected value, and expectAll runs the rows and names the
 * failing one. The decimals passed to a conversion are part of what is tested, as are the values
 * it returns where the formula gives no usable number.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tarvel/system/Round.h"
#include "tarvel/system/UnitConverter.h"

namespace uc = tarvel::unitconverter;
using tarvel::system::Round;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Case
{
    std::string call;
    // Deferred so that the conversion runs inside the trace scope that carries its label.
    std::function<double()> compute;
    double expected;
};

void expectAll(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const double actual = c.compute();
        if (std::isinf(c.expected)) {
            // Compared exactly, because the tolerant comparison below would accept the largest
            // finite double as infinity.
            EXPECT_EQ(actual, c.expected);
        } else {
            // Every result is a rounded decimal: it must be the double of
            // that decimal, not merely close to it.
            EXPECT_DOUBLE_EQ(actual, c.expected);
        }
    }
}

} // namespace

TEST(Round, RoundsAsTheStreamOutputDoes)
{
    struct RoundCase
    {
        double value;
        unsigned int decimals;
        double expected;
    };
    // The exact binary value is rounded, with ties going to the even digit: 2.5 becomes 2 but 3.5
    // becomes 4.
    const RoundCase cases[] = {
        {1.005, 2, 1.0},   // stored slightly below 1.005
        {2.675, 2, 2.67},  // likewise
        {0.125, 2, 0.12},  // an exact half goes to the even digit
        {2.5, 0, 2.0},     {3.5, 0, 4.0},     {1.23456, 4, 1.2346},
        {-1.23456, 1, -1.2}, {123456.0, 2, 123456.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.decimals));
        EXPECT_EQ(Round::ToDouble<double>(c.value, c.decimals), c.expected);
    }
    const double negativeZero = Round::ToDouble<double>(-0.001, 2);
    EXPECT_EQ(negativeZero, 0.0);
    // -0.0 compares equal to 0.0, so the sign kept from -0.001 needs its own check.
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_EQ(Round::ToDouble<double>(-infinity, 2), -infinity);
    // NaN is unequal even to itself and cannot go through the table.
    EXPECT_TRUE(std::isnan(Round::ToDouble<double>(std::nan(""), 2)));
}

// Watts follow 10^((dBm - 30) / 10), so 30 dBm is 1 W, and dBW is dBm minus 30. dBToFactor divides
// by 10 but thrDBtoFactor by 20, which is why 3 dB in one and 6 dB in the other both give 1.995.
TEST(UnitConverter, PowerLevelConversions)
{
    expectAll({
        {"dBmToWatt(30, 3)", [] { return uc::dBmToWatt(30, 3); }, 1.0},
        {"dBmToWatt(43.2, 3)", [] { return uc::dBmToWatt(43.2, 3); }, 20.893},
        {"dBmToWatt(-10, 6)", [] { return uc::dBmToWatt(-10, 6); }, 0.0001},
        {"wattTodBm(1, 2)", [] { return uc::wattTodBm(1, 2); }, 30.0},
        {"wattTodBm(200, 2)", [] { return uc::wattTodBm(200, 2); }, 53.01},
        {"wattTodBm(0.5, 3)", [] { return uc::wattTodBm(0.5, 3); }, 26.99},
        {"wattTodBm(0, 2) has no substitute", [] { return uc::wattTodBm(0, 2); }, -infinity},
        {"wattTodBw(200, 2)", [] { return uc::wattTodBw(200, 2); }, 23.01},
        {"dBwToDBm(-3, 1)", [] { return uc::dBwToDBm(-3, 1); }, 27.0},
        {"dBmToDBw(30, 1)", [] { return uc::dBmToDBw(30, 1); }, 0.0},
        {"dBToFactor(3, 3)", [] { return uc::dBToFactor(3, 3); }, 1.995},
        {"factorToDB(2, 2)", [] { return uc::factorToDB(2, 2); }, 3.01},
        {"factorToDB(0.5, 4)", [] { return uc::factorToDB(0.5, 4); }, -3.0103},
        {"thrDBtoFactor(20)", [] { return uc::thrDBtoFactor(20); }, 10.0},
        {"thrDBtoFactor(6) is not rounded", [] { return uc::thrDBtoFactor(6); }, 1.9952623149688795},
    });
}

// The finite results equal 20 * log10(first / second): 10 over 1 gives 20, 1 over 3 gives -9.54.
// The first three rows have a zero divisor, a zero and a negative ratio, for which that formula
// has no finite value, so -35 is returned.
TEST(UnitConverter, VoltToDbmSubstitutesMinus35ForUnusableResults)
{
    expectAll({
        {"voltToDbm(1, 0)", [] { return uc::voltToDbm(1, 0); }, -35.0},
        {"voltToDbm(0, 1)", [] { return uc::voltToDbm(0, 1); }, -35.0},
        {"voltToDbm(-1, 1)", [] { return uc::voltToDbm(-1, 1); }, -35.0},
        {"voltToDbm(2, 2)", [] { return uc::voltToDbm(2, 2); }, 0.0},
        {"voltToDbm(10, 1)", [] { return uc::voltToDbm(10, 1); }, 20.0},
        {"voltToDbm(1, 3) is not rounded", [] { return uc::voltToDbm(1, 3); }, -9.54242509439325},
    });
}

// Power is volts squared times 180 / 4, so 1 V gives 45 W and 2.5 V gives 281.25 W. The reflected
// variant also divides by its last argument: 0.49 * 45 / 2.5 = 8.82. When the power is 0 W,
// voltageToDBm returns -13 in place of minus infinity.
TEST(UnitConverter, DetectorVoltageConversions)
{
    expectAll({
        {"voltageToWattForward(1, 180, 2)", [] { return uc::voltageToWattForward(1, 180, 2); }, 45.0},
        {"voltageToWattForward(2.5, 180, 2)", [] { return uc::voltageToWattForward(2.5, 180, 2); }, 281.25},
        {"voltageToWattForward(0.123, 180, 5)", [] { return uc::voltageToWattForward(0.123, 180, 5); }, 0.6808},
        {"voltageToWattReflected(1, 180, 2, 1)", [] { return uc::voltageToWattReflected(1, 180, 2, 1); }, 45.0},
        {"voltageToWattReflected(0.7, 180, 4, 2.5)", [] { return uc::voltageToWattReflected(0.7, 180, 4, 2.5); }, 8.82},
        {"dBmToVoltage(46.53, 180, 4)", [] { return uc::dBmToVoltage(46.53, 180, 4); }, 0.9998},
        {"dBmToVoltage(40, 180, 3)", [] { return uc::dBmToVoltage(40, 180, 3); }, 0.471},
        {"voltageToDBm(1, 180, 2)", [] { return uc::voltageToDBm(1, 180, 2); }, 46.53},
        {"voltageToDBm(0.3, 180, 3)", [] { return uc::voltageToDBm(0.3, 180, 3); }, 36.075},
        {"voltageToDBm(0, 180, 1)", [] { return uc::voltageToDBm(0, 180, 1); }, -13.0},
        // 4.5e-7 W rounds to 0 at five decimals.
        {"voltageToDBm(0.0001, 180, 2)", [] { return uc::voltageToDBm(0.0001, 180, 2); }, -13.0},
    });
}

// The arguments are reflected volts, forward volts, decimals and the divisor of the reflected
// power. Rho is the square root of reflected over forward power and the result (1 + rho) / (1 -
// rho): 0.2 gives 1.2 / 0.8 = 1.5. Divisor 4 halves rho to 0.1, giving 1.22. No forward power, or
// rho of exactly 1 where the division would fail, gives 0; rho 2 gives 3 / -1 = -3.
TEST(UnitConverter, VswrFromDetectorVoltages)
{
    expectAll({
        {"no forward power", [] { return uc::calculateVswr(0.5, 0, 2, 1); }, 0.0},
        {"reflection coefficient 1 (both powers 45 W)", [] { return uc::calculateVswr(1, 1, 2, 1); }, 0.0},
        {"no reflected power", [] { return uc::calculateVswr(0, 1, 2, 1); }, 1.0},
        {"rho 0.2", [] { return uc::calculateVswr(0.2, 1, 2, 1); }, 1.5},
        {"rho 0.1 through divisor 4", [] { return uc::calculateVswr(0.2, 1, 2, 4); }, 1.22},
        {"rho 0.5", [] { return uc::calculateVswr(0.5, 1, 2, 1); }, 3.0},
        {"forward rounded to 2, reflected to 5 decimals", [] { return uc::calculateVswr(0.35, 1.7, 3, 2.2); }, 1.322},
        {"rounded to one decimal", [] { return uc::calculateVswr(0.05, 2.2, 1, 1); }, 1.0},
        {"rho above 1 gives a negative result", [] { return uc::calculateVswr(2, 1, 2, 1); }, -3.0},
    });
}
