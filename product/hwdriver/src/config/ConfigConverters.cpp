/*
 * Converts configuration records between their typed form and their packed form, in both
 * directions. Small records go field by field into packed structures, while an RF path is laid out
 * by hand through the byte helpers and the offset constants, and the record of all paths is put
 * together from such blocks. Two tables translate frequency ranges and product types, and both
 * directions use them. Unknown codes end in std::out_of_range, except in an RF path, where an
 * unknown range code reads as undefined. Reading and writing must be changed together, or records
 * no longer survive a round trip.
 */
#include "config/ConfigRecords.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "TarvelVop/detail/Enumeration.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::TypeProduct;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::RfPathConf;
namespace enums = tarvel::vop::vtx::enums;

namespace {

// Both directions and known() search this one table, so a new range needs a single row. Each value
// and each code must appear once, because the searches stop at the first match.
constexpr std::pair<enums::FreqRange, ::FreqRange> kFreqRanges[] = {
    {enums::FreqRange::undefined, ::FreqRange::undefined},
    {enums::FreqRange::A, ::FreqRange::A},
    {enums::FreqRange::AB, ::FreqRange::AB},
    {enums::FreqRange::BC, ::FreqRange::BC},
    {enums::FreqRange::CDE, ::FreqRange::CDE},
    {enums::FreqRange::DE, ::FreqRange::DE},
    {enums::FreqRange::F, ::FreqRange::F},
    {enums::FreqRange::FG, ::FreqRange::FG},
};

// The codes are what the packed record holds, so changing one gives records already written
// another meaning.
constexpr std::pair<TypeProduct, std::uint8_t> kProductTypes[] = {
    {TypeProduct::VTA930, 0},
    {TypeProduct::VTL930, 1},
};

[[noreturn]] void throwNotInContainer()
{
    throw std::out_of_range("value not in container");
}

/// The characters up to the first NUL (all of the field without one), cut
/// to `max`.
template <std::size_t N>
std::string nameFrom(const char (&field)[N], std::size_t max)
{
    // The view carries the field's length, so a field without a NUL is not read past its end: find
    // then returns npos and substr takes all N characters. A field holding "ab", a NUL and
    // leftovers gives "ab".
    const std::string_view all(field, N);
    std::string text(all.substr(0, all.find('\0')));
    if (text.size() > max) {
        text.resize(max);
    }
    return text;
}

/// The name and its NUL when it fits the field, else nothing (the field
/// stays zero).
template <std::size_t N>
void nameTo(char (&field)[N], const std::string& name)
{
    // Strictly less, because the NUL needs a place too: a field of 21 takes 20 characters, and a
    // name of 21 is left out whole instead of being cut. Callers pass fields of a zeroed record.
    if (name.size() < N) {
        std::memcpy(field, name.data(), name.size());
        field[name.size()] = '\0';
    }
}

// Byte-wise little-endian fields of the RF paths record.
void put8(std::uint8_t* at, std::uint64_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
}

// 0x1234 is stored as 0x34, 0x12. Bits above the 16th are dropped.
void put16(std::uint8_t* at, std::uint64_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint64_t value)
{
    // The lowest byte goes first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint16_t get16(const std::uint8_t* at)
{
    // Both bytes are promoted to int before the shift, so the high byte is not lost.
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t get32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    // Runs from the highest byte down, since each round shifts what was gathered so far up by one
    // byte: 04 03 02 01 gives 0x01020304 again.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

void putFloat(std::uint8_t* at, double value)
{
    // Stores the bits of a 32-bit float, so the value is narrowed first. 31.75 is exact as a float
    // (0x41FE0000) and is stored as 00 00 FE 41; a value such as 0.1 comes back slightly changed.
    put32(at, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

double getFloat(const std::uint8_t* at)
{
    return static_cast<double>(std::bit_cast<float>(get32(at)));
}

// Offsets inside one RF path record.
constexpr std::size_t kName = 0;
// The name takes bytes 0 to 20, so the lowest gain starts right behind it at 21. The offsets below
// are fixed positions in the packed record; moving one breaks the reading of records already
// written.
constexpr std::size_t kNameField = 21;
constexpr std::size_t kGainMin = 21;
constexpr std::size_t kGainMax = 25;
constexpr std::size_t kPower = 29;
constexpr std::size_t kPowerHigh = 33;
// Five count bytes, 37 to 41, in the order detectors, amplifiers, pabs, switch controls, switch
// ports. Reader and writer address them as kCounts + 0 to + 4.
constexpr std::size_t kCounts = 37;
// Each slot area ends where the next field starts: four detector slots of 15 bytes from 42 reach
// 102, and sixteen amplifier slots of 17 bytes from 102 reach 374. A longer slot therefore moves
// everything behind it.
constexpr std::size_t kPds = 42;
constexpr std::size_t kPdLength = 15;
constexpr std::size_t kAmps = 102;
constexpr std::size_t kAmpLength = 17;
constexpr std::size_t kPabs = 374;
constexpr std::size_t kPabLength = 8;
constexpr std::size_t kStart = 390;
constexpr std::size_t kStop = 394;
constexpr std::size_t kRangeText = 398;
constexpr std::size_t kRangeCode = User12005PackedRfPaths::kFreqRangeCode;
// Ten slots of 7 bytes fill 412 to 481, up to the switch ports.
constexpr std::size_t kSwitches = 412;
constexpr std::size_t kSwitchLength = 7;
constexpr std::size_t kSwitchPorts = 482;
constexpr std::size_t kSwitchPortLength = 8;

/// A stored switch position of 0 means position 1: 0 is never a position.
std::uint64_t positionFromStored(std::uint8_t stored)
{
    return stored == 0 ? 1 : stored;
}

// Writes 0 as 1, matching positionFromStored, so an unset position and position 1 look the same
// after a round trip.
std::uint8_t positionToStored(std::uint64_t position)
{
    return position == 0 ? 1 : static_cast<std::uint8_t>(position);
}

/// A detector or amplifier slot: bus, module, unit, then the values as
/// 16-bit numbers.
template <typename Module>
void moduleFrom(Module& module, const std::uint8_t* slot)
{
    module.bus = slot[0];
    module.module = slot[1];
    module.unitOfDevice = slot[2];
    // The module type sets how many values are read: value v lies at byte 3 + 2 * v, so v = 2
    // takes bytes 7 and 8. The slot length must cover three bytes plus two for each value.
    for (std::size_t v = 0; v < module.values.size(); ++v) {
        module.values[v] = get16(slot + 3 + 2 * v);
    }
}

template <typename Module>
void moduleTo(std::uint8_t* slot, const Module& module)
{
    put8(slot, module.bus);
    put8(slot + 1, module.module);
    put8(slot + 2, module.unitOfDevice);
    for (std::size_t v = 0; v < module.values.size(); ++v) {
        put16(slot + 3 + 2 * v, module.values[v]);
    }
}

// Gives the list as many entries as the count byte says, but fills just those that have a slot. A
// count of 6 with 4 slots yields six entries, the last two value-initialised. The limit keeps a
// large count from reading into the fields behind the slots.
template <typename Entry, typename Fill>
void readList(std::vector<Entry>& list, std::uint8_t count, std::size_t slots, Fill fill)
{
    list.assign(count, Entry{});
    for (std::size_t i = 0; i < std::min<std::size_t>(count, slots); ++i) {
        fill(list[i], i);
    }
}

// The count byte takes the size of the list, not the number of slots written. Six entries with 4
// slots store the count 6 and four slots, and readList then restores six entries, the last two
// without their content.
template <typename Entry, typename Put>
void writeList(std::uint8_t* count, const std::vector<Entry>& list, std::size_t slots, Put put)
{
    put8(count, list.size());
    for (std::size_t i = 0; i < std::min(list.size(), slots); ++i) {
        put(list[i], i);
    }
}

} // namespace

::FreqRange FreqRangeConverter::convert(enums::FreqRange range)
{
    // A range without a row throws, so a record that carries it cannot be written.
    for (const auto& [value, code] : kFreqRanges) {
        if (value == range) {
            return code;
        }
    }
    throw std::out_of_range("map::at");
}

enums::FreqRange FreqRangeConverter::convert(::FreqRange code)
{
    // Throws for a code without a row; a caller that wants to tolerate such codes asks known()
    // first.
    for (const auto& [value, stored] : kFreqRanges) {
        if (stored == code) {
            return value;
        }
    }
    throwNotInContainer();
}

// Takes the raw byte, so that a stored code can be tested before it is cast to the enumeration.
bool FreqRangeConverter::known(std::uint8_t code)
{
    return std::any_of(std::begin(kFreqRanges), std::end(kFreqRanges),
                       [code](const auto& entry) { return static_cast<std::uint8_t>(entry.second) == code; });
}

// Returns nothing for a product type without a row and leaves the reaction to the caller;
// DeviceMasterConfConverter turns it into an exception.
std::optional<std::uint8_t> productTypeCode(TypeProduct type)
{
    for (const auto& [value, code] : kProductTypes) {
        if (value == type) {
            return code;
        }
    }
    return std::nullopt;
}

RfPathGroup RfPathGroup::getDefault()
{
    RfPathGroup group;
    group.name = "---";
    // The group counts one path, while the path numbers keep the defaults of RfPathGroup.
    group.noOfRfPaths = 1;
    return group;
}

RfPathConf rfpath::createDefault()
{
    RfPathConf path;
    path.name = "---";
    // Both gain limits are exact as 32-bit floats and so come back unchanged from the packed form.
    path.gainMin = -31.75;
    path.gainMax = 31.75;
    // undefined has its own row in kFreqRanges, so a default path can be written like a configured
    // one.
    path.freqRange.type = enums::FreqRange::undefined;
    path.freqRange.string = "---------";
    return path;
}

RfPathConf convertRfPath(const RfPathPacked& packed)
{
    const std::uint8_t* at = packed.bytes.data();
    RfPathConf path;
    char name[kNameField];
    // The copy gives nameFrom a real array, from which it deduces the field length that bounds its
    // search for the NUL.
    std::memcpy(name, at + kName, kNameField);
    path.name = nameFrom(name, config::kRfPathNameMax);
    path.gainMin = getFloat(at + kGainMin);
    path.gainMax = getFloat(at + kGainMax);
    path.nomPowerWatt = get32(at + kPower);
    path.nomPowerWattWithHighPower = get32(at + kPowerHigh);

    // The lists are read by the count bytes at kCounts; each lambda turns an entry's index into
    // the address of its slot.
    readList(path.pds, at[kCounts], config::kPdSlots,
             [at](auto& pd, std::size_t i) { moduleFrom(pd, at + kPds + kPdLength * i); });
    readList(path.amps, at[kCounts + 1], config::kAmpSlots,
             [at](auto& amp, std::size_t i) { moduleFrom(amp, at + kAmps + kAmpLength * i); });
    readList(path.pabs, at[kCounts + 2], config::kPabSlots, [at](auto& pab, std::size_t i) {
        // Only the first four of the slot's eight bytes are used: bus, unit and a 16-bit poti
        // value.
        const std::uint8_t* slot = at + kPabs + kPabLength * i;
        pab.bus = slot[0];
        pab.unitOfDevice = slot[1];
        pab.poti = get16(slot + 2);
    });
    readList(path.switchCtrl, at[kCounts + 3], config::kSwitchSlots, [at](auto& sw, std::size_t i) {
        const std::uint8_t* slot = at + kSwitches + kSwitchLength * i;
        sw.switchControlNo = slot[0];
        sw.switchNo = slot[1];
        sw.switchPosition = positionFromStored(slot[2]);
    });
    // Entries beyond the slots read as zero, switch positions included.
    readList(path.switchPort, at[kCounts + 4], config::kSwitchPortSlots, [at](auto& port, std::size_t i) {
        const std::uint8_t* slot = at + kSwitchPorts + kSwitchPortLength * i;
        port.unitNo = slot[0];
        port.switchPortNo = slot[1];
        port.switchPosition = positionFromStored(slot[2]);
        // The second position has no byte that is read or written here, so it is 0 after reading
        // whatever the path held before it was packed.
        port.switchPosition2 = 0;
    });

    path.freqRange.start = get32(at + kStart);
    path.freqRange.stop = get32(at + kStop);
    // Takes the full fixed length, NULs included, and then turns NULs into blanks. The text thus
    // keeps exactly the length that the writing direction asks for; cut at the first NUL, it would
    // be left out when the path is written again.
    path.freqRange.string.assign(reinterpret_cast<const char*>(at + kRangeText), config::kFreqRangeTextLength);
    std::replace(path.freqRange.string.begin(), path.freqRange.string.end(), '\0', ' ');
    const std::uint8_t code = at[kRangeCode];
    // An unknown code becomes undefined instead of an exception, so one bad byte does not make the
    // whole record of paths unreadable. Writing the path back then stores the code of undefined.
    path.freqRange.type = FreqRangeConverter::known(code) ? FreqRangeConverter::convert(static_cast<::FreqRange>(code))
                                                          : enums::FreqRange::undefined;
    return path;
}

RfPathPacked convertRfPath(const RfPathConf& path)
{
    RfPathPacked packed;
    std::uint8_t* at = packed.bytes.data();
    // A name that is too long is left out, not cut. No NUL is written after a shorter one, so its
    // end rests on the initial bytes of the new record.
    if (path.name.size() <= config::kRfPathNameMax) {
        std::memcpy(at + kName, path.name.data(), path.name.size());
    }
    putFloat(at + kGainMin, path.gainMin);
    putFloat(at + kGainMax, path.gainMax);
    put32(at + kPower, path.nomPowerWatt);
    put32(at + kPowerHigh, path.nomPowerWattWithHighPower);

    // The count bytes and slot addresses must mirror those of the reading direction, list by list.
    writeList(at + kCounts, path.pds, config::kPdSlots,
              [at](const auto& pd, std::size_t i) { moduleTo(at + kPds + kPdLength * i, pd); });
    writeList(at + kCounts + 1, path.amps, config::kAmpSlots,
              [at](const auto& amp, std::size_t i) { moduleTo(at + kAmps + kAmpLength * i, amp); });
    writeList(at + kCounts + 2, path.pabs, config::kPabSlots, [at](const auto& pab, std::size_t i) {
        std::uint8_t* slot = at + kPabs + kPabLength * i;
        put8(slot, pab.bus);
        put8(slot + 1, pab.unitOfDevice);
        put16(slot + 2, pab.poti);
    });
    writeList(at + kCounts + 3, path.switchCtrl, config::kSwitchSlots, [at](const auto& sw, std::size_t i) {
        std::uint8_t* slot = at + kSwitches + kSwitchLength * i;
        put8(slot, sw.switchControlNo);
        put8(slot + 1, sw.switchNo);
        slot[2] = positionToStored(sw.switchPosition);
    });
    writeList(at + kCounts + 4, path.switchPort, config::kSwitchPortSlots, [at](const auto& port, std::size_t i) {
        std::uint8_t* slot = at + kSwitchPorts + kSwitchPortLength * i;
        put8(slot, port.unitNo);
        put8(slot + 1, port.switchPortNo);
        slot[2] = positionToStored(port.switchPosition);
    });

    put32(at + kStart, path.freqRange.start);
    put32(at + kStop, path.freqRange.stop);
    // Text of another length is left out rather than padded or cut, as the field has no terminator
    // or length of its own.
    if (path.freqRange.string.size() == config::kFreqRangeTextLength) {
        std::memcpy(at + kRangeText, path.freqRange.string.data(), config::kFreqRangeTextLength);
    }
    // Stricter than reading: a range that is missing from kFreqRanges throws here and no record is
    // returned.
    at[kRangeCode] = static_cast<std::uint8_t>(FreqRangeConverter::convert(path.freqRange.type));
    return packed;
}

std::optional<Limits> convertLimits(const User121xxPackedLimits& packed)
{
    // A lead byte other than 1 means there are no limits to read and gives an empty result. An
    // unknown range code behind a correct lead byte throws instead, so a caller has to expect both
    // outcomes.
    if (packed.leadByte != 1) {
        return std::nullopt;
    }
    Limits limits;
    limits.leadByte = 1;
    limits.freqRange = FreqRangeConverter::convert(static_cast<::FreqRange>(packed.freqRange));
    // The bytes are widened into a local array, which is then assigned as a whole; the optional
    // member holds no array to index before that.
    std::array<unsigned, 8> temps{};
    for (std::size_t i = 0; i < temps.size(); ++i) {
        temps[i] = packed.tempsMax[i];
    }
    limits.tempsMax = temps;
    std::array<unsigned, 16> currents{};
    for (std::size_t i = 0; i < currents.size(); ++i) {
        currents[i] = packed.currents[i];
    }
    limits.currents = currents;
    limits.isValid = true;
    return limits;
}

User121xxPackedLimits convertLimits(const Limits& limits)
{
    User121xxPackedLimits packed{};
    // Written as 1 whatever limits.leadByte holds, because the reading direction accepts nothing
    // else.
    packed.leadByte = 1;
    packed.freqRange = static_cast<std::uint8_t>(FreqRangeConverter::convert(limits.freqRange));
    // Both lists must be set: value() throws std::bad_optional_access on an empty one. isValid is
    // not consulted here.
    const auto& temps = limits.tempsMax.value();
    for (std::size_t i = 0; i < temps.size(); ++i) {
        // Temperatures from 0 to 255 and, below, currents from 0 to 65535 are stored unchanged;
        // larger numbers lose their upper bits.
        packed.tempsMax[i] = static_cast<std::uint8_t>(temps[i]);
    }
    const auto& currents = limits.currents.value();
    for (std::size_t i = 0; i < currents.size(); ++i) {
        packed.currents[i] = static_cast<std::uint16_t>(currents[i]);
    }
    return packed;
}

namespace {

// Prints a list as "[1, 2, 3]", with the separator before each element but the first, and marks an
// optional without a value by a fixed word, so it differs from an empty list "[]".
template <typename Array>
void printList(std::ostream& out, const std::optional<Array>& list)
{
    if (!list) {
        out << "empty_optional_value";
        return;
    }
    out << '[';
    for (std::size_t i = 0; i < list->size(); ++i) {
        out << (i == 0 ? "" : ", ") << (*list)[i];
    }
    out << ']';
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Limits& limits)
{
    // The range name is enclosed in two U+2019 quotation marks (UTF-8).
    constexpr const char* quote = "\xE2\x80\x99";
    // Printing the flag as a number keeps the text the same when the stream is set to
    // std::boolalpha.
    out << "isValid " << (limits.isValid ? 1 : 0) << " freqRange " << quote;
    tarvel::vop::detail::streamEnumText(out, limits.freqRange);
    out << quote << " currents: ";
    printList(out, limits.currents);
    out << " tempsMax: ";
    printList(out, limits.tempsMax);
    return out;
}

} // namespace businesslogic::vtx::hw

namespace kxeepromdata2::converter {

using namespace businesslogic::vtx::hw;
using tarvel::vop::vtx::enums::TypeProduct;
using tarvel::vop::vtx::enums::TypeUnit;

User12002Packed UnitConfigConverter::convert(const UnitConfig& conf)
{
    User12002Packed packed{};
    packed.leadByte = static_cast<std::uint8_t>(conf.leadByte.value());
    // The number of the enumerator is stored directly, without a table, so reordering TypeUnit
    // would change the meaning of units already stored.
    packed.unitType = static_cast<UnitType>(conf.type.value());
    nameTo(packed.nameOfType, conf.nameOfType.value());
    return packed;
}

UnitConfig UnitConfigConverter::convert(const User12002Packed& packed)
{
    const auto code = static_cast<std::uint8_t>(packed.unitType);
    // Checked before the cast, so that no value outside the enumeration gets into the
    // configuration. With three enumerators the codes 0 to 2 pass and 3 throws; this needs
    // TypeUnit to count from 0 without gaps.
    if (code >= tarvel::vop::detail::enumCount<TypeUnit>()) {
        throwNotInContainer();
    }
    UnitConfig conf;
    conf.leadByte = unsigned{packed.leadByte};
    conf.type = static_cast<TypeUnit>(code);
    conf.nameOfType = nameFrom(packed.nameOfType, config::kUnitNameMax);
    return conf;
}

User12003Packed DeviceMasterConfConverter::convert(const DeviceMasterConf& conf)
{
    // Looked up first, so a product type without a code throws before any of the record is built.
    const auto code = productTypeCode(conf.productType.value());
    if (!code) {
        throw std::out_of_range("map::at");
    }
    User12003Packed packed{};
    packed.leadByte = static_cast<std::uint8_t>(conf.leadByte.value());
    packed.productType = *code;
    nameTo(packed.nameOfType, conf.nameOfType.value());
    return packed;
}

DeviceMasterConf DeviceMasterConfConverter::convert(const User12003Packed& packed)
{
    DeviceMasterConf conf;
    conf.leadByte = unsigned{packed.leadByte};
    bool found = false;
    // The reverse search of productTypeCode. A code without a row leaves found false and throws
    // below, so no configuration without a product type is returned.
    for (const auto& [value, code] : kProductTypes) {
        if (code == packed.productType) {
            conf.productType = value;
            found = true;
        }
    }
    if (!found) {
        throwNotInContainer();
    }
    conf.nameOfType = nameFrom(packed.nameOfType, config::kDeviceNameMax);
    return conf;
}

User12004Packed RfPathGroupsConverter::convert(const RfPathGroups& conf)
{
    User12004Packed packed{};
    packed.leadByte = static_cast<std::uint8_t>(conf.leadByte.value());
    // The index runs over the typed groups and is used for the packed ones too, so both arrays
    // need the same number of groups; the same holds for the path numbers inside a group.
    for (std::size_t g = 0; g < conf.groups.size(); ++g) {
        const RfPathGroup group = conf.groups[g].value();
        RfPathGroupPacked& out = packed.groups[g];
        nameTo(out.name, group.name);
        out.noOfRfPaths = static_cast<std::uint8_t>(group.noOfRfPaths);
        for (std::size_t i = 0; i < group.rfPaths.size(); ++i) {
            out.rfPaths[i] = static_cast<std::uint8_t>(group.rfPaths[i]);
        }
    }
    return packed;
}

RfPathGroups RfPathGroupsConverter::convert(const User12004Packed& packed)
{
    RfPathGroups conf;
    conf.leadByte = unsigned{packed.leadByte};
    for (std::size_t g = 0; g < conf.groups.size(); ++g) {
        const RfPathGroupPacked& in = packed.groups[g];
        RfPathGroup group;
        group.name = nameFrom(in.name, config::kGroupNameMax);
        // The path count is taken over as stored. All path numbers are copied whatever it says, so
        // those beyond the count survive a round trip too.
        group.noOfRfPaths = in.noOfRfPaths;
        for (std::size_t i = 0; i < group.rfPaths.size(); ++i) {
            group.rfPaths[i] = in.rfPaths[i];
        }
        conf.groups[g] = group;
    }
    return conf;
}

User12005PackedRfPaths RfPathsConverter::convert(const RfPaths& conf)
{
    User12005PackedRfPaths packed;
    // This record is a plain byte array: the lead byte comes first, and path i starts at
    // pathOffset(i).
    packed.bytes[0] = static_cast<std::uint8_t>(conf.leadByte.value());
    const auto paths = conf.paths.value();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Each path is packed on its own and then copied to its place. A single path that cannot
        // be converted throws, and the whole record is given up.
        const RfPathPacked path = convertRfPath(paths[i]);
        std::copy(path.bytes.begin(), path.bytes.end(),
                  packed.bytes.begin() + static_cast<long>(User12005PackedRfPaths::pathOffset(i)));
    }
    return packed;
}

RfPaths RfPathsConverter::convert(const User12005PackedRfPaths& packed)
{
    RfPaths conf;
    conf.leadByte = unsigned{packed.bytes[0]};
    // All 32 places are converted, used or not, so the index of a path in the array is also its
    // place in the packed record.
    std::array<tarvel::vop::vtx::structs::RfPathConf, 32> paths;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        RfPathPacked path;
        const auto from = packed.bytes.begin() + static_cast<long>(User12005PackedRfPaths::pathOffset(i));
        // Cuts out the kSize bytes of one path, so convertRfPath can work with offsets relative to
        // the path.
        std::copy(from, from + static_cast<long>(RfPathPacked::kSize), path.bytes.begin());
        paths[i] = convertRfPath(path);
    }
    conf.paths = paths;
    return conf;
}

} // namespace kxeepromdata2::converter
