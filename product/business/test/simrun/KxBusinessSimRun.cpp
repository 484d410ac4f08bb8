// The business object against the simulator process: built over the
// default hardware factory (KxRootDir and KxShmSimIrq lead it to mbsim)
// with a test unit of the FG type, whose hardware model it initialises and
// starts as the unit would; then init, the unit's configuration check and
// start. It prints "hwConfigValid=<true|false>" and then, for each line
// "count" on its input, "checks=<n>", the checks of the measured values so
// far; it ends at "quit" or the end of its input. run_business_sim.py
// drives it.

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Business.h"
#include "StatesSignals.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "config/ConfigUnit.h"
#include "helper/Sleeper.h"
#include "kit/BusinessTestUnit.h"

namespace {

using namespace businesslogic::vtx;

int run()
{
    auto factory = std::make_unique<test::BusinessTestUnitFactory>(
        test::BusinessTestUnitFactory::Options{.type = tarvel::vop::vtx::enums::TypeUnit::VTA930FG50});
    test::BusinessTestUnitFactory& units = *factory;
    Business business(std::make_unique<helper::Sleeper>(), hw::HardwareFactory(), std::move(factory));
    test::BusinessTestUnit& unit = units.unit();
    if (!unit.hardware()->init()) {
        std::cout << "the hardware model did not initialise" << std::endl;
        return 1;
    }
    unit.hardware()->start(false);

    business.init();
    ConfigUnit(unit).check();
    business.start(tarvel::vop::vtx::enums::AutomaticRfOn::off, false);
    std::optional<bool> const valid = unit.States().hwConfigValid.value();
    std::cout << "hwConfigValid=" << (valid ? (*valid ? "true" : "false") : "empty") << std::endl;

    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        if (line == "count") {
            std::cout << "checks=" << unit.countingLimits().checks << std::endl;
        } else {
            std::cout << "unknown request: " << line << std::endl;
        }
    }
    return 0;
}

} // namespace

int main()
{
    try {
        return run();
    } catch (std::exception const& e) {
        std::cout << "KxBusinessSimRun failed: " << e.what() << std::endl;
        return 1;
    }
}
