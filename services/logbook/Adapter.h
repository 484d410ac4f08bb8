#pragma once

#include "TarvelVop/component/vtx/LogbookComponent.h"
#include "lgb/Logbook.h"
#include "tarvel/zol/app/Adapter.h"

namespace lgb {

class Adapter;

/// Serves `logbook` on a consumer interface: ":clear", ":fetch" (the low 32
/// bits of "from" and "until") and ":fetchAll", and writes ":updated" true
/// then false on every change of the logbook.
void connectToInterface(Adapter& adapter, ILogbook& logbook,
                        tarvel::vop::vtx::logbook::ProvidedConsumerInterface& consumer);

/// Connects the two logbooks to the component's interfaces; destroying it
/// unpublishes the nodes (the newest first) and waits for the calls that
/// are running in them, so no call reaches a logbook after it.
class Adapter : private tarvel::zol::app::Adapter
{
public:
    Adapter(IVTxLogbook& logbooks, tarvel::vop::vtx::LogbookComponent& component);
    ~Adapter() override;

private:
    friend void connectToInterface(Adapter& adapter, ILogbook& logbook,
                                   tarvel::vop::vtx::logbook::ProvidedConsumerInterface& consumer);
};

} // namespace lgb
