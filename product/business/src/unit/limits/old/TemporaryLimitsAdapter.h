#pragma once

#include "tarvel/zol/app/Adapter.h"

namespace businesslogic::vtx {

class ILimits;
class ILimitsOld;

/// Keeps the old generation's named limits equal to the unit's CDE limits:
/// whenever block 0 of the unit's limits holds a block of the CDE range
/// (once at construction, then on every change), its six currents and two
/// temperatures are copied into the old-generation limits (the low 32 bits
/// of each), each logged by them. An empty block or one of another range
/// changes nothing. Connected until destroyed.
///
/// Threads: the copy runs on the thread that changes block 0 (at
/// construction on the constructing thread). Both objects must outlive the
/// adapter.
class TemporaryLimitsAdapter : public tarvel::zol::app::Adapter
{
public:
    TemporaryLimitsAdapter(ILimits const& limits, ILimitsOld& limitsOld);
};

} // namespace businesslogic::vtx
