// The build cost of the interface package's area libraries, read from a
// build folder: compile times from ninja's log (the last build of each
// object), the consumers that include the generated interfaces (ninja's
// dependency log), and the text and data size of the libraries. Its
// baseline is the framework's own node instantiations (base/zol's
// ValueNode.cpp) in the same log.
//
//     vop_build_report [BUILD_FOLDER]      default: the folder it was built in
//
// Compile times are wall times: from a clean build with ccache off on an
// otherwise idle machine they are the CPU time; a cache hit is no compile
// time at all, so the report says whether ccache was on.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarvel/system/ExecuteCommand.h"

namespace {

namespace fs = std::filesystem;

// Limit for the summed time of all area compiles, 3 minutes; a sum of exactly 180.0 still meets
// it.
constexpr double allAreasTargetSeconds = 180.0;
// Limit for a single translation unit, applied to the slowest area compile and the slowest
// consumer together.
constexpr double unitTargetSeconds = 20.0;
// Below this an object was most likely a cache hit.
constexpr double cacheHitSeconds = 0.15;
// Compared with the start of ninja's output paths, which are relative to the build folder. It
// selects the area objects and also keeps them out of the consumer list.
const std::string areaPrefix = "interfaces/vop/CMakeFiles/TarvelVop";
// Must equal the log's output path exactly. When it is not found, the baseline becomes 0 and the
// ratios read "no baseline".
const std::string baselineObject = "base/zol/CMakeFiles/TarvelZOL.dir/src/ValueNode.cpp.o";

/// Seconds per output, the last entry of each (ninja appends every build).
std::map<std::string, double> readNinjaLog(const fs::path& file)
{
    // A file that cannot be opened gives an empty map, which main reports as "no compile".
    std::ifstream in(file);
    std::map<std::string, double> seconds;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string start, end, mtime, output;
        // The fields are separated by tabs. The modification time is read only to reach the output
        // path behind it, and a line with fewer than four fields is skipped.
        if (std::getline(fields, start, '\t') && std::getline(fields, end, '\t') && std::getline(fields, mtime, '\t') &&
            std::getline(fields, output, '\t')) {
            // Start and end are milliseconds: 1200 and 4700 give 3.5 seconds. The assignment
            // overwrites, so a later entry for the same output replaces the earlier one.
            seconds[output] = (std::stod(end) - std::stod(start)) / 1000.0;
        }
    }
    return seconds;
}

// Reads one entry of CMake's cache, written as NAME:TYPE=VALUE. "CMAKE_BUILD_TYPE:STRING=Release"
// gives "Release"; a missing entry or file gives an empty string.
std::string cacheValue(const fs::path& build, const std::string& name)
{
    std::ifstream in(build / "CMakeCache.txt");
    std::string line;
    while (std::getline(in, line)) {
        // The colon belongs to the match, so a longer name that merely starts with the wanted one
        // is not taken.
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find('=') + 1);
        }
    }
    return {};
}

/// The outputs of the build as it stands: the log also keeps objects of
/// sources that were since removed or merged into unity batches.
std::set<std::string> currentOutputs(const fs::path& build, std::string& problem)
{
    const auto result = tarvel::system::executeCommand("ninja", {"-C", build.string(), "-t", "targets", "all"});
    // On failure the set is empty and the reason is in `problem`; main then leaves the log
    // unfiltered.
    if (result.exitCode != 0) {
        problem = "ninja -t targets failed: " + result.stdOut;
        return {};
    }
    std::set<std::string> outputs;
    std::istringstream lines(result.stdOut);
    std::string line;
    while (std::getline(lines, line)) {
        // Each line reads "output: rule". Searching from the end keeps a colon inside the path
        // with the path.
        const auto colon = line.rfind(": ");
        if (colon != std::string::npos) {
            outputs.insert(line.substr(0, colon));
        }
    }
    return outputs;
}

/// Objects whose recorded dependencies include a generated interface,
/// component or node-instance header; empty when ninja cannot say.
std::set<std::string> consumersOf(const fs::path& build, std::string& problem)
{
    // ninja prints a record for each object: an unindented line with the object and a colon, then
    // its dependencies indented, then a blank line. The loop below remembers the current object
    // while it looks through the indented lines.
    const auto result = tarvel::system::executeCommand("ninja", {"-C", build.string(), "-t", "deps"});
    if (result.exitCode != 0) {
        problem = "ninja -t deps failed: " + result.stdOut + result.stdErr;
        return {};
    }
    static const std::regex header(R"(/TarvelVop/(interface|component|nodes)/)");
    std::set<std::string> consumers;
    std::istringstream lines(result.stdOut);
    std::string line, target;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            target.clear();
        } else if (line.front() != ' ') {
            target = line.substr(0, line.find(':'));
        } else if (!target.empty() && std::regex_search(line, header)) {
            // An object with several matching headers is still counted once, because the result is
            // a set.
            consumers.insert(target);
        }
    }
    return consumers;
}

// Bytes of one file, or a running sum over several. The bss column is not kept.
struct Size
{
    std::uint64_t text = 0;
    std::uint64_t data = 0;
};

/// Berkeley sizes of a file (the totals of an archive's members).
std::optional<Size> sizeOf(const fs::path& file)
{
    // With --totals the last line holds the sums over an archive's members, so only the last
    // non-empty line is kept.
    const auto result = tarvel::system::executeCommand("size", {"--totals", file.string()});
    if (result.exitCode != 0) {
        return std::nullopt;
    }
    std::istringstream lines(result.stdOut);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    std::istringstream fields(last);
    Size size;
    std::uint64_t bss = 0;
    // The columns start with text, data and bss in decimal: "1200 300 40" gives text 1200 and data
    // 300. A line that does not start with three numbers, such as the column heading, gives no
    // size instead of zeros.
    if (!(fields >> size.text >> size.data >> bss)) {
        return std::nullopt;
    }
    return size;
}

std::string seconds(double value)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << value << " s";
    return out.str();
}

// A baseline of 0 stands for "not in the log" and must not be divided by. 30 s against 12 s gives
// "2.5 x baseline".
std::string ratio(double value, double baseline)
{
    if (baseline <= 0.0) {
        return "no baseline";
    }
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << value / baseline << " x baseline";
    return out.str();
}

// One decimal in units of 1024 bytes, so 1536 gives "1.5 KiB".
std::string kib(std::uint64_t bytes)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / 1024.0 << " KiB";
    return out.str();
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument the folder comes from KX_BENCH_BUILD_DIR, a macro that must be defined
    // when this is compiled.
    const fs::path build = argc > 1 ? fs::path(argv[1]) : fs::path(KX_BENCH_BUILD_DIR);
    auto log = readNinjaLog(build / ".ninja_log");
    std::string problem;
    const auto outputs = currentOutputs(build, problem);
    // Filters only when ninja named its targets. With an empty set every entry would be erased and
    // the report would wrongly end as having no compile.
    if (!outputs.empty()) {
        std::erase_if(log, [&outputs](const auto& entry) { return outputs.count(entry.first) == 0; });
    }
    if (log.empty()) {
        std::cerr << "vop_build_report: no compile in " << (build / ".ninja_log") << "\n" << problem;
        return 1;
    }
    std::cout << "vop build report of " << fs::absolute(build).lexically_normal().string() << " ("
              << cacheValue(build, "CMAKE_BUILD_TYPE") << " build)\n";
    // The build sets its compiler launcher from this cache entry.
    const std::string launcher = cacheValue(build, "CCACHE_PROGRAM");
    // Looks for the lower-case word anywhere in the value, so a full path to the program counts.
    // CMake's "CCACHE_PROGRAM-NOTFOUND" does not match and reads as off.
    const bool ccache = launcher.find("ccache") != std::string::npos;
    std::cout << "ccache: " << (ccache ? "on: a cache hit is no compile time; the figures hold for a clean build "
                                         "with CCACHE_DISABLE=1 only"
                                       : "off")
              << "\n";

    const auto baselineEntry = log.find(baselineObject);
    const double baseline = baselineEntry == log.end() ? 0.0 : baselineEntry->second;
    std::cout << "baseline base/zol/src/ValueNode.cpp (the framework's own instantiations): "
              << (baselineEntry == log.end() ? "not in the log" : seconds(baseline)) << "\n";

    // The area libraries' objects, by library.
    std::map<std::string, std::vector<std::pair<std::string, double>>> areas;
    double total = 0.0;
    std::pair<std::string, double> slowest{"", 0.0};
    unsigned likelyHits = 0;
    // One pass over the filtered log groups the compiles by library and gathers the total, the
    // slowest one and the count of likely cache hits.
    for (const auto& [output, time] : log) {
        // Objects and the precompiled header they share.
        const bool object = output.size() > 2 && output.substr(output.size() - 2) == ".o";
        // The length test comes first because size() is unsigned: on a shorter path the
        // subtraction would wrap and substr would throw.
        const bool header = output.size() > 4 && output.substr(output.size() - 4) == ".gch";
        if (output.rfind(areaPrefix, 0) != 0 || !(object || header)) {
            continue;
        }
        // The library name lies between the fixed folder and ".dir/":
        // "interfaces/vop/CMakeFiles/TarvelVopA.dir/x.cpp.o" gives "TarvelVopA". The next line
        // keeps what follows the five characters of ".dir/", here "x.cpp.o".
        const std::string library = output.substr(std::string("interfaces/vop/CMakeFiles/").size(),
                                                   output.find(".dir/") - std::string("interfaces/vop/CMakeFiles/").size());
        areas[library].push_back({output.substr(output.find(".dir/") + 5), time});
        total += time;
        likelyHits += time < cacheHitSeconds ? 1 : 0;
        // Strictly greater, so of equally slow compiles the first in path order stays.
        if (time > slowest.second) {
            slowest = {output, time};
        }
    }
    std::size_t units = 0;
    for (const auto& [library, objects] : areas) {
        units += objects.size();
    }
    std::cout << "\nvop area sources: " << units << " compiles (objects and any precompiled header) in "
              << areas.size() << " libraries, "
              << seconds(total) << " = " << std::fixed << std::setprecision(2) << total / 60.0 << " min ("
              << ratio(total, baseline) << "); target at most 3 CPU-minutes from clean: "
              << verdict(total <= allAreasTargetSeconds) << "\n";
    if (likelyHits != 0) {
        std::cout << "  " << likelyHits << " of them took under " << seconds(cacheHitSeconds)
                  << ": probably cache hits, the sum is too low\n";
    }
    for (const auto& [library, objects] : areas) {
        double sum = 0.0;
        double worst = 0.0;
        for (const auto& object : objects) {
            sum += object.second;
            worst = std::max(worst, object.second);
        }
        std::cout << "  " << std::left << std::setw(28) << library << std::right << std::setw(3) << objects.size()
                  << " units " << std::setw(8) << seconds(sum) << ", slowest " << seconds(worst) << "\n";
    }
    std::cout << "slowest vop translation unit: " << slowest.first << " " << seconds(slowest.second) << " ("
              << ratio(slowest.second, baseline) << ")\n";

    // Shares `problem` with the target query: a failure here replaces the earlier message,
    // otherwise an earlier one is still printed below.
    const auto consumers = consumersOf(build, problem);
    std::vector<std::pair<double, std::string>> consumerTimes;
    for (const auto& object : consumers) {
        const auto entry = log.find(object);
        // Only consumers with a time in the filtered log are listed. Area objects are left out
        // because they were counted above.
        if (entry != log.end() && object.rfind(areaPrefix, 0) != 0) {
            consumerTimes.push_back({entry->second, object});
        }
    }
    // Sorting through reverse iterators puts the largest time first.
    std::sort(consumerTimes.rbegin(), consumerTimes.rend());
    std::cout << "\nconsumer translation units (including generated interfaces): " << consumerTimes.size() << "\n";
    if (!problem.empty()) {
        std::cout << "  " << problem << "\n";
    }
    double slowestConsumer = 0.0;
    // At most three are printed. The first is the slowest of all consumers, so the maximum taken
    // here holds for the whole list.
    for (std::size_t i = 0; i < consumerTimes.size() && i < 3; ++i) {
        slowestConsumer = std::max(slowestConsumer, consumerTimes[i].first);
        std::cout << "  " << seconds(consumerTimes[i].first) << " (" << ratio(consumerTimes[i].first, baseline)
                  << ") " << consumerTimes[i].second << "\n";
    }
    // Without consumers their maximum stays 0.0, and the area compiles alone decide the verdict.
    std::cout << "target no translation unit above 20 s: "
              << verdict(std::max(slowest.second, slowestConsumer) <= unitTargetSeconds) << "\n";

    std::cout << "\nsizes (text / data):\n";
    Size sum;
    for (const auto& [library, objects] : areas) {
        // The archive name follows from the library name: TarvelVopA is looked up as
        // lib/libTarvelVopA.a.
        const fs::path archive = build / "lib" / ("lib" + library + ".a");
        // An archive that `size` cannot read, for example one not built yet, gets no line and adds
        // nothing to the sum.
        if (const auto size = sizeOf(archive)) {
            sum.text += size->text;
            sum.data += size->data;
            std::cout << "  " << std::left << std::setw(32) << archive.filename().string() << std::right
                      << std::setw(12) << kib(size->text) << " / " << kib(size->data) << "\n";
        }
    }
    std::cout << "  " << std::left << std::setw(32) << "all area libraries" << std::right << std::setw(12)
              << kib(sum.text) << " / " << kib(sum.data) << "\n";
    const fs::path business = build / "bin" / "ZolVTxBusiness";
    if (const auto size = fs::exists(business) ? sizeOf(business) : std::nullopt) {
        std::cout << "  " << std::left << std::setw(32) << "ZolVTxBusiness" << std::right << std::setw(12)
                  << kib(size->text) << " / " << kib(size->data) << "\n";
    } else {
        std::cout << "  ZolVTxBusiness: not built in this folder\n";
    }
    // Missed targets appear only in the text; the exit code is 0 whenever the log held compiles to
    // report.
    return 0;
}
