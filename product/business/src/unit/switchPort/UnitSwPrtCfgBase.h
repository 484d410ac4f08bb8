#pragma once

#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/structs/SwitchPortConfigGetAllResult.h"

namespace businesslogic::vtx {

/// Which RF switch each of a unit's two switch ports drives and for what,
/// and the move of one port's switch to a position. The local unit's is
/// UnitSwPrtCfg, a unit of another process's UnitSwPrtCfgReq; the device's
/// switch-port service uses both through this interface.
class UnitSwPrtCfgBase
{
public:
    using GetAllResult = tarvel::vop::vtx::structs::SwitchPortConfigGetAllResult;

    /// Named `name` and ".SwPrtCfg".
    explicit UnitSwPrtCfgBase(std::string const& name) : m_name(name + ".SwPrtCfg") {}
    virtual ~UnitSwPrtCfgBase() = default;

    UnitSwPrtCfgBase(UnitSwPrtCfgBase const&) = delete;
    UnitSwPrtCfgBase& operator=(UnitSwPrtCfgBase const&) = delete;

    /// The unit's configuration; a failure is an entry with an error message.
    virtual std::vector<GetAllResult> GetAll() = 0;
    /// Moves the switch of `port` (0 or 1) to `position` (SwitchPortPositions);
    /// empty on success, else the error text.
    virtual std::string PositionSet(unsigned port, unsigned position) = 0;

    std::string const& name() const { return m_name; }

private:
    std::string const m_name;
};

/// "{switchType: <type> - switchUse: <use>, switchType: ... - switchUse: ...}".
std::string configsText(tarvel::vop::vtx::arrays::ArraySwitchPortConfig2 const& configs);

} // namespace businesslogic::vtx
