#pragma once

#include "unit/hw/AmpBase.h"

namespace businesslogic::vtx {

/// The representative of an amplifier that sits in another unit of the
/// device: its address carries that unit's index, and its gain command,
/// set by the business process, reaches the amplifier there. Otherwise an
/// AmpBase, with its threads.
class AmpReq : public AmpBase
{
public:
    AmpReq(UnitBusModule const& index, tarvel::vop::vtx::enums::AmpType type);
    ~AmpReq() override;
};

} // namespace businesslogic::vtx
