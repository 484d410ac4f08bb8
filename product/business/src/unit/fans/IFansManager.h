#pragma once

namespace businesslogic::vtx {

/// The fan control and supervision of one unit, one cycle per call of
/// manage from the unit's periodic work (every 500 ms). The implementation
/// depends on the generation of the unit's amplifier modules.
///
/// Threads: the business core's timer thread only.
class IFansManager
{
public:
    virtual ~IFansManager() = default;

    /// One cycle: supervise the fans, then set their speed.
    virtual void manage() = 0;
};

} // namespace businesslogic::vtx
