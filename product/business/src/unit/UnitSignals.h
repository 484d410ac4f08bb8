#pragma once

#include <optional>

#include "TarvelVop/converter/common/Tristate.h"
#include "TarvelVop/converter/vtx/arrays/VectorAmpBiasCurrents.h"
#include "TarvelVop/converter/vtx/enums/LocalRemote.h"
#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

/// The observable values of the local unit, from which the business
/// process publishes the unit interface (":on", ":rfOperate", ...). Only
/// the unit writes them; any thread may read them and connect (see Value).
/// The unit keeps the record at one address for its life.
struct UnitSignals
{
    template <typename T>
    using Always = tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>;
    template <typename T>
    using OnChange = tarvel::system::signals::Value<T, tarvel::system::signals::AssignOnlyOnChange<2>>;

    UnitSignals() = default;
    UnitSignals(UnitSignals const&) = delete;
    UnitSignals& operator=(UnitSignals const&) = delete;

    /// The unit is on; the unit sets it at construction, Off clears it.
    Always<bool> on{false};
    Always<tarvel::vop::vtx::enums::StateRfOperate> rfOperate{tarvel::vop::vtx::enums::StateRfOperate::off};
    /// Empty until the first report.
    OnChange<std::optional<bool>> interlock1Open;
    OnChange<std::optional<bool>> interlock2Open;
    Always<tarvel::vop::common::Tristate> state{tarvel::vop::common::Tristate::okay};
    Always<bool> errorCausedByOwnUnit{false};
    Always<tarvel::vop::vtx::enums::LocalRemote> local{tarvel::vop::vtx::enums::LocalRemote::local};
    /// The operating-point bias currents of the amplifiers.
    Always<tarvel::vop::vtx::arrays::VectorAmpBiasCurrents> ampCurrOpA;
};

} // namespace businesslogic::vtx
