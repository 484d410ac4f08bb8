#pragma once

#include <memory>

#include "unit/hw/IUnitHwCallbacks.h"

namespace businesslogic::vtx {

struct LgbIfInterlockFunctions;

/// Owns the three callback records, each on the heap so that the
/// references the modules keep stay where they are. Every record carries
/// the unit's logbook functions; the amplifiers' RF-inhibit function is
/// empty until the unit hardware's init fills it.
///
/// Threads: filled on the start-up thread before any module exists; the
/// modules only read them afterwards.
class UnitHwCallbacks : public IUnitHwCallbacks
{
public:
    /// `functions` must outlive this object.
    explicit UnitHwCallbacks(LgbIfInterlockFunctions const& functions);
    ~UnitHwCallbacks() override;

    UnitHwCallbacks(UnitHwCallbacks const&) = delete;
    UnitHwCallbacks& operator=(UnitHwCallbacks const&) = delete;

    AmpCallbacks& ampCallbacks() override;
    PabCallbacks& pabCallbacks() override;
    PdCallbacks& pdCallbacks() override;

private:
    std::unique_ptr<AmpCallbacks> m_amp;
    std::unique_ptr<PabCallbacks> m_pab;
    std::unique_ptr<PdCallbacks> m_pd;
};

} // namespace businesslogic::vtx
