/*
 * Takes a mutex around every call to the wrapped interpreter, so that reads and writes from
 * several threads follow one another.
 */
#include "SerialisedEepromInterpreter.h"

namespace kxtypeplate::vtx::detail {

// Takes over ownership; inner must not be null, as the calls below use it unchecked.
SerialisedEepromInterpreter::SerialisedEepromInterpreter(std::unique_ptr<kxeepromdata2::IEepromInterpreter> inner)
    : m_inner(std::move(inner))
{
}

bool SerialisedEepromInterpreter::eraseAfterBlock(unsigned short id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_inner->eraseAfterBlock(id);
}

std::vector<std::uint8_t> SerialisedEepromInterpreter::getData(unsigned short id) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_inner->getData(id);
}

bool SerialisedEepromInterpreter::setData(unsigned short id, const std::vector<std::uint8_t>& data)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_inner->setData(id, data);
}

std::unique_ptr<kxeepromdata2::IEepromInterpreter>
SerialisedInterpreterFactory::create(kxeepromdata2::IEepromAccess& access) const
{
    // The qualified name calls the base class version; a plain create(access) would call this
    // override again without end.
    return std::make_unique<SerialisedEepromInterpreter>(kxeepromdata2::EepromInterpreterFactory::create(access));
}

} // namespace kxtypeplate::vtx::detail
