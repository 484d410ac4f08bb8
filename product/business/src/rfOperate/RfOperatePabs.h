#pragma once

#include <functional>
#include <vector>

#include "rfOperate/IRfOperatePabs.h"

namespace businesslogic::vtx {

class IPab;
class IPabs;

/// The PAB steps over the unit's PAB collection: one task per PAB in slot
/// order, run through executeAll. The pause after the drain switches went
/// off is a helper::Sleeper, so it passes on the product's clock (fake time
/// in tests).
///
/// Threads and exceptions as IRfOperatePabs. The collection must outlive
/// the object.
class RfOperatePabs : public IRfOperatePabs
{
public:
    using Operation = std::function<bool(IPab&)>;

    explicit RfOperatePabs(IPabs& pabs);
    ~RfOperatePabs() override;

    bool onStep1() override;
    bool onStep2() override;
    bool offStep2() override;
    bool offStep3(bool psOff) override;

    /// Every PAB of the collection, in slot order.
    std::vector<IPab*> pabs() const;
    /// One task per PAB calling `operation`; executeAll under `name`.
    bool execute(char const* name, Operation const& operation) const;

private:
    IPabs& m_pabs;
};

} // namespace businesslogic::vtx
