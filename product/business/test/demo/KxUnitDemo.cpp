// KxUnitDemo: brings the unit up on the unit rig (the in-process simulator
// on the test clock, or the mbsim process in real time when KxRootDir and
// KxShmSimIrq are set) and runs the unit's sequences, printing every step
// with its result, the commands the step sent through the binding and the
// logbook entries it wrote.
//
//     KxUnitDemo [--gen old] [--rf on,off] [--type VTA930CDE200]
//                [--scenario unit-cde]

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "RfOperateOld.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "kit/TestUnit.h"
#include "lgb/Entry.h"
#include "rig/RfOldOwner.h"
#include "rig/UnitRig.h"
#include "tarvel/system/Log.h"
#include "unit/hw/AcbIn.h"

namespace po = boost::program_options;

using namespace std::chrono_literals;
using businesslogic::vtx::RfOperateOld;
using businesslogic::vtx::test::RfOldStep;
using businesslogic::vtx::test::RfOldStepResult;
using businesslogic::vtx::test::UnitRig;
using businesslogic::vtx::test::UnitRigOptions;
using tarvel::vop::vtx::enums::TypeUnit;

namespace {

struct Options
{
    std::string generation = "old";
    std::vector<std::string> rf{"on", "off"};
    TypeUnit type = TypeUnit::VTA930CDE200;
    std::string scenario = "unit-cde";
};

std::vector<std::string> splitList(std::string const& text)
{
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        items.push_back(item);
    }
    return items;
}

/// Prints what the rig recorded from the marks on and moves them.
class Reporter
{
public:
    explicit Reporter(UnitRig& rig) : m_rig(rig) { mark(); }

    void mark()
    {
        m_trace = m_rig.trace().calls().size();
        m_logbook = m_rig.logbook().size();
    }

    void printSince(std::string const& indent)
    {
        auto const calls = m_rig.trace().calls();
        for (std::size_t i = m_trace; i < calls.size(); ++i) {
            auto const& call = calls[i];
            // Slots are readings; only commands have a result.
            if (!call.result.empty()) {
                std::cout << indent << (call.board.empty() ? std::string("acb") : call.board) << ": " << call.name
                          << (call.argument.empty() ? "" : " " + call.argument) << " -> " << call.result << "\n";
            }
        }
        auto const entries = m_rig.logbook();
        for (std::size_t i = m_logbook; i < entries.size(); ++i) {
            std::cout << indent << "logbook: " << lgb::entryStr(entries[i]) << "\n";
        }
        std::cout.flush();
        mark();
    }

private:
    UnitRig& m_rig;
    std::size_t m_trace = 0;
    std::size_t m_logbook = 0;
};

/// Runs `steps` as the owner does, printing each; on stops at its first
/// failed step.
void runSequence(std::string const& name, std::vector<RfOldStep> const& steps, bool stopAtFalse, Reporter& reporter)
{
    std::cout << "RF " << name << "\n";
    auto startedAt = businesslogic::vtx::monotonicNow();
    auto const results = businesslogic::vtx::test::runSteps(steps, stopAtFalse, [&](RfOldStepResult const& result) {
        auto const now = businesslogic::vtx::monotonicNow();
        auto const took = std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt);
        startedAt = now;
        std::cout << "  step " << result.name << ": " << (result.result ? "true" : "false") << " (" << took.count()
                  << " ms)\n";
        reporter.printSince("    ");
    });
    std::size_t succeeded = 0;
    for (auto const& result : results) {
        succeeded += result.result ? 1 : 0;
    }
    std::cout << "RF " << name << " ran to its end: " << succeeded << " of " << steps.size() << " steps succeeded"
              << (results.size() < steps.size() ? ", stopped after " + results.back().name : std::string()) << "\n";
    std::cout.flush();
}

int run(Options const& options)
{
    UnitRigOptions rigOptions;
    char const* root = std::getenv("KxRootDir");
    char const* irq = std::getenv("KxShmSimIrq");
    rigOptions.process = root != nullptr && *root != '\0' && irq != nullptr && *irq != '\0';
    rigOptions.scenarioName = options.scenario;
    std::cout << "unit rig: "
              << (rigOptions.process ? "the simulator process at " + std::string(root) + " (real time)"
                                     : "the in-process simulator with " + options.scenario + " (test clock)")
              << "\n";

    UnitRig rig(rigOptions);
    rig.unit().InitType(options.type);
    if (!rig.start()) {
        std::cout << "the hardware model did not initialise\n";
        return 1;
    }
    // The unit's interlock is the ACB inputs'.
    auto& in = rig.acbIn();
    rig.unit().setInterlockQuery([&in] { return in.InterlockOpen(); });
    rig.sleep(200ms);
    std::cout << "unit " << rig.unit().IdTypeStr() << " started; interlock " << (in.InterlockOpen() ? "open" : "closed")
              << "\n";

    Reporter reporter(rig);
    RfOperateOld sequence(rig.unit());
    auto const settings = businesslogic::vtx::test::cdeUnitSettings();
    for (auto const& request : options.rf) {
        if (request == "on") {
            runSequence("on", businesslogic::vtx::test::rfOnSteps(sequence, rig.hwOld(), settings), true, reporter);
        } else {
            runSequence("off", businesslogic::vtx::test::rfOffSteps(sequence), false, reporter);
        }
    }
    for (auto const& failure : rig.workerFailures()) {
        std::cout << "worker failure: " << failure << "\n";
    }
    return rig.workerFailures().empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string rf = "on,off";
    std::string type = "VTA930CDE200";
    po::options_description description("KxUnitDemo");
    description.add_options()("help", "this text")(
        "gen", po::value(&options.generation)->default_value("old"), "the board generation's sequence: old")(
        "rf", po::value(&rf)->default_value("on,off"), "the RF sequences in order: on, off")(
        "type", po::value(&type)->default_value("VTA930CDE200"), "the unit type")(
        "scenario", po::value(&options.scenario)->default_value("unit-cde"),
        "the in-process simulator's scenario (tools/mbsim/scenarios)");
    try {
        po::variables_map values;
        po::store(po::parse_command_line(argc, argv, description), values);
        po::notify(values);
        if (values.count("help") != 0) {
            std::cout << description << "\n";
            return 0;
        }
        if (options.generation != "old") {
            std::cerr << "KxUnitDemo: only the old generation's sequence is built (--gen old)\n";
            return 2;
        }
        options.rf = splitList(rf);
        for (auto const& request : options.rf) {
            if (request != "on" && request != "off") {
                std::cerr << "KxUnitDemo: --rf takes on and off, not '" << request << "'\n";
                return 2;
            }
        }
        auto const parsed = tarvel::vop::detail::enumFromText<TypeUnit>(type);
        if (!parsed) {
            std::cerr << "KxUnitDemo: no unit type '" << type << "'\n";
            return 2;
        }
        options.type = *parsed;
    } catch (std::exception const& e) {
        std::cerr << "KxUnitDemo: " << e.what() << "\n";
        return 2;
    }
    try {
        tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::warning);
        return run(options);
    } catch (std::exception const& e) {
        std::cout << "KxUnitDemo failed: " << e.what() << std::endl;
        return 1;
    }
}
