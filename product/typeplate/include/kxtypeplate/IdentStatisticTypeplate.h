#pragma once

#include <TarvelVop/converter/common/typeplate/Ident.h>
#include <TarvelVop/converter/common/typeplate/ServiceCode.h>
#include <kxeepromdata2/external/IdentType.h>
#include <kxtypeplate/StringTypeplateSignals.h>
#include <tarvel/system/Signals.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace kxtypeplate {

/// Identity, statistics and service codes of one EEPROM type plate, as
/// observable values. The counters and the service-code list signal only
/// when they change; the texts signal on every publication.
///
/// Threads: any; the values take their own locks and run their slots on the
/// assigning thread. `ident` is not guarded here: its owner (the EEPROM
/// type plate) serialises the code that reads and changes it.
class IdentStatisticTypeplate
{
public:
    using ServiceCodes = std::vector<tarvel::vop::common::typeplate::ServiceCode>;
    using Counter = tarvel::system::signals::Value<int, tarvel::system::signals::AssignOnlyOnChange<2>>;

    IdentStatisticTypeplate() = default;
    IdentStatisticTypeplate(const IdentStatisticTypeplate&) = delete;
    IdentStatisticTypeplate& operator=(const IdentStatisticTypeplate&) = delete;

    /// Publishes the texts of `ident` on `signals` (StringTypeplateFunctions:
    /// setStringTypeplateIdent); `kSeparator` puts "K" instead of "." between
    /// part number and variant. `ident` (the member) is not touched.
    void setIdent(const tarvel::vop::common::typeplate::Ident& ident, bool kSeparator);

    /// Assigns the hours, then the cycles; each signals only on change.
    void setOpHours(std::uint32_t hours, std::uint32_t cycles);
    /// The same from the packed counter of the statistics block (hours in
    /// bits 0-17, cycles in bits 18-31).
    void setOpHours(std::uint32_t packed);

    /// Assigns the list; signals only when it differs.
    void setModification(const ServiceCodes& codes);
    /// Replaces element `index` of the list; false, with nothing changed,
    /// for an index outside the list. Signals only when the list changed.
    /// Calls of both setModification forms are serialised.
    bool setModification(std::uint32_t index, const tarvel::vop::common::typeplate::ServiceCode& code);

    /// The ident record as last read from or set for the EEPROM; all zero
    /// and without a name at construction.
    kxeepromdata2::external::IdentType ident;
    StringTypeplateSignals signals;
    Counter operatingHours;
    Counter powerUpCycles;
    tarvel::system::signals::Value<ServiceCodes, tarvel::system::signals::AssignOnlyOnChange<2>> modification;

private:
    // Keeps the copy, change and assignment of one setModification together.
    std::mutex m_modificationMutex;
};

} // namespace kxtypeplate
