// The amplifier factory: the F and FG preamplifiers differ only in type,
// typeplate name and default variant, and a part that throws while a board
// is put together leaves no part behind.

#include <atomic>
#include <memory>
#include <stdexcept>

#include "PreAmpFixture.h"
#include "amps/AmpFactory.h"
#include "amps/cde/pre/PreAmpCde.h"
#include "amps/cde/pre/PreAmpCdeIn.h"
#include "amps/cde/pre/PreAmpCdeOut.h"
#include "amps/fg/pre/PreAmpFg.h"
#include "typeplate/TypePlatePreAmp.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;

class AmpFactoryTest : public PreAmpFixture
{
};

TEST_F(AmpFactoryTest, FAndFgPreamplifiersDifferInTypeNameAndVariant)
{
    // Blank EEPROMs: both typeplates publish their default identity.
    struct Row
    {
        const char* what;
        // Both factory calls return the same interface, so one loop can build and check either
        // board.
        std::function<std::unique_ptr<IPreAmpFg>(const AmpFactory&)> create;
        BusModule address;
        AmpType type;
        const char* client;
        const char* variant;
        unsigned code;
    };
    // The codes 5 and 6 are the hardware codes that Amp::convertType gives for preAmpF and
    // preAmpFG.
    const Row table[] = {
        {"F", [](const AmpFactory& f) { return f.createPreF(kPreF); }, kPreF, AmpType::preAmpF,
         "TypeplatePreAmpF.2.0", "11", 5},
        {"FG", [](const AmpFactory& f) { return f.createPreFg(kPreFg); }, kPreFg, AmpType::preAmpFG,
         "TypeplatePreAmpFg.1.2", "12", 6},
    };
    AmpFactory factory(serviceLogger(), ublaze());
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Drops the commands of the previous row, so that the front of the log below belongs to
        // the board built in this one.
        clearServed();
        auto board = row.create(factory);
        // The F board must be the same class as the FG board; there is no class of its own for it.
        ASSERT_NE(dynamic_cast<PreAmpFg*>(board.get()), nullptr);
        EXPECT_EQ(board->type(), row.type);
        EXPECT_EQ(board->addr(), row.address);
        // A cast to a reference throws std::bad_cast on another type, which would fail the test
        // here.
        auto& typeplate = dynamic_cast<TypePlatePreAmpFg&>(board->tp());
        EXPECT_EQ(typeplate.baseBoard().uBlazeClient().IdStr(), row.client);
        EXPECT_EQ(board->tp().board().signals.variant.value(), row.variant);
        // No gain or state has been set, so these commands come from putting the board together.
        // The first one must already carry the type's code in hwMinor.
        const auto commands = hwAccesses();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front().header->hwMinor, row.code);
    }
}

// Parts that count their live instances, and can be made to throw.
std::atomic<int> g_liveParts{0};
std::atomic<bool> g_throwInTypeplate{false};
std::atomic<bool> g_throwInOutput{false};

// Counts itself only once its constructor can no longer throw. When a constructor throws, the
// destructor of that class does not run, so counting before the throw would leave the counter at 1
// for good.
class CountingTypeplate : public TypePlatePreAmpCde
{
public:
    CountingTypeplate(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults, AmpType type)
        : TypePlatePreAmpCde(ublaze, address, defaults, type)
    {
        if (g_throwInTypeplate) {
            throw std::runtime_error("typeplate failed");
        }
        ++g_liveParts;
    }
    ~CountingTypeplate() override { --g_liveParts; }
};

// Has no switch to throw: it is the part that must be cleaned up when another one fails.
class CountingIn : public PreAmpCdeIn
{
public:
    CountingIn(const BusModule& address, IServiceLogger& logger) : PreAmpCdeIn(address, logger) { ++g_liveParts; }
    ~CountingIn() override { --g_liveParts; }
};

class CountingOut : public PreAmpCdeOut
{
public:
    CountingOut(IUBlaze& ublaze, const BusModule& address, AmpType type) : PreAmpCdeOut(ublaze, address, type)
    {
        // Thrown before the increment, for the same reason as in the typeplate. Parts already
        // built at this point must be destroyed by createAmp, or the counter stays above 0.
        if (g_throwInOutput) {
            throw std::runtime_error("output failed");
        }
        ++g_liveParts;
    }
    ~CountingOut() override { --g_liveParts; }
};

TEST_F(AmpFactoryTest, ThrowingPartLeavesNoPartBehind)
{
    struct Row
    {
        const char* what;
        bool inTypeplate;
        bool inOutput;
    };
    const Row table[] = {{"typeplate", true, false}, {"output", false, true}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Both switches are written in each row, which also turns off the one the previous row had
        // set.
        g_throwInTypeplate = row.inTypeplate;
        g_throwInOutput = row.inOutput;
        try {
            createAmp<PreAmpCde, CountingTypeplate, CountingIn, CountingOut>(
                kPreCde, AmpType::preAmpCDE, serviceLogger(), ublaze(), AmpFactory::kPreCdeDefaults);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // The part's own message must come out of createAmp unchanged, for example "typeplate
            // failed". This also proves that the intended part threw and not some other step.
            EXPECT_EQ(std::string(e.what()), std::string(row.what) + " failed");
        }
        EXPECT_EQ(g_liveParts.load(), 0);
    }
    // The switches are globals and keep their values, so they must be cleared before the build
    // below, which has to succeed.
    g_throwInTypeplate = false;
    g_throwInOutput = false;
    {
        // The counter-check: with nothing thrown, three parts are alive while the board exists and
        // none after the block ends. Without it, a counter that never moved would also pass the
        // loop above.
        auto board = createAmp<PreAmpCde, CountingTypeplate, CountingIn, CountingOut>(
            kPreCde, AmpType::preAmpCDE, serviceLogger(), ublaze(), AmpFactory::kPreCdeDefaults);
        EXPECT_EQ(g_liveParts.load(), 3);
    }
    EXPECT_EQ(g_liveParts.load(), 0);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
