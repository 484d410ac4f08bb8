#pragma once

namespace kxtypeplate {
class IdentStatisticTypeplate;
struct SetIdentModification;
} // namespace kxtypeplate

namespace businesslogic::vtx::hw {

/// The typeplate of one board: its identity, statistics and service codes
/// from the board's EEPROM, published, with their setters.
///
/// Threads: `read` during the board's initialisation; the setters of
/// `boardSet` from any thread once `read` succeeded. Nothing throws.
class ITypePlate
{
public:
    virtual ~ITypePlate() = default;

    /// Reads the typeplate from the EEPROM and publishes it; false when the
    /// identity could not be read (and no defaults stand in for it) or a
    /// board-specific block was missing.
    virtual bool read() = 0;
    /// The identity block could be read when the typeplate was set up.
    virtual bool isInitialized() const = 0;
    /// The published values; valid as long as the typeplate.
    virtual const kxtypeplate::IdentStatisticTypeplate& board() const = 0;
    /// The setters that change and store the identity and the service codes.
    virtual const kxtypeplate::SetIdentModification& boardSet() const = 0;
};

} // namespace businesslogic::vtx::hw
