#pragma once

namespace businesslogic::vtx {

/// The power-supply part of the new generation's RF on/off sequence: each
/// step runs one task per PAB of the unit, every task even after a failed
/// one, and answers whether all succeeded (true without PABs). The PABs
/// write their own logbook entries.
///
/// Threads: the RF sequence's, one step at a time. Exceptions of a PAB pass
/// to the caller and leave the step at once.
class IRfOperatePabs
{
public:
    virtual ~IRfOperatePabs() = default;

    /// Relays on.
    virtual bool onStep1() = 0;
    /// Drain switches on.
    virtual bool onStep2() = 0;
    /// Drain switches off, then a pause of 2 s for the supplies to fall
    /// (none when a drain switch failed); blocks for it.
    virtual bool offStep2() = 0;
    /// Relays off when `psOff`; otherwise true and no relay touched.
    virtual bool offStep3(bool psOff) = 0;
};

} // namespace businesslogic::vtx
