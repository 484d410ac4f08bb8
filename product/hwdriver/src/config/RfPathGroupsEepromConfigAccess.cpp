/*
 * Holds the RF path groups in memory and copies them from and to one EEPROM block. readConf fills
 * the conf from the converted record or puts in fallback values, setGroup replaces a single group
 * after its checks, and writeConf converts the entire conf again. fitsBlock stands between the
 * caller of setGroup and the conf, so a group the record has no room for is refused rather than
 * cut.
 */
#include "config/RfPathGroupsEepromConfigAccess.h"

#include "config/ConfigRecords.h"

namespace businesslogic::vtx::hw {

namespace {

/// Whether the block can hold `group` (an error log names what it cannot).
bool fitsBlock(const RfPathGroup& group)
{
    if (group.name.size() > config::kGroupNameMax) {
        KX_HW_LOG(error, "setGroup name of " << group.name.size() << " characters is longer than "
                                             << config::kGroupNameMax);
        return false;
    }
    if (group.noOfRfPaths > group.rfPaths.size()) {
        KX_HW_LOG(error, "setGroup noOfRfPaths " << group.noOfRfPaths << " is above " << group.rfPaths.size());
        return false;
    }
    // Every slot is checked, also those past noOfRfPaths, because the record has one byte for
    // each: 255 passes, 256 is refused.
    for (std::size_t i = 0; i < group.rfPaths.size(); ++i) {
        if (group.rfPaths[i] > 255) {
            KX_HW_LOG(error, "setGroup rfPaths[" << i << "] " << group.rfPaths[i] << " is above 255");
            return false;
        }
    }
    return true;
}

} // namespace

RfPathGroupsEepromConfigAccess::RfPathGroupsEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter)
    : EepromConfigAccess(interpreter)
{
}

bool RfPathGroupsEepromConfigAccess::readConf()
{
    User12004Packed record;
    try {
        record = readRecord<User12004Packed>(config::kRfPathGroupsBlock);
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(warning, "Can not read rf path groups conf user block: " << e.what());
        m_conf.leadByte = 1u;
        m_conf.groups[0] = RfPathGroup::getDefault();
        return false;
    }
    const RfPathGroups read = kxeepromdata2::converter::RfPathGroupsConverter::convert(record);
    m_conf.leadByte = read.leadByte.value();
    for (std::size_t g = 0; g < m_conf.groups.size(); ++g) {
        m_conf.groups[g] = read.groups[g].value();
    }
    return true;
}

void RfPathGroupsEepromConfigAccess::connectSetter(const std::atomic<bool>& typeplateRead)
{
    m_confSet.setGroup = [this, &typeplateRead](unsigned index, const RfPathGroup& group) {
        // The index is tested before anything touches the array; a bad index and an unset read
        // flag both give false without a log entry.
        if (index >= m_conf.groups.size() || !typeplateRead.load()) {
            return false;
        }
        if (!fitsBlock(group)) {
            return false;
        }
        m_conf.groups[index] = group;
        return true;
    };
}

bool RfPathGroupsEepromConfigAccess::writeConf()
{
    KX_HW_LOG(info, "Write rf path groups configuration to eeprom");
    try {
        // One changed group still rewrites the whole block; after a failed read that includes the
        // default group 0.
        return storeRecord(config::kRfPathGroupsBlock, kxeepromdata2::converter::RfPathGroupsConverter::convert(m_conf));
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not update rf path groups conf values: " << e.what());
        return false;
    }
}

} // namespace businesslogic::vtx::hw
