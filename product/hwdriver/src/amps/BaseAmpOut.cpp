/*
 * Turns calls with a channel into commands of the module's client and hands the client's result
 * back unchanged.
 */
#include "amps/BaseAmpOut.h"

#include <sstream>

#include "kxaddressmaps/AddressMaps.h"

namespace businesslogic::vtx::hw {

namespace {

// Uses the enumeration's stream output, so the client's name follows whatever text that operator
// prints.
std::string typeName(tarvel::vop::vtx::enums::AmpType type)
{
    std::ostringstream text;
    text << type;
    return text.str();
}

} // namespace

BaseAmpOut::BaseAmpOut(tarvel::vop::vtx::enums::AmpType type, IUBlaze& ublaze, const BusModule& address)
    : m_client(typeName(type), ublaze, address)
{
}

BaseAmpOut::~BaseAmpOut() = default;

bool BaseAmpOut::GetU(const std::string& name, unsigned int cmd, unsigned int channel, unsigned int& result) const
{
    // The channel is sent as plain decimal text, although the answer is read as hexadecimal.
    return m_client.GetValue(name, cmd, {std::to_string(channel)}, result);
}

bool BaseAmpOut::SetPotiEep(const std::string& name, unsigned int channel, unsigned int value)
{
    return m_client.SetValue<unsigned int, 3>(name, kxaddressmaps::command::ampSetPoti_EEMEM_RDAC, channel, value);
}

} // namespace businesslogic::vtx::hw
