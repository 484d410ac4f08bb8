// The ACB as the creator builds it, against the simulated MicroBlaze with
// the ACB model and an ACB image built by eepimage.py.

#include <optional>

#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "EepromImageTool.h"
#include "LinkFixture.h"
#include "acb/AcbCreator.h"
#include "acb/AcbIn.h"
#include "kxmbsim/models/AcbModel.h"

namespace businesslogic::vtx::hw::test {
namespace {

// The image spans 49152 bytes, which the first test sees read as twelve blocks of 4096. The name
// in the unitConf block is the text that test expects back from tp().
constexpr const char* kIdent =
    R"({"windowSize": 49152, "blocks": [{"type": "ident", "name": "typePlateAcb", "partNumber": "4120.6130",
        "variant": 2}, {"type": "unitConf", "unitType": 8, "name": "VTA930CDE200"}]})";

class AcbCreatorTest : public BoardFixture
{
};

TEST_F(AcbCreatorTest, BuildsTheAcbFromItsPartsAndReadsItsTypeplate)
{
    // The image has to be in the options before start(), which takes them over by move.
    BoardOptions options;
    options.acbEeprom = kxeepromdata2::test::buildImage(kIdent);
    start(std::move(options));

    const std::unique_ptr<IAcb> acb = AcbCreator().create(m_serviceLogger, *m_link);

    EXPECT_EQ(acb->type(), tarvel::vop::vtx::enums::AcbType::acbx);
    EXPECT_EQ(static_cast<unsigned>(acb->type()), 1u);
    EXPECT_EQ(acb->addr(), (BusModule{0, 0}));
    EXPECT_TRUE(acb->isInitialized());
    EXPECT_FALSE(acb->error().value());
    EXPECT_NE(dynamic_cast<const AcbIn*>(&acb->in()), nullptr);
    // A const unique_ptr still hands out a non-const IAcb, so the const access needs a reference
    // of its own. Both accesses must lead to the same typeplate object.
    const IAcb& constAcb = *acb;
    EXPECT_EQ(&constAcb.tp(), &acb->tp());
    EXPECT_EQ(acb->tp().unitConf().nameOfType.value(), "VTA930CDE200");

    // The length is asserted fatally because the lines below index up to commands[12]: twelve
    // EEPROM reads at 0, 4096 and so on up to 45056, then one binary command.
    const auto commands = served();
    ASSERT_EQ(commands.size(), 13u);
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].dataType, 1u);
        EXPECT_EQ(commands[i].eepromAddress, 4096u * i);
    }
    // Then the exception-register initialisation: the GPIO entries 27 to
    // 162, and no other entry.
    const auto& init = commands[12];
    EXPECT_EQ(init.dataType, 4u);
    std::size_t entries = 0;
    // Each GPIO entry takes two bytes, the set flag first and the value second, so channel 27 has
    // its flag at byte 54. The size condition keeps a short body from being read past its end.
    for (std::size_t channel = 0; 2 * channel + 1 < init.body.size() && channel < 188; ++channel) {
        if (init.body[2 * channel] != 0) {
            ++entries;
            EXPECT_TRUE(channel >= 27 && channel <= 162) << channel;
        }
    }
    // 27 to 162 inclusive are 136 channels. With the range check above, this count proves that
    // none in between is left out.
    EXPECT_EQ(entries, 136u);

    // The input part names the board "acb" in the service logbook.
    route(acb->in());
    openRateLimits();
    setPv(kxmbsim::models::kAcbAdcTable, 14, {31.5, 0x0c4e, false});
    emitAcb();
    // The local counter `entries` hides the fixture's method of the same name, hence the explicit
    // this->.
    ASSERT_EQ(this->entries().size(), 1u);
    EXPECT_EQ(this->entries()[0].value.description, "Got invalid value and unpublish node for acb");
}

TEST_F(AcbCreatorTest, AnAcbWithAnUnreadableEepromIsBuiltInError)
{
    // No image is passed here, and the "erased" case relies on that: it adds no fault of its own.
    start();
    const struct
    {
        const char* what;
        std::optional<kxmbsim::FaultKind> fault;
    } cases[] = {{"erased", std::nullopt}, {"short read answers", kxmbsim::FaultKind::EepromShortReply}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one engine, so a fault added by one pass must not reach the next.
        m_engine->clearFaults();
        if (c.fault) {
            m_engine->addFault(LinkFixture::fault(*c.fault, true));
        }

        std::unique_ptr<IAcb> acb;
        EXPECT_NO_THROW(acb = AcbCreator().create(m_serviceLogger, *m_link));

        ASSERT_TRUE(acb);
        // A failed read shows up only in the state of the returned object: not initialised, error
        // set, typeplate not initialised. The caller still gets a usable pointer.
        EXPECT_FALSE(acb->isInitialized());
        EXPECT_TRUE(acb->error().value());
        EXPECT_FALSE(acb->tp().isInitialized());
    }
}

} // namespace
} // namespace businesslogic::vtx::hw::test
