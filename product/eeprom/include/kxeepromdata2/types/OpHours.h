#pragma once

#include "kxeepromdata2/types/Base.h"

namespace kxeepromdata2::types {

/// Operating hours (bits 0-17, 0-262143) and switch cycles (bits 18-31,
/// 0-16383) in 32 bits. Text form "hours/cycles".
class OpHours : public Base<unsigned int>
{
public:
    static constexpr unsigned int kHoursMask = 0x3FFFF;
    static constexpr unsigned int kCyclesShift = 18;

    OpHours() = default;
    explicit OpHours(unsigned int stored) : Base(stored) {}
    /// `cycles` keeps its low 14 bits.
    OpHours(unsigned int hours, unsigned short cycles) : Base(getValue(hours, cycles)) {}

    static unsigned int getValue(unsigned int hours, unsigned short cycles);

    unsigned int hours() const { return m_value & kHoursMask; }
    unsigned int cycles() const { return m_value >> kCyclesShift; }
    void setHours(unsigned int hours);
    void setCycles(unsigned int cycles);

    /// Hours + 1; 262143 wraps to 0; cycles untouched.
    void addOneHour();
    /// Cycles + 1; 16383 wraps to 0; hours untouched.
    void addOneCylce();

    std::string toString() const override;
    /// "hours/cycles": hours (modulo 2^18) are set before the cycles are
    /// read, so a bad cycles part leaves the hours changed. Further "/" parts
    /// are ignored.
    void fromString(const std::string& text) override;
};

} // namespace kxeepromdata2::types
