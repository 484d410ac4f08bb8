#pragma once

#include <memory>

#include "unit/hw/PabsOld.h"

namespace businesslogic::vtx {

class AmpsOld;
class IAmpsOld;

/// The unit's old-generation hardware: the amplifier objects and the PABs,
/// both empty until the business process creates them. The unit hardware
/// owns it. Destroys the PABs first, then the amplifiers.
///
/// Threads: as the collections (no locks).
class HwOld
{
public:
    HwOld();
    ~HwOld();

    HwOld(HwOld const&) = delete;
    HwOld& operator=(HwOld const&) = delete;

    /// Both live as long as this object.
    AmpsOld& GetAmps();
    AmpsOld const& GetAmps() const;
    /// The same collection as the business process fills it.
    IAmpsOld& GetIAmps();
    IAmpsOld const& GetIAmps() const;

private:
    // Declared before pabs_, so destroyed after it.
    std::unique_ptr<AmpsOld> m_amps;

public:
    /// The PABs, reached directly.
    PabsOld pabs_;
};

} // namespace businesslogic::vtx
