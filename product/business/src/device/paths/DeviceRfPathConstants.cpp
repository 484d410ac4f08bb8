/*
 * Holds the text and the limits in kHz for each frequency band and answers the defaults from that
 * table. A band without a row gets the undefined row, so callers receive hyphens and zeros instead
 * of an error. InitFreqRange settles the band first and then fills the gaps of a stored range from
 * its row; other functions compose texts for log lines.
 */
#include "device/paths/DeviceRfPathConstants.h"

#include <array>

#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/StringUtils.h"
#include "config/ProductTypes.h"
#include "helper/Texts.h"

namespace businesslogic::vtx {

namespace {

struct DefaultRange
{
    DeviceRfPathConstants::FreqRangeType type;
    char const* text;
    std::uint64_t startKHz;
    std::uint64_t stopKHz;
};

constexpr DefaultRange kUndefined{DeviceRfPathConstants::FreqRangeType::undefined, "---------", 0, 0};

// Every text has nine characters: the published range text is a fixed
// field.
constexpr std::array<DefaultRange, 7> kDefaults{{
    {DeviceRfPathConstants::FreqRangeType::A, "9k-250MHz", 9, 250000},
    {DeviceRfPathConstants::FreqRangeType::AB, "4k-400MHz", 4, 400000},
    {DeviceRfPathConstants::FreqRangeType::BC, "80M-1GHz ", 80000, 1000000},
    {DeviceRfPathConstants::FreqRangeType::CDE, "0.38-6GHz", 380000, 6000000},
    {DeviceRfPathConstants::FreqRangeType::DE, "1 - 6 GHz", 1000000, 6000000},
    {DeviceRfPathConstants::FreqRangeType::F, "6-13 GHz ", 6000000, 13000000},
    {DeviceRfPathConstants::FreqRangeType::FG, "6-18 GHz ", 6000000, 18000000},
}};

// The undefined band has no row in kDefaults and so reaches the fallback just like a value outside
// the enumeration. Both tables are static, so the returned reference stays valid.
DefaultRange const& defaultOf(DeviceRfPathConstants::FreqRangeType type)
{
    for (const auto& row : kDefaults) {
        if (row.type == type) {
            return row;
        }
    }
    return kUndefined;
}

std::string kHzText(std::uint64_t kHz)
{
    return std::to_string(kHz) + "kHz";
}

} // namespace

std::string DeviceRfPathConstants::NineHyphens()
{
    return kUndefined.text;
}

std::string DeviceRfPathConstants::DefaultFreqRangeString(FreqRangeType type)
{
    return defaultOf(type).text;
}

std::uint64_t DeviceRfPathConstants::DefaultFreqStart(FreqRangeType type)
{
    return defaultOf(type).startKHz;
}

std::uint64_t DeviceRfPathConstants::DefaultFreqStop(FreqRangeType type)
{
    return defaultOf(type).stopKHz;
}

DeviceRfPathConstants::FreqRangeType DeviceRfPathConstants::GetFreqRange(tarvel::vop::vtx::enums::TypeUnit unitType)
{
    return product::freqRangeOf(unitType);
}

DeviceRfPathConstants::FreqRange DeviceRfPathConstants::InitFreqRange(tarvel::vop::vtx::enums::TypeUnit unitType,
                                                                      FreqRange const& stored, bool& changed)
{
    FreqRange range = stored;
    // Must come first, because text, start and stop are all looked up by range.type. For a CDE
    // unit type, a stored undefined range with hyphens, start 0 and stop 5000000 becomes CDE,
    // "0.38-6GHz", 380000 and 5000000, with `changed` true.
    if (range.type == FreqRangeType::undefined) {
        range.type = GetFreqRange(unitType);
    }
    // Only a completed text is worth writing back; start and stop are
    // filled on every read anyway.
    changed = range.string == NineHyphens();
    // Only the exact hyphens are replaced; an empty text or one of the user's own stays as it is.
    if (changed) {
        range.string = DefaultFreqRangeString(range.type);
    }
    // 0 means "not set", so a stored limit of 0 kHz cannot be kept. Start and stop are completed
    // independently of each other.
    if (range.start == 0) {
        range.start = DefaultFreqStart(range.type);
    }
    if (range.stop == 0) {
        range.stop = DefaultFreqStop(range.type);
    }
    return range;
}

// Passed to InitFreqRange as `stored`, this value gets each of its four fields looked up, since
// all of them count as not set.
DeviceRfPathConstants::FreqRange DeviceRfPathConstants::DefaultFreqRange()
{
    return {FreqRangeType::undefined, NineHyphens(), 0, 0};
}

std::string DeviceRfPathConstants::DeviceTypeStr(tarvel::vop::vtx::enums::TypeDevice deviceType)
{
    return quote(fixedText<tarvel::vop::vtx::enums::TypeDevice, 3>(deviceType));
}

std::string DeviceRfPathConstants::FreqRangeStr(FreqRange const& range)
{
    return "freqRange=" + fixedText<FreqRangeType, 3>(range.type) + " " + quote(range.string) + " " +
           textAndSupplement("range", kHzText(range.start) + ".." + kHzText(range.stop));
}

} // namespace businesslogic::vtx
