#pragma once

#include "unit/fans/IFansManager.h"

namespace businesslogic::vtx {

class Fans;

/// The fans manager of a unit of the old module generation: each cycle is
/// the unit's old fan control.
///
/// Threads: as Fans. The fans must outlive this object.
class FansManagerOld : public IFansManager
{
public:
    explicit FansManagerOld(Fans& fans);

    void manage() override;

private:
    Fans& m_fans;
};

} // namespace businesslogic::vtx
