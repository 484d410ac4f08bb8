// Times the logbook's fetchAll over a full service logbook (1,000 entries,
// with descriptions and the JSON the ":fetchAll" node answers) and one add,
// each next to what the bare Redis client needs for the same list commands
// (LRANGE of the same 1,000 elements; LPUSH + LTRIM), all in this run and
// against a private logbook server.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/logbook/EntriesConverter.h"
#include "kx/testing/Env.h"
#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"
#include "lgb/Entry.h"
#include "lgb/Logbook.h"
#include "lgb/LogbookEntryCreator.h"
#include "lgb/Params.h"
#include "lgb/RedisClientWrapper.h"
#include "lgb/RedisDatabase.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/JsonUtility.h"

namespace {

using Clock = std::chrono::steady_clock;

// The median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A mix of entries as the device writes them: coded texts with parameters,
// shared texts, infos and service texts.
tarvel::vop::vtx::logbook::Entry sampleEntry(unsigned i)
{
    lgb::Entry entry(lgb::code::E67(), lgb::params::createBusModule(i % 4, i % 8));
    switch (i % 4) {
    case 1: entry = lgb::Entry(lgb::code::W19()); break;
    case 2: entry = lgb::Entry(lgb::code::I20()); break;
    case 3: entry = lgb::Entry(lgb::code::E7(), lgb::params::createBusModuleAndService(1, 2, "checked")); break;
    default: break;
    }
    entry.details.unit = static_cast<std::int64_t>(i % 3);
    entry.details.device = 0;
    return lgb::LogbookEntryCreator::create(entry);
}

void report(const char* what, double ms, const char* baselineWhat, double baselineMs, double targetMs)
{
    std::printf("%-44s %9.3f ms  (target < %.0f ms: %s)\n", what, ms, targetMs, ms < targetMs ? "met" : "MISSED");
    std::printf("%-44s %9.3f ms\n", baselineWhat, baselineMs);
    std::printf("%-44s %9.1f\n", "ratio to the baseline", baselineMs > 0 ? ms / baselineMs : 0.0);
}

} // namespace

int main()
{
    const std::string host = kx::testing::canBind("::1") ? "::1" : "127.0.0.1";
    kx::testing::RedisServer server(host);
    kx::testing::ScopedEnv hostEnv("KxRedisLogbookHost", host);

    lgb::RedisDatabase database("lgbService", server.port(), 1000);
    lgb::Logbook logbook(database, true);
    for (unsigned i = 0; i < 1000; ++i) {
        logbook.add(sampleEntry(i));
    }

    auto client = lgb::RedisClientWrapperFactory().create();
    if (!client->connect(server.port())) {
        std::fprintf(stderr, "no connection to the private logbook server\n");
        return 1;
    }

    const int runs = 30;
    std::size_t fetched = 0;
    const double fetchAllMs = medianMs(runs, [&] {
        const auto entries = logbook.fetchAll();
        fetched = entries.size();
        const std::string json = tarvel::system::JsonUtility::toJsonString(
            tarvel::vop::vtx::logbook::EntriesConverter::fromValToJsonValue(entries));
        if (json.empty()) {
            std::abort();
        }
    });
    const double lrangeMs = medianMs(runs, [&] { client->command("LRANGE", {"lgbService", "0", "1000"}); });

    const auto entry = sampleEntry(0);
    const double addMs = medianMs(200, [&] { logbook.add(entry); });
    const std::string element = R"({"timestamp":{"localTimeOffset":"+0100","sinceEpochInNs":1,"sinceStartUpInNs":1},)"
                                R"("value":"{\"code\":67}"})";
    const double pushMs = medianMs(200, [&] {
        client->command("LPUSH", {"lgbService", element});
        client->command("LTRIM", {"lgbService", "0", "999"});
    });

    std::printf("logbook on a private redis-server at [%s]:%u, medians of %d and 200 runs\n", host.c_str(),
                server.port(), runs);
    std::printf("fetchAll returned %zu entries\n", fetched);
    report("fetchAll of 1000 entries + descriptions + JSON", fetchAllMs, "raw LRANGE of the same 1000 elements",
           lrangeMs, 200);
    report("add of one entry", addMs, "raw LPUSH + LTRIM", pushMs, 2);
    return 0;
}
