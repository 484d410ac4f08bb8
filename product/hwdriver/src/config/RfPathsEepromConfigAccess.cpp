/*
 * Keeps the 32 RF paths of one EEPROM block in memory, checks changes to them and stores them
 * again. readConf converts the record and tells through its result whether every range code was
 * known; when the record cannot be read, it fills in fallback paths instead. setPath runs
 * fitsBlock, whose helpers compare numbers with the width of their stored fields and lists with
 * their slots, and then swaps one path in the conf. writeConf hands the whole conf to the
 * interpreter.
 */
#include "config/RfPathsEepromConfigAccess.h"

#include <limits>
#include <memory>
#include <string>

#include "config/ConfigRecords.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::RfPathConf;

namespace {

// Largest values of the one-, two- and four-byte fields. They are 64 bits wide, like the
// parameters of within, so a value above 32 bits is compared whole instead of being truncated
// first.
constexpr std::uint64_t kByte = 0xFF;
constexpr std::uint64_t kWord = 0xFFFF;
constexpr std::uint64_t kDword = std::numeric_limits<std::uint32_t>::max();

/// Refuses, with an error naming the field, a value above `max`.
bool within(const std::string& field, std::uint64_t value, std::uint64_t max)
{
    if (value > max) {
        KX_HW_LOG(error, "setPath " << field << " " << value << " is above " << max);
        return false;
    }
    return true;
}

// Exactly full lists pass: 16 amps fit the 16 slots, 17 are refused.
bool slotsFor(const char* list, std::size_t entries, std::size_t slots)
{
    if (entries > slots) {
        KX_HW_LOG(error, "setPath " << list << " has " << entries << " entries, the block holds " << slots);
        return false;
    }
    return true;
}

// Builds the field name for the log, such as pds[2].bus for the list pds, index 2 and the field
// bus.
std::string entry(const char* list, std::size_t i, const char* field)
{
    return std::string(list) + "[" + std::to_string(i) + "]." + field;
}

/// Whether the block can hold `path` as it is; what it cannot is logged.
bool fitsBlock(const RfPathConf& path)
{
    if (path.name.size() > config::kRfPathNameMax) {
        KX_HW_LOG(error, "setPath name of " << path.name.size() << " characters is longer than "
                                            << config::kRfPathNameMax);
        return false;
    }
    const auto& text = path.freqRange.string;
    if (!text.empty() && text.size() != config::kFreqRangeTextLength) {
        KX_HW_LOG(error, "setPath freqRange.string of " << text.size() << " characters is neither empty nor "
                                                        << config::kFreqRangeTextLength << " characters long");
        return false;
    }
    // The && chain stops at the first refusal, so a refused path logs one error, and the loops
    // below do nothing once ok is false.
    bool ok = within("nomPowerWatt", path.nomPowerWatt, kDword) &&
              within("nomPowerWattWithHighPower", path.nomPowerWattWithHighPower, kDword) &&
              within("freqRange.start", path.freqRange.start, kDword) &&
              within("freqRange.stop", path.freqRange.stop, kDword) &&
              slotsFor("pds", path.pds.size(), config::kPdSlots) &&
              slotsFor("amps", path.amps.size(), config::kAmpSlots) &&
              slotsFor("pabs", path.pabs.size(), config::kPabSlots) &&
              slotsFor("switchCtrl", path.switchCtrl.size(), config::kSwitchSlots) &&
              slotsFor("switchPort", path.switchPort.size(), config::kSwitchPortSlots);
    // Generic over the entry type so that pds and amps share it; the result goes out through ok,
    // which is captured by reference. A refused third value of the second amplifier is reported as
    // amps[1].values[2].
    const auto module = [&ok](const char* list, std::size_t i, const auto& m) {
        ok = ok && within(entry(list, i, "bus"), m.bus, kByte) && within(entry(list, i, "module"), m.module, kByte) &&
             within(entry(list, i, "unitOfDevice"), m.unitOfDevice, kByte);
        for (std::size_t v = 0; ok && v < m.values.size(); ++v) {
            ok = within(entry(list, i, "values") + "[" + std::to_string(v) + "]", m.values[v], kWord);
        }
    };
    for (std::size_t i = 0; ok && i < path.pds.size(); ++i) {
        module("pds", i, path.pds[i]);
    }
    for (std::size_t i = 0; ok && i < path.amps.size(); ++i) {
        module("amps", i, path.amps[i]);
    }
    for (std::size_t i = 0; ok && i < path.pabs.size(); ++i) {
        const auto& pab = path.pabs[i];
        ok = within(entry("pabs", i, "bus"), pab.bus, kByte) &&
             within(entry("pabs", i, "unitOfDevice"), pab.unitOfDevice, kByte) &&
             within(entry("pabs", i, "poti"), pab.poti, kWord);
    }
    for (std::size_t i = 0; ok && i < path.switchCtrl.size(); ++i) {
        const auto& sw = path.switchCtrl[i];
        ok = within(entry("switchCtrl", i, "switchControlNo"), sw.switchControlNo, kByte) &&
             within(entry("switchCtrl", i, "switchNo"), sw.switchNo, kByte) &&
             within(entry("switchCtrl", i, "switchPosition"), sw.switchPosition, kByte);
    }
    // switchPosition2 is not stored, so any value is accepted.
    for (std::size_t i = 0; ok && i < path.switchPort.size(); ++i) {
        const auto& port = path.switchPort[i];
        ok = within(entry("switchPort", i, "unitNo"), port.unitNo, kByte) &&
             within(entry("switchPort", i, "switchPortNo"), port.switchPortNo, kByte) &&
             within(entry("switchPort", i, "switchPosition"), port.switchPosition, kByte);
    }
    return ok;
}

} // namespace

RfPathsEepromConfigAccess::RfPathsEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter)
    : EepromConfigAccess(interpreter)
{
}

bool RfPathsEepromConfigAccess::readConf()
{
    // 19 kB: kept off the stack.
    auto record = std::make_unique<User12005PackedRfPaths>();
    try {
        *record = readRecord<User12005PackedRfPaths>(config::kRfPathsBlock);
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(warning, "Can not read rf paths conf user block: " << e.what());
        m_conf.leadByte = 1u;
        // The fallback replaces all 32 paths, not just the first: path 0 gets the default and the
        // others are default-constructed.
        std::array<RfPathConf, 32> paths;
        paths[0] = rfpath::createDefault();
        m_conf.paths = paths;
        return false;
    }
    bool complete = true;
    for (std::size_t i = 0; i < 32; ++i) {
        // The code is taken from the raw bytes because the converted path no longer shows whether
        // its range was unknown or stored as undefined. For path 2 the offset is 1 + 594 * 2 + 407
        // = 1596.
        const std::uint8_t code =
            record->bytes[User12005PackedRfPaths::pathOffset(i) + User12005PackedRfPaths::kFreqRangeCode];
        if (!FreqRangeConverter::known(code)) {
            // Only this path's range is lost: a whole-block fallback would
            // overwrite the 31 others with the next store.
            KX_HW_LOG(warning, "Can not read rf paths conf user block: rf path " << i
                                   << " has the unknown frequency range code " << unsigned{code}
                                   << ", read as undefined");
            complete = false;
        }
    }
    // This also runs after an unknown code, so the conf then holds the newly read paths although
    // the result is false.
    const RfPaths read = kxeepromdata2::converter::RfPathsConverter::convert(*record);
    m_conf.leadByte = read.leadByte.value();
    m_conf.paths = read.paths.value();
    return complete;
}

void RfPathsEepromConfigAccess::connectSetter(const std::atomic<bool>& typeplateRead)
{
    m_confSet.setPath = [this, &typeplateRead](unsigned index, const RfPathConf& path) {
        if (index >= 32 || !typeplateRead.load()) {
            return false;
        }
        if (!fitsBlock(path)) {
            return false;
        }
        // One path is changed in a copy, and the array is then assigned back as a whole. value()
        // needs paths to be set, which readConf does both after a good read and in its fallback.
        auto paths = m_conf.paths.value();
        paths[index] = path;
        m_conf.paths = paths;
        return true;
    };
}

bool RfPathsEepromConfigAccess::writeConf()
{
    KX_HW_LOG(info, "Write rf paths configuration to eeprom");
    try {
        return m_interpreter.set<kxeepromdata2::converter::RfPathsConverter>(config::kRfPathsBlock, m_conf);
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not update rf paths conf values: " << e.what());
        return false;
    }
}

} // namespace businesslogic::vtx::hw
