#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/IAmpsOld.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

/// The unit's old-generation amplifier objects by address (bus, then
/// module): the own modules (AmpOld) and the representatives of other
/// units' amplifiers (AmpReq). What is a module and what a representative
/// is decided by dynamic casts. Lists and maps come in address order; a
/// missing address is logged by the look-ups and skipped by the lists.
/// Nothing throws.
///
/// Threads: no locks. The business process fills the collection during
/// start-up (and a representative when another unit appears); the other
/// operations read it afterwards. Pointers handed out are valid until the
/// same address is created again or the collection is destroyed.
class AmpsOld : public IAmpsOld
{
public:
    using AmpType = tarvel::vop::vtx::enums::AmpType;
    using BaseMap = std::map<hw::BusModule, IAmpBase*>;
    using AmpMap = std::map<hw::BusModule, AmpOld*>;
    using Addresses = std::set<hw::BusModule>;

    AmpsOld();
    ~AmpsOld() override;

    AmpsOld(AmpsOld const&) = delete;
    AmpsOld& operator=(AmpsOld const&) = delete;

    void Reset() override;
    BaseMap GetPrePreOrPreReq() const override;
    /// Logs "CreateAmp <bus>.<module> <type>"; answers GetAmp(address).
    AmpOld* CreateAmp(hw::BusModule const& address, AmpType type) override;
    /// Logs "CreateAmpReq .<unit>.<bus>.<module> <type>".
    void CreateAmpReq(UnitBusModule const& address, AmpType type) override;

    /// The entries whose type has `role`.
    unsigned int NumberOfRoleInstances(amp::Role role) const;
    bool AmpExists(hw::BusModule const& address) const;
    /// The object at `address`; null with the error line "GetAmpBase no
    /// base amp<bus>.<module>" when there is none.
    IAmpBase* GetAmpBase(hw::BusModule const& address) const;
    /// The module at `address`; null when there is none (GetAmpBase's
    /// line) or it is a representative ("GetAmp no amp<bus>.<module>").
    AmpOld* GetAmp(hw::BusModule const& address) const;
    /// Every object.
    BaseMap GetBase() const;
    /// The modules; representatives left out.
    AmpMap Get() const;
    /// The objects at `addresses`, in their order; a missing one is logged
    /// and left out.
    std::vector<IAmpBase*> GetIndexedBase(Addresses const& addresses) const;
    /// Of those, the pre-preamplifiers and preamplifiers.
    std::vector<IAmpBase*> GetPrePreOrPreBase(Addresses const& addresses) const;
    /// GetIndexedBase and GetPrePreOrPreBase without representatives.
    std::vector<AmpOld*> GetIndexed(Addresses const& addresses) const;
    std::vector<AmpOld*> GetPrePreOrPre(Addresses const& addresses) const;

    /// The elements that are AmpOld modules, in order; representatives and
    /// null pointers are left out.
    static std::vector<AmpOld*> BaseToVec(std::vector<IAmpBase*> const& amps);
    /// The entries that are AmpOld modules; representatives and null
    /// pointers are left out.
    static AmpMap BaseToMap(BaseMap const& amps);

private:
    std::map<hw::BusModule, std::unique_ptr<IAmpBase>> m_amps;
};

} // namespace businesslogic::vtx
