#pragma once

#include <exception>
#include <functional>
#include <string>

#include "HwLog.h"
#include "businesslogic/vtx/hw/typeplate/PcbTypeplate.h"
#include "typeplate/UserPcb.h"

namespace businesslogic::vtx::hw {

/// One PCB record of a module typeplate: the pending record that the text
/// setters change, its published texts, and the store function that writes
/// through the owner's callback.
///
/// Its functions refer to the handler itself: it stays at one address (not
/// copyable or movable). The published values lock themselves; the pending
/// record and the version do not, so the owner serialises `init` with the
/// setters (board initialisation runs before the setters are published).
class PcbTypeplateHandler
{
public:
    /// Part number of the default record of amplifier PCBs (1234.5678).
    static constexpr unsigned int kDefaultAmpPartNumber = 12345678;
    static constexpr unsigned int kDefaultSerialNumber = 123456;
    /// The version that goes with a default record.
    static constexpr unsigned int kDefaultVersion = 1;

    PcbTypeplateHandler();
    PcbTypeplateHandler(const PcbTypeplateHandler&) = delete;
    PcbTypeplateHandler& operator=(const PcbTypeplateHandler&) = delete;

    /// Makes `pcb` the pending record with `version` and publishes both.
    void init(const UserPcb& pcb, unsigned int version);
    /// `partNumber` (raw), variant 0, product index 0, serial number 123456.
    /// Throws std::invalid_argument for a part number above 99999999.
    UserPcb defaultPcb(unsigned int partNumber) const;

    unsigned int version() const { return m_version; }
    /// The pending record, which the owner's callback packs.
    UserPcb& value() { return m_value; }
    const PcbTypeplate& pcb() const { return m_pcb; }
    const PcbTypeplateSet& pcbSet() const { return m_pcbSet; }

    /// The owner's write of the pending record; gives true when written.
    void setUpdateCb(std::function<bool()> callback);

    /// Fills the setters of pcbSet() (done by the constructor).
    void connectPcb();

private:
    bool _store();

    PcbTypeplate m_pcb;
    PcbTypeplateSet m_pcbSet;
    unsigned int m_version = 0;
    UserPcb m_value;
    std::function<bool()> m_updateCb;
};

/// Assigns the record's texts and the version to `pcb`, in the order part
/// number, product index, serial number, variant, version.
void publUserPcbData(PcbTypeplate& pcb, const UserPcb& value, unsigned int version);

/// Parses `text` into `value` with the value type's fromString. False,
/// logged, and `value` unchanged when the text is not accepted.
template <typename T>
bool updatePcb(T& value, const std::string& text)
{
    try {
        T parsed = value;
        parsed.fromString(text);
        value = parsed;
        return true;
    } catch (const std::exception& e) {
        KX_HW_LOG(error, "Can not update pcb typeplate: " << e.what());
        return false;
    }
}

} // namespace businesslogic::vtx::hw
