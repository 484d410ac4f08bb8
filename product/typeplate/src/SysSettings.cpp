/*
 * Keeps the system settings in memory in step with their EEPROM block. Construction loads the
 * block, or falls back to version 1 and order number 0 and tries to store those. Later changes go
 * through the setter in m_dataSet, which writes the block first and updates and signals the value
 * in memory only if that succeeded.
 */
#include "kxtypeplate/vtx/SysSettings.h"

#include "TypeplateLog.h"

#include <kxeepromdata2/EepromException.h>
#include <kxtypeplate/vtx/ReadConfBlock.h>
#include <kxtypeplate/vtx/SysConfigConverter.h>

namespace kxtypeplate::vtx {

using kxeepromdata2::converter::SysSettingsConverter;

SysSettings::SysSettings(kxeepromdata2::IEepromInterpreter& interpreter) : Data<ISysSettings>(interpreter)
{
    // Must come first, because the fallback below already calls m_dataSet.setOrderNumber.
    connectSetter();
    try {
        const SystemSettings stored = readConfBlock<SysSettingsConverter>(m_interpreter, kBlockId);
        m_data.version = stored.version;
        m_data.orderNumber.assign_and_signal(stored.orderNumber.value());
        return;
    } catch (const kxeepromdata2::EepromException&) {
        KXTYPEPLATE_LOG(warning, "systemconfig written with default!");
    }
    // Set before the setter runs, since _setOrderNumber copies m_data.version into the record it
    // writes.
    m_data.version = 1;
    try {
        if (!m_dataSet.setOrderNumber(0)) {
            KXTYPEPLATE_LOG(error, "Can not write default systemconfig data: the EEPROM write failed");
        }
    } catch (const kxeepromdata2::EepromException& e) {
        KXTYPEPLATE_LOG(error, "Can not write default systemconfig data: " << e.what());
    }
}

void SysSettings::connectSetter()
{
    // The lambda holds this, so the object has to stay at its address while the setter can be
    // called.
    m_dataSet.setOrderNumber = [this](unsigned int orderNumber) { return _setOrderNumber(orderNumber); };
}

bool SysSettings::_setOrderNumber(unsigned int orderNumber)
{
    KXTYPEPLATE_LOG(info, "update order number to " << orderNumber);
    // Held across both the write and the update in memory, so two concurrent calls cannot leave
    // the block with one number and m_data with the other.
    const std::lock_guard<std::mutex> lock(m_writeMutex);
    SystemSettings candidate;
    candidate.version = m_data.version;
    candidate.orderNumber = orderNumber;
    if (!m_interpreter.set<SysSettingsConverter>(kBlockId, candidate)) {
        KXTYPEPLATE_LOG(error, "Can not write order number " << orderNumber << " to block " << kBlockId
                                                             << ": it stays " << m_data.orderNumber.value());
        return false;
    }
    m_data.orderNumber.assign_and_signal(orderNumber);
    return true;
}

} // namespace kxtypeplate::vtx
