#pragma once

#include "kxeepromdata2/types/Base.h"

namespace kxeepromdata2::types {

/// True for a serial number of the older style (number * 1000 + variant
/// digits): a stored value above 999999.
bool isOldStyle(unsigned int stored);

/// A serial number, at most 999999999. Values above 999999 are the older
/// style: the serial number times 1000 plus a variant in the last two digits.
class Serialnumber : public Base<unsigned int>
{
public:
    static constexpr unsigned int kMaximum = 999999999;

    Serialnumber() = default;
    /// Throws std::invalid_argument "serial number must be <= 999999999!".
    explicit Serialnumber(unsigned int stored);

    /// Older style: stored / 1000; else the stored value.
    unsigned int serialNumber() const;
    /// Older style: stored mod 100; else 0xFFFFFFFF.
    unsigned int variant() const;

    /// Older style "123456/89"; 0 "000000"; else plain decimal ("4711").
    std::string toString() const override;
    /// Accepts only texts of 6 or 9 characters (std::invalid_argument
    /// "serial number has invalid length! <n> != 6|9"); stores nothing on failure.
    void fromString(const std::string& text) override;
};

} // namespace kxeepromdata2::types
