#pragma once

// The old generation's RF sequence on the unit rig with the CDE unit (two
// main amplifiers, one preamplifier, PAB 0), on the test clock: the test
// plays the unit's RF operate object (the lists, the steps in order) and
// reads the binding trace and the unit's logbook.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOperateOld.h"
#include "kit/LogLines.h"
#include "kxmbsim/plant/Plant.h"
#include "rig/RfOldOwner.h"
#include "rig/UnitRig.h"

namespace businesslogic::vtx::test {

/// "amp 0.0: gpioSet(onOffM6V) true -> true", the ACB's calls as "acb: ...".
std::string commandText(TracedCall const& call);
/// "E73 unit=0 {...}" as the logbook writes entries in its log.
std::string entryText(tarvel::vop::vtx::structs::LogbookEntry const& entry);
/// The texts of the rig's logbook entries from index `from` on.
std::vector<std::string> entryTexts(UnitRig const& rig, std::size_t from = 0);
/// The lines of `expected` and `actual` that differ, "-" expected and "+"
/// actual with the common lines around them; empty when they are equal.
std::string lineDiff(std::vector<std::string> const& expected, std::vector<std::string> const& actual);

/// `product/business/test/golden/<name>` under KX_SOURCE_DIR.
std::string goldenPath(std::string const& name);
/// Expects `actual` to equal the golden file `name` line by line, with the
/// difference as the failure message; with KX_WRITE_GOLDEN set it first
/// writes `actual` as the golden file.
void expectGolden(std::string const& name, std::vector<std::string> const& actual);
/// The lines of a text file; none when it cannot be read.
std::vector<std::string> readLines(std::string const& path);

/// The CDE unit without the main amplifier at 1.0 and the plant's rules
/// for it.
std::shared_ptr<kxmbsim::Scenario> cdeUnitWithOneMainAmplifier();
/// The CDE unit without the amplifier at bus.module and the plant's
/// defaults and rules for it.
std::shared_ptr<kxmbsim::Scenario> cdeUnitWithoutAmplifier(unsigned bus, unsigned module);
/// The same for the rig's scenario `name` ("unit-fg").
std::shared_ptr<kxmbsim::Scenario> unitWithoutAmplifier(std::string const& name, unsigned bus, unsigned module);

/// From now on the simulator's transistor reports of the main amplifier at
/// `bus`.`module` carry result 1 for `transistor`, which the driver
/// reports as a failed transistor.
void failTransistor(UnitRig& rig, unsigned bus, unsigned module, unsigned transistor);

/// Starts the CDE unit on `rig` as the fixture's SetUp does (typed
/// VTA930CDE200, its interlock read from the ACB inputs, the main
/// amplifiers' drain switches off, trace cleared); a fatal test failure
/// when it does not come up so.
void prepareRfOldUnit(UnitRig& rig);

/// Public: the failure table's rows arrange their faults through it.
class RfOldOnTheRig : public ::testing::Test
{
public:
    using StepResults = std::vector<RfOldStepResult>;

    explicit RfOldOnTheRig(UnitRigOptions options = {});

    /// Started, the unit typed VTA930CDE200, its interlock read from the
    /// ACB inputs as the unit reads it, and the main amplifiers' drain
    /// switches off as the last RF off left them; trace and logbook empty.
    void SetUp() override;

    /// The steps of RF on in the owner's order until one fails; `before`
    /// runs before each step with its name.
    StepResults on(std::function<void(std::string const&)> const& before = {});
    /// Every step of RF off.
    StepResults off(std::function<void(std::string const&)> const& before = {});

    /// The driver's commands of the trace from `from` on.
    std::vector<std::string> commands(std::size_t from = 0);
    /// The size of the trace now, for commands(from).
    std::size_t traceMark();
    /// The unit's logbook entries (all types) from `from` on.
    std::vector<std::string> entries(std::size_t from = 0) const;
    std::size_t logbookMark() const;
    /// Whether the unit's error was set (SetError) since the last clear.
    bool unitError();
    void clearUnitCalls();

    /// A plant channel of a board: "acb" "adc" "VDD_NT0".
    kxmbsim::plant::Signal signal(std::string const& board, std::string const& table,
                                  std::string const& channel);
    /// The channel reads `value` whatever happens, until cleared.
    void stuck(std::string const& board, std::string const& table, std::string const& channel, double value);

    LogLines logs;
    UnitRig rig;
    RfOperateOld sequence;
    RfOldSettings settings = cdeUnitSettings();
};

} // namespace businesslogic::vtx::test
