#pragma once

#include <array>
#include <limits>
#include <string>

#include "businesslogic/vtx/hw/pd/IPd.h"
#include "lgb/code/Code.h"
#include "unit/hw/amps/Module.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPdReqHw.h"

namespace businesslogic::vtx {

/// The temperature a detector reports while it knows none: the smallest
/// positive normalised double, 2.2250738585072014e-308.
inline constexpr double pdNoTemperature = std::numeric_limits<double>::min();

/// The base of the power-detector modules over an access type `HwI` (a
/// detector board of the unit, or the stand-in for another unit's
/// detector): the identity, the potentiometer value for an output mode,
/// the logbook code of a failed setting and the settings themselves, which
/// the variant carries out through setPotiFwd and setPotiRfl. Instances:
/// hw::IPdCde, hw::IPdFg and IPdReqHw.
///
/// The module keeps no record of potentiometer values: each call sets them
/// anew. Threads and exceptions: as IPd.
template <class HwI>
class Pd : public Module<IPd, HwI>
{
public:
    using OutputMode = IPd::OutputMode;
    using PdType = IPd::PdType;
    using PotiValues = IPd::PotiValues;
    using ProbesValue = IPd::ProbesValue;
    /// The potentiometer value at output mode "VSWR" (element 0) and at
    /// "Power" (element 1).
    using PotiRange = std::array<unsigned int, 2>;

    Pd(HwI& access, LgbIfInterlockFunctions const& functions);

    /// True: nothing to initialise.
    bool init() override;
    /// False, checks nothing: no caller turns this answer into a verdict
    /// (the new generation's limit checker checks amplifier modules only).
    bool checkTemperatures(ILimitsTempGet const& limits) override;
    /// The access object's type.
    PdType type() const override;
    /// "pd_" + the module text: "pd_cdeInternal.1.0"; "pd_.1.0" for a type
    /// outside the enumeration.
    std::string idStr() const override;
    /// The variant's potiFwd / potiRfl, the same for every variant.
    bool setPotiFwd(unsigned int value) override;
    bool setPotiRfl(unsigned int value) override;

    /// The value for `mode` between the range's two elements: element 0 at
    /// "VSWR", element 1 at "Power", in between in tenths, computed in
    /// double and rounded halves away from zero; never outside the two.
    /// Throws std::out_of_range for a mode outside 0 to 10.
    static unsigned int getPoti(OutputMode mode, PotiRange const& range);

    /// The code of a failed setting of the forward (`fwd`) or the reflected
    /// potentiometer: 227 for poti 0, 228 for poti 1, an error when
    /// `asError`, else a warning.
    lgb::code::Code getCodePoti(bool fwd, bool asError) const;

    /// Sets the forward (`fwd`) or reflected potentiometer to its value for
    /// `mode`: "setPoti <idStr> <outputModeStr> potiFwd=<value>" at info
    /// level; refused, the same line with " failed" at error level and the
    /// code of getCodePoti with that text (without "setPoti "). True when
    /// set. Throws as getPoti before anything is set.
    bool setPoti(OutputMode mode, bool fwd, PotiRange const& range, bool asError);
    /// The forward potentiometer, then the reflected one, set even when the
    /// forward one failed; true when both were set.
    bool setPoti(OutputMode mode, PotiRange const& fwdRange, PotiRange const& rflRange, bool asError);

protected:
    /// Both potentiometers from the six configured values: forward (0, 1),
    /// then reflected (2, 3). A value the board's 32-bit field cannot hold
    /// is refused, its potentiometer counted as failed ("... value <v> does
    /// not fit 32 bits" at error level and its code in the logbook); the
    /// other one is still set. Throws std::out_of_range for a mode outside
    /// 0 to 10 before anything is set.
    bool setPotiValues(OutputMode mode, PotiValues const& values, bool asError);

private:
    bool _refusePoti(OutputMode mode, bool fwd, unsigned long long value, bool asError);
};

extern template class Pd<hw::IPdCde>;
extern template class Pd<hw::IPdFg>;
extern template class Pd<IPdReqHw>;

} // namespace businesslogic::vtx
