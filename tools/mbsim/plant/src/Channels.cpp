/*
 * Turns a board's class, hardware type and table name into a view of the driver's matching name
 * array plus the data type of its records. find picks the class first and hands over to that
 * class's helper, which picks the array by type and table. An unmatched combination gives an empty
 * optional, which Plant::Impl::_driven turns into a LogicError.
 */
#include "Channels.h"

#include "kxaddressmaps/AddressMaps.h"
#include "kxmbsim/Types.h"

namespace kxmbsim::plant::channels {

namespace {

namespace maps = kxaddressmaps;

// The span points into `names` without copying, so the array must outlive every ChannelTable made
// from it; a temporary would leave it dangling.
template <std::size_t N>
ChannelTable of(unsigned dataType, const std::array<const char*, N>& names)
{
    return {dataType, std::span<const char* const>(names.data(), names.size())};
}

std::optional<ChannelTable> acb(std::string_view table)
{
    if (table == "adc") {
        return of(kPvAdc, maps::addrMap_acbX_00_ADC_ch);
    }
    if (table == "gpio") {
        return of(kPvGpio, maps::addrMap_acbX_00_GPIO_in_ch);
    }
    if (table == "register") {
        return of(kPvRegister, maps::addrMap_acbX_00_regX_in_ch);
    }
    // Both ports share one name array; only the table string in the Signal keeps their channels
    // apart.
    if (table == "switchPort0" || table == "switchPort1") {
        return of(kPvGpio, maps::addrMap_sw_00_GPIO_in_ch);
    }
    return std::nullopt;
}

template <std::size_t A, std::size_t G>
std::optional<ChannelTable> adcAndGpio(std::string_view table, const std::array<const char*, A>& adc,
                                       const std::array<const char*, G>& gpio)
{
    if (table == "adc") {
        return of(kPvAdc, adc);
    }
    if (table == "gpio") {
        return of(kPvGpio, gpio);
    }
    return std::nullopt;
}

// Types 5 and 6 share one array, so the built-in PRE_VDD_MON rule resolves on either preamplifier.
std::optional<ChannelTable> amp(unsigned hwType, std::string_view table)
{
    switch (hwType) {
    case 3: return adcAndGpio(table, maps::addrMap_preAmp_CDE_00_ADC_ch, maps::addrMap_preAmp_CDE_00_GPIO_in_ch);
    case 4: return adcAndGpio(table, maps::addrMap_mainAmp_CDE_00_ADC_ch, maps::addrMap_mainAmp_CDE_00_GPIO_in_ch);
    case 5:
    case 6: return adcAndGpio(table, maps::addrMap_preAmp_FG_00_ADC_ch, maps::addrMap_preAmp_FG_00_GPIO_in_ch);
    case 7: return adcAndGpio(table, maps::addrMap_mainAmp_FG_00_ADC_ch, maps::addrMap_mainAmp_FG_00_GPIO_in_ch);
    default: return std::nullopt;
    }
}

std::optional<ChannelTable> pd(unsigned hwType, std::string_view table)
{
    switch (hwType) {
    case 1:
    case 2: return adcAndGpio(table, maps::addrMap_pd_CDE_00_ADC_ch, maps::addrMap_pd_CDE_00_GPIO_in_ch);
    case 3: return adcAndGpio(table, maps::addrMap_pd_FG_00_ADC_ch, maps::addrMap_pd_FG_00_GPIO_in_ch);
    default: return std::nullopt;
    }
}

} // namespace

// Hardware types count per class: 3 is a CDE preamplifier under kMajorAmp but an FG board under
// kMajorPd.
std::optional<ChannelTable> find(unsigned major, unsigned hwType, std::string_view table)
{
    switch (major) {
    case kMajorAcb: return hwType == 1 ? acb(table) : std::nullopt;
    case kMajorPab:
        if (hwType >= 1 && hwType <= 3 && table == "gpio") {
            return of(kPvGpio, maps::addrMap_pab_SPI_00_GPIO_in_ch);
        }
        return std::nullopt;
    case kMajorAmp: return amp(hwType, table);
    case kMajorPd: return pd(hwType, table);
    default: return std::nullopt;
    }
}

} // namespace kxmbsim::plant::channels
