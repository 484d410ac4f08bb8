/*
 * Keeps one PCB record in two forms, the pending values and the texts published from them. The
 * text setters change the pending record alone; the published texts follow when the store function
 * has run the owner's callback and that reported success. init replaces the record and publishes
 * it at once, without calling the callback.
 */
#include "typeplate/PcbTypeplateHandler.h"

#include <utility>

namespace businesslogic::vtx::hw {

PcbTypeplateHandler::PcbTypeplateHandler()
{
    connectPcb();
}

void PcbTypeplateHandler::init(const UserPcb& pcb, unsigned int version)
{
    m_value = pcb;
    m_version = version;
    publUserPcbData(m_pcb, m_value, m_version);
}

UserPcb PcbTypeplateHandler::defaultPcb(unsigned int partNumber) const
{
    // The second template argument separates major from minor: 12345678 with 10000 stands for 1234
    // and 5678.
    return UserPcb{
        kxeepromdata2::types::Pair<unsigned int, 10000>(partNumber),
        kxeepromdata2::types::Variant(0),
        kxeepromdata2::types::Pair<unsigned short, 100>(0),
        kxeepromdata2::types::Serialnumber(kDefaultSerialNumber),
    };
}

void PcbTypeplateHandler::setUpdateCb(std::function<bool()> callback)
{
    m_updateCb = std::move(callback);
}

void PcbTypeplateHandler::connectPcb()
{
    m_pcbSet.store = [this] { return _store(); };
    m_pcbSet.partNumber = [this](const std::string& text) { return updatePcb(m_value.partNumber, text); };
    m_pcbSet.variant = [this](const std::string& text) { return updatePcb(m_value.variant, text); };
    m_pcbSet.productIndex = [this](const std::string& text) { return updatePcb(m_value.productIndex, text); };
    m_pcbSet.serialNumber = [this](const std::string& text) { return updatePcb(m_value.serialNumber, text); };
}

bool PcbTypeplateHandler::_store()
{
    if (!m_updateCb) {
        KX_HW_LOG(warning, "Can not write pcb data without write callback!");
        return false;
    }
    // The callback takes no arguments, since the owner fetches the record through value(). When it
    // fails, the published texts keep their earlier state and the pending changes remain, so the
    // store can be repeated.
    const bool written = m_updateCb();
    if (written) {
        publUserPcbData(m_pcb, m_value, m_version);
    }
    return written;
}

void publUserPcbData(PcbTypeplate& pcb, const UserPcb& value, unsigned int version)
{
    pcb.partNumber = value.partNumber.toString();
    pcb.productIndex = value.productIndex.toString();
    pcb.serialNumber = value.serialNumber.toString();
    pcb.variant = value.variant.toString();
    pcb.version = std::to_string(version);
}

} // namespace businesslogic::vtx::hw
