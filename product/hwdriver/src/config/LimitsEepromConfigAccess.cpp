/*
 * Moves two limits blocks between the EEPROM and two confs in memory, through one read path and
 * one write path that take the block id. A read goes from the raw record through convertLimits to
 * the conf, which changes only when both steps succeed. The setters for currents and temperatures
 * check the range of their entries first, then the read flag, and then assign. A store takes
 * whatever the conf holds at that moment.
 */
#include "config/LimitsEepromConfigAccess.h"

#include <stdexcept>

#include "config/ConfigRecords.h"

namespace businesslogic::vtx::hw {

namespace {

/// Refuses, with an error naming the setter, an entry above `max`.
template <std::size_t N>
bool entriesWithin(const char* setter, const std::array<unsigned, N>& values, unsigned max)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] > max) {
            KX_HW_LOG(error, setter << " entry " << i << " " << values[i] << " is above " << max);
            return false;
        }
    }
    return true;
}

template <typename Set, typename Conf, typename Flag>
void connectConfig(Set& set, Conf& conf, const Flag& typeplateRead)
{
    connectSetCall(set.setCurrents, conf.currents, typeplateRead);
    // guardSetter moves the current setter inside the check, so connectSetCall has to come first;
    // in the other order it would overwrite the guard. An entry of 65536 is refused because the
    // record keeps currents in 16 bits, while 65535 passes.
    guardSetter(set.setCurrents,
                [](const std::array<unsigned, 16>& currents) { return entriesWithin("setCurrents", currents, 0xFFFF); });
    connectSetCall(set.setTempsMax, conf.tempsMax, typeplateRead);
    guardSetter(set.setTempsMax,
                [](const std::array<unsigned, 8>& temps) { return entriesWithin("setTempsMax", temps, 0xFF); });
    connectSetCall(set.setFreqRange, conf.freqRange, typeplateRead);
}

} // namespace

LimitsEepromConfigAccess::LimitsEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter)
    : EepromConfigAccess(interpreter)
{
    // The base constructor binds only m_confSet.write, which ends in block 0, so the second set
    // needs its own binding.
    m_conf1Set.write = [this] { return writeConfig(m_conf1, config::kLimitsBlock1); };
}

bool LimitsEepromConfigAccess::readConf()
{
    // Both reads run before their results are combined; calling them inside the && would skip
    // block 1 whenever block 0 fails.
    const bool first = readBlock(m_conf, config::kLimitsBlock0);
    const bool second = readBlock(m_conf1, config::kLimitsBlock1);
    return first && second;
}

void LimitsEepromConfigAccess::connectSetter(const std::atomic<bool>& typeplateRead)
{
    connectConfig<LimitsSet, Limits, std::atomic<bool>>(m_confSet, m_conf, typeplateRead);
    connectConfig<LimitsSet, Limits, std::atomic<bool>>(m_conf1Set, m_conf1, typeplateRead);
}

bool LimitsEepromConfigAccess::writeConf()
{
    return writeConfig(m_conf, config::kLimitsBlock0);
}

bool LimitsEepromConfigAccess::readBlock(Limits& target, unsigned id)
{
    const auto block = static_cast<unsigned short>(id);
    User121xxPackedLimits record;
    try {
        record = readRecord<User121xxPackedLimits>(block);
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(warning, "Can not read limit conf user block " << id << ": " << e.what());
        return false;
    }
    std::optional<Limits> read;
    try {
        read = convertLimits(record);
    } catch (const std::out_of_range& e) {
        // A damaged range code makes the block unreadable, not the ACB.
        KX_HW_LOG(warning, "Can not read limit conf user block " << id << ": frequency range code "
                               << unsigned{record.freqRange} << ": " << e.what());
        return false;
    }
    if (!read) {
        return false;
    }
    target = *read;
    return true;
}

bool LimitsEepromConfigAccess::writeConfig(Limits& source, unsigned id)
{
    KX_HW_LOG(info, "Write limits configuration to eeprom block " << id);
    // convertLimits throws std::bad_optional_access on unset values, which the handler below does
    // not catch, so this check has to come before the conversion.
    if (!source.currents || !source.tempsMax) {
        KX_HW_LOG(error, "Can not update limits conf values for block " << id << ": "
                             << (source.currents ? "" : "currents ") << (source.tempsMax ? "" : "tempsMax ")
                             << "not set");
        return false;
    }
    try {
        return storeRecord(static_cast<unsigned short>(id), convertLimits(source));
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not update limits conf values for block " << id << ": " << e.what());
        return false;
    }
}

} // namespace businesslogic::vtx::hw
