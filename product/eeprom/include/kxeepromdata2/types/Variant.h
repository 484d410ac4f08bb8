#pragma once

#include "kxeepromdata2/types/Base.h"

namespace kxeepromdata2::types {

/// Returns `value`, or throws std::invalid_argument "variant must be <= 99!".
unsigned int checkValue(unsigned int value);

/// A variant number 0-99 in one byte. Text form: two digits ("07").
class Variant : public Base<unsigned char>
{
public:
    Variant() = default;
    /// Throws std::invalid_argument "variant must be <= 99!" from 100.
    explicit Variant(unsigned char stored);

    std::string toString() const override;
    /// Checks the range before storing anything.
    void fromString(const std::string& text) override;
};

} // namespace kxeepromdata2::types
