#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace businesslogic::vtx {

/// The business view of one power-supply board (PAB) of the old hardware
/// generation. It never calls the hardware driver: the business process
/// binds the relay and drain-switch commands and feeds the board's
/// power-good line to SlotPowerGood. Found by its number, the bus of the
/// address it was created for.
///
/// Threads: the RF sequence switches, the fans read relayState on another
/// thread (hence the atomic), SlotPowerGood runs on the thread that
/// delivers the line. The two functions are set by the business process
/// during start-up and cleared by Reset at teardown.
class PabOld
{
public:
    using SwitchFunction = std::function<bool(bool)>;

    explicit PabOld(unsigned int index);

    PabOld(PabOld const&) = delete;
    PabOld& operator=(PabOld const&) = delete;

    /// "pab" and the number: "pab.0".
    std::string IdStr() const;

    void SetFuncRelayOn(SwitchFunction function);
    void SetFuncDrainSwOn(SwitchFunction function);
    /// Both functions emptied.
    void Reset();

    /// Keeps `on` in relayState first, whatever the command's result; false
    /// (logged) when the function is missing or fails.
    bool RelayOn(bool on);
    bool DrainSwOn(bool on) const;

    /// The board's flag: true means the supply is off ("true(off)"), so
    /// powerGood becomes its inverse.
    void SlotPowerGood(bool flag);

    /// The inverse of the last flag given to SlotPowerGood; false before.
    bool powerGood = false;
    /// The state last asked for with RelayOn; false before.
    std::atomic<bool> relayState{false};
    SwitchFunction funcRelayOn;
    SwitchFunction funcDrainSwOn;
    /// The PAB's number: the bus of its address.
    unsigned int index;
};

} // namespace businesslogic::vtx
