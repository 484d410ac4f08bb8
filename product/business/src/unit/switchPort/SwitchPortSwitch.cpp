/*
 * Turns a requested port position into two on/off calls of the installed setters, and combines the
 * reported input flags into a position of the same coding. positionSet orders the two calls by the
 * position reported at that moment, and positionSet_ makes each call through a copy of the setter.
 * Setters have to be installed before a set can succeed.
 */
#include "unit/switchPort/SwitchPortSwitch.h"

#include <cstdio>
#include <stdexcept>

#include "helper/Out.h"

namespace businesslogic::vtx {

namespace {

constexpr std::size_t NoOfOutputs = 2;

void checkOutput(unsigned output)
{
    if (output >= NoOfOutputs) {
        throwArrayOutOfRange(output, NoOfOutputs);
    }
}

} // namespace

void throwArrayOutOfRange(std::size_t n, std::size_t size)
{
    char text[96];
    std::snprintf(text, sizeof text, "array::at: __n (which is %zu) >= _Nm (which is %zu)", n, size);
    throw std::out_of_range(text);
}

SwitchPortPositions SwitchPortSwitch::positionGet() const
{
    // Only input 0 active gives 1, only input 1 gives 2, both give 3.
    return (m_positions[0].load() ? 1U : 0U) | (m_positions[1].load() ? 2U : 0U);
}

void SwitchPortSwitch::positionUpdate(unsigned input, bool active)
{
    m_positions.at(input).store(active);
}

void SwitchPortSwitch::positionSet(Setter output1, Setter output2)
{
    m_positionSetters[0] = std::move(output1);
    m_positionSetters[1] = std::move(output2);
}

bool SwitchPortSwitch::positionSet(SwitchPortPositions positions)
{
    SwitchPortPositions const current = positionGet();
    if (positions == 1 && (current & 2U) != 0) {
        // Input 2 active: release output 2 before output 1 comes on.
        bool const off = positionSet_(1, false);
        bool const on = positionSet_(0, true);
        return off && on;
    }
    // Output 1 first: from position 1 to 2 it is the one that goes off.
    bool const first = positionSet_(0, (positions & 1U) != 0);
    // Both calls are made before the results are combined, so a failure of the first output does
    // not skip the second.
    bool const second = positionSet_(1, (positions & 2U) != 0);
    return first && second;
}

void SwitchPortSwitch::positionSet_(unsigned output, Setter setter)
{
    checkOutput(output);
    m_positionSetters[output] = std::move(setter);
}

bool SwitchPortSwitch::positionSet_(unsigned output, bool on)
{
    // The port shows as "?" as long as Init has not given it number 0 or 1.
    std::string const name = std::string("positionSet_ SwitchPort") +
                             (m_index < NoOfOutputs ? std::to_string(m_index) : std::string("?")) + ".Out" +
                             std::to_string(output);
    checkOutput(output);
    Setter const setter = m_positionSetters[output];
    return Out<bool>(name, setter, on);
}

void SwitchPortSwitch::reset()
{
    m_positionSetters[0] = nullptr;
    m_positionSetters[1] = nullptr;
}

} // namespace businesslogic::vtx
