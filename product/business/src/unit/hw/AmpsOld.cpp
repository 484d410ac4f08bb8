/*
 * Owns amplifier objects of two kinds in one map keyed by bus and module, and answers queries with
 * raw pointers into it. The list queries build on each other: GetIndexedBase resolves addresses,
 * GetPrePreOrPreBase filters by role, and BaseToVec or BaseToMap finally keeps only the AmpOld
 * modules. Creation must come before the look-ups, since the map has no lock.
 */
#include "unit/hw/AmpsOld.h"

#include "BusinessLog.h"
#include "unit/hw/AmpReq.h"
#include "unit/hw/IAmpBase.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx {

AmpsOld::AmpsOld() = default;

AmpsOld::~AmpsOld() = default;

void AmpsOld::Reset()
{
    // The objects stay in the map, so pointers handed out earlier remain valid after a reset.
    for (auto const& [address, amp] : m_amps) {
        amp->Reset();
    }
}

AmpsOld::BaseMap AmpsOld::GetPrePreOrPreReq() const
{
    BaseMap result;
    for (auto const& [address, amp] : m_amps) {
        // Both tests must hold: a preamplifier that is an own module is left out, and so is a
        // representative with another role.
        if (AmpHelper::IsRolePrePreOrPre(amp->Type()) && dynamic_cast<AmpReq*>(amp.get()) != nullptr) {
            result.emplace(address, amp.get());
        }
    }
    return result;
}

AmpOld* AmpsOld::CreateAmp(hw::BusModule const& address, AmpType type)
{
    KX_BL_LOG(info, "CreateAmp " << address << " " << type);
    // Assigning to an occupied address destroys the object there, whichever kind it was, and with
    // it the target of earlier pointers.
    m_amps[address] = std::make_unique<AmpOld>(address, type);
    return GetAmp(address);
}

void AmpsOld::CreateAmpReq(UnitBusModule const& address, AmpType type)
{
    KX_BL_LOG(info, "CreateAmpReq " << address << " " << type);
    // The key has no unit index, so representatives and own modules share one key space and a
    // later creation at the same bus and module replaces the earlier object.
    m_amps[address.busModule()] = std::make_unique<AmpReq>(address, type);
}

unsigned int AmpsOld::NumberOfRoleInstances(amp::Role role) const
{
    unsigned int count = 0;
    for (auto const& [address, amp] : m_amps) {
        // Representatives count too, because only the type's role is compared.
        if (AmpHelper::GetRole(amp->Type()) == role) {
            ++count;
        }
    }
    return count;
}

bool AmpsOld::AmpExists(hw::BusModule const& address) const
{
    // Unlike GetAmpBase, this logs nothing when the address is absent, which suits a plain check.
    return m_amps.contains(address);
}

IAmpBase* AmpsOld::GetAmpBase(hw::BusModule const& address) const
{
    auto const found = m_amps.find(address);
    if (found == m_amps.end()) {
        KX_BL_LOG(error, "GetAmpBase no base amp" << address);
        return nullptr;
    }
    return found->second.get();
}

AmpOld* AmpsOld::GetAmp(hw::BusModule const& address) const
{
    IAmpBase* const base = GetAmpBase(address);
    if (base == nullptr) {
        // GetAmpBase has already logged the missing address, so returning here keeps it to one
        // error line.
        return nullptr;
    }
    auto* const amp = dynamic_cast<AmpOld*>(base);
    if (amp == nullptr) {
        KX_BL_LOG(error, "GetAmp no amp" << address);
    }
    return amp;
}

AmpsOld::BaseMap AmpsOld::GetBase() const
{
    BaseMap result;
    for (auto const& [address, amp] : m_amps) {
        result.emplace(address, amp.get());
    }
    return result;
}

AmpsOld::AmpMap AmpsOld::Get() const
{
    return BaseToMap(GetBase());
}

std::vector<IAmpBase*> AmpsOld::GetIndexedBase(Addresses const& addresses) const
{
    std::vector<IAmpBase*> result;
    for (auto const& address : addresses) {
        if (IAmpBase* amp = GetAmpBase(address)) {
            result.push_back(amp);
        }
    }
    return result;
}

std::vector<IAmpBase*> AmpsOld::GetPrePreOrPreBase(Addresses const& addresses) const
{
    std::vector<IAmpBase*> result;
    for (IAmpBase* amp : GetIndexedBase(addresses)) {
        // No null check is needed, as GetIndexedBase has dropped the missing addresses.
        if (AmpHelper::IsRolePrePreOrPre(amp->Type())) {
            result.push_back(amp);
        }
    }
    return result;
}

std::vector<AmpOld*> AmpsOld::GetIndexed(Addresses const& addresses) const
{
    // With three addresses, one missing and one held by a representative, GetIndexedBase yields
    // two objects and the result is one module.
    return BaseToVec(GetIndexedBase(addresses));
}

std::vector<AmpOld*> AmpsOld::GetPrePreOrPre(Addresses const& addresses) const
{
    return BaseToVec(GetPrePreOrPreBase(addresses));
}

std::vector<AmpOld*> AmpsOld::BaseToVec(std::vector<IAmpBase*> const& amps)
{
    std::vector<AmpOld*> result;
    for (IAmpBase* amp : amps) {
        // dynamic_cast of a null pointer gives null, so null elements fall out with the
        // representatives.
        if (auto* module = dynamic_cast<AmpOld*>(amp)) {
            result.push_back(module);
        }
    }
    return result;
}

AmpsOld::AmpMap AmpsOld::BaseToMap(BaseMap const& amps)
{
    AmpMap result;
    for (auto const& [address, amp] : amps) {
        if (auto* module = dynamic_cast<AmpOld*>(amp)) {
            result.emplace(address, module);
        }
    }
    return result;
}

} // namespace businesslogic::vtx
