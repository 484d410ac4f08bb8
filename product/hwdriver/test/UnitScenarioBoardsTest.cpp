// The unit scenarios' boards as discovery and the collections build them on
// the simulated MicroBlaze with every board model: the full unit without an
// error, the damaged unit with exactly its three faults, the CDE and FG
// units on their plant without an error.

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "BoardReader.h"
#include "LinkFixture.h"
#include "amps/AmpFactory.h"
#include "amps/Amps.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/plant/PlantModels.h"
#include "pd/PdFactory.h"
#include "pd/Pds.h"

namespace businesslogic::vtx::hw::test {
namespace {

class UnitScenarioBoardsTest : public LinkFixture
{
protected:
    void build(const std::string& name)
    {
        openRateLimits();
        LinkOptions options;
        options.scenario = unitScenario(name);
        // The built-in models, coupled to the plant where the scenario has one.
        options.models = kxmbsim::scenarioModels(options.scenario, m_engineClock).models;
        start(options);
        m_present = BoardReader().presentBoards(*m_link);
        m_pds = std::make_unique<Pds>();
        m_amps = std::make_unique<Amps>();
        m_pds->createInstances(m_present.pds, PdFactory(*m_link, m_serviceLogger));
        m_amps->createInstances(m_present.amps, AmpFactory(m_serviceLogger, *m_link));
    }

    void TearDown() override
    {
        // Boards before the link they send on.
        m_amps.reset();
        m_pds.reset();
        LinkFixture::TearDown();
    }

    /// "pd bus.module" or "amp bus.module" of each detector and amplifier
    /// with its error flag.
    std::map<std::string, bool> errors()
    {
        std::map<std::string, bool> flags;
        auto note = [&](const char* kind, const auto& board) {
            std::ostringstream slot;
            slot << kind << ' ' << board.addr();
            flags[slot.str()] = board.error().value();
        };
        for (auto& pd : m_pds->getPds()) {
            std::visit([&](auto& ref) { note("pd", ref.get()); }, pd);
        }
        for (auto& amp : m_amps->mainAmps()) {
            std::visit([&](auto& ref) { note("amp", ref.get()); }, amp);
        }
        for (auto& amp : m_amps->preAmps()) {
            std::visit([&](auto& ref) { note("amp", ref.get()); }, amp);
        }
        return flags;
    }

    ServiceLogger m_serviceLogger;
    PresentBoards m_present;
    std::unique_ptr<Pds> m_pds;
    std::unique_ptr<Amps> m_amps;
};

TEST_F(UnitScenarioBoardsTest, TheFullUnitBuildsEveryBoardWithoutAnError)
{
    build("unit-full");
    const std::map<std::string, bool> expected{
        {"pd 0.0", false},  {"pd 1.0", false},  {"amp 0.0", false}, {"amp 0.1", false}, {"amp 0.2", false},
        {"amp 0.3", false}, {"amp 1.0", false}, {"amp 1.1", false}, {"amp 1.2", false}, {"amp 1.3", false}};
    EXPECT_EQ(errors(), expected);
    EXPECT_EQ(m_amps->present(), m_present.amps);
}

TEST_F(UnitScenarioBoardsTest, TheDamagedUnitShowsItsThreeFaultsAndNothingElse)
{
    build("unit-damaged");
    // Detector 0.0 reads short, main amplifier 0.1 has the damaged ident.
    const std::map<std::string, bool> expected{{"pd 0.0", true},   {"pd 1.0", false},  {"amp 0.0", false},
                                               {"amp 0.1", true},  {"amp 0.2", false}, {"amp 1.0", false},
                                               {"amp 1.1", false}};
    EXPECT_EQ(errors(), expected);
    // Slot 0.3's code has no amplifier type: discovered, but no board.
    EXPECT_TRUE(m_present.amps[0][3].present);
    EXPECT_FALSE(m_amps->present()[0][3].present);
}

TEST_F(UnitScenarioBoardsTest, TheCdeAndFgUnitsOnTheirPlantBuildEveryBoardWithoutAnError)
{
    struct Case
    {
        const char* scenario;
        std::map<std::string, bool> expected;
    };
    const std::vector<Case> cases = {
        {"unit-cde", {{"pd 0.0", false}, {"amp 0.0", false}, {"amp 1.0", false}, {"amp 0.1", false}}},
        {"unit-fg", {{"pd 1.0", false}, {"amp 3.0", false}, {"amp 3.1", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        build(c.scenario);
        EXPECT_EQ(errors(), c.expected);
        EXPECT_EQ(m_amps->present(), m_present.amps);
        EXPECT_TRUE(m_present.pabs[0][0].present);
        EXPECT_FALSE(m_present.pabs[1][0].present);
        TearDown();
    }
}

} // namespace
} // namespace businesslogic::vtx::hw::test
