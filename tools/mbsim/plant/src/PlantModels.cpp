/*
 * Registers board models that are tied to one shared plant. The registry's factories wrap each
 * model in Coupled, which passes the model's outputs to the plant after a command it carried out
 * and again before records, and then lets the plant set the board's channels. Since the boards
 * share the plant, a rule can let an output on one board act on a channel of another. A scenario
 * without a plant gets the ordinary built-in models instead.
 */
#include "kxmbsim/plant/PlantModels.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/models/BuiltinModels.h"
#include "kxmbsim/models/MainAmpModels.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/models/PdModels.h"
#include "kxmbsim/models/PreAmpModels.h"

namespace kxmbsim {

namespace {

using plant::OutputValues;

// Keeps the container's order, so a position in the result is the index by which a rule's output
// refers to it.
template <typename Values>
std::vector<double> numbers(const Values& values)
{
    std::vector<double> out;
    out.reserve(values.size());
    for (const auto& value : values) {
        // The branch has to be chosen at compile time, because a plain number has no member named
        // value. The decay strips the const reference that the loop variable adds to the type.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, models::DacEntry>) {
            out.push_back(static_cast<double>(value.value));
        } else {
            out.push_back(static_cast<double>(value));
        }
    }
    return out;
}

// Each model's outputs as its public state holds them.
std::vector<OutputValues> outputsOf(const models::AcbModel& m)
{
    // The kind names must be among gpio, register, poti and dac, as the plant's parser accepts no
    // others in a rule.
    return {{"gpio", numbers(m.gpioOutputs)}, {"register", numbers(m.registers)}, {"poti", numbers(m.potis)}};
}

std::vector<OutputValues> outputsOf(const models::PabModel& m)
{
    return {{"gpio", numbers(m.gpioOutputs)}};
}

std::vector<OutputValues> outputsOf(const models::MainAmpModel& m)
{
    return {{"gpio", numbers(m.gpioOutputs)}, {"dac", numbers(m.dacs)}};
}

std::vector<OutputValues> outputsOf(const models::MainAmpCdeModel& m)
{
    // The cast selects the overload for the base class; without it this function would call itself
    // without end.
    auto values = outputsOf(static_cast<const models::MainAmpModel&>(m));
    values.push_back({"poti", numbers(m.potis)});
    return values;
}

std::vector<OutputValues> outputsOf(const models::PreAmpCdeModel& m)
{
    // This model has a single poti, which is reported as a list of one and so has index 0.
    return {{"gpio", numbers(m.gpioOutputs)}, {"dac", numbers(m.dacs)}, {"poti", {static_cast<double>(m.poti)}}};
}

std::vector<OutputValues> outputsOf(const models::PreAmpFgModel& m)
{
    return {{"gpio", numbers(m.gpioOutputs)}, {"dac", numbers(m.dacs)}, {"poti", numbers(m.potis)}};
}

std::vector<OutputValues> outputsOf(const models::PdCdeModel& m)
{
    return {{"poti", numbers(m.potis)}};
}

std::vector<OutputValues> outputsOf(const models::PdFgModel& m)
{
    return {{"gpio", numbers(m.gpioOutputs)}, {"poti", numbers(m.potis)}};
}

/// The latching RF switches on the ACB's switch ports: a pulse on output k
/// moves a switch to position k, and its inputs report that position alone
/// until the other output pulses (none before the first pulse). Mirrored
/// ports keep the ACB model's inputs.
class LatchingSwitches
{
public:
    using Kinds = decltype(plant::Options::switchPorts);
    using Outputs = decltype(models::AcbModel::switchOutputs);

    explicit LatchingSwitches(const Kinds& kinds) : m_kinds(kinds) {}

    /// Their records go out as soon as a position changes.
    void markTables(std::vector<PvTable>& tables) const
    {
        // Tables are matched by name, and the flag is only ever set here, so a mirrored port's
        // table keeps the setting the model gave it.
        for (PvTable& table : tables) {
            for (std::size_t port = 0; port < m_kinds.size(); ++port) {
                if (latching(port) && table.name == models::kSwitchPortTables[port]) {
                    table.sendOnChange = true;
                }
            }
        }
    }

    /// After a command that moved the outputs from `before` to `after`.
    void follow(const Outputs& before, const Outputs& after, IBoardContext& ctx)
    {
        for (std::size_t port = 0; port < m_kinds.size(); ++port) {
            if (!latching(port)) {
                continue;
            }
            // Only a rising output moves the switch. With before {0,0} and after {0,1} the
            // position becomes 1; when the output falls again, {0,1} to {0,0}, the position stays
            // 1. If both rise in one command, the later output, 1, wins.
            for (unsigned k = 0; k < 2; ++k) {
                if (after[port][k] && !before[port][k]) {
                    m_position[port] = k;
                }
            }
            // Both inputs are written after each command, even if nothing moved. Position 1 gives
            // input 0 the value 0.0 and input 1 the value 1.0; an unset position equals neither k,
            // so both are 0.0.
            for (unsigned k = 0; k < 2; ++k) {
                const bool at = m_position[port] == k;
                ctx.setProcessValue(models::kSwitchPortTables[port], k, ChannelValue{at ? 1.0 : 0.0, 0, true});
            }
        }
    }

private:
    bool latching(std::size_t port) const { return m_kinds[port] == plant::Options::SwitchPort::Latching; }

    const Kinds m_kinds;
    std::array<std::optional<unsigned>, 2> m_position;
};

/// A built-in model that tells the plant its outputs after each command it
/// carried out (at the clock's time, which is when the command is served)
/// and before its records (which also catches changes by text commands and
/// by tests), then takes its channels from the plant.
template <typename Base>
class Coupled final : public Base
{
public:
    template <typename... Args>
    explicit Coupled(std::shared_ptr<plant::Plant> plant, Args&&... args)
        : Base(std::forward<Args>(args)...), m_plant(std::move(plant)), m_switches(m_plant->options().switchPorts)
    {
    }

    // Only the ACB model has its handlers wrapped. The wrapped handlers refer to this object, so
    // they must not be called after it is gone.
    std::vector<TextCommand> textCommands() const override
    {
        auto commands = Base::textCommands();
        if constexpr (std::is_same_v<Base, models::AcbModel>) {
            // The engine serves the commands through the model it asked, so
            // this object is writable while they run.
            auto& self = const_cast<Coupled&>(*this);
            for (TextCommand& command : commands) {
                command.handler = [&self, served = std::move(command.handler)](const std::vector<std::string>& args,
                                                                              IBoardContext& ctx) {
                    // The outputs must be copied before the model's handler runs, since the
                    // handler changes them in place and the pulse is found by comparing the two
                    // states. A handler that throws leaves the switch positions untouched.
                    const auto before = self.switchOutputs;
                    auto words = served(args, ctx);
                    self.m_switches.follow(before, self.switchOutputs, ctx);
                    return words;
                };
            }
        }
        return commands;
    }

    std::vector<PvTable> pvTables() const override
    {
        auto tables = Base::pvTables();
        m_switches.markTables(tables);
        return tables;
    }

    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override
    {
        const bool done = Base::hwAccess(command, ctx);
        if (done) {
            // The cast makes the overload go by the model's own type. A model without an overload,
            // such as MainAmpFgModel, is taken through that of a base class. A command the model
            // did not carry out reports nothing.
            m_plant->outputs(ctx.slot(), outputsOf(static_cast<const Base&>(*this)));
        }
        return done;
    }

    void beforeRecords(std::chrono::steady_clock::time_point now, IBoardContext& ctx) override
    {
        // The outputs go first, so that apply works from the state the model has now; both calls
        // get the same time.
        m_plant->outputs(ctx.slot(), outputsOf(static_cast<const Base&>(*this)), now);
        m_plant->apply(ctx.slot(), now, ctx);
    }

private:
    // Must stay declared before m_switches: members are initialised in this order, and the switch
    // kinds are read through m_plant once the constructor's argument has been moved into it.
    const std::shared_ptr<plant::Plant> m_plant;
    LatchingSwitches m_switches;
};

template <typename Model, typename... Args>
void add(BoardModelRegistry& registry, const std::shared_ptr<plant::Plant>& plant, unsigned major, unsigned type,
         Args... args)
{
    // The factory makes a new model at each call, while the plant stays shared. The extra
    // arguments are copied into the factory because it runs after this function has returned.
    registry.add(major, type, [plant, args...](const BoardSlot&, unsigned) {
        return std::make_unique<Coupled<Model>>(plant, args...);
    });
}

template <typename Model>
void addMainAmp(BoardModelRegistry& registry, const std::shared_ptr<plant::Plant>& plant, unsigned type)
{
    registry.add(kMajorAmp, type, [plant](const BoardSlot&, unsigned) {
        auto model = std::make_unique<Coupled<Model>>(plant);
        // Set here, before the registry's caller gets the model, as the option is a member and not
        // a constructor argument.
        model->couplesDrainCurrents = true;
        return model;
    });
}

} // namespace

std::shared_ptr<const BoardModelRegistry> plantModels(std::shared_ptr<plant::Plant> plant)
{
    auto registry = std::make_shared<BoardModelRegistry>();
    add<models::AcbModel>(*registry, plant, kMajorAcb, models::kAcbType);
    addMainAmp<models::MainAmpCdeModel>(*registry, plant, models::kMainAmpCdeType);
    addMainAmp<models::MainAmpFgModel>(*registry, plant, models::kMainAmpFgType);
    add<models::PreAmpCdeModel>(*registry, plant, kMajorAmp, models::kPreAmpCdeType);
    add<models::PreAmpFgModel>(*registry, plant, kMajorAmp, models::kPreAmpFType);
    add<models::PreAmpFgModel>(*registry, plant, kMajorAmp, models::kPreAmpFgType);
    const models::PabModelOptions pab{.statusFollowsRelay = true};
    // The three PAB types share one model and the same options.
    for (unsigned type = 1; type <= 3; ++type) {
        add<models::PabModel>(*registry, plant, kMajorPab, type, pab);
    }
    add<models::PdCdeModel>(*registry, plant, kMajorPd, models::kPdCdeInternalType);
    add<models::PdCdeModel>(*registry, plant, kMajorPd, models::kPdCdeCombinerType);
    add<models::PdFgModel>(*registry, plant, kMajorPd, models::kPdFgType);
    return registry;
}

// Without a plant in the scenario the clock goes unused and the result's plant and commands keep
// their defaults. Otherwise the models and the commands get the same plant, so a fault added by a
// command shows in the boards' channels.
ScenarioModels scenarioModels(const Scenario& scenario, std::shared_ptr<IClock> clock)
{
    ScenarioModels result;
    if (!scenario.plant) {
        result.models = builtinModels();
        return result;
    }
    result.plant = std::make_shared<plant::Plant>(scenario, std::move(clock));
    result.models = plantModels(result.plant);
    result.commands = plantCommands(result.plant);
    return result;
}

} // namespace kxmbsim
