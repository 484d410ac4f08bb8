#pragma once

#include <array>
#include <iosfwd>

#include "businesslogic/vtx/hw/typeplate/ITypePlate.h"
#include "businesslogic/vtx/hw/typeplate/PcbTypeplate.h"

namespace businesslogic::vtx::hw {

namespace enums {

/// The further PCBs of an FG main amplifier, each with its own EEPROM block.
enum class FMainAmpPcbs : unsigned int
{
    mic1 = 0,
    mic2 = 1,
    mic3 = 2,
    sdb = 3,
};

/// Every PCB, in the order every loop over them follows.
inline constexpr std::array<FMainAmpPcbs, 4> kFMainAmpPcbs{FMainAmpPcbs::mic1, FMainAmpPcbs::mic2,
                                                          FMainAmpPcbs::mic3, FMainAmpPcbs::sdb};

/// Writes "mic1", "mic2", "mic3" or "sdb"; throws std::out_of_range
/// ("_Map_base::at") for any other value.
std::ostream& operator<<(std::ostream& out, FMainAmpPcbs pcb);

} // namespace enums

/// An amplifier module's typeplate: the board identity and the record of
/// its main PCB (EEPROM block 10000).
class ITypePlateAmp : public ITypePlate
{
public:
    /// The main PCB's published record.
    virtual const PcbTypeplate& pcb() const = 0;
    /// Its setters and store function.
    virtual const PcbTypeplateSet& pcbSet() const = 0;
};

/// An FG main amplifier's typeplate: also the records of its four further
/// PCBs (blocks 10001 to 10004).
class ITypePlateAmpFg : public ITypePlateAmp
{
public:
    /// Throws std::out_of_range for a value outside FMainAmpPcbs.
    virtual const PcbTypeplate& pcbF(enums::FMainAmpPcbs pcb) const = 0;
    /// Throws std::out_of_range for a value outside FMainAmpPcbs.
    virtual const PcbTypeplateSet& pcbFSet(enums::FMainAmpPcbs pcb) const = 0;
};

} // namespace businesslogic::vtx::hw
