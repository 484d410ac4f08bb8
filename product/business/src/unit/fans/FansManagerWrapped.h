#pragma once

#include <memory>

#include "unit/fans/IFansManager.h"

namespace businesslogic::vtx {

class IAcbIn;
class IAcbOut;
class IAmps;
class IFanSpeeds;
class IFansManagerHelper;
class IPabs;
class ISystemUnitSettings;
class IUnit;

/// The fans manager of a unit of the new module generation, assembled: the
/// fan-speed table of the FG range (for every unit), a FansManagerHelper
/// over the unit, its ACB views and settings, with the functions it
/// forwards to installed here from the amplifier modules, the power
/// supplies and the unit, and the FansManager over the two.
///
/// What the installed functions do: one defective fan is W78 and the unit
/// state warning (unless it is in fault); all fitted fans defect is E79 and
/// the unit's error; no defect resets the unit's fan warnings; the mode-2
/// speed is the larger mean temperature of the preamplifiers and of the
/// main amplifiers times 1.5 minus 20 percent; the highest temperature is
/// the largest module maximum (+infinity, so full speed, when modules
/// report none); the power supply is the relay of the PAB at 0.0 (E82 when
/// it is missing or refuses).
///
/// Threads: manage on the business core's timer thread only. The installed
/// functions hold the unit, the ACB views, the amplifier and PAB
/// collections and the settings by reference: all must outlive this
/// object. The modules' and the logbook's exceptions pass to the caller.
class FansManagerWrapped : public IFansManager
{
public:
    FansManagerWrapped(IUnit& unit, IAcbIn& acbIn, IAcbOut& acbOut, IAmps& amps, IPabs& pabs,
                       ISystemUnitSettings const& settings);
    /// The manager first, then the helper, then the table.
    ~FansManagerWrapped() override;
    FansManagerWrapped(FansManagerWrapped const&) = delete;
    FansManagerWrapped& operator=(FansManagerWrapped const&) = delete;

    void manage() override;

private:
    std::unique_ptr<IFanSpeeds> m_fanSpeeds;
    std::unique_ptr<IFansManagerHelper> m_helper;
    std::unique_ptr<IFansManager> m_fansManager;
};

} // namespace businesslogic::vtx
