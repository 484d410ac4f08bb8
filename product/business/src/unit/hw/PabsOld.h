#pragma once

#include <list>
#include <map>
#include <memory>

#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/PabOld.h"

namespace businesslogic::vtx {

/// The unit's old-generation PABs. Created empty with the old-generation
/// hardware; the business process creates each PAB and binds it. A PAB is
/// addressed by (number, 0). Every PAB created stays alive until the
/// collection goes, also one whose address was created again: the map then
/// points to the newer one.
///
/// Threads: no locks. PABs are created during start-up, before the RF
/// sequence, the fans and the calibration look them up. Pointers handed out
/// stay valid as long as the collection.
class PabsOld
{
public:
    PabsOld();
    ~PabsOld();

    PabsOld(PabsOld const&) = delete;
    PabsOld& operator=(PabsOld const&) = delete;

    /// A new PAB numbered by the address's bus, entered under `address`
    /// (replacing an earlier entry there) and returned.
    PabOld* createPab(hw::BusModule const& address);
    /// By address, in address order; valid as long as the collection.
    std::map<hw::BusModule, PabOld*> const& GetPabs() const;
    /// Disconnects every PAB of the map, in address order.
    void Reset() const;
    /// Whether PAB `index` exists; says nothing.
    bool PabExists(unsigned int index) const;
    /// PAB `index`; null (and an error line) when there is none.
    PabOld* GetPab(unsigned int index) const;

private:
    // Owns every PAB ever created, the newest at the front.
    std::list<std::unique_ptr<PabOld>> m_pabs;
    std::map<hw::BusModule, PabOld*> m_map;
};

} // namespace businesslogic::vtx
