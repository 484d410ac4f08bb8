#pragma once

// The shared vocabulary of the amplifier code of both board generations: the
// role of an amplifier type, the current, temperature and voltage channels,
// the percentage of an operating class and the texts that log lines and
// logbook entries use for amplifiers, their states, types and classes.
// Stateless; any thread.
//
// amp::Role (prePre 0, pre 1, main 2, undefined 3) is not the interface
// package's AmpRole (undefined, pre, main): never convert one into the
// other by number.

#include <iosfwd>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "TarvelVop/converter/vtx/enums/OperatingClass.h"

namespace businesslogic::vtx {

namespace hw {
struct BusModule;
}
struct UnitBusModule;
class IAmpBase;
class AmpOld;

namespace amp {

/// The stage of an amplifier in the RF chain.
enum class Role : unsigned
{
    prePre = 0,
    pre = 1,
    main = 2,
    undefined = 3,
};

/// The current channels of a main amplifier: the eight power transistors,
/// the two drivers and the pre-driver.
enum class Currents : unsigned
{
    TRANS0 = 0,
    TRANS1 = 1,
    TRANS2 = 2,
    TRANS3 = 3,
    TRANS4 = 4,
    TRANS5 = 5,
    TRANS6 = 6,
    TRANS7 = 7,
    DRV0 = 8,
    DRV1 = 9,
    PRE_DRV = 10,
};

/// The temperature channels of an old-generation amplifier.
enum class Temperatures : unsigned
{
    TEMP_PRE = 0,
    DRV1 = 1,
    DRV2 = 2,
    BL0 = 3,
    BL1 = 4,
    BL01 = 5,
    LBR = 6,
};

/// The supply voltages of an old-generation amplifier that are checked by
/// channel: +3.6 V, +5.25 V, +6 V internal and -5 V.
enum class Voltages : unsigned
{
    P3V6 = 0,
    P5V25 = 1,
    P6VINT = 2,
    M5V = 3,
};

/// The enumerator's name ("prePre", "TRANS0", "TEMP_PRE", "P3V6"); "?" for
/// any other value.
std::ostream& operator<<(std::ostream& os, Role role);
std::ostream& operator<<(std::ostream& os, Currents channel);
std::ostream& operator<<(std::ostream& os, Temperatures channel);
std::ostream& operator<<(std::ostream& os, Voltages channel);

} // namespace amp

class AmpHelper
{
public:
    using AmpType = tarvel::vop::vtx::enums::AmpType;
    using OpStateAmpOut = tarvel::vop::vtx::enums::OpStateAmpOut;
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;

    /// The pre-amplifiers of every band are pre, the main amplifiers main,
    /// prePreAmpAB prePre; undefined and the BC types (no board of theirs
    /// exists) are undefined.
    static amp::Role GetRole(AmpType type);
    /// prePre or pre.
    static bool IsRolePrePreOrPre(amp::Role role);
    static bool IsRolePrePreOrPre(AmpType type);

    /// DRV0 or DRV1.
    static bool IsDrv(amp::Currents channel);
    /// PRE_DRV.
    static bool IsPreDrv(amp::Currents channel);
    /// Neither a driver nor the pre-driver: the transistors and any other
    /// value.
    static bool IsPower(amp::Currents channel);

    /// The non-null entries whose type has `role`, in input order.
    static std::vector<IAmpBase*> AmpsOfRole(std::vector<IAmpBase*> const& amps, amp::Role role);
    static std::vector<AmpOld*> AmpsOfRole(std::vector<AmpOld*> const& amps, amp::Role role);

    /// "2(operate)"; "7()" for a value outside the enumeration.
    static std::string OpStateStr(OpStateAmpOut state);
    /// "8(mainAmpFG)".
    static std::string TypeStr(AmpType type);
    /// "opClass=" and the number with the class's quoted logbook text:
    /// opClass=0("AB").
    static std::string OperatingClassStr(OperatingClass opClass);
    /// AB 1, step1 2, ..., A 10. Throws std::out_of_range
    /// ("TenthOfOperatingClass: unknown opClass=...") for any other value.
    static unsigned TenthOfOperatingClass(OperatingClass opClass);
    /// Ten times TenthOfOperatingClass: AB 10 ... A 100; throws as it does.
    static unsigned Percent(OperatingClass opClass);

    /// amp.0.1.2"mainAmpCDE": the unit address as it streams, then the
    /// quoted type name.
    static std::string IdStr(UnitBusModule const& address, AmpType type);
    /// amp1.2"mainAmpCDE": bus, a point and module, then the quoted type
    /// name.
    static std::string IdStr(hw::BusModule const& address, AmpType type);
};

} // namespace businesslogic::vtx
