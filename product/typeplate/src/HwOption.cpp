/*
 * Keeps a region's list of hardware options in step with its EEPROM block. Construction connects
 * the setters, reads the block, adds the part names and signals the list. An add or remove copies
 * the current list, changes the copy and gives it to _store, which writes the block and only then
 * signals the new list; m_changeMutex holds each such change together. The converters in the
 * second half translate between list and packed record, where option number 0 marks a free entry.
 */
#include "kxtypeplate/vtx/HwOption.h"

#include "TypeplateLog.h"

#include <kxeepromdata2/EepromException.h>
#include <kxeepromdata2/types/Date.h>
#include <kxeepromdata2/types/Pair.h>
#include <kxeepromdata2/types/Variant.h>
#include <kxtypeplate/vtx/HwOptionConverter.h>
#include <kxtypeplate/vtx/ReadConfBlock.h>

#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kxtypeplate::vtx {

using OptionList = std::vector<tarvel::vop::common::structs::HwOption>;

namespace {

constexpr std::size_t kPartNumberLength = 9; // "1234.5678"
constexpr std::size_t kVariantOffset = 10;   // behind one separator character

/// The header bytes of block 12001 that the packed record starts with.
kxtypeplate::vtx::PackedHwOptions emptyRecord()
{
    PackedHwOptions packed;
    // All entries start with option number 0, which convertToType skips, so slots left unfilled
    // read back as no option.
    std::memset(&packed, 0, sizeof packed);
    packed.magic = 100;
    packed.entryCount = static_cast<std::uint16_t>(HwOption::kMaxOptions);
    packed.fieldCount = 4;
    packed.fieldSizes = {3, 5, 1, 3};
    return packed;
}

std::string describe(const tarvel::vop::common::structs::HwOption& option)
{
    return "optionNr: " + std::to_string(option.optionNr) + " - partNr: " + option.partNr +
           " - partName: " + option.partName + " - date: " + option.date;
}

} // namespace

HwOption::HwOption(kxeepromdata2::IEepromInterpreter& interpreter) : Data<IHwOption>(interpreter)
{
    connectSetter();
    try {
        // The converter leaves the part names blank, because the packed entry has no field for
        // them; the next call fills them from the option numbers.
        HwOptions stored = readConfBlock<kxeepromdata2::converter::HwOptionsConverter>(m_interpreter, kBlockId);
        fillOptionPartNames(stored);
        m_data.options.assign_and_signal(stored.options.value());
    } catch (const kxeepromdata2::EepromException&) {
        // A region without the block simply has no options yet.
        m_data.options.assign_and_signal(OptionList{});
    }
}

void HwOption::connectSetter()
{
    // Both setters capture this, so they must not be called once the object is destroyed.
    m_dataSet.add = [this](const tarvel::vop::common::structs::HwOption& option) { return _add(option); };
    m_dataSet.remove = [this](unsigned int position) { return _remove(position); };
}

bool HwOption::_add(const tarvel::vop::common::structs::HwOption& option)
{
    KXTYPEPLATE_LOG(info, "Add hardware option: " << describe(option));
    // Taken before the list is copied: two adds starting from the same list would otherwise store
    // only the later one's option.
    const std::lock_guard<std::mutex> lock(m_changeMutex);

    // Checked before anything is stored: an entry that does not convert
    // would be written as an empty one and be gone after a restart.
    if (option.optionNr == 0 || option.optionNr > std::numeric_limits<std::uint16_t>::max()) {
        // 0 would read back as a free entry, and 65536 cut to 16 bits would become exactly that.
        KXTYPEPLATE_LOG(error, "Can not add hardware option " << option.optionNr
                                                              << ": the option number must be 1 to 65535");
        return false;
    }
    try {
        // Run only for its exceptions, the packed result is dropped; _store packs the list again.
        kxeepromdata2::converter::convertToPackedChecked(option);
    } catch (const std::exception& e) {
        KXTYPEPLATE_LOG(error, "Can not add hardware option " << option.optionNr << ": " << e.what());
        return false;
    }
    OptionList list = m_data.options.value();
    // The converter stops at the last slot of the record, so an option beyond it would be
    // signalled but not stored.
    if (list.size() >= kMaxOptions) {
        KXTYPEPLATE_LOG(error, "Can not add hardware option " << option.optionNr << ": the list already holds "
                                                              << kMaxOptions << " options");
        return false;
    }

    tarvel::vop::common::structs::HwOption added = option;
    // A name given by the caller is replaced, so the list looks the same now as after the next
    // read from the block.
    added.partName = optionlist::getOptionName(static_cast<unsigned int>(option.optionNr));
    list.push_back(std::move(added));
    return _store(std::move(list));
}

bool HwOption::_remove(unsigned int position)
{
    const std::lock_guard<std::mutex> lock(m_changeMutex);
    OptionList list = m_data.options.value();
    if (position >= list.size()) {
        KXTYPEPLATE_LOG(warning, "Can not remove option! Index out of range: " << position);
        return false;
    }
    // Later options move up: with three options, removing position 1 makes the former position 2
    // the new 1. Callers must not reuse old positions.
    list.erase(list.begin() + position);
    return _store(std::move(list));
}

bool HwOption::_store(OptionList list)
{
    // The candidate is packed, not the value: the value keeps the stored
    // list until the block holds the new one.
    const HwOptions candidate{list};
    // Callers hold m_changeMutex. An exception from the interpreter also leaves the value
    // unchanged, since the assignment comes after.
    if (!m_interpreter.set<kxeepromdata2::converter::HwOptionsConverter>(kBlockId, candidate)) {
        KXTYPEPLATE_LOG(error, "Can not write the hardware options to block " << kBlockId
                                                                              << ": the list stays unchanged");
        return false;
    }
    m_data.options.assign_and_signal(std::move(list));
    return true;
}

void fillOptionPartNames(HwOptions& options)
{
    OptionList list = options.options.value();
    for (auto& option : list) {
        option.partName = optionlist::getOptionName(static_cast<unsigned int>(option.optionNr));
    }
    options.options.assign_and_signal(std::move(list));
}

} // namespace kxtypeplate::vtx

namespace kxeepromdata2::converter {

using kxtypeplate::vtx::HwOptions;
using kxtypeplate::vtx::PackedHwOption;
using kxtypeplate::vtx::PackedHwOptions;

PackedHwOption convertToPackedChecked(const tarvel::vop::common::structs::HwOption& option)
{
    // In "3180.1104.00" characters 0 to 8 are the part number and those from 10 on the variant,
    // "00". With 10 characters or fewer nothing would be left for it.
    if (option.partNr.size() <= kxtypeplate::vtx::kVariantOffset) {
        throw std::invalid_argument("part number '" + option.partNr + "' has no variant, expected: 'xxxx.xxxx.vv'");
    }
    types::Pair<unsigned int, 10000u> partNumber;
    partNumber.fromString(option.partNr.substr(0, kxtypeplate::vtx::kPartNumberLength));
    types::Variant variant;
    // All of the rest, not only its first two characters: a longer variant
    // would be stored cut and read back as another part.
    variant.fromString(option.partNr.substr(kxtypeplate::vtx::kVariantOffset));
    types::Date date;
    date.fromString(option.date);

    PackedHwOption packed;
    std::memset(&packed, 0, sizeof packed);
    // Not range-checked here; _add has already refused numbers above 65535.
    packed.optionNr = static_cast<std::uint16_t>(option.optionNr);
    packed.partNumber = partNumber.value();
    packed.variant = variant.value();
    packed.date = date.value();
    return packed;
}

PackedHwOption convertToPacked(const tarvel::vop::common::structs::HwOption& option)
{
    try {
        return convertToPackedChecked(option);
    } catch (const std::exception& e) {
        // The blank entry has option number 0 and so disappears on the next read; _add keeps
        // options that do not convert out beforehand.
        KXTYPEPLATE_LOG(error, "Error by converting hw option: " << e.what());
        PackedHwOption empty;
        std::memset(&empty, 0, sizeof empty);
        return empty;
    }
}

HwOptions convertToType(const PackedHwOptions& packed)
{
    std::vector<tarvel::vop::common::structs::HwOption> list;
    for (std::size_t i = 0; i < packed.entries.size(); ++i) {
        const PackedHwOption entry = packed.entries[i];
        if (entry.optionNr == 0) {
            continue;
        }
        try {
            const types::Pair<unsigned int, 10000u> partNumber(entry.partNumber);
            const types::Variant variant(entry.variant);
            // A stored part number of 31801104 becomes "3180.1104", followed by a dot and the
            // variant.
            list.push_back({entry.optionNr, partNumber.toString() + "." + variant.toString(), "",
                            types::Date(entry.date).toString()});
        } catch (const std::invalid_argument& e) {
            // One damaged entry must not hide the other options.
            KXTYPEPLATE_LOG(error, "hardware option entry " << i << " (option " << entry.optionNr
                                                            << ") is skipped: " << e.what());
        }
    }
    return HwOptions{std::move(list)};
}

PackedHwOptions ITypeConverter<PackedHwOptions, HwOptions>::convert(const HwOptions& options)
{
    PackedHwOptions packed = kxtypeplate::vtx::emptyRecord();
    const auto list = options.options.value();
    std::size_t next = 0;
    for (std::size_t i = 0; i < list.size() && i < packed.entries.size(); ++i) {
        if (list[i].optionNr == 0) {
            continue;
        }
        // next advances only for real options, so they are stored without gaps: option numbers 5,
        // 0, 7 fill entries 0 and 1.
        packed.entries[next++] = convertToPacked(list[i]);
    }
    return packed;
}

HwOptions ITypeConverter<PackedHwOptions, HwOptions>::convert(const PackedHwOptions& packed)
{
    return convertToType(packed);
}

} // namespace kxeepromdata2::converter
