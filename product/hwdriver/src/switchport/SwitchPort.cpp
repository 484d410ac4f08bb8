/*
 * Commands the two positions of a switch port and keeps what was commanded apart from what was
 * reported. A command goes from setPosE1 or setPosE2 through _setPos to the MicroBlaze client and
 * is remembered once it succeeded. A pushed GPIO record goes through SwitchPorts::pushValue to
 * updatePositions of the port it names. Neither path touches the other's array, so the two can
 * differ.
 */
#include "switchport/SwitchPort.h"

#include <string>

#include "HwLog.h"
#include "board/Update.h"
#include "businesslogic/vtx/hw/Names.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "kxaddressmaps/AddressMaps.h"

namespace businesslogic::vtx::hw {

SwitchPort::SwitchPort(unsigned int number, IUBlaze& ublaze) : UBlazeClient("switchPort", ublaze), m_number(number)
{
}

bool SwitchPort::setPosE1(bool state)
{
    // The index is both the GPIO number in the command and the slot in m_commanded: posSet(0)
    // belongs to E1, posSet(1) to E2.
    return _setPos("setPosE1", 0, state);
}

bool SwitchPort::setPosE2(bool state)
{
    return _setPos("setPosE2", 1, state);
}

const ISwitchPort::PositionValue& SwitchPort::posSet(unsigned int index) const
{
    // An index above 1 throws std::out_of_range.
    return m_commanded.at(index);
}

const ISwitchPort::PositionValue& SwitchPort::posSigIn(unsigned int index) const
{
    return m_reported.at(index);
}

void SwitchPort::updatePositions(bool signal1, bool signal2)
{
    // Copied once, so that the comparison and the log text use the same values.
    const bool reported1 = m_reported[0];
    const bool reported2 = m_reported[1];
    if (reported1 == signal1 && reported2 == signal2) {
        return;
    }
    KX_HW_LOG(info, "updatePositions"
                        << " for SwPrt" << m_number << " from '" << reported2 << "|" << reported1 << "' to '" << signal2
                        << "|" << signal1 << "'");
    m_reported[0] = signal1;
    m_reported[1] = signal2;
}

bool SwitchPort::_setPos(const char* name, unsigned int index, bool state)
{
    // The arguments are port, index and state as text: setPosE2(true) on port 0 sends 0, 1, 1. A
    // failed command leaves the last commanded value in place.
    if (!Set(name, kxaddressmaps::command::swSetGPIO,
             {std::to_string(m_number), std::to_string(index), state ? "1" : "0"})) {
        return false;
    }
    m_commanded[index] = state;
    return true;
}

SwitchPorts::SwitchPorts(IUBlaze& ublaze)
    : m_ports{std::make_unique<SwitchPort>(0, ublaze), std::make_unique<SwitchPort>(1, ublaze)}
{
}

SwitchPorts::~SwitchPorts() = default;

ISwitchPort& SwitchPorts::port(unsigned int number)
{
    return *m_ports.at(number);
}

bool SwitchPorts::pushValue(const kxsharedmemory::gpiopv::AcbxSwitch& record)
{
    const unsigned int number = record.header.port;
    // Checked here so that a wrong port in a record gives a log line and false; the indexing
    // further down has no check of its own.
    if (number >= m_ports.size()) {
        KX_HW_LOG_1MIN(error, "got unknown switch port push value for port " << number);
        return false;
    }
    bool ok = true;
    std::array<bool, 2> states{};
    for (unsigned int channel = 0; channel < states.size(); ++channel) {
        if (detail::isChannelOk(record, channel)) {
            states[channel] = record.entries[channel].value != 0;
        } else {
            detail::printError("GPIO", channel, NameSwGpioIn);
            ok = false;
        }
    }
    // Tested after the loop so that both channels get their error logged. One bad channel drops
    // the whole record, because updatePositions takes the states as a pair.
    if (!ok) {
        return false;
    }
    m_ports[number]->updatePositions(states[0], states[1]);
    return true;
}

} // namespace businesslogic::vtx::hw
