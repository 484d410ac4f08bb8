/*
 * Adds only a distinct type to AmpBase, which dynamic_cast can recognise.
 */
#include "unit/hw/AmpReq.h"

namespace businesslogic::vtx {

AmpReq::AmpReq(UnitBusModule const& index, tarvel::vop::vtx::enums::AmpType type) : AmpBase(index, type) {}

AmpReq::~AmpReq() = default;

} // namespace businesslogic::vtx
