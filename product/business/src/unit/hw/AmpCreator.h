#pragma once

#include <memory>

#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/BaseCreator.h"

namespace businesslogic::vtx {

class Amps;
class IAmp;

/// Builds a business module for each amplifier board of the driver, of the
/// board's generation. The modules keep references to their boards and to
/// `callbacks`: both must outlive them.
class AmpCreator : public BaseCreator
{
public:
    /// Every main amplifier in the driver's order, then every
    /// preamplifier, each added to `amps`.
    void create(hw::IAmps& boards, Amps& amps, AmpCallbacks const& callbacks) const;
    /// AmpMainCde or AmpMainFg; empty for a valueless entry.
    std::unique_ptr<IAmp> createMainAmp(hw::MainAmpRef const& board, AmpCallbacks const& callbacks) const;
    /// AmpPreCde or AmpPreFg; empty for a valueless entry.
    std::unique_ptr<IAmp> createPreAmp(hw::PreAmpRef const& board, AmpCallbacks const& callbacks) const;
};

} // namespace businesslogic::vtx
