/*
 * Passes new values on to the signals of a type plate: an identity as texts, the counters as ints,
 * the service codes as one whole list. Both ways of changing that list take the same mutex.
 */
#include "kxtypeplate/IdentStatisticTypeplate.h"

#include <kxeepromdata2/types/OpHours.h>
#include <kxtypeplate/StringTypeplateFunctions.h>

namespace kxtypeplate {

void IdentStatisticTypeplate::setIdent(const tarvel::vop::common::typeplate::Ident& identity, bool kSeparator)
{
    setStringTypeplateIdent(identity, signals, kSeparator);
}

void IdentStatisticTypeplate::setOpHours(std::uint32_t hours, std::uint32_t cycles)
{
    operatingHours.assign_and_signal(static_cast<int>(hours));
    powerUpCycles.assign_and_signal(static_cast<int>(cycles));
}

void IdentStatisticTypeplate::setOpHours(std::uint32_t packed)
{
    // Splits the packed value into its two counters; the other overload does the signalling.
    const kxeepromdata2::types::OpHours counters(packed);
    setOpHours(counters.hours(), counters.cycles());
}

void IdentStatisticTypeplate::setModification(const ServiceCodes& codes)
{
    const std::lock_guard<std::mutex> lock(m_modificationMutex);
    modification.assign_and_signal(codes);
}

bool IdentStatisticTypeplate::setModification(std::uint32_t index,
                                              const tarvel::vop::common::typeplate::ServiceCode& code)
{
    // The lock spans reading, changing and publishing, so that two calls at once do not lose each
    // other's change. An index equal to the size is already refused: the list does not grow here,
    // and nothing is signalled.
    const std::lock_guard<std::mutex> lock(m_modificationMutex);
    ServiceCodes codes = modification.value();
    if (index >= codes.size()) {
        return false;
    }
    codes[index] = code;
    modification.assign_and_signal(std::move(codes));
    return true;
}

} // namespace kxtypeplate
