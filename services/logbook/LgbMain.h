#pragma once

#include "Adapter.h"
#include "TarvelVop/component/vtx/LogbookComponent.h"
#include "lgb/Logbook.h"
#include "tarvel/commframework/Process.h"
#include "tarvel/system/Process.h"
#include "tarvel/zol/app/Main.h"

namespace lgb {

/// The logbook service: the component, then the logbook pair, then the
/// adapter; taken apart in the reverse order.
using Creator = tarvel::zol::app::BasicCreator<VTxLogbook, tarvel::vop::vtx::LogbookComponent, Adapter>;

class LgbMain
    : public tarvel::zol::app::Main<Creator, tarvel::system::Process, tarvel::commframework::Process>
{
public:
    using Main::Main;
};

} // namespace lgb
