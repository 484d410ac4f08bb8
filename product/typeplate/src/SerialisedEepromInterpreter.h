#pragma once

#include <kxeepromdata2/EepromInterpreterFactory.h>
#include <kxeepromdata2/IEepromInterpreter.h>

#include <memory>
#include <mutex>

namespace kxtypeplate::vtx::detail {

/// An interpreter that lets one call at a time reach the interpreter it
/// wraps. The interpreter of a region is shared by its type-plate blocks,
/// settings, configuration and options, each called on worker threads,
/// and it is not thread-safe.
class SerialisedEepromInterpreter : public kxeepromdata2::IEepromInterpreter
{
public:
    explicit SerialisedEepromInterpreter(std::unique_ptr<kxeepromdata2::IEepromInterpreter> inner);

    bool eraseAfterBlock(unsigned short id) override;
    std::vector<std::uint8_t> getData(unsigned short id) const override;
    bool setData(unsigned short id, const std::vector<std::uint8_t>& data) override;

private:
    std::unique_ptr<kxeepromdata2::IEepromInterpreter> m_inner;
    // Guards m_inner's buffer and the writes it makes from it.
    mutable std::mutex m_mutex;
};

/// Creates standard interpreters wrapped in SerialisedEepromInterpreter.
class SerialisedInterpreterFactory : public kxeepromdata2::EepromInterpreterFactory
{
public:
    std::unique_ptr<kxeepromdata2::IEepromInterpreter> create(kxeepromdata2::IEepromAccess& access) const override;
};

} // namespace kxtypeplate::vtx::detail
