// The preamplifier typeplates over the simulator's EEPROM service: reading
// and storing the calibration blocks, checked against eepimage.py's parse of
// the simulated EEPROM and the simulator's command log.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "CalTestSupport.h"
#include "typeplate/TypePlatePreAmp.h"
#include "typeplate/UserCal.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::structs::CalRfIn;
using tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;
using Setting = tarvel::vop::vtx::enums::fg::PreAmpAssemblyCal;

// The typeplate gets kAddress and the simulator kSlot; both have to point at module 1, 2.
const BusModule kAddress{1, 2};
const kxmbsim::BoardSlot kSlot = kxmbsim::BoardSlot::amp(1, 2);
const DefaultTpValues kCdeDefaults{41208120, "TypeplatePreAmpCde", false, 2};
const DefaultTpValues kFgDefaults{41209150, "TypeplatePreAmpFg", true, 12};
constexpr unsigned kCdeCode = 3;
constexpr unsigned kFgCode = 6;

// Gives the value a double has after being stored as a float, for exact comparison with values
// such as 1.1 or 1.2 that a float can't hold exactly.
double single(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

// The calibration blocks are read only if this main PCB block is present, so nearly every image
// built here includes it.
const std::string kPcb = R"({"id": 10000, "partNumber": "4120.8130", "serialNumber": 310002})";

// The fractions 0.25, 30.5 and -3.5 are exact as floats, so the expected records need no rounding.
std::string adjBlock(unsigned version)
{
    return R"({"id": 16000, "version": )" + std::to_string(version) +
           R"(, "detBias": 512, "detSensitivity": 0.25, "gainPreAmpSection": 30.5, "gainSplitterSection": -3.5})";
}

// Block id 16002 is used by two layouts, this one and the FG assembly settings. The type entry
// picks the layout when the image is built, and storedBlock takes a matching layout name when it
// is parsed.
std::string cdeCalBlock(unsigned version)
{
    return R"({"id": 16002, "type": "preAmpCdeCal", "version": )" + std::to_string(version) +
           R"(, "detBias": 600, "rfAttFor0dBGain": 9, "rfIn": {"volt": 1.5, "dBm": -2.0}})";
}

// Seven different values, so that two swapped fields can't go unnoticed.
std::string fgAssemblyBlock(unsigned version)
{
    return R"({"id": 16002, "type": "preAmpFgAssemblyCal", "version": )" + std::to_string(version) +
           R"(, "vGateCha3024": 100, "vGateHmc998": 200, "vGateHmc994": 300, "scalePwrInC": 400, "odrRef": 500,
              "tempRef": 600, "vRef": 700})";
}

// 1.1 is not exact as a float and reads back as single(1.1), while 4.5 and -2.0 come back
// unchanged.
std::string fgCalBlock(unsigned version)
{
    return R"({"id": 16003, "version": )" + std::to_string(version) +
           R"(, "gain0dB": 4.5, "rfIn": {"volt": 1.1, "dBm": -2.0}})";
}

AdjustmentRecord adjustment(const TypePlatePreAmpCde& typeplate)
{
    return recordOf(typeplate.adjValues());
}

PreAmpCdeCalRecord amplifierCal(const TypePlatePreAmpCde& typeplate)
{
    return recordOf(typeplate.ampCal());
}

class TypePlatePreAmpCdeTest : public CalTypeplateFixture
{
protected:
    // blocks follows the identity block in the JSON list and must therefore begin with a comma.
    // The simulator is started before the typeplate is built on *m_link.
    std::unique_ptr<TypePlatePreAmpCde> startCde(const std::string& blocks)
    {
        startWith(kSlot, kCdeCode, moduleImage(identBlock("PreAmpCde", kCdeCode) + blocks));
        return std::make_unique<TypePlatePreAmpCde>(*m_link, kAddress, kCdeDefaults, AmpType::preAmpCDE);
    }
};

// Widened means that the integer attenuation 9 is published as the double 9.0 and the stored
// floats as doubles. The versions 5 and 3 are kept apart per block.
TEST_F(TypePlatePreAmpCdeTest, ReadsBothBlocksAndPublishesThemWidened)
{
    auto typeplate = startCde("," + kPcb + "," + adjBlock(5) + "," + cdeCalBlock(3));
    EXPECT_TRUE(typeplate->read());
    EXPECT_TRUE(typeplate->ampCalRead());
    EXPECT_EQ(adjustment(*typeplate), (AdjustmentRecord{5, 512, 0.25, 30.5, -3.5}));
    EXPECT_EQ(amplifierCal(*typeplate), (PreAmpCdeCalRecord{3, 600, 9.0, CalRfIn{1.5, -2.0}}));
    EXPECT_EQ(typeplate->pcb().partNumber.value(), "4120.8130");
    EXPECT_EQ(writeCount(), 0u);
}

// A missing adjustment block is only logged and leaves zeros; read() stays true. That differs from
// block 16002, whose absence makes read() false.
TEST_F(TypePlatePreAmpCdeTest, TheBoardImageWithoutAdjustmentValuesReadsTrueWithZeros)
{
    startWith(kSlot, kCdeCode, boardImage("broken-pre-cde-no-adj"));
    TypePlatePreAmpCde typeplate(*m_link, kAddress, kCdeDefaults, AmpType::preAmpCDE);
    EXPECT_TRUE(typeplate.read());
    EXPECT_EQ(adjustment(typeplate), AdjustmentRecord{});
    // 1.2 is the one value here that changes in float form, hence single().
    EXPECT_EQ(amplifierCal(typeplate), (PreAmpCdeCalRecord{1, 512, 12.0, CalRfIn{single(1.2), 0.0}}));
    EXPECT_NE(record("Can not read adjustment values: "), "") << logs();
    EXPECT_EQ(writeCount(), 0u);
}

// Unlike the power detector, this typeplate writes no defaults for a missing block. The main PCB
// and block 16002 decide the result of read().
TEST_F(TypePlatePreAmpCdeTest, MissingBlocksAreNeverWrittenAndDecideTheResult)
{
    struct Case
    {
        std::string name;
        std::string blocks;
        bool read;
        bool ampCalRead;
        std::string log;
    };
    const std::vector<Case> cases{
        {"no main PCB: no calibration block read", "," + adjBlock(5) + "," + cdeCalBlock(3), false, false,
         "Can not read amp pcb typeplate: "},
        {"no block 16002", "," + kPcb + "," + adjBlock(5), false, false, "Can not read amp cal params: "},
        {"block 16002 shorter than its layout",
         "," + kPcb + R"(, {"id": 16002, "type": "preAmpCdeCal", "version": 3, "dataLength": 20})", false, false,
         "Can not read amp cal params: "},
    };
    // Each case loads its own image, so the typeplate is released and the simulator torn down at
    // the end of each round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto typeplate = startCde(c.blocks);
        EXPECT_EQ(typeplate->read(), c.read);
        EXPECT_EQ(typeplate->ampCalRead(), c.ampCalRead);
        EXPECT_NE(record(c.log), "") << logs();
        EXPECT_EQ(amplifierCal(*typeplate), PreAmpCdeCalRecord{});
        // Here the image does hold adjustment values with version 5, but they must stay zero
        // because reading stops at the missing main PCB.
        if (c.name.starts_with("no main PCB")) {
            EXPECT_EQ(adjustment(*typeplate), AdjustmentRecord{});
        }
        EXPECT_EQ(writeCount(), 0u);
        // The typeplate was built on the fixture's link and has to go before TearDown.
        typeplate.reset();
        TearDown();
    }
}

// A CDE store keeps the version that was read (5 and 3 in the first case) and falls back to 1 if
// there was no block to read it from.
TEST_F(TypePlatePreAmpCdeTest, StoresWriteTheVersionReadOrOneWithoutABlock)
{
    struct Case
    {
        std::string name;
        std::string blocks;
        unsigned adjVersion;
        unsigned calVersion;
    };
    const std::vector<Case> cases{
        {"versions read", "," + kPcb + "," + adjBlock(5) + "," + cdeCalBlock(3), 5, 3},
        {"no calibration blocks", "," + kPcb, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto typeplate = startCde(c.blocks);
        // The result is left unchecked on purpose: without block 16002 it is false. The setters
        // need only that a read was tried, not that it succeeded.
        typeplate->read();
        // The block keeps the low 16 bits, so 0x12345 is stored as 0x2345.
        ASSERT_TRUE(typeplate->adjValuesSet().detBias(0x12345));
        // The attenuation is stored as a whole number with the fraction cut off, not rounded: 12.7
        // becomes 12.
        ASSERT_TRUE(typeplate->ampCalSet().rfAttFor0dBGain(12.7));
        EXPECT_TRUE(typeplate->adjValuesSet().store());
        EXPECT_TRUE(typeplate->ampCalSet().store());
        // A successful store also sets this flag, even in the second case, where the read had
        // found no block.
        EXPECT_TRUE(typeplate->ampCalRead());

        const Json::Value adj = storedBlock(16000)["decoded"];
        EXPECT_EQ(adj["version"].asUInt(), c.adjVersion);
        EXPECT_EQ(adj["detBias"].asUInt(), 0x2345u);
        const Json::Value cal = storedBlock(16002, "preAmpCde")["decoded"];
        EXPECT_EQ(cal["version"].asUInt(), c.calVersion);
        EXPECT_EQ(cal["rfAttFor0dBGain"].asUInt(), 12u);
        // Published again from the stored block.
        EXPECT_EQ(typeplate->adjValues().detBias.value(), 0x2345u);
        EXPECT_EQ(typeplate->ampCal().rfAttFor0dBGain.value(), 12.0);
        typeplate.reset();
        TearDown();
    }
}

TEST_F(TypePlatePreAmpCdeTest, AfterAStoreEveryValueIsReReadAndSignalled)
{
    auto typeplate = startCde("," + kPcb + "," + adjBlock(5) + "," + cdeCalBlock(3));
    ASSERT_TRUE(typeplate->read());
    int adjSignals = 0;
    int calSignals = 0;
    const AdjustmentValues& adj = typeplate->adjValues();
    adj.version.connect([&](unsigned) { ++adjSignals; });
    adj.detBias.connect([&](unsigned) { ++adjSignals; });
    // Three values share the signal type double, so one loop connects them. With version and
    // detBias that makes five connected adjustment values.
    for (const auto* value : {&adj.detSensitivity, &adj.gainPreAmpSection, &adj.gainSplitterSection}) {
        value->connect([&](double) { ++adjSignals; });
    }
    const PreAmpCdeCal& cal = typeplate->ampCal();
    cal.version.connect([&](unsigned) { ++calSignals; });
    cal.detBias.connect([&](unsigned) { ++calSignals; });
    cal.rfAttFor0dBGain.connect([&](double) { ++calSignals; });
    cal.rfIn.connect([&](const CalRfIn&) { ++calSignals; });

    ASSERT_TRUE(typeplate->adjValuesSet().detSensitivity(0.1));
    // A negative attenuation can't be stored; the block gets 0, which the re-read record below
    // shows as 0.0.
    ASSERT_TRUE(typeplate->ampCalSet().rfAttFor0dBGain(-3.0));
    ASSERT_TRUE(typeplate->ampCalSet().rfIn(CalRfIn{1.3, -4.0}));
    // The setter publishes the full double 0.1. Only the store and the re-read narrow it to
    // single(0.1).
    EXPECT_EQ(adj.detSensitivity.value(), 0.1);
    // Drops what was counted while connecting and setting, so that only signals from the stores
    // remain.
    adjSignals = calSignals = 0;

    EXPECT_TRUE(typeplate->adjValuesSet().store());
    // The version before the write, then the five re-read values.
    EXPECT_EQ(adjSignals, 6);
    EXPECT_EQ(adj.detSensitivity.value(), single(0.1));
    EXPECT_EQ(adjustment(*typeplate), (AdjustmentRecord{5, 512, single(0.1), 30.5, -3.5}));

    EXPECT_TRUE(typeplate->ampCalSet().store());
    // The calibration has four connected values, so the same pattern gives 1 + 4 = 5: the version
    // before the write, then the re-read values.
    EXPECT_EQ(calSignals, 5);
    EXPECT_EQ(amplifierCal(*typeplate), (PreAmpCdeCalRecord{3, 600, 0.0, CalRfIn{single(1.3), -4.0}}));
}

class TypePlatePreAmpFgTest : public CalTypeplateFixture
{
protected:
    // The type decides both the code the simulator is started with and the type the typeplate is
    // given. As with startCde, blocks must begin with a comma.
    std::unique_ptr<TypePlatePreAmpFg> startFg(const std::string& blocks, AmpType type = AmpType::preAmpFG)
    {
        startWith(kSlot, type == AmpType::preAmpF ? 5 : kFgCode,
                  moduleImage(identBlock("PreAmpFg", kFgCode) + blocks));
        return std::make_unique<TypePlatePreAmpFg>(*m_link, kAddress, kFgDefaults, type);
    }
};

// preAmpF and preAmpFG go through the same class and the same block layouts; both images must give
// identical records.
TEST_F(TypePlatePreAmpFgTest, ReadsBothBlocksOfTheBoardImagesInTheFgLayout)
{
    for (const auto& [name, type, code] : std::vector<std::tuple<std::string, AmpType, unsigned>>{
             {"amp-pre-fg", AmpType::preAmpFG, kFgCode}, {"amp-pre-f", AmpType::preAmpF, 5}}) {
        SCOPED_TRACE(name);
        startWith(kSlot, code, boardImage(name));
        {
            TypePlatePreAmpFg typeplate(*m_link, kAddress, kFgDefaults, type);
            EXPECT_TRUE(typeplate.read());
            // The record begins with the version; the settings follow in the order used by
            // fgAssemblyBlock.
            EXPECT_EQ(typeplate.assemblyCal().value(), (PreAmpAssemblyCal{1, 512, 600, 640, 300, 2048, 1900, 4000}));
            EXPECT_EQ(recordOf(typeplate.cal()), (PreAmpFgCalRecord{1, 10.5, CalRfIn{single(1.1), -2.0}}));
        }
        TearDown();
    }
}

// The gate and scale settings accept up to 1023, odrRef and vRef up to 4095. The tests sit on the
// limit and one above it: 1023 is taken, 1024 refused.
TEST_F(TypePlatePreAmpFgTest, AssemblySettingsAreBoundedByTheirMaximum)
{
    auto typeplate = startFg("," + kPcb + "," + fgAssemblyBlock(7) + "," + fgCalBlock(2));
    ASSERT_TRUE(typeplate->read());
    int signals = 0;
    typeplate->assemblyCal().connect([&](const PreAmpAssemblyCal&) { ++signals; });
    struct Case
    {
        Setting setting;
        std::uint32_t value;
        bool accepted;
        std::string error;
    };
    // The cases run in order on one typeplate, so accepted values add up. The last case uses a
    // number that is no known setting; it must be refused, and no particular message is expected.
    const std::vector<Case> cases{
        {Setting::odrRef, 4095, true, ""},
        {Setting::vGateCha3024, 1024, false, "can not set value! value > maximum: 1024>1023"},
        {Setting::vGateCha3024, 1023, true, ""},
        {Setting::scalePwrInC, 1024, false, "can not set value! value > maximum: 1024>1023"},
        {Setting::vRef, 4096, false, "can not set value! value > maximum: 4096>4095"},
        {static_cast<Setting>(9), 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.setting)) + " " + std::to_string(c.value));
        m_logs.reset();
        signals = 0;
        // Taken anew in each round because earlier cases may have changed the record.
        const PreAmpAssemblyCal before = typeplate->assemblyCal().value();
        EXPECT_EQ(typeplate->assemblyCalSet().set(c.setting, c.value), c.accepted);
        // Assigned again either way.
        EXPECT_EQ(signals, 1);
        if (!c.accepted) {
            EXPECT_EQ(typeplate->assemblyCal().value(), before);
        }
        if (!c.error.empty()) {
            EXPECT_NE(record(c.error), "") << logs();
        }
    }
    // Only the two accepted changes appear, 1023 for vGateCha3024 and 4095 for odrRef; the rest is
    // still as read, including version 7.
    EXPECT_EQ(typeplate->assemblyCal().value(), (PreAmpAssemblyCal{7, 1023, 200, 300, 400, 4095, 600, 700}));
    // Memory only until the store.
    EXPECT_EQ(storedBlock(16002, "preAmpFg")["decoded"]["odrRef"].asUInt(), 500u);
    EXPECT_EQ(writeCount(), 0u);
}

// FG stores write version 1 whatever was read, here 7 and 2. The CDE stores, by contrast, keep the
// version read.
TEST_F(TypePlatePreAmpFgTest, StoresStampVersionOneAndPublishTheStoredRecords)
{
    auto typeplate = startFg("," + kPcb + "," + fgAssemblyBlock(7) + "," + fgCalBlock(2));
    ASSERT_TRUE(typeplate->read());
    ASSERT_TRUE(typeplate->assemblyCalSet().set(Setting::tempRef, 4000));
    ASSERT_TRUE(typeplate->calSet().gain0dB(10.5));
    EXPECT_TRUE(typeplate->assemblyCalSet().store());
    EXPECT_TRUE(typeplate->calSet().store());
    EXPECT_TRUE(typeplate->calRead());

    const Json::Value assembly = storedBlock(16002, "preAmpFg")["decoded"];
    EXPECT_EQ(assembly["version"].asUInt(), 1u);
    EXPECT_EQ(assembly["tempRef"].asUInt(), 4000u);
    const Json::Value cal = storedBlock(16003)["decoded"];
    EXPECT_EQ(cal["version"].asUInt(), 1u);
    EXPECT_EQ(cal["gain0dB"].asDouble(), 10.5);
    // The published version changes from 7 to 1 as well, so memory and EEPROM agree after the
    // store.
    EXPECT_EQ(typeplate->assemblyCal().value().version, 1u);
    // The gain changes from 4.5 to 10.5 while rfIn, which was not set, is carried over from the
    // block that was read.
    EXPECT_EQ(recordOf(typeplate->cal()), (PreAmpFgCalRecord{1, 10.5, CalRfIn{single(1.1), -2.0}}));
}

TEST_F(TypePlatePreAmpFgTest, AMissingCalibrationBlockMakesReadFalseAndIsNotWritten)
{
    auto typeplate = startFg("," + kPcb + "," + fgAssemblyBlock(7));
    EXPECT_FALSE(typeplate->read());
    // The two flags are separate: read() is false because of block 16003 alone, and the assembly
    // settings from block 16002 are still published.
    EXPECT_TRUE(typeplate->assemblyRead());
    EXPECT_FALSE(typeplate->calRead());
    EXPECT_EQ(typeplate->assemblyCal().value().vGateHmc994, 300u);
    EXPECT_EQ(typeplate->pcb().partNumber.value(), "4120.8130");
    EXPECT_NE(record("Can not read preAmpFg cal: "), "") << logs();
    EXPECT_EQ(writeCount(), 0u);
}

TEST_F(TypePlatePreAmpFgTest, StoresIntoAnImageWithoutIdentityGiveFalseInsteadOfThrowing)
{
    // readAlways publishes a default identity for the blank EEPROM; the
    // interpreter then refuses to append blocks.
    startWith(kSlot, kFgCode, boardImage("broken-blank"));
    TypePlatePreAmpFg typeplate(*m_link, kAddress, kFgDefaults, AmpType::preAmpFG);
    EXPECT_FALSE(typeplate.read());
    // The stores are refused early if the base board was not read. This must hold for the calls
    // below to get as far as the failing write.
    ASSERT_TRUE(typeplate.baseBoard().typeplateRead());
    // Starting with true, a store that throws before assigning can't pass as a refusal.
    bool stored = true;
    EXPECT_NO_THROW(stored = typeplate.calSet().store());
    EXPECT_FALSE(stored);
    EXPECT_NO_THROW(stored = typeplate.assemblyCalSet().store());
    EXPECT_FALSE(stored);
    EXPECT_NE(record("Can not store preAmpFg cal: "), "") << logs();
    EXPECT_EQ(writeCount(), 0u);
}

TEST_F(TypePlatePreAmpFgTest, SettersOnTwoThreadsLoseNoChange)
{
    auto typeplate = startFg("," + kPcb + "," + fgAssemblyBlock(0) + "," + fgCalBlock(2));
    ASSERT_TRUE(typeplate->read());
    // Both settings start at 0 because the threads count up from 1. Left at the image's 500,
    // odrRef would drop to 1 on its first set and be counted as a step back.
    ASSERT_TRUE(typeplate->assemblyCalSet().set(Setting::vGateCha3024, 0));
    ASSERT_TRUE(typeplate->assemblyCalSet().set(Setting::odrRef, 0));
    // Stays below the limits 1023 and 4095, so no set is refused for its range.
    constexpr std::uint32_t kRounds = 300;
    // A change lost to the other thread's stale copy shows as a setting
    // that goes back in the emitted records.
    std::uint64_t lastGate = 0;
    std::uint64_t lastReference = 0;
    int steppedBack = 0;
    // Each thread only raises its own setting, so in a correct sequence neither value ever falls.
    // A record with gate 6 after one with gate 7 counts once. The counters are plain variables, so
    // the check relies on records being emitted one at a time.
    typeplate->assemblyCal().connect([&](const PreAmpAssemblyCal& record) {
        steppedBack += record.vGateCha3024 < lastGate || record.odrRef < lastReference ? 1 : 0;
        lastGate = record.vGateCha3024;
        lastReference = record.odrRef;
    });
    auto setMany = [&](Setting setting) {
        for (std::uint32_t i = 1; i <= kRounds; ++i) {
            typeplate->assemblyCalSet().set(setting, i);
        }
    };
    std::thread gate(setMany, Setting::vGateCha3024);
    std::thread reference(setMany, Setting::odrRef);
    gate.join();
    reference.join();
    // The final values alone would not prove much, since a lost change is covered by the next set
    // of the same thread. steppedBack catches losses in between.
    const PreAmpAssemblyCal now = typeplate->assemblyCal().value();
    EXPECT_EQ(now.vGateCha3024, kRounds);
    EXPECT_EQ(now.odrRef, kRounds);
    EXPECT_EQ(steppedBack, 0);
}

// Both blocks live in one EEPROM. A store working from an outdated view of it could undo the other
// one, so both changes are looked up in the stored image afterwards.
TEST_F(TypePlatePreAmpCdeTest, StoresOfBothBlocksOnTwoThreadsBothArrive)
{
    auto typeplate = startCde("," + kPcb + "," + adjBlock(5) + "," + cdeCalBlock(3));
    ASSERT_TRUE(typeplate->read());
    ASSERT_TRUE(typeplate->adjValuesSet().gainPreAmpSection(20.25));
    ASSERT_TRUE(typeplate->ampCalSet().detBias(777));
    // Each thread writes its own flag, and the flags are read only after both joins, so they need
    // no lock.
    bool adjStored = false;
    bool calStored = false;
    std::thread adj([&] { adjStored = typeplate->adjValuesSet().store(); });
    std::thread cal([&] { calStored = typeplate->ampCalSet().store(); });
    adj.join();
    cal.join();
    EXPECT_TRUE(adjStored);
    EXPECT_TRUE(calStored);
    EXPECT_EQ(storedBlock(16000)["decoded"]["gainPreAmpSection"].asDouble(), 20.25);
    EXPECT_EQ(storedBlock(16002, "preAmpCde")["decoded"]["detBias"].asUInt(), 777u);
}

using CalibrationStoreGate = CalTypeplateFixture;

// The alias gives this test a suite name of its own while using the plain fixture, because it
// needs both typeplate classes at once.
TEST_F(CalibrationStoreGate, NoPreamplifierStoreOrSetterWorksBeforeTheTypeplateWasRead)
{
    startWith(kSlot, kCdeCode, boardImage("amp-pre-cde"));
    // Both typeplates share one link and read() is called on neither. The image is a complete CDE
    // board, so the refusals are not due to missing blocks.
    TypePlatePreAmpCde cde(*m_link, kAddress, kCdeDefaults, AmpType::preAmpCDE);
    TypePlatePreAmpFg fg(*m_link, kAddress, kFgDefaults, AmpType::preAmpFG);
    // The lambdas hold references to cde and fg, so the list must not outlive them.
    const std::vector<std::pair<std::string, std::function<bool()>>> calls{
        {"CDE adjustment store", [&] { return cde.adjValuesSet().store(); }},
        {"CDE calibration store", [&] { return cde.ampCalSet().store(); }},
        {"CDE setter", [&] { return cde.ampCalSet().detBias(3); }},
        {"FG assembly store", [&] { return fg.assemblyCalSet().store(); }},
        {"FG calibration store", [&] { return fg.calSet().store(); }},
        {"FG assembly setter", [&] { return fg.assemblyCalSet().set(Setting::odrRef, 1); }},
        {"FG setter", [&] { return fg.calSet().gain0dB(1.0); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(call());
    }
    // Each refused call logs the message exactly once, setters and stores alike, which gives seven
    // entries.
    EXPECT_EQ(countInLogs("Can not set value if no read was called before!"), calls.size());
    EXPECT_EQ(writeCount(), 0u);
    // The refused setter must not leave its 3 in the published value.
    EXPECT_EQ(cde.ampCal().detBias.value(), 0u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
