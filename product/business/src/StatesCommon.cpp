/*
 * Folds the children's state values into the element's own record. A child's assignment runs a
 * slot here, the slot combines all children with the element's own `hwConfigValid`, and assigning
 * the result signals the element's listeners in turn. Validity feeds the summary: a changed own
 * `hwConfigValid` also leads to sumStateUpdate, through the slot connected in the constructor.
 * InitForChildren must have installed the children before their changes count.
 */
#include "StatesCommon.h"

#include <stdexcept>
#include <utility>

#include "BusinessLog.h"
#include "StatesLog.h"

namespace businesslogic::vtx {

using tarvel::vop::common::Tristate;

StatesCommon::StatesCommon(std::string const& element, StatesSignals& states)
    : m_name(element + ".states"), m_signals(states)
{
    // Assigned before the log slots are connected, so these starting values neither write change
    // lines here nor start a recomputation.
    m_signals.sumState = std::optional<Tristate>(Tristate::okay);
    m_signals.hwConfigValid = std::optional<bool>(true);
    states::connectChangeLogs(m_name, m_signals, m_connections, [this] { sumStateUpdate(); });
}

void StatesCommon::InitForChildren(std::unordered_map<unsigned, StatesSignals*> children)
{
    KX_BL_LOG(debug, "src/StatesCommon:InitForChildren " << m_name << " " << children.size() << " child/children");
    // All records are checked before anything is replaced or connected, so a null child throws
    // with the object still as it was.
    for (auto const& [index, child] : children) {
        if (child == nullptr) {
            throw std::invalid_argument(m_name + ": InitForChildren without a record for child " +
                                        std::to_string(index));
        }
    }
    // Installed before the connections are made, because a slot walks `m_children` as soon as a
    // child signals.
    m_children = std::move(children);
    for (auto const& [index, child] : m_children) {
        KX_BL_LOG(debug, "InitForChildren connecting dev" << index << ".States(" << static_cast<void const*>(child)
                                                            << ")->sumState");
        // The slots run inside the child's assignment: they read the
        // children and assign only this element's own values.
        m_connections.addConnection(child->sumState.connect([this, i = index](std::optional<Tristate> const& state) {
            KX_BL_LOG(info, "device" << i << ".sumState has changed to '" << states::stateText(state) << "'");
            sumStateUpdate();
        }));
        m_connections.addConnection(child->hwConfigValid.connect([this, i = index](std::optional<bool> const& valid) {
            KX_BL_LOG(info, "device" << i << ".hwConfigValid has changed to '"
                                     << (valid ? (*valid ? "1" : "0") : "empty_optional_value") << "'");
            hwConfUpdate();
        }));
    }
    // Children may have changed before their slots existed, so the sum is taken once without
    // waiting for a signal.
    sumStateUpdate();
}

void StatesCommon::sumStateUpdate()
{
    // An empty own value counts as not valid. With an own value of true and children okay and
    // warning, the result goes true, true, false, and the element becomes fault. The loop does not
    // stop at the first bad child, so the log shows every child's state.
    bool isOkay = m_signals.hwConfigValid.value().value_or(false);
    for (auto const& [index, child] : m_children) {
        // An empty child state counts as fault.
        Tristate const state = child->sumState.value().value_or(Tristate::fault);
        isOkay = isOkay && state == Tristate::okay;
        KX_BL_LOG(info, "isOkay = '" << isOkay << " (dev" << index << ".sumState = '" << states::stateText(state)
                                     << "')");
    }
    m_signals.sumState = std::optional<Tristate>(isOkay ? Tristate::okay : Tristate::fault);
}

void StatesCommon::hwConfUpdate()
{
    // Starting from the own value makes false stick: with children true and empty the result is
    // false, and when the empty one later turns true the fold starts from false and stays there.
    bool isValid = m_signals.hwConfigValid.value().value_or(false);
    for (auto const& [index, child] : m_children) {
        std::optional<bool> const valid = child->hwConfigValid.value();
        isValid = isValid && valid.value_or(false);
        KX_BL_LOG(info, "hwConfigValid = '" << isValid << " (dev" << index << ".hwConfValid = '"
                                            << states::flagText(valid) << "')");
    }
    // A change here runs the constructor's slot, which calls sumStateUpdate, so no direct call is
    // needed.
    m_signals.hwConfigValid = std::optional<bool>(isValid);
}

} // namespace businesslogic::vtx
