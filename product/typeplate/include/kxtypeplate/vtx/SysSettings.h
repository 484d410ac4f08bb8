#pragma once

#include <kxtypeplate/vtx/Data.h>

#include <tarvel/system/Signals.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace kxtypeplate::vtx {

/// The system settings of block 13000.
struct SystemSettings
{
    std::uint32_t version = 0;
    /// Signals on every assignment.
    tarvel::system::signals::Value<unsigned int, tarvel::system::signals::AssignAlways> orderNumber;
};

struct SystemSettingsSet
{
    /// Writes the order number; true when it is stored.
    std::function<bool(unsigned int)> setOrderNumber;
};

using ISysSettings = IData<SystemSettings, SystemSettingsSet>;

/// The system settings of the system region, read at construction. A
/// region without a usable block 13000 gets the default block (version 1,
/// order number 0) written, with the warning "systemconfig written with
/// default!".
///
/// `setOrderNumber` assigns and signals the new order number only after the
/// block was written; on a failed write the old value stays and the result
/// is false. It may be called from any thread (calls are serialised); the
/// interpreter is shared with the region's other data objects and its owner
/// keeps their calls apart.
class SysSettings : public Data<ISysSettings>
{
public:
    static constexpr unsigned short kBlockId = 13000;

    /// Throws what the image throws other than an EepromException.
    explicit SysSettings(kxeepromdata2::IEepromInterpreter& interpreter);

private:
    void connectSetter();
    /// Throws the interpreter's exceptions when the block cannot be appended.
    bool _setOrderNumber(unsigned int orderNumber);

    std::mutex m_writeMutex; // one settings write at a time, so version and value stay paired
};

} // namespace kxtypeplate::vtx
