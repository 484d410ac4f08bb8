// The unit (12002) and device-master (12003) blocks of the ACB EEPROM
// against records packed and parsed by eepimage.py.

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "config/UnitEepromConfigAccess.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::TypeProduct;
using tarvel::vop::vtx::enums::TypeUnit;

// Drives the unit and the device-master accessor side by side on one EEPROM image. Both get the
// same read flag, so raising m_typeplateRead opens the setters of both at once.
class UnitConfigTest : public ConfigFixture
{
protected:
    // Builds both accessors anew, so values and connections of an earlier case are gone. The tests
    // call load() first to provide the image.
    void create()
    {
        m_unit = std::make_unique<UnitEepromConfigAccess>(interpreter());
        m_unit->connectSetter(m_typeplateRead);
        m_device = std::make_unique<DeviceMasterEepromConfigAccess>(interpreter());
        m_device->connectSetter(m_typeplateRead);
    }
    const UnitConfig& unit() const { return m_unit->conf(); }
    const DeviceMasterConf& device() const { return m_device->conf(); }

    std::unique_ptr<UnitEepromConfigAccess> m_unit;
    std::unique_ptr<DeviceMasterEepromConfigAccess> m_device;
};

// The names in the first case are the longest that fit beside a closing NUL, 23 and 11 characters.
// The second case has no leadByte in its image description and reads back as 1.
TEST_F(UnitConfigTest, ReadsBothBlocksAsPackedByTheImageTool)
{
    const struct
    {
        std::string blocks;
        unsigned unitLead;
        TypeUnit unitType;
        std::string unitName;
        TypeProduct product;
        std::string deviceName;
    } cases[] = {
        {R"({"type": "unitConf", "leadByte": 200, "unitType": 44, "name": "12345678901234567890123"},
            {"type": "deviceMasterConf", "leadByte": 3, "productType": "VTL930", "name": "12345678901"})",
         200, TypeUnit::VTL930ABDE2000, "12345678901234567890123", TypeProduct::VTL930, "12345678901"},
        // Name fields without NUL give their first 23 or 11 characters.
        {R"({"type": "unitConf", "unitType": 8, "name": "123456789012345678901234"},
            {"type": "deviceMasterConf", "productType": "VTA930", "name": "123456789012"})",
         1, TypeUnit::VTA930CDE200, "12345678901234567890123", TypeProduct::VTA930, "12345678901"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        load(c.blocks);
        // Fresh accessors make sure that a value left from the previous case cannot pass for one
        // that was read.
        create();
        EXPECT_TRUE(m_unit->readConf());
        EXPECT_TRUE(m_device->readConf());
        EXPECT_EQ(unit().leadByte.value(), c.unitLead);
        EXPECT_EQ(unit().type.value(), c.unitType);
        EXPECT_EQ(unit().nameOfType.value(), c.unitName);
        EXPECT_EQ(device().productType.value(), c.product);
        EXPECT_EQ(device().nameOfType.value(), c.deviceName);
    }
}

// No setter is called for the lead byte, so write() has to take it from the preceding readConf().
// The unusual values 200 and 77 show that it was carried over and not filled with a default.
TEST_F(UnitConfigTest, StoresTheRecordsWithTheLeadByteAsRead)
{
    load(R"({"type": "unitConf", "leadByte": 200, "unitType": 1, "name": "old"},
            {"type": "deviceMasterConf", "leadByte": 77, "productType": "VTA930", "name": "old"})");
    create();
    ASSERT_TRUE(m_unit->readConf());
    ASSERT_TRUE(m_device->readConf());
    // The setters go by this flag, so without it the calls below would be refused.
    m_typeplateRead = true;

    EXPECT_TRUE(m_unit->confSet().setType(TypeUnit::VTA930ABCDE250));
    EXPECT_TRUE(m_unit->confSet().setNameOfType("12345678901234567890123"));
    // The setters change the held values, and a single write() then stores type and name together,
    // which is why one log line per block is expected at the end.
    EXPECT_TRUE(m_unit->confSet().write());
    EXPECT_TRUE(m_device->confSet().setProductType(TypeProduct::VTL930));
    EXPECT_TRUE(m_device->confSet().setNameOfType("12345678901"));
    EXPECT_TRUE(m_device->confSet().write());

    // Checks the stored image itself and not the accessor's values, so a write that only changed
    // memory would fail here.
    const Json::Value unitBlock = stored(12002);
    EXPECT_EQ(unitBlock["leadByte"].asUInt(), 200u);
    EXPECT_EQ(unitBlock["unitType"].asUInt(), static_cast<unsigned>(TypeUnit::VTA930ABCDE250));
    EXPECT_EQ(unitBlock["name"].asString(), "12345678901234567890123");
    EXPECT_TRUE(unitBlock["reservedZero"].asBool());
    const Json::Value deviceBlock = stored(12003);
    EXPECT_EQ(deviceBlock["leadByte"].asUInt(), 77u);
    EXPECT_EQ(deviceBlock["productType"].asString(), "VTL930");
    EXPECT_EQ(deviceBlock["name"].asString(), "12345678901");
    EXPECT_TRUE(deviceBlock["reservedZero"].asBool());
    EXPECT_EQ(countInLogs("Write unit configuration to eeprom"), 1u) << logs();
    EXPECT_EQ(countInLogs("Write device master configuration to eeprom"), 1u) << logs();
}

TEST_F(UnitConfigTest, SettersWarnBeforeTheTypeplateReadAndEmitAfterwardsEvenUnchanged)
{
    load("");
    create();
    // Counts the signals of the unit name from here on, covering both the refused and the accepted
    // call.
    Emissions emitted(unit().nameOfType);

    EXPECT_FALSE(m_unit->confSet().setNameOfType("name"));
    EXPECT_FALSE(m_unit->confSet().setType(TypeUnit::VTA930ABDE1000));
    EXPECT_FALSE(m_device->confSet().setProductType(TypeProduct::VTL930));
    // One warning for each refused call, from both accessors together.
    EXPECT_EQ(countInLogs("Can not set value if no read was called before!"), 3u) << logs();
    EXPECT_EQ(emitted.count, 0);
    // These are the values before any read: the unit type starts as undefined, whereas the product
    // type starts as VTA930.
    EXPECT_EQ(unit().type.value(), TypeUnit::undefined);
    EXPECT_EQ(device().productType.value(), TypeProduct::VTA930);

    m_typeplateRead = true;
    // The name is already empty, so this sets an equal value and must still emit once.
    EXPECT_TRUE(m_unit->confSet().setNameOfType(""));
    EXPECT_EQ(emitted.count, 1);
}

// Raising the flag rules out the missing read as the reason, so each refusal here comes from the
// value itself. Names of 24 and 12 characters are one too long for their fields.
TEST_F(UnitConfigTest, SettersRefuseWhatTheBlocksCannotHold)
{
    load("");
    create();
    m_typeplateRead = true;

    EXPECT_FALSE(m_unit->confSet().setNameOfType(std::string(24, 'u')));
    EXPECT_EQ(countInLogs("setNameOfType name of 24 characters is longer than 23"), 1u) << logs();
    EXPECT_FALSE(m_device->confSet().setNameOfType(std::string(12, 'd')));
    EXPECT_EQ(countInLogs("setNameOfType name of 12 characters is longer than 11"), 1u) << logs();
    // These products exist in the enum but have no code in the block, so the setter refuses them
    // before a write could fail on them.
    for (const TypeProduct type : {TypeProduct::VTA410, TypeProduct::VTA520}) {
        EXPECT_FALSE(m_device->confSet().setProductType(type));
    }
    EXPECT_EQ(countInLogs("setProductType VTA410 has no stored code"), 1u) << logs();
    EXPECT_EQ(countInLogs("setProductType VTA520 has no stored code"), 1u) << logs();
    // Refused values leave the initial ones in place; a name is neither cut to length nor partly
    // stored.
    EXPECT_EQ(unit().nameOfType.value(), "");
    EXPECT_EQ(device().nameOfType.value(), "");
    EXPECT_EQ(device().productType.value(), TypeProduct::VTA930);
}

// A failed read resets only part of the values. The names become hyphens over their full length,
// 23 and 11, and the unit type becomes undefined, but the product type and both lead bytes keep
// what the last good read gave. The cases cover absent blocks, the unknown codes 45 and 2, and
// data lengths that are refused.
TEST_F(UnitConfigTest, UnreadableBlocksGiveHyphensWithAWarningAndNoException)
{
    const struct
    {
        std::string blocks;
        std::string unitReason;
        std::string deviceReason;
    } cases[] = {
        {"", "Can not read unit conf user block: ", "Can not read device master conf user block: "},
        {R"({"type": "unitConf", "unitType": 45, "name": "u"}, {"type": "deviceMasterConf", "productType": 2})",
         "Can not read unit conf user block: unit type code 45: value not in container",
         "Can not read device master conf user block: product type code 2: value not in container"},
        {R"({"type": "unitConf", "dataLength": 151}, {"type": "deviceMasterConf", "dataLength": 127})",
         "Can not read unit conf user block: ", "Can not read device master conf user block: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        // A good read comes first, so that kept values can be told from initial ones: VTL930
        // afterwards was kept, as a fresh accessor would show VTA930.
        load(R"({"type": "unitConf", "leadByte": 9, "unitType": 3, "name": "before"},
                {"type": "deviceMasterConf", "leadByte": 8, "productType": "VTL930", "name": "before"})");
        create();
        ASSERT_TRUE(m_unit->readConf());
        ASSERT_TRUE(m_device->readConf());
        load(c.blocks);
        // Only the failing reads may count in the log checks below.
        m_logs.reset();
        // Declared before the scoped connections, so these disconnect first at the end of the pass
        // and no slot can write to a destroyed vector.
        std::vector<std::string> order;
        const boost::signals2::scoped_connection nameConnection =
            unit().nameOfType.connect([&](const std::string&) { order.push_back("name"); });
        const boost::signals2::scoped_connection typeConnection =
            unit().type.connect([&](TypeUnit) { order.push_back("type"); });

        EXPECT_FALSE(m_unit->readConf());
        EXPECT_FALSE(m_device->readConf());

        EXPECT_EQ(unit().nameOfType.value(), std::string(23, '-'));
        EXPECT_EQ(unit().type.value(), TypeUnit::undefined);
        EXPECT_EQ(unit().leadByte.value(), 9u);
        // Listeners hear of the fallback too: one signal each, the name before the type.
        EXPECT_EQ(order, (std::vector<std::string>{"name", "type"}));
        EXPECT_EQ(device().nameOfType.value(), std::string(11, '-'));
        // Unlike the unit type, the product type has not fallen back.
        EXPECT_EQ(device().productType.value(), TypeProduct::VTL930);
        EXPECT_EQ(device().leadByte.value(), 8u);
        EXPECT_EQ(countInLogs(c.unitReason), 1u) << logs();
        EXPECT_EQ(countInLogs(c.deviceReason), 1u) << logs();
    }
}

// A store that fails must come back as false with one error text from each accessor, and no
// exception may reach the caller. No setter is called, so the values are still the initial ones.
TEST_F(UnitConfigTest, AStoreWithoutAProductCodeOrThatFailsIsReportedAsError)
{
    load("", false);
    create();

    EXPECT_FALSE(m_unit->confSet().write());
    EXPECT_EQ(countInLogs("Can not update unit conf values: "), 1u) << logs();
    EXPECT_FALSE(m_device->confSet().write());
    EXPECT_EQ(countInLogs("Can not update device master conf values: "), 1u) << logs();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
