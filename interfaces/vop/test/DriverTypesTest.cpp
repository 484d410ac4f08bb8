/*
 * Tests plain data types without a server: equality of nested structures, their default values,
 * and the texts and counts of enumerations. The structures are compared as a value and a changed
 * copy, so a member left out of a comparison shows up as a false equality. Enumerator texts are
 * read in two ways, through the stream operator by way of a small helper and directly through
 * enumText.
 */
#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/enums/AcbType.h"
#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/PabType.h"
#include "TarvelVop/converter/vtx/enums/TypeProduct.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/structs/AcbxGpio.h"
#include "TarvelVop/converter/vtx/structs/PresentAmp.h"
#include "TarvelVop/converter/vtx/structs/RfPathConf.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpTransistors.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpVoltage.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTransistors.h"

namespace tarvel::vop::test {
namespace {

using namespace vtx::structs;
using namespace vtx::enums;

// Goes through the type's own operator<<, so a number without an enumerator comes back as whatever
// that operator writes; the tests below expect an empty text.
template <class T>
std::string streamed(T value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The board values are observable with "assign only on change": a change of
// one element deep inside must make them unequal, an equal copy must not.
TEST(DriverTypes, DifferInOneNestedMemberCompareUnequal)
{
    cde::PreAmpVoltage preAmp;
    preAmp.amp = {1.5, 2.5, 3.5};
    auto preAmpChanged = preAmp;
    EXPECT_EQ(preAmp, preAmpChanged);
    // Only the last of three elements changes, from 3.5 to 3.25, so a comparison that stops early
    // would miss it.
    preAmpChanged.amp[2] = 3.25;
    EXPECT_NE(preAmp, preAmpChanged);

    AcbxGpio gpio;
    gpio.psFail = {false, false, true};
    auto gpioChanged = gpio;
    EXPECT_EQ(gpio, gpioChanged);
    gpioChanged.psFail[1] = true;
    EXPECT_NE(gpio, gpioChanged);
    // Back to an equal copy, so that the extra element alone makes the difference: three entries
    // against four, with the first three alike.
    gpioChanged = gpio;
    gpioChanged.psFail.push_back(false);
    EXPECT_NE(gpio, gpioChanged);

    cde::MainAmpTransistors cdeMain;
    auto cdeMainChanged = cdeMain;
    // The change lies several levels down, so the comparison has to descend through the array
    // element and its gate.
    cdeMainChanged.pas[7].gate.current = 0.001;
    EXPECT_NE(cdeMain, cdeMainChanged);
    cdeMainChanged = cdeMain;
    cdeMainChanged.preDrv.drain.voltage = 5.0;
    EXPECT_NE(cdeMain, cdeMainChanged);

    fg::MainAmpTransistors fgMain;
    auto fgMainChanged = fgMain;
    fgMainChanged.drv.temperature = 41.0;
    EXPECT_NE(fgMain, fgMainChanged);
    fgMainChanged = fgMain;
    fgMainChanged.pas[5].gate.voltage = -1.0;
    EXPECT_NE(fgMain, fgMainChanged);
    fgMainChanged = fgMain;
    fgMainChanged.pre.drainCurr = 0.5;
    EXPECT_NE(fgMain, fgMainChanged);

    RfPathConf path;
    // One element has to exist before pds[0] can be changed in the copy.
    path.pds.push_back({});
    auto pathChanged = path;
    EXPECT_EQ(path, pathChanged);
    pathChanged.pds[0].values[5] = 1;
    EXPECT_NE(path, pathChanged);
}

TEST(DriverTypes, StartAllZero)
{
    // A const object without an initializer compiles only if the type provides its own defaults,
    // so this line also guards the default values.
    const PresentAmp amp;
    EXPECT_FALSE(amp.present);
    EXPECT_EQ(amp.type, AmpType::undefined);
    EXPECT_EQ(amp.role, AmpRole::undefined);
    EXPECT_EQ(amp.frequencyRange, vtx::enums::FreqRange::undefined);

    const RfPathConf path;
    EXPECT_TRUE(path.name.empty());
    EXPECT_EQ(path.freqRange.type, vtx::enums::FreqRange::undefined);
    EXPECT_EQ(path.nomPowerWatt, 0u);
    EXPECT_TRUE(path.amps.empty());
    // The extra parentheses keep the macro from splitting its argument at the commas of the array
    // type and its values.
    EXPECT_EQ(cde::PreAmpVoltage{}.amp, (std::array<double, 3>{0.0, 0.0, 0.0}));
}

TEST(DriverTypes, AmpTypePabTypeAndTypeProductStreamTheirTexts)
{
    EXPECT_EQ(streamed(AmpType::preAmpCDE), "preAmpCDE");
    EXPECT_EQ(streamed(AmpType::preAmpF), "preAmpF");
    EXPECT_EQ(streamed(AmpType::mainAmpBC), "mainAmpBC");
    EXPECT_EQ(streamed(static_cast<AmpType>(11)), "");
    EXPECT_EQ(streamed(PabType::undefined), "undefined");
    EXPECT_EQ(streamed(PabType::rsp20005Hu), "rsp20005Hu");
    EXPECT_EQ(streamed(static_cast<PabType>(5)), "");

    // The position in the table is the enumerator's number: 0 gives "VTA930", 3 gives "VTA520",
    // and 4 lies past the end and streams as an empty text.
    const char* const products[] = {"VTA930", "VTL930", "VTA410", "VTA520"};
    for (std::uint32_t number = 0; number < 4; ++number) {
        EXPECT_EQ(streamed(static_cast<TypeProduct>(number)), products[number]);
    }
    EXPECT_EQ(streamed(static_cast<TypeProduct>(4)), "");
}

// Numbers of TypeUnit are stored in EEPROM blocks: 45 values, 0 "undefined",
// designations of letters and digits that are unique.
TEST(DriverTypes, TypeUnitHas45UniqueDesignations)
{
    // ASSERT ends the test on a wrong count, because the loop below dereferences the text of each
    // number from 1 to 44.
    ASSERT_EQ(tarvel::vop::detail::enumCount<TypeUnit>(), 45u);
    EXPECT_EQ(tarvel::vop::detail::enumText(TypeUnit::undefined), "undefined");
    std::set<std::string_view> seen;
    for (std::uint32_t number = 1; number < 45; ++number) {
        const std::string_view text = *tarvel::vop::detail::enumText(static_cast<TypeUnit>(number));
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(text.empty());
        for (const char c : text) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
        }
        // insert() reports false in `second` if the text is already in the set, which exposes a
        // duplicate designation.
        EXPECT_TRUE(seen.insert(text).second);
    }
    EXPECT_EQ(tarvel::vop::detail::enumCount<AcbType>(), 2u);
}

} // namespace
} // namespace tarvel::vop::test
