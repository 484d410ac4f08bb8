#pragma once

// The common frame of the configuration accesses of the ACB EEPROM: one
// access per block kind holds the conf read from its block and the setters
// that change and store it.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "HwLog.h"
#include "kxeepromdata2/IEepromInterpreter.h"

namespace businesslogic::vtx::hw {

/// Base of every configuration access. The conf's setters work once the
/// read flag given to connectSetter is set (the board typeplate's, not the
/// block's own read result); a setter changes the conf at once, and only
/// the confSet's `write` stores it.
///
/// No lock of its own: observable members guard themselves, plain ones
/// (limits) need their reader, setters and store serialised by the caller.
/// The interpreter is not owned and must outlive the access.
template <class Conf, class ConfSet>
class EepromConfigAccess
{
public:
    explicit EepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter) : m_interpreter(interpreter)
    {
        m_confSet.write = [this] { return writeConf(); };
    }
    virtual ~EepromConfigAccess() = default;
    EepromConfigAccess(const EepromConfigAccess&) = delete;
    EepromConfigAccess& operator=(const EepromConfigAccess&) = delete;

    virtual const Conf& conf() const { return m_conf; }
    virtual const ConfSet& confSet() const { return m_confSet; }
    /// Reads the block and publishes it; an unreadable block gives its
    /// fallback values, a warning and false. Never throws for the block's
    /// content or absence.
    virtual bool readConf() = 0;
    /// Installs the setters, gated by `typeplateRead` (which must outlive the
    /// access).
    virtual void connectSetter(const std::atomic<bool>& typeplateRead) = 0;
    /// Stores the conf as the whole record; false (logged) when that failed.
    virtual bool writeConf() = 0;

protected:
    /// The first sizeof(Packed) bytes of block `id`. Throws the interpreter's
    /// EepromException family, also InvalidEepromException for a block
    /// shorter than the record.
    template <class Packed>
    Packed readRecord(unsigned short id) const
    {
        static_assert(std::is_trivially_copyable_v<Packed>);
        const std::vector<std::uint8_t> data = m_interpreter.getData(id);
        if (data.size() < sizeof(Packed)) {
            kxeepromdata2::detail::throwRecordTooShort(id, data.size(), sizeof(Packed));
        }
        Packed packed;
        std::memcpy(&packed, data.data(), sizeof(Packed));
        return packed;
    }

    /// Stores exactly the record as block `id`'s data; setData's result.
    /// Exceptions of the interpreter pass.
    template <class Packed>
    bool storeRecord(unsigned short id, const Packed& packed)
    {
        static_assert(std::is_trivially_copyable_v<Packed>);
        std::vector<std::uint8_t> data(sizeof(Packed));
        std::memcpy(data.data(), &packed, sizeof(Packed));
        return m_interpreter.setData(id, data);
    }

    Conf m_conf;
    ConfSet m_confSet;
    kxeepromdata2::IEepromInterpreter& m_interpreter;
};

/// Sets `setter` to assign its argument to `member` (engaging an optional)
/// once `typeplateRead` is set; before that it warns and gives false. The
/// result is the flag loaded after the assignment. Both references must
/// outlive the setter.
template <typename F, typename M>
void connectSetCall(F& setter, M& member, const std::atomic<bool>& typeplateRead)
{
    setter = [&member, &typeplateRead](const auto& value) {
        if (!typeplateRead.load()) {
            KX_HW_LOG(warning, "Can not set value if no read was called before!");
            return false;
        }
        member = value;
        return typeplateRead.load();
    };
}

/// Puts `check` in front of `setter`: arguments it refuses (it logs why and
/// gives false) never reach the setter.
template <typename Signature, typename Check>
void guardSetter(std::function<Signature>& setter, Check check)
{
    setter = [check = std::move(check), inner = std::move(setter)](const auto&... args) {
        return check(args...) && inner(args...);
    };
}

} // namespace businesslogic::vtx::hw
