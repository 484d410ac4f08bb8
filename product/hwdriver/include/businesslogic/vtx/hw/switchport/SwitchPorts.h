#pragma once

#include <array>
#include <memory>

#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/switchport/ISwitchPort.h"
#include "kxsharedmemory/PvRecords.h"

namespace businesslogic::vtx::hw {

class SwitchPort;

/// The ACB's two RF switch ports.
///
/// Threads: port() from any thread; pushValue on the receive thread.
class SwitchPorts
{
public:
    /// `ublaze` must outlive the ports.
    explicit SwitchPorts(IUBlaze& ublaze);
    ~SwitchPorts();
    SwitchPorts(const SwitchPorts&) = delete;
    SwitchPorts& operator=(const SwitchPorts&) = delete;

    /// Port 0 or 1, as long as this object lives; a higher number throws
    /// std::out_of_range.
    ISwitchPort& port(unsigned int number);

    /// Takes over a switch record: true when its port exists and both
    /// position channels were valid; otherwise nothing changes (logged).
    bool pushValue(const kxsharedmemory::gpiopv::AcbxSwitch& record);

private:
    std::array<std::unique_ptr<SwitchPort>, 2> m_ports;
};

} // namespace businesslogic::vtx::hw
