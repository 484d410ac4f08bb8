/*
 * Maps amplifier types, channels and operating classes to roles, percentages and the texts used in
 * logs. The stream operators look names up by the enumerator's number, and the role filters build
 * on GetRole, which is the one place where a board type gets its role. Several functions depend on
 * the numeric order of the enumerations, so renumbering one changes results here without a compile
 * error. The functions keep no state between calls.
 */
#include "unit/hw/amps/AmpHelper.h"

#include <array>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "UnitBusModule.h"
#include "businesslogic/vtx/StringUtils.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "helper/Texts.h"
#include "lgb/Params.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/IAmpBase.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx {

namespace amp {

namespace {

// The index is checked before the lookup, so a number outside the enumeration prints "?" instead
// of reading past the array. Each name table must list its names in the order of the enumerators.
template <typename E, std::size_t N>
std::ostream& streamName(std::ostream& os, E value, std::array<std::string_view, N> const& names)
{
    auto const index = static_cast<std::size_t>(value);
    return os << (index < N ? names[index] : std::string_view("?"));
}

} // namespace

std::ostream& operator<<(std::ostream& os, Role role)
{
    static constexpr std::array<std::string_view, 4> names{"prePre", "pre", "main", "undefined"};
    return streamName(os, role, names);
}

std::ostream& operator<<(std::ostream& os, Currents channel)
{
    static constexpr std::array<std::string_view, 11> names{"TRANS0", "TRANS1", "TRANS2", "TRANS3",
                                                            "TRANS4", "TRANS5", "TRANS6", "TRANS7",
                                                            "DRV0",   "DRV1",   "PRE_DRV"};
    return streamName(os, channel, names);
}

std::ostream& operator<<(std::ostream& os, Temperatures channel)
{
    static constexpr std::array<std::string_view, 7> names{"TEMP_PRE", "DRV1", "DRV2", "BL0",
                                                           "BL1",      "BL01", "LBR"};
    return streamName(os, channel, names);
}

std::ostream& operator<<(std::ostream& os, Voltages channel)
{
    static constexpr std::array<std::string_view, 4> names{"P3V6", "P5V25", "P6VINT", "M5V"};
    return streamName(os, channel, names);
}

} // namespace amp

amp::Role AmpHelper::GetRole(AmpType type)
{
    switch (type) {
    case AmpType::preAmpCDE:
    case AmpType::preAmpAB:
    case AmpType::preAmpF:
    case AmpType::preAmpFG: return amp::Role::pre;
    case AmpType::mainAmpCDE:
    case AmpType::mainAmpAB:
    case AmpType::mainAmpFG: return amp::Role::main;
    case AmpType::prePreAmpAB: return amp::Role::prePre;
    // A type added to the enumeration ends up here until it gets a case, and AmpsOfRole then
    // leaves it out of the pre, main and prePre lists.
    default: return amp::Role::undefined;
    }
}

bool AmpHelper::IsRolePrePreOrPre(amp::Role role)
{
    // Works by order: prePre 0 and pre 1 lie below main 2, while undefined 3 does not. A new role
    // numbered below main would be accepted as well.
    return static_cast<unsigned>(role) < static_cast<unsigned>(amp::Role::main);
}

bool AmpHelper::IsRolePrePreOrPre(AmpType type)
{
    return IsRolePrePreOrPre(GetRole(type));
}

bool AmpHelper::IsDrv(amp::Currents channel)
{
    return channel == amp::Currents::DRV0 || channel == amp::Currents::DRV1;
}

bool AmpHelper::IsPreDrv(amp::Currents channel)
{
    return channel == amp::Currents::PRE_DRV;
}

bool AmpHelper::IsPower(amp::Currents channel)
{
    // Defined by exclusion, so a number beyond PRE_DRV also counts as power; kindOf in AmpCurrents
    // falls back the same way.
    return !IsDrv(channel) && !IsPreDrv(channel);
}

std::vector<IAmpBase*> AmpHelper::AmpsOfRole(std::vector<IAmpBase*> const& amps, amp::Role role)
{
    std::vector<IAmpBase*> result;
    for (IAmpBase* amp : amps) {
        // The null test must come before Type() is called. The result holds the same pointers as
        // the input and takes no ownership.
        if (amp != nullptr && GetRole(amp->Type()) == role) {
            result.push_back(amp);
        }
    }
    return result;
}

std::vector<AmpOld*> AmpHelper::AmpsOfRole(std::vector<AmpOld*> const& amps, amp::Role role)
{
    // Converts to base pointers so that the filter exists once. A null AmpOld pointer stays null
    // in the conversion and is dropped by the filter, before BaseToVec turns the rest back.
    std::vector<IAmpBase*> const bases(amps.begin(), amps.end());
    return AmpsOld::BaseToVec(AmpsOfRole(bases, role));
}

std::string AmpHelper::OpStateStr(OpStateAmpOut state)
{
    return valueAndNameE(state);
}

std::string AmpHelper::TypeStr(AmpType type)
{
    return valueAndNameE(type);
}

std::string AmpHelper::OperatingClassStr(OperatingClass opClass)
{
    return "opClass=" + textAndSupplement(toStringFixed<unsigned, 3, true>(static_cast<unsigned>(opClass)),
                                          quote(lgb::params::OperatingClassStr(opClass)));
}

unsigned AmpHelper::TenthOfOperatingClass(OperatingClass opClass)
{
    auto const value = static_cast<unsigned>(opClass);
    // The value is unsigned, so the upper bound is the only test needed. It assumes that A has the
    // highest number of the classes.
    if (value > static_cast<unsigned>(OperatingClass::A)) {
        throw std::out_of_range("TenthOfOperatingClass: unknown " + OperatingClassStr(opClass));
    }
    // The numbering starts at 0 for AB, so AB gives 1 and Percent makes 10 of it; A, with number
    // 9, gives 10 and 100 percent.
    return value + 1;
}

unsigned AmpHelper::Percent(OperatingClass opClass)
{
    return 10 * TenthOfOperatingClass(opClass);
}

std::string AmpHelper::IdStr(UnitBusModule const& address, AmpType type)
{
    return createStr("amp", address, quote(fixedText<AmpType, 3>(type)));
}

std::string AmpHelper::IdStr(hw::BusModule const& address, AmpType type)
{
    // Bus and module are written out one by one, which gives amp1.2 and the quoted type, whereas
    // the overload above streams the whole unit address.
    return createStr("amp", address.bus, ".", address.module, quote(fixedText<AmpType, 3>(type)));
}

} // namespace businesslogic::vtx
