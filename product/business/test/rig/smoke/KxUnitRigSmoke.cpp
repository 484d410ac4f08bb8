// The unit rig against the running simulator process: switches RF inhibit
// on through the business's ACB output and waits until the supply rails
// have reached the ACB inputs. run_rig_smoke.py starts the simulator, runs
// this with KxRootDir and KxShmSimIrq set and checks the simulator's
// command log.

#include <chrono>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include "rig/UnitRig.h"
#include "unit/hw/AcbOut.h"

using namespace std::chrono_literals;
using businesslogic::vtx::test::UnitRig;
using businesslogic::vtx::test::UnitRigOptions;

namespace {

/// The rails the ACB inputs were handed ("SlotVoltage" "3, 12.0" -> 3).
std::set<std::string> railsSeen(UnitRig& rig)
{
    std::set<std::string> rails;
    for (auto const& call : rig.trace().calls("SlotVoltage")) {
        rails.insert(call.argument.substr(0, call.argument.find(',')));
    }
    return rails;
}

int run()
{
    UnitRigOptions options;
    options.process = true;
    UnitRig rig(options);
    if (!rig.start()) {
        std::cout << "the hardware model did not initialise" << std::endl;
        return 1;
    }
    rig.acbOut().rfInhibit(true);
    auto const inhibit = rig.trace().calls("rfInhibit");
    std::cout << "rfInhibit true: " << (inhibit.empty() ? "not called" : inhibit.back().result) << std::endl;

    auto const deadline = std::chrono::steady_clock::now() + 20s;
    while (railsSeen(rig).size() < 7 || rig.trace().calls("SlotVddPs0").empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::cout << "rails seen: " << railsSeen(rig).size() << " of 7" << std::endl;
            return 1;
        }
        rig.sleep(100ms);
    }
    for (auto const& call : rig.trace().calls()) {
        if (call.name == "SlotVoltage" || call.name == "SlotVddPs0" || call.name == "SlotVddPs1") {
            std::cout << call.name << "(" << call.argument << ")" << std::endl;
        }
    }
    std::cout << "rails reached the ACB inputs" << std::endl;
    for (auto const& failure : rig.workerFailures()) {
        std::cout << "worker failure: " << failure << std::endl;
    }
    return rig.workerFailures().empty() ? 0 : 1;
}

} // namespace

int main()
{
    try {
        return run();
    } catch (std::exception const& e) {
        std::cout << "KxUnitRigSmoke failed: " << e.what() << std::endl;
        return 1;
    }
}
