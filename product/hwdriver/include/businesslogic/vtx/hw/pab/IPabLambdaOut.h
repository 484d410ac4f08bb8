#pragma once

namespace businesslogic::vtx::hw {

/// Switches a PAB's relay and drain switch. Each call sends one
/// hardware-access command and blocks until the MicroBlaze acknowledged it
/// (at most the link's time-outs); false when it was not carried out. No
/// state is kept. Any thread; nothing throws.
class IPabLambdaOut
{
public:
    virtual ~IPabLambdaOut() = default;

    virtual bool relayOn(bool on) = 0;
    virtual bool drainSwOn(bool on) = 0;
};

} // namespace businesslogic::vtx::hw
