// The interlock-aware logbook writer and the address parameters.

#include "helper/LgbIfInterlock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::LogbookEntryType;

// The writer under test works on m_functions, whose callbacks collect the entries and count the
// interlock queries. Tests steer it by setting m_open or by emptying one of the callbacks.
class LgbIfInterlockTest : public ::testing::Test
{
protected:
    LgbIfInterlockTest()
    {
        m_functions.entryWriter = [this](lgb::Entry const& entry) { m_written.push_back(entry); };
        // Reads m_open at each call, so a test can open the interlock between two writes.
        m_functions.interlockOpenCheck = [this] {
            ++m_checks;
            return m_open;
        };
    }

    // Declared before the writer that is built from it. The constructor and some tests change it
    // only after the writer exists, and they rely on the writer seeing those changes.
    LgbIfInterlockFunctions m_functions;
    LgbIfInterlock m_writer{m_functions};
    std::vector<lgb::Entry> m_written;
    bool m_open = false;
    unsigned m_checks = 0;
    LogLines m_logs;
};

TEST_F(LgbIfInterlockTest, DropsEveryKindOfWriteWhileTheInterlockIsOpen)
{
    m_open = true;
    m_writer.write(lgb::code::E28());
    m_writer.write(lgb::code::E28(), "abc");
    m_writer.writeService(lgb::code::WService(), "abc");
    m_writer.write(lgb::Entry(lgb::code::I20()));
    EXPECT_TRUE(m_written.empty());
    // One query per write: the text and service forms must not ask a second time on their way to
    // the writer.
    EXPECT_EQ(m_checks, 4u);
    auto const info = m_logs.texts("info");
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], "write " + lgb::entryStr(lgb::Entry(lgb::code::E28())) + " -> but interlock open");
    EXPECT_EQ(info[2], "write " + lgb::entryStr(lgb::Entry(lgb::code::WService(), "abc")) + " -> but interlock open");
    // The four info lines are all that is logged; a dropped write leaves no debug line.
    EXPECT_EQ(m_logs.business().size(), 4u) << m_logs.output();
}

TEST_F(LgbIfInterlockTest, WritesWhileTheInterlockIsClosed)
{
    m_writer.write(lgb::code::E28());
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_EQ(m_written[0], lgb::Entry(lgb::code::E28()));
    EXPECT_EQ(m_logs.texts(), (std::vector<std::string>{"src/helper/LgbIfInterlock:write " +
                                                        lgb::entryStr(lgb::Entry(lgb::code::E28()))}));
}

TEST_F(LgbIfInterlockTest, WritesWithoutACheckAfterSayingSo)
{
    // With no check to ask, the interlock counts as closed: the entry is written, after a debug
    // line saying that nothing was checked.
    m_functions.interlockOpenCheck = {};
    m_writer.write(lgb::code::I20());
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_EQ(m_logs.texts("debug"), (std::vector<std::string>{
                                         "src/helper/LgbIfInterlock:write logbook interlock not checked",
                                         "src/helper/LgbIfInterlock:write " + lgb::entryStr(m_written[0]),
                                     }));
}

// writeService puts the text into the description and leaves the parameters empty; a coded write
// does the reverse. The service code itself is 0 and of type warning.
TEST_F(LgbIfInterlockTest, ServiceTextsBecomeTheDescriptionAndCodedTextsTheServiceParameter)
{
    m_writer.writeService(lgb::code::WService(), "abc");
    m_writer.write(lgb::code::E28(), "abc");
    ASSERT_EQ(m_written.size(), 2u);
    EXPECT_EQ(m_written[0].type, LogbookEntryType::warning);
    EXPECT_EQ(m_written[0].code, 0u);
    EXPECT_EQ(m_written[0].description, "abc");
    EXPECT_EQ(m_written[0].details.params, "");
    EXPECT_EQ(m_written[1].code, 28u);
    EXPECT_EQ(m_written[1].details.params, lgb::params::createService("abc"));
    EXPECT_EQ(m_written[1].description, "");
}

// Without a writer the entry must not get lost silently, and the empty callback must not be
// called: its text goes to the error log instead.
TEST_F(LgbIfInterlockTest, WithoutAWriterLogsTheEntryAsAnError)
{
    m_functions.entryWriter = {};
    m_writer.write(lgb::code::E28());
    EXPECT_EQ(m_logs.texts("error"),
              (std::vector<std::string>{"write " + lgb::entryStr(lgb::Entry(lgb::code::E28())) + " null func !!!!!!!!!!"}));
}

/// A module's writer: adds its address to the coded writes, as the unit
/// hardware's logbook does.
class ModuleLogbook : public LgbIfInterlock
{
public:
    ModuleLogbook(hw::BusModule const& address, LgbIfInterlockFunctions const& functions)
        : LgbIfInterlock(functions), m_address(address)
    {
    }
    using LgbIfInterlock::write;
    // Both overrides only build the entry and pass it to the base's write, which asks the
    // interlock. The using-declaration above is needed because overrides named write would
    // otherwise hide that overload.
    void write(lgb::code::Code const& code) override { write(lgb::Entry(code, helper::ToParam(m_address))); }
    void write(lgb::code::Code const& code, std::string const& text) override
    {
        write(lgb::Entry(code, helper::ToParam(m_address, text)));
    }

private:
    // Held by reference: the address must outlive the logbook.
    hw::BusModule const& m_address;
};

TEST_F(LgbIfInterlockTest, ADerivedWriterAddsItsAddressThroughTheVirtualWrites)
{
    hw::BusModule const address{2, 3};
    ModuleLogbook module(address, m_functions);
    LgbIfInterlock& writer = module;
    writer.write(lgb::code::E67());
    writer.write(lgb::code::E67(), "drain");
    m_open = true;
    writer.write(lgb::code::E67());
    // Three writes but two entries: the last came while the interlock was open, so the added
    // address does not bypass the check.
    ASSERT_EQ(m_written.size(), 2u);
    EXPECT_EQ(m_written[0].details.params, lgb::params::createBusModule(2, 3));
    EXPECT_EQ(m_written[1].details.params, lgb::params::createBusModuleAndService(2, 3, "drain"));
}

TEST(ToParam, GivesTheLogbooksModuleParameters)
{
    EXPECT_EQ(helper::ToParam(hw::BusModule{1, 2}), lgb::params::createBusModule(1, 2));
    EXPECT_EQ(helper::ToParam(hw::BusModule{1, 2}, "gate"), lgb::params::createBusModuleAndService(1, 2, "gate"));
    // Spelled out once, because the comparisons above would not notice a change in the format of
    // createBusModule.
    EXPECT_EQ(helper::ToParam(hw::BusModule{0, 3}), R"({"bus":0,"module":3})");
}

} // namespace
} // namespace businesslogic::vtx::test
