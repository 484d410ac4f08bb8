// The MicroBlaze's log texts, emitted by the simulated MicroBlaze through
// the fake connection and the interpreter, in the driver's log.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "UblazeLogging.h"
#include "kx/testing/Wait.h"
#include "kxsharedmemory/PvInterpreter.h"

namespace businesslogic::vtx::hw::test {
namespace {

TEST(UblazeLogging, LogsEachTextWithoutItsLineEndAndNothingForALineEndAlone)
{
    tarvel::system::test::LoggingFixture logs;
    auto engine = std::make_shared<kxmbsim::Engine>(kxmbsim::EngineOptions{});
    kxsharedmemory::PvInterpreter interpreter;
    tarvel::system::ConnectionGuard guard;
    connectLogging(interpreter, guard);
    kxmbsim::FakeShmConnection connection(engine);
    connection.initPvAndStart([&](kxsharedmemory::ReceivedBuffer message) { interpreter.pv(message); });

    // Texts arrive in order on one thread: once the last is in the log, the
    // ones before it were handled. The engine ends every log text with a
    // line end; texts without one go out as raw log-text messages.
    auto raw = [&](const std::string& text) {
        engine->emitStatus(kxmbsim::kPvLogText, std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    engine->emitLogText("\r\n");
    raw("ok");
    raw("x");
    engine->emitLogText("ready\r\n");
    engine->emitLogText("two parts\r\n", {4});
    raw("abc");
    engine->emitLogText("end");
    ASSERT_TRUE(kx::testing::waitUntil([&] { return logs.output().find("UBLAZE: end") != std::string::npos; },
                                       std::chrono::seconds(10)))
        << logs.output();
    connection.stop();

    const std::string out = logs.output();
    EXPECT_EQ(countOf(out, "UBLAZE: "), 4u) << out;
    EXPECT_NE(out.find("UBLAZE: a\n"), std::string::npos) << out;
    EXPECT_NE(out.find("UBLAZE: ready\n"), std::string::npos) << out;
    EXPECT_NE(out.find("UBLAZE: two parts\n"), std::string::npos) << out;
    const std::size_t ready = out.find("UBLAZE: ready");
    const std::string line = out.substr(out.rfind('\n', ready) + 1, ready - out.rfind('\n', ready) - 1);
    EXPECT_NE(line.find("[info"), std::string::npos) << line;
    EXPECT_NE(line.find("libKxVTxHwDriver: "), std::string::npos) << line;
    EXPECT_EQ(out.find("\r"), std::string::npos) << out;
    guard.clear();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
