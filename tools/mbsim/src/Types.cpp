/*
 * Converts board places between text and numbers, checks them, and derives from them an offset and
 * a list of destinations. parseSlot ends with validateSlot and hwStateOffset starts with it, so
 * both work only with places that exist.
 */
#include "kxmbsim/Types.h"

#include "Wire.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim {

namespace {

struct ClassName
{
    unsigned major;
    const char* name;
};

// The text forms of the board classes, also used by scenario files.
constexpr ClassName kClassNames[] = {
    {kMajorAcb, "acb"},
    {kMajorPab, "pab"},
    {kMajorAmp, "amp"},
    {kMajorPd, "pd"},
};

// Gives null for an unknown class, which toString must test before using the name.
const char* className(unsigned major)
{
    for (const auto& entry : kClassNames) {
        if (entry.major == major) {
            return entry.name;
        }
    }
    return nullptr;
}

[[noreturn]] void badSlotText(std::string_view text)
{
    // Appended piece by piece: GCC 12's -Wrestrict misreads "..." + std::string
    // in optimised builds.
    std::string message = "\"";
    message.append(text);
    message.append("\" is no board: expected \"acb\", \"pab <bus>\", \"amp <bus>.<module>\" or \"pd <bus>.<module>\"");
    TARVEL_THROW(tarvel::system::LogicError, message);
}

} // namespace

// Must cope with invalid slots, because validateSlot calls it to word its error. The short forms
// are therefore used only when the numbers they drop are zero: a pab with bus 1 gives "pab 1", but
// with module 2 as well "pab 1.2".
std::string toString(const BoardSlot& slot)
{
    const char* name = className(slot.major);
    if (name == nullptr) {
        return "board " + std::to_string(slot.major) + " " + std::to_string(slot.bus) + "." +
               std::to_string(slot.module);
    }
    if (slot.major == kMajorAcb && slot.bus == 0 && slot.module == 0) {
        return name;
    }
    if (slot.major == kMajorPab && slot.module == 0) {
        return std::string(name) + " " + std::to_string(slot.bus);
    }
    return std::string(name) + " " + std::to_string(slot.bus) + "." + std::to_string(slot.module);
}

BoardSlot parseSlot(std::string_view text)
{
    // Splits at the first blank: "amp 1.2" gives the name "amp" and the place "1.2", later bus 1
    // and module 2.
    const auto blank = text.find(' ');
    const std::string_view name = text.substr(0, blank);
    const std::string_view place = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    BoardSlot slot;
    bool known = false;
    for (const auto& entry : kClassNames) {
        if (name == entry.name) {
            slot.major = entry.major;
            known = true;
        }
    }
    if (!known) {
        badSlotText(text);
    }
    if (slot.major == kMajorAcb) {
        // Even a trailing blank is refused, since acb takes no place.
        if (blank != std::string_view::npos) {
            badSlotText(text);
        }
    } else if (slot.major == kMajorPab) {
        const auto bus = wire::decimal(place);
        if (!bus) {
            badSlotText(text);
        }
        slot.bus = *bus;
    } else {
        const auto point = place.find('.');
        if (point == std::string_view::npos) {
            badSlotText(text);
        }
        const auto bus = wire::decimal(place.substr(0, point));
        const auto module = wire::decimal(place.substr(point + 1));
        if (!bus || !module) {
            badSlotText(text);
        }
        slot.bus = *bus;
        slot.module = *module;
    }
    // The steps above check only the form; a well-formed place out of range, such as "amp 4.0", is
    // refused here.
    validateSlot(slot);
    return slot;
}

void validateSlot(const BoardSlot& slot)
{
    bool valid = false;
    switch (slot.major) {
    case kMajorAcb:
        valid = slot.bus == 0 && slot.module == 0;
        break;
    case kMajorPab:
        valid = slot.bus <= 1 && slot.module == 0;
        break;
    case kMajorAmp:
        valid = slot.bus <= 3 && slot.module <= 3;
        break;
    case kMajorPd:
        valid = slot.bus <= 1 && slot.module <= 1;
        break;
    default:
        break;
    }
    if (!valid) {
        TARVEL_THROW(tarvel::system::LogicError,
                     toString(slot) + " is no board place (acb 0.0, pab bus 0-1, amp 0-3.0-3, pd 0-1.0-1)");
    }
}

// Places lie 2 apart without overlap: acb at 0, pab at 2 and 4, amp from 6 to 36, pd from 38 to
// 44. For example, amp 1.2 gives 6 + 8 + 4 = 18. A wider range in validateSlot would make
// neighbouring classes collide.
std::size_t hwStateOffset(const BoardSlot& slot)
{
    validateSlot(slot);
    switch (slot.major) {
    case kMajorAcb:
        return 0;
    case kMajorPab:
        return 2 + 2 * slot.bus;
    case kMajorAmp:
        return 6 + 8 * slot.bus + 2 * slot.module;
    // Only pd is left here, as validateSlot has thrown for unknown classes.
    default:
        return 38 + 4 * slot.bus + 2 * slot.module;
    }
}

std::vector<ModuleAddress> CommandHeader::destinations() const
{
    std::vector<ModuleAddress> modules;
    for (unsigned bus = 0; bus < 4; ++bus) {
        for (unsigned module = 0; module < 4; ++module) {
            // Four entries belong to each bus, so index 6 is bus 1, module 2. The result is
            // ordered by bus, then module, and is empty when no entry is set.
            if (destination[4 * bus + module] != 0) {
                modules.push_back({bus, module});
            }
        }
    }
    return modules;
}

} // namespace kxmbsim
