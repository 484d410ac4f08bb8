/*
 * Holds the two port objects, numbers them at construction and hands them out by a range-checked
 * index.
 */
#include "unit/switchPort/SwitchPorts.h"

namespace businesslogic::vtx {

SwitchPorts::SwitchPorts()
{
    m_ports[0].Init(0);
    m_ports[1].Init(1);
}

void SwitchPorts::reset()
{
    for (auto& port : m_ports) {
        port.reset();
    }
}

SwitchPortSwitch& SwitchPorts::port(unsigned n)
{
    if (n >= m_ports.size()) {
        throwArrayOutOfRange(n, m_ports.size());
    }
    return m_ports[n];
}

} // namespace businesslogic::vtx
