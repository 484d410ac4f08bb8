#pragma once

namespace businesslogic::vtx {

struct AmpCallbacks;
struct PabCallbacks;
struct PdCallbacks;

/// The records the unit hardware hands to the modules it creates, one per
/// module kind. The references live as long as the holder; the modules
/// keep them, so the holder must outlive every module.
class IUnitHwCallbacks
{
public:
    virtual ~IUnitHwCallbacks() = default;

    virtual AmpCallbacks& ampCallbacks() = 0;
    virtual PabCallbacks& pabCallbacks() = 0;
    virtual PdCallbacks& pdCallbacks() = 0;
};

} // namespace businesslogic::vtx
