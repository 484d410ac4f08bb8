#pragma once

#include <map>
#include <memory>
#include <vector>

#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/amps/IAmp.h"
#include "unit/hw/amps/IAmps.h"

namespace businesslogic::vtx {

/// The collection of the unit's new-generation amplifier modules, owned and
/// keyed by slot. Pre and main amplifiers are told apart by their
/// interface (IAmpPre, IAmpMain), not by their type. Threads: as IAmps.
class Amps : public IAmps
{
public:
    Amps();
    ~Amps() override;

    Amps(Amps const&) = delete;
    Amps& operator=(Amps const&) = delete;

    /// Files `amp` under its addr() ("add amp0.3" at info level). A second
    /// module at an occupied slot is refused with the error line
    /// "add amp0.3 already contained" and destroyed; null is ignored.
    void add(std::unique_ptr<IAmp> amp);

    std::vector<IAmpPre const*> getPres() const override;
    std::vector<IAmpMain const*> getMains() const override;
    std::vector<IAmpPre*> getPres() override;
    std::vector<IAmpMain*> getMains() override;
    IAmpPre* getPre(hw::BusModule const& address) const override;
    IAmpMain* getMain(hw::BusModule const& address) const override;

private:
    template <class Kind>
    std::vector<Kind*> _ofKind() const;
    template <class Kind>
    Kind* _at(hw::BusModule const& address) const;

    std::map<hw::BusModule, std::unique_ptr<IAmp>> m_amps;
};

} // namespace businesslogic::vtx
