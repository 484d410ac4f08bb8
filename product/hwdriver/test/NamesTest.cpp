// The name tables and functions generated from names/AddressMaps.txt.

#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/Names.h"
#include "kxaddressmaps/AddressMaps.h"

namespace businesslogic::vtx::hw::test {
namespace {

// The rows pair a table's last entry with the index just past it: NameCommand gives
// "miniBl_dbg_hist" for 98 and the plain number "99" for 99. The last row passes the largest
// 32-bit value, which must come back unsigned and not as "-1".
TEST(Names, NameFunctionsGiveTheTableEntryBelowTheBoundAndTheNumberFromIt)
{
    struct Case
    {
        std::string (*name)(unsigned int);
        unsigned int index;
        std::string expected;
    };
    const Case cases[] = {
        {NameCommand, 0, "strCmd"},
        {NameCommand, 6, "uBlazeGetVersion"},
        {NameCommand, 53, "ampSetPoti_EEMEM_RDAC"},
        {NameCommand, 98, "miniBl_dbg_hist"},
        {NameCommand, 99, "99"},
        {NameHwType, 1, "ampPreCDE"},
        {NameHwType, 5, "5"},
        {NameAcbGpio, 68, "WDT1_DISABLED"},
        {NameAcbGpio, 69, "69"},
        {NameAcbAdc, 22, "P12V_G_INOUT"},
        {NameAcbRegx, 7, "WATCHDOG"},
        {NameAcbPoti, 2, "FAN"},
        {NameAmpMainCdeAdc, 47, "P6V_INT_SWITCHED"},
        {NameAmpMainFAdc, 56, "V_REG_MON"},
        {NameAmpMainFGpioIn, 3, "V_G_FAIL"},
        {NameAmpPreFAdc, 20, "PRE_ACG_Adjust"},
        {NameAmpPreCdePoti, 0, "THR_REG"},
        {NameAmpPreCdePoti, 1, "1"},
        {NamePdCdeGpio, 0, "PRESENT"},
        {NamePdCdeGpioIn, 0, "PRESENT"},
        {NamePdFgAdc, 11, "DET_VREG_F_MON"},
        {NamePabGpioIn, 1, "NT_AC_OK"},
        {NameSwGpioIn, 1, "SWITCH_SIG_POS_2"},
        {NameSwGpioIn, 4294967295u, "4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.name(c.index), c.expected);
    }
}

// Takes the place of a table function in getName. Being called at all is the failure; ADD_FAILURE
// records it without leaving the function, so a return value is still needed.
const char* const* failingTable()
{
    ADD_FAILURE() << "the table was read at or beyond its bound";
    return nullptr;
}

TEST(Names, GetNameReadsTheTableOnlyBelowTheBound)
{
    // Index 3 equals the bound 3, so the number is returned without the table function being
    // called. The next line is the smallest accepted case, index 0 with bound 1.
    EXPECT_EQ(getName(3, 3, &failingTable), "3");
    EXPECT_EQ(getName(0, 1, &addrMap_hwType), "ACB");
}

TEST(Names, SharedTablesHoldEveryNameOnceInTheirOrder)
{
    std::size_t total = 0;
    std::set<std::string> functions;
    for (const auto& table : kxaddressmaps::tables) {
        SCOPED_TRACE(table.function);
        // insert gives false in second when the function name is already in the set, so a table
        // listed twice fails here.
        EXPECT_TRUE(functions.insert(table.function).second);
        total += table.count;
        for (unsigned int i = 0; i < table.count; ++i) {
            // This check is fatal because strlen on the next line must not receive a null pointer.
            ASSERT_NE(table.names[i], nullptr);
            EXPECT_GT(std::strlen(table.names[i]), 0u);
        }
    }
    // The two fixed totals notice a table or a name that was lost or added; they have to be
    // updated whenever the tables change on purpose.
    EXPECT_EQ(kxaddressmaps::tables.size(), 33u);
    EXPECT_EQ(total, 514u);
    // The driver's table functions hand out the shared data itself.
    EXPECT_EQ(tComm_cmpStr_addrMap(), kxaddressmaps::tComm_cmpStr_addrMap.data());
    EXPECT_EQ(kxaddressmaps::tComm_cmpStr_addrMap.size(), 99u);
    EXPECT_EQ(kxaddressmaps::addrMap_mainAmp_BC_00_ADC_ch.size(), 57u);
    EXPECT_STREQ(addrMap_preAmp_BC_00_GPIO_in_ch()[6], "POT_RDY");
    EXPECT_STREQ(addrMap_pab_I2C_00_GPIO_in_ch()[1], "TEMPERATURFEHLER");
    // Checked while compiling: the constant must equal the name's position in the command table,
    // so 6 is also the index that gives "uBlazeGetVersion" in the first test.
    static_assert(kxaddressmaps::command::uBlazeGetVersion == 6);
    static_assert(kxaddressmaps::command::pdSetPoti_EEMEM_RDAC == 72);
    EXPECT_STREQ(kxaddressmaps::tComm_cmpStr_addrMap[kxaddressmaps::command::sysClkSet], "sysClkSet");
}

} // namespace
} // namespace businesslogic::vtx::hw::test
