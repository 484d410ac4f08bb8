// Detector types and the conversion of probe voltages into power.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/pd/Pd.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::structs::Cal;
using tarvel::vop::vtx::structs::PdProbe;
using tarvel::vop::vtx::structs::PdProbes;

// Calls the detector code mapping and the voltage-to-power functions directly, without a simulated
// module. A Cal describes a line by slope, power and voltage: toDbm follows it, pdMvToDbm adds the
// rounding, and fillProbeValues applies it to both readings of both probes. Each table row stands
// alone, so rows can be added or moved freely.
TEST(PdConvertType, CodesAndTypesMapBothWays)
{
    const std::vector<std::pair<unsigned, PdType>> table{
        {0, PdType::undefined}, {1, PdType::cdeInternal}, {2, PdType::cdeCombiner}, {3, PdType::fg}};
    for (const auto& [code, type] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Pd::convertType(code), type);
        EXPECT_EQ(Pd::convertType(type), code);
    }
    // A type outside the table falls back to code 0, the number undefined also has, so the code
    // cannot tell the two apart.
    EXPECT_EQ(Pd::convertType(static_cast<PdType>(9)), 0u);
}

TEST(PdConvertType, AnUnknownCodeIsUndefinedAndLogged)
{
    tarvel::system::test::LoggingFixture logs;
    for (const unsigned code : {4u, 7u, 255u}) {
        SCOPED_TRACE(code);
        logs.reset();
        EXPECT_EQ(Pd::convertType(code), PdType::undefined);
        EXPECT_NE(logs.output().find("convertType got unknown pd type from uBlaze: " + std::to_string(code)),
                  std::string::npos)
            << logs.output();
    }
    // The log is emptied so that the silence checked below belongs to the valid code 3 alone.
    logs.reset();
    Pd::convertType(3u);
    EXPECT_EQ(logs.output().find("unknown pd type"), std::string::npos);
}

TEST(PdConversion, VoltagesBecomePowerOnTheCalibrationLine)
{
    struct Case
    {
        std::string name;
        double mVolt;
        Cal cal;
        unsigned precision;
        double toDbm;
        double rounded;
    };
    // 900 mV lies 100 below the reference of 1000, so the power is 40 - 100 / 25 = 36. A slope of
    // 0 gives 0 instead of a division.
    const Cal line{25.0, 40.0, 1000.0};
    const std::vector<Case> cases{
        {"slope 0", 900.0, Cal{0.0, 40.0, 1000.0}, 1, 0.0, 0.0},
        {"below the calibration point", 900.0, line, 1, 36.0, 36.0},
        {"above it", 1100.0, line, 1, 44.0, 44.0},
        // 1000 - 93.5 = 906.5: 40 - 93.5 / 25 = 36.26
        {"rounded to one place", 906.5, line, 1, 36.26, 36.3},
        {"rounded to none", 906.5, line, 0, 36.26, 36.0},
        {"rounded to two places", 906.5, line, 2, 36.26, 36.26},
        // 40 - 1080 / 25 = -3.2
        {"negative power", -80.0, line, 1, 0.0, 0.0},
        {"negative slope", 1100.0, Cal{-25.0, 40.0, 1000.0}, 1, 36.0, 36.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(toDbm(c.mVolt, c.cal), c.toDbm, 1e-9);
        EXPECT_EQ(pdMvToDbm(c.mVolt, c.cal, c.precision), c.rounded);
    }
}

TEST(PdConversion, FillProbeValuesUsesEachProbesLineAndKeepsTheVoltages)
{
    const Cal forward{25.0, 40.0, 1000.0};
    const Cal reflected{10.0, 20.0, 500.0};
    // The -1.0 entries are start values that must be overwritten. In the second probe 480 mV gives
    // 20 - (500 - 480) / 10 = 18 on the reflected line.
    PdProbes probes{PdProbe{900.0, -1.0, 906.5, -1.0}, PdProbe{480.0, -1.0, 520.0, -1.0}};
    PdValueConvert::fillProbeValues(probes, forward, reflected, 1);
    EXPECT_EQ(probes, (PdProbes{PdProbe{900.0, 36.0, 906.5, 36.3}, PdProbe{480.0, 18.0, 520.0, 22.0}}));
}

} // namespace
} // namespace businesslogic::vtx::hw::test
