// The old generation's bias-current calibration on the unit rig with the
// CDE unit, on the test clock, its phases in the device's order: the unit's
// states from the signal the factory connects, the supply steps of its own
// step library, the CDE modules calibrated through the temporary
// new-generation object (failed transistors from the simulator's
// transistor reports), off at the end also after a failed step, the PABs
// the values name, and steps that throw.

#include "unit/UnitBiasCurrCalOld.h"

#include <functional>
#include <map>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BiasCurrCalPhases.h"
#include "RfOldRigFixture.h"
#include "kit/TestUnit.h"
#include "unit/UnitBiasCurrentCalFactory.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/PabsOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::TypeUnit;
using BusPotiValues = IUnitBiasCurrentCal::BusPotiValues;
using Texts = std::vector<std::string>;

// Adds to the rig a calibration made by the factory, with callbacks that lead back to the rig's
// own output board, logbook and unit, so that a test sees the effects where the device would show
// them.
class BiasCurrCalOldOnTheRig : public RfOldOnTheRig
{
public:
    void SetUp() override
    {
        RfOldOnTheRig::SetUp();
        // A fatal failure in the base only leaves the base's SetUp. Without this check the code
        // below would work on a rig that is not complete.
        if (HasFatalFailure()) {
            return;
        }
        // The callbacks have to be filled before createOld receives them.
        callbacks.rfInhibit = [this](bool inhibit) { rig.acbOut().rfInhibit(inhibit); };
        callbacks.logbookWrite = [this](lgb::Entry const& entry) { writer.write(entry); };
        callbacks.errorState = [this] { rig.unit().setErrorState(); };
        calibration = UnitBiasCurrentCalFactory().createOld(rig.unit(), callbacks);
        // Forgets the calls made while setting up, so unitStates() starts with the calibration's
        // first one.
        clearUnitCalls();
    }

    Texts unitStates() { return unitStateCalls(rig.unit()); }

    /// The commands of the trace named `name` ("gpioSet(onOffM6V)", "relayOn").
    Texts commandsNamed(std::string const& name)
    {
        Texts kept;
        for (auto const& call : rig.trace().calls()) {
            // Calls without a result are left out, so the counts in the tests cover answered
            // commands only.
            if (call.name == name && !call.result.empty()) {
                kept.push_back(commandText(call));
            }
        }
        return kept;
    }

    void failTransistor(unsigned bus, unsigned module, unsigned transistor)
    {
        // Needs the namespace: the plain name would find this method again and not the free
        // function.
        test::failTransistor(rig, bus, module, transistor);
    }

    // Initialised while the fixture is constructed, which works because the rig belongs to the
    // base class and exists by then.
    LgbIfInterlock writer{rig.unit().lgbIfInterlockFunctions()};
    UnitBiasCurrCalCallbacks callbacks;
    // Declared after the callbacks and the writer, so it is destroyed before them.
    std::unique_ptr<IUnitBiasCurrentCal> calibration;
};

TEST_F(BiasCurrCalOldOnTheRig, ACalibrationSwitchesTheSuppliesCalibratesTheCdeModulesAndEndsOff)
{
    EXPECT_EQ(calibration->name(), "unitBiasCurrCal unit.0");

    // Runs the phases in the device's order and collects a name and a result for each, so a
    // skipped phase fails the comparison just like a failed one.
    EXPECT_EQ(deviceOrder(*calibration, settings.pabPotis), allPassed());

    EXPECT_EQ(unitStates(), (Texts{"RfOperateState(biasCurrCal)", "ResetError()", "RfOperateState(off)"}));
    EXPECT_EQ(entries(), Texts{});
    EXPECT_EQ(commandsNamed("relayOn"), Texts{"pab 0: relayOn true -> true"})
        << "PAB 0's relay on through the step library (and left on at the end)";
    // Two amplifiers, each switched on once and off once, make four.
    EXPECT_EQ(commandsNamed("gpioSet(onOffM6V)").size(), 4u) << "on and off on both main amplifiers";
    EXPECT_EQ(logs.count("calibrate amp 0.0"), 1u) << logs.output();
    EXPECT_EQ(logs.count("calibrate amp 1.0"), 1u);
    EXPECT_EQ(logs.count("calibration finished with result ok"), 1u);
    EXPECT_EQ(rig.workerFailures(), Texts{});
}

// Two bad transistors on one module give one E77 for the module, a service text for each
// transistor and a single E100 for the whole run.
TEST_F(BiasCurrCalOldOnTheRig, FailedTransistorsOfACdeModuleFailTheCalibrationAndTheFinishPhasesStillRun)
{
    failTransistor(0, 0, 2);
    failTransistor(0, 0, 5);

    auto expected = allPassed();
    // Only the third phase answers false; the phases after it still run and pass.
    expected[2].result = false;
    EXPECT_EQ(deviceOrder(*calibration, settings.pabPotis), expected);

    EXPECT_EQ(entries(), (Texts{
                             R"(E77 unit=0 {"bus":0,"module":0})",
                             R"(E unit=0 "failed bias current cal for transistor 2 on mainAmpCDE.0.0")",
                             R"(E unit=0 "failed bias current cal for transistor 5 on mainAmpCDE.0.0")",
                             "E100 unit=0",
                         }));
    EXPECT_EQ(logs.count("handleErrors bias current cal error for amp 0.0 transistors: {2, 5}"), 1u)
        << logs.output();
    EXPECT_EQ(logs.count("calibrate amp 1.0"), 1u) << "the second module is calibrated too";
    // The error state is set before the switch to off, so off is the last state even after a
    // failure.
    EXPECT_EQ(unitStates(),
              (Texts{"RfOperateState(biasCurrCal)", "ResetError()", "setErrorState()", "RfOperateState(off)"}));
    EXPECT_EQ(commandsNamed("gpioSet(onOffP6V)").size(), 4u) << "the supplies on and off again";
}

TEST_F(BiasCurrCalOldOnTheRig, FinishPowerSuppliesEmitsOffAlsoWhenTheRelayStepFails)
{
    // PAB 0's relay stays on when the others go off: a second PAB, whose
    // relay switches on but not off again, makes the relay step fail.
    PabOld* const pab1 = rig.hwOld().pabs_.createPab({1, 0});
    // Answers with the wanted state: true when switched on, which counts as success, and false
    // when switched off, which counts as failure.
    pab1->SetFuncRelayOn([](bool on) { return on; });
    // Bus 1 has to be named here, because the calibration works only with the PABs the values
    // mention.
    BusPotiValues const potis{{0, 895}, {1, 700}};
    EXPECT_TRUE(calibration->preparePowerSupplies(potis));
    // Removes the states of the prepare phase, so the comparison below holds the finish phase
    // alone.
    clearUnitCalls();

    EXPECT_FALSE(calibration->finishPowerSupplies());
    EXPECT_EQ(entries(), Texts{R"(E82 unit=0 {"value":"1"})"});
    // The error comes first and off still follows: a failing relay must not keep the unit in
    // calibration.
    EXPECT_EQ(unitStates(), (Texts{"SetError()", "RfOperateState(off)"}));
}

TEST_F(BiasCurrCalOldOnTheRig, ThePabsAreThoseTheValuesNameAndTheAmplifiersAllModulesInAddressOrder)
{
    // The two lists are asked for on the concrete class; the cast to a reference throws if the
    // factory made another type.
    auto& old = dynamic_cast<UnitBiasCurrCalOld&>(*calibration);
    PabOld* const pab0 = rig.hwOld().pabs_.GetPab(0);
    // Ends the test here, as a null pointer would make the expected maps below meaningless.
    ASSERT_NE(pab0, nullptr);

    struct Row
    {
        char const* name;
        BusPotiValues values;
        std::map<unsigned int, PabOld*> expected;
    };
    // A bus without PAB is left out instead of entered as null, and a bus named twice gives one
    // entry, since the bus is the key of the map.
    std::vector<Row> const rows{
        {"bus 0", {{0, 895}}, {{0, pab0}}},
        {"bus 0 and a bus without PAB", {{1, 700}, {0, 895}}, {{0, pab0}}},
        {"only a bus without PAB", {{1, 700}}, {}},
        {"bus 0 twice", {{0, 895}, {0, 800}}, {{0, pab0}}},
        {"none", {}, {}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(old.GetPabs(row.values), row.expected);
    }

    std::vector<hw::BusModule> addresses;
    // Takes no values: the amplifiers do not depend on which buses were named.
    for (AmpOld* amp : old.GetAmps()) {
        addresses.push_back({amp->Index().bus, amp->Index().module});
    }
    EXPECT_EQ(addresses, (std::vector<hw::BusModule>{{0, 0}, {0, 1}, {1, 0}}));
}

TEST_F(BiasCurrCalOldOnTheRig, APhaseWhoseStepThrowsAnswersFalseAndTheFinishPhasesStillEndOff)
{
    struct Row
    {
        char const* name;
        std::function<void(BiasCurrCalOldOnTheRig&)> arrange;
        // Lists only the phases that ran. A failed prepareMainAmps leads to finishMainAmps and
        // then finishPowerSupplies, a failed preparePowerSupplies straight to finishPowerSupplies.
        std::vector<PhaseResult> expected;
        Texts errors;
    };
    std::vector<Row> const rows{
        {"a unit of undefined type has no PAB supply range",
         [](BiasCurrCalOldOnTheRig& t) { t.rig.unit().InitType(TypeUnit::undefined); },
         {{"preparePowerSupplies", true},
          {"prepareMainAmps", false},
          {"finishMainAmps", true},
          {"finishPowerSupplies", true}},
         {R"(prepareMainAmps unitBiasCurrCal unit.0 exception: CheckPabVdd for "undefined" no vddPs min/max specified)"}},
        {"the -6 V switch of a main amplifier throws",
         [](BiasCurrCalOldOnTheRig& t) {
             // Nothing takes this function away again, so this row has to stay the last one. It
             // also throws when switching off, which is why the finish phase fails too.
             t.rig.hwOld().GetAmps().GetAmp({0, 0})->SetFuncOnOffM6V(
                 [](bool) -> bool { throw std::runtime_error("link down"); });
         },
         {{"preparePowerSupplies", false}, {"finishPowerSupplies", false}},
         {"preparePowerSupplies unitBiasCurrCal unit.0 exception: link down",
          "finishPowerSupplies unitBiasCurrCal unit.0 exception: link down"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Comes before the clearing, because InitType is itself a recorded call on the unit.
        row.arrange(*this);
        logs.clear();
        clearUnitCalls();

        // Declared outside the macro so that the results can still be compared after it.
        std::vector<PhaseResult> results;
        EXPECT_NO_THROW(results = deviceOrder(*calibration, settings.pabPotis));
        EXPECT_EQ(results, row.expected);
        Texts errors;
        for (auto const& line : logs.texts("error")) {
            // Keeps the lines about caught exceptions and passes over other errors the phases may
            // log.
            if (line.find(" exception: ") != std::string::npos) {
                errors.push_back(line);
            }
        }
        EXPECT_EQ(errors, row.errors) << logs.output();
        // Holds in the second row as well, where finishPowerSupplies itself met the exception.
        EXPECT_EQ(unitStates().back(), "RfOperateState(off)");
        // The next row starts from a unit switched off again.
        rig.unit().InitType(TypeUnit::VTA930CDE200);
    }
}

} // namespace
} // namespace businesslogic::vtx::test
