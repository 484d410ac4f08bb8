/*
 * Checks the fixed properties of the amplifier types and the conversion between RF-input volts and
 * dBm, with no board or simulator involved. A table of types is compared with the static look-ups
 * of Amp, then hardware codes are turned back into types, and a value outside the list is tried on
 * the same look-ups. The two directions do not mirror each other: several types share code 0, and
 * code 0 gives back undefined. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "businesslogic/vtx/hw/amps/Amp.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpRole;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::FreqRange;

// Names the type through its stream operator, so that a failure in the table loop tells which row
// it belongs to.
std::string text(AmpType type)
{
    std::ostringstream out;
    out << type;
    return out.str();
}

TEST(Amp, EveryTypeHasItsRowOfTheTable)
{
    struct Row
    {
        AmpType type;
        unsigned hwCode;
        bool preOrPrePre;
        bool main;
        AmpRole role;
        FreqRange range;
    };
    // The AB and BC types have code 0, just like undefined. The pre-preamplifier has the role pre,
    // so the role alone does not tell it from a preamplifier.
    const std::vector<Row> rows{
        {AmpType::undefined, 0, false, false, AmpRole::undefined, FreqRange::undefined},
        {AmpType::preAmpCDE, 3, true, false, AmpRole::pre, FreqRange::CDE},
        {AmpType::mainAmpCDE, 4, false, true, AmpRole::main, FreqRange::CDE},
        {AmpType::prePreAmpAB, 0, true, false, AmpRole::pre, FreqRange::AB},
        {AmpType::preAmpAB, 0, true, false, AmpRole::pre, FreqRange::AB},
        {AmpType::mainAmpAB, 0, false, true, AmpRole::main, FreqRange::AB},
        {AmpType::preAmpF, 5, true, false, AmpRole::pre, FreqRange::F},
        {AmpType::preAmpFG, 6, true, false, AmpRole::pre, FreqRange::FG},
        {AmpType::mainAmpFG, 7, false, true, AmpRole::main, FreqRange::FG},
        {AmpType::preAmpBC, 0, true, false, AmpRole::pre, FreqRange::BC},
        {AmpType::mainAmpBC, 0, false, true, AmpRole::main, FreqRange::BC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.type));
        EXPECT_EQ(Amp::convertType(row.type), row.hwCode);
        EXPECT_EQ(Amp::isPreOrPrePre(row.type), row.preOrPrePre);
        EXPECT_EQ(Amp::isMain(row.type), row.main);
        EXPECT_EQ(Amp::role(row.type), row.role);
        EXPECT_EQ(Amp::frequencyRange(row.type), row.range);
    }
}

TEST(Amp, HardwareCodesWithoutATypeGiveUndefined)
{
    // Codes 3 to 7 have a type. The rows next to them, 2 and 8, and the far value 255 check that
    // the look-up stops at both ends.
    const std::vector<std::pair<unsigned, AmpType>> codes{
        {0, AmpType::undefined}, {1, AmpType::undefined}, {2, AmpType::undefined}, {3, AmpType::preAmpCDE},
        {4, AmpType::mainAmpCDE}, {5, AmpType::preAmpF},   {6, AmpType::preAmpFG},  {7, AmpType::mainAmpFG},
        {8, AmpType::undefined}, {255, AmpType::undefined},
    };
    for (const auto& [code, type] : codes) {
        SCOPED_TRACE(code);
        // An unsigned argument picks the overload from code to type; the table test above uses the
        // one from type to code.
        EXPECT_EQ(Amp::convertType(code), type);
    }
}

TEST(Amp, ValuesOutsideTheEnumerationAreUndefinedEverywhere)
{
    // The cast makes a value beyond the types in the table above. The look-ups answer with
    // undefined, 0 or false instead of throwing.
    const auto outside = static_cast<AmpType>(11);
    EXPECT_EQ(Amp::frequencyRange(outside), FreqRange::undefined);
    EXPECT_EQ(Amp::role(outside), AmpRole::undefined);
    EXPECT_EQ(Amp::convertType(outside), 0u);
    EXPECT_FALSE(Amp::isPreOrPrePre(outside));
    EXPECT_FALSE(Amp::isMain(outside));
}

TEST(RfInVoltDbmConvert, ConvertsAroundTheCalibrationPointAtSevenHundredthsOfAVoltPerDb)
{
    // The point says 1.2 V at -10 dBm. So -20 dBm is 10 dB lower, 1.2 - 10 × 0.07 = 0.5 V, and 0.5
    // V gives -20 dBm back. In the round trip, 3.5 dBm passes through 1.2 + 13.5 × 0.07 = 2.145 V.
    const tarvel::vop::vtx::structs::CalRfIn point{1.2, -10.0};
    EXPECT_DOUBLE_EQ(RfInVoltDbmConvert::toVolt(-20.0, point), 0.5);
    EXPECT_DOUBLE_EQ(RfInVoltDbmConvert::toDbm(1.2, point), -10.0);
    EXPECT_DOUBLE_EQ(RfInVoltDbmConvert::toDbm(0.5, point), -20.0);
    EXPECT_DOUBLE_EQ(RfInVoltDbmConvert::toDbm(RfInVoltDbmConvert::toVolt(3.5, point), point), 3.5);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
