// KxUnitDemo: brings the unit up on the unit rig (the in-process simulator
// on the test clock, or the mbsim process in real time when KxRootDir and
// KxShmSimIrq are set) and switches its RF in the device layer's order (on:
// power supplies, main amplifiers, preamplifiers; off: preamplifiers, main
// amplifiers, power supplies), printing every step with its result and the
// unit's RF-operate state after it, the commands the step sent and the
// logbook entries it wrote. After a failed on step it runs the whole off
// sequence (the device's finer unwinding belongs to the device master).
// Both generations switch through the unit's RF operate objects. The old
// generation's commands are those of the
// binding; the new generation's modules call the driver's boards directly,
// so its commands are the simulator's command log in readable form (in
// process from the engine, against the simulator process from its control
// socket).
//
// With --system the business object of the product runs on the business
// rig in the business process's start-up order, and each RF request goes
// through its system master (SetRfOn), the device master and the unit's RF
// operate; printed are the unit's RF-operate and sum states after each
// request and the entries written. The business rig runs only in process:
// with KxRootDir set --system is refused.
//
//     KxUnitDemo [--gen old|new] [--rf on,off] [--type VTA930CDE200]
//                [--scenario unit-cde] [--system]
//
// --gen new and --system take the FG unit (unit-fg, VTA930FG50) unless
// --type or --scenario say otherwise; with --system --scenario unit-cde the
// type is VTA930CDE200 unless --type says otherwise.

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/program_options.hpp>
#include <json/json.h>

#include "Business.h"
#include "StatesSignals.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "kit/TestUnit.h"
#include "lgb/Entry.h"
#include "kxmbsim/models/CommandText.h"
#include "rig/BusinessRig.h"
#include "rig/RfNewOwner.h"
#include "rig/RfOldOwner.h"
#include "rig/UnitRig.h"
#include "system/SystemMaster.h"
#include "tarvel/system/Log.h"
#include "kit/TestBusiness.h"
#include "unit/Unit.h"
#include "unit/UnitRfOperate.h"
#include "unit/UnitRfOperateOld.h"
#include "unit/hw/UnitHw.h"
#include "unit/limits/LimitsChecker.h"
#include "unit/hw/AcbIn.h"

namespace po = boost::program_options;

using namespace std::chrono_literals;
using businesslogic::vtx::UnitRfOperateOld;
using businesslogic::vtx::test::BusinessRig;
using businesslogic::vtx::test::businessRigOptions;
using businesslogic::vtx::test::RfStep;
using businesslogic::vtx::test::RfStepResult;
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
    /// Through the business object's system master on the business rig.
    bool system = false;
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

/// One request to the simulator process's control socket
/// ($KxRootDir/run/mbsim.ctl), its answer line parsed; throws
/// std::runtime_error when the socket cannot be reached or the answer is
/// not JSON.
Json::Value controlRequest(Json::Value const& request)
{
    char const* root = std::getenv("KxRootDir");
    std::string const path = std::string(root != nullptr ? root : "") + "/run/mbsim.ctl";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("control socket path too long: " + path);
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot create a socket");
    }
    // sockaddr API: the UNIX address passed as the generic one.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::string const line = Json::writeString(writer, request) + "\n";
    for (std::size_t done = 0; ok && done < line.size();) {
        ssize_t const sent = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        ok = sent > 0;
        done += ok ? static_cast<std::size_t>(sent) : 0;
    }
    std::string answer;
    char buffer[65536];
    while (ok && answer.find('\n') == std::string::npos) {
        ssize_t const received = ::recv(fd, buffer, sizeof(buffer), 0);
        ok = received > 0;
        answer.append(buffer, ok ? static_cast<std::size_t>(received) : 0);
    }
    ::close(fd);
    if (!ok) {
        throw std::runtime_error("no answer from the simulator at " + path);
    }
    Json::Value parsed;
    std::string errors;
    std::istringstream in(answer.substr(0, answer.find('\n')));
    if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &parsed, &errors)) {
        throw std::runtime_error("the simulator's answer is not JSON: " + errors);
    }
    return parsed;
}

std::vector<std::uint8_t> bytesOfHex(std::string const& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

/// The simulator process's logged commands from `from` on, as far as the
/// readable form needs them.
std::vector<kxmbsim::LoggedCommand> processCommandLog(std::size_t from)
{
    Json::Value request(Json::objectValue);
    request["cmd"] = "commandLog";
    request["from"] = Json::UInt64(from);
    std::vector<kxmbsim::LoggedCommand> log;
    Json::Value const answer = controlRequest(request);
    for (auto const& entry : answer["commands"]) {
        kxmbsim::LoggedCommand command;
        command.index = entry["index"].asUInt64();
        command.dataType = entry["dataType"].asUInt();
        command.data = bytesOfHex(entry["data"].asString());
        if (entry.isMember("number")) {
            command.number = entry["number"].asUInt();
            for (auto const& arg : entry["args"]) {
                command.args.push_back(arg.asString());
            }
        }
        if (entry.isMember("header")) {
            kxmbsim::CommandHeader header;
            header.hwMajor = entry["header"]["hwMajor"].asUInt();
            header.hwMinor = entry["header"]["hwMinor"].asUInt();
            auto const destination = bytesOfHex(entry["header"]["destination"].asString());
            std::copy_n(destination.begin(), std::min(destination.size(), header.destination.size()),
                        header.destination.begin());
            command.header = header;
        }
        log.push_back(std::move(command));
    }
    return log;
}

/// Prints what the rig recorded from the marks on and moves them: the
/// binding's commands (old generation) or the simulator's (new).
class Reporter
{
public:
    Reporter(UnitRig& rig, bool engineLog, bool process) : m_rig(rig), m_engineLog(engineLog), m_process(process)
    {
        mark();
    }

    void mark()
    {
        m_trace = m_rig.trace().calls().size();
        m_logbook = m_rig.logbook().size();
        if (m_engineLog) {
            if (m_process) {
                auto const log = processCommandLog(m_engineMark);
                m_engineMark = log.empty() ? m_engineMark : log.back().index + 1;
            } else {
                m_engineMark = businesslogic::vtx::test::engineMark(m_rig);
            }
        }
    }

    void printSince(std::string const& indent)
    {
        if (m_engineLog) {
            auto const lines = m_process ? kxmbsim::models::commandTexts(processCommandLog(m_engineMark))
                                         : businesslogic::vtx::test::engineCommands(m_rig, m_engineMark);
            for (auto const& line : lines) {
                std::cout << indent << line << "\n";
            }
        }
        auto const calls = m_rig.trace().calls();
        for (std::size_t i = m_trace; i < calls.size(); ++i) {
            auto const& call = calls[i];
            // Slots are readings; only commands have a result.
            if (!m_engineLog && !call.result.empty()) {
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
    bool const m_engineLog;
    bool const m_process;
    std::size_t m_trace = 0;
    std::size_t m_logbook = 0;
    std::size_t m_engineMark = 0;
};

std::string stateName(businesslogic::vtx::IUnit const& unit)
{
    return std::string(tarvel::vop::detail::enumText(unit.RfOperateState()).value_or("?"));
}

std::string stateName(UnitRig& rig)
{
    return stateName(rig.unit());
}

/// Runs `steps`, printing each with the unit's state after it; on stops at
/// its first failed step. Whether all ran and succeeded.
bool runSequence(std::string const& name, std::vector<RfStep> const& steps, bool stopAtFalse, UnitRig& rig,
                 Reporter& reporter)
{
    std::cout << "RF " << name << "\n";
    auto startedAt = businesslogic::vtx::monotonicNow();
    auto const results = businesslogic::vtx::test::runSteps(steps, stopAtFalse, [&](RfStepResult const& result) {
        auto const now = businesslogic::vtx::monotonicNow();
        auto const took = std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt);
        startedAt = now;
        std::cout << "  step " << result.name << ": " << (result.result ? "true" : "false") << " (" << took.count()
                  << " ms), unit state " << stateName(rig) << "\n";
        reporter.printSince("    ");
    });
    std::size_t succeeded = 0;
    for (auto const& result : results) {
        succeeded += result.result ? 1 : 0;
    }
    std::cout << "RF " << name << " ran to its end: " << succeeded << " of " << steps.size() << " steps succeeded"
              << (results.size() < steps.size() ? ", stopped after " + results.back().name : std::string())
              << "; unit state " << stateName(rig) << "\n";
    std::cout.flush();
    return succeeded == steps.size();
}

/// The requests in order; a failed RF on is followed by the whole off
/// sequence.
void switchRf(std::vector<std::string> const& requests, std::vector<RfStep> const& on, std::vector<RfStep> const& off,
              UnitRig& rig, Reporter& reporter)
{
    for (auto const& request : requests) {
        if (request == "off") {
            runSequence("off", off, false, rig, reporter);
        } else if (!runSequence("on", on, true, rig, reporter)) {
            std::cout << "RF on failed: the whole off sequence\n";
            runSequence("off", off, false, rig, reporter);
        }
    }
}

/// The business rig's entries since the last call, printed and cleared:
/// the unit's own logbook (until the device master routes it), then the
/// system master's customer and service logbooks.
void printEntries(BusinessRig& rig, std::string const& indent)
{
    for (auto const& entry : rig.logbook()) {
        std::cout << indent << "logbook: " << lgb::entryStr(entry) << "\n";
    }
    for (auto const& text : rig.customerEntries()) {
        std::cout << indent << "customer logbook: " << text << "\n";
    }
    for (auto const& text : rig.serviceLogbookEntries()) {
        std::cout << indent << "service logbook: " << text << "\n";
    }
    std::cout.flush();
    rig.clearEntries();
}

std::string sumStateName(businesslogic::vtx::IUnit& unit)
{
    auto const sum = unit.States().sumState.value();
    return sum ? std::string(tarvel::vop::detail::enumText(*sum).value_or("?")) : std::string("none");
}

/// The business process's start-up on the business rig, then each request
/// through the system master (its device master and the unit's RF
/// operate), printing the unit's states and the entries after it.
int runSystem(Options const& options)
{
    std::cout << "business rig: the in-process simulator with " << options.scenario
              << " (test clock), the system master\n";
    BusinessRig rig(businessRigOptions(options.scenario));
    if (!rig.startUp(options.type)) {
        std::cout << "the hardware model did not initialise\n";
        return 1;
    }
    rig.sleep(200ms);
    auto& unit = rig.unit();
    std::cout << "unit " << unit.IdTypeStr() << " started: unit state " << stateName(unit) << ", sum state "
              << sumStateName(unit) << "\n";
    printEntries(rig, "  ");
    auto& master = *rig.business().GetSystemMaster();
    for (auto const& request : options.rf) {
        bool const on = request == "on";
        auto const startedAt = businesslogic::vtx::monotonicNow();
        master.SetRfOn(on);
        rig.settle();
        auto const took =
            std::chrono::duration_cast<std::chrono::milliseconds>(businesslogic::vtx::monotonicNow() - startedAt);
        std::cout << "SetRfOn " << (on ? "true" : "false") << ": "
                  << ((on ? unit.RfOperateIsOn() : unit.RfOperateIsOff()) ? "done" : "not reached") << " ("
                  << took.count() << " ms), unit state " << stateName(unit) << ", sum state " << sumStateName(unit)
                  << "\n";
        printEntries(rig, "  ");
    }
    std::cout << "system run ended: unit state " << stateName(unit) << ", sum state " << sumStateName(unit) << "\n";
    for (auto const& failure : rig.workerFailures()) {
        std::cout << "worker failure: " << failure << "\n";
    }
    return rig.workerFailures().empty() ? 0 : 1;
}

bool simulatorProcess()
{
    char const* root = std::getenv("KxRootDir");
    char const* irq = std::getenv("KxShmSimIrq");
    return root != nullptr && *root != '\0' && irq != nullptr && *irq != '\0';
}

int run(Options const& options)
{
    if (options.system) {
        return runSystem(options);
    }
    UnitRigOptions rigOptions;
    char const* root = std::getenv("KxRootDir");
    rigOptions.process = simulatorProcess();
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

    if (options.generation == "new") {
        auto const settings = businesslogic::vtx::test::fgUnitSettings();
        // The relays follow RF off, so that the supplies go off too.
        rig.business().settings().psOnInStandbyValue = false;
        businesslogic::vtx::LimitsChecker checker(rig.unitHw());
        rig.unit().setLimitsChecker(checker);
        businesslogic::vtx::UnitRfOperate unitRfOperate(rig.unit(), rig.business().settings());
        rig.unit().setRfOperate(unitRfOperate);
        rig.sleep(100ms);
        Reporter reporter(rig, true, rigOptions.process);
        std::cout << "unitRfOperate of " << rig.unit().IdStr() << ": unit state " << stateName(rig) << "\n";
        switchRf(options.rf, businesslogic::vtx::test::unitRfOnSteps(unitRfOperate, settings),
                 businesslogic::vtx::test::unitRfOffSteps(unitRfOperate), rig, reporter);
        for (auto const& failure : rig.workerFailures()) {
            std::cout << "worker failure: " << failure << "\n";
        }
        return rig.workerFailures().empty() ? 0 : 1;
    }
    Reporter reporter(rig, false, rigOptions.process);
    UnitRfOperateOld unitRfOperate(rig.unit());
    rig.unit().setRfOperateOld(unitRfOperate);
    auto const settings = businesslogic::vtx::test::cdeUnitSettings();
    std::cout << unitRfOperate.Name() << ": unit state " << stateName(rig) << "\n";
    switchRf(options.rf, businesslogic::vtx::test::unitRfOnSteps(unitRfOperate, settings),
             businesslogic::vtx::test::unitRfOffSteps(unitRfOperate), rig, reporter);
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
        "gen", po::value(&options.generation)->default_value("old"), "the board generation's sequence: old or new")(
        "rf", po::value(&rf)->default_value("on,off"), "the RF sequences in order: on, off")(
        "type", po::value(&type)->default_value("VTA930CDE200"), "the unit type")(
        "scenario", po::value(&options.scenario)->default_value("unit-cde"),
        "the in-process simulator's scenario (tools/mbsim/scenarios)")(
        "system", po::bool_switch(&options.system),
        "RF through the business object's system master on the business rig (in process only: refused with "
        "KxRootDir set; the generation follows the unit type)");
    try {
        po::variables_map values;
        po::store(po::parse_command_line(argc, argv, description), values);
        po::notify(values);
        if (values.count("help") != 0) {
            std::cout << description << "\n";
            return 0;
        }
        if (options.generation != "old" && options.generation != "new") {
            std::cerr << "KxUnitDemo: --gen takes old or new, not '" << options.generation << "'\n";
            return 2;
        }
        if (options.system && simulatorProcess()) {
            std::cerr << "KxUnitDemo: --system runs only on the in-process simulator (the business rig has no "
                         "simulator process); unset KxRootDir and KxShmSimIrq\n";
            return 2;
        }
        if (options.system && !values["gen"].defaulted()) {
            std::cerr << "KxUnitDemo: --system takes no --gen, the unit type decides the generation\n";
            return 2;
        }
        if (options.generation == "new" || options.system) {
            if (values["scenario"].defaulted()) {
                options.scenario = "unit-fg";
            }
            // The system master runs either generation: the type follows
            // the scenario's unit.
            if (values["type"].defaulted()) {
                type = options.system && options.scenario.rfind("unit-cde", 0) == 0 ? "VTA930CDE200" : "VTA930FG50";
            }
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
