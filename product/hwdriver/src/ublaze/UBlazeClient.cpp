/*
 * Turns a board part's requests into text or binary commands on the shared MicroBlaze link and
 * checks what comes back. The bus and module clients build on the base client: for text commands
 * each level puts its number in front of the arguments and calls the level below, ending in
 * Command. Binary requests do not pass down the levels; each class hands its full address to
 * _setAt or _getAt, which mark the destination in a copy of the request and send it. Failures end
 * as a log entry and false.
 */
#include "ublaze/UBlazeClient.h"

#include "HwLog.h"
#include "businesslogic/vtx/HexDump.h"
#include "ublaze/UBlazeUtils.h"

namespace businesslogic::vtx::hw {

namespace {

/// The destination matrix of a hardware-access header: 4 x 4 bytes from
/// byte 2, bus-major.
constexpr std::size_t kDestinationOffset = 2;
constexpr unsigned int kMatrixSide = 4;

/// Longest word shown in a dump of an unreadable value.
constexpr unsigned int kDumpLimit = 48;

} // namespace

UBlazeClient::UBlazeClient(std::string id, IUBlaze& ublaze) : m_id(std::move(id)), m_ublaze(ublaze)
{
}

bool UBlazeClient::Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args)
{
    // Command needs a list to fill; its words appear in the log and are then dropped.
    std::list<std::string> answer;
    return Command(name, cmd, args, answer, false);
}

bool UBlazeClient::Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request)
{
    // A client without a bus marks the first matrix byte, whereas its text commands carry no
    // address at all.
    return _setAt(name, dataType, request, {0, 0});
}

bool UBlazeClient::Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                       std::list<std::string>& answer) const
{
    return Command(name, cmd, args, answer, true);
}

bool UBlazeClient::Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                       std::vector<unsigned char>& answer) const
{
    return _getAt(name, dataType, request, answer, {0, 0});
}

std::string UBlazeClient::IdStr() const
{
    return m_id;
}

bool UBlazeClient::Command(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                           std::list<std::string>& answer, bool answerExpected) const
{
    // The command number is written in decimal, followed by the arguments, separated by single
    // blanks.
    std::string text = std::to_string(cmd);
    for (const auto& arg : args) {
        text += ' ';
        text += arg;
    }
    // The tests below judge the list as the link leaves it, since Command does not clear it; Set
    // and GetValue hand in a fresh one.
    const bool sent = m_ublaze.command(text, answer);

    const std::string prefix = IdStr() + " " + name;
    std::string detail = "command=" + utils::quoted(text);
    if (!answer.empty()) {
        detail += " response=" + utils::quoted(utils::fromArray(answer));
    }
    // The detail already holds any words that arrived, so a failed command still shows them in the
    // log.
    if (!sent) {
        KX_HW_LOG(error, "Command" << " " << prefix << " failed " << detail);
        return false;
    }
    if (answer.empty() && answerExpected) {
        detail += " returned without response";
        KX_HW_LOG(error, "Command" << " " << prefix << " failed " << detail);
        return false;
    }
    // An unexpected answer is logged as an error, yet the call succeeds, because the link reported
    // the command as done.
    if (!answer.empty() && !answerExpected) {
        KX_HW_LOG(error, "Command" << " " << prefix << " " << detail << " has unexpected response");
    }
    KX_HW_LOG(debug, "src/ublaze/UBlazeClient:Command ok " << prefix << " " << detail);
    return true;
}

bool UBlazeClient::SetToHw(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) const
{
    std::vector<unsigned char> answer;
    return m_ublaze.command(name, dataType, request, answer);
}

bool UBlazeClient::GetFromHw(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                             std::vector<unsigned char>& answer) const
{
    return m_ublaze.command(name, dataType, request, answer);
}

bool UBlazeClient::setDestHw(std::vector<unsigned char>& request, unsigned int bus, unsigned int module) const
{
    // Outside the matrix the byte would land in the result matrix or the
    // body: the board would get a command it was not meant to get.
    const std::size_t at = kDestinationOffset + kMatrixSide * bus + module;
    // Bus 2, module 3 gives byte 2 + 4 * 2 + 3 = 13; the matrix covers bytes 2 to 17. Both numbers
    // need their own check: bus 0, module 5 would give byte 7, which belongs to bus 1, module 1.
    // The size test catches requests too short to hold the byte.
    if (bus >= kMatrixSide || module >= kMatrixSide || at >= request.size()) {
        KX_HW_LOG(error, "setDestHw " << IdStr() << " can not address " << bus << "." << module << " in a request of "
                                      << request.size() << " bytes");
        return false;
    }
    // Other matrix bytes stay as the caller passed them, so a request meant for one destination
    // must arrive with them 0.
    request[at] = 1;
    return true;
}

// Calls the virtual Get, so a bus or module client adds its address here without overriding
// GetValue. The answer must be exactly one word; with two words the call fails and `value` keeps
// its old content.
bool UBlazeClient::GetValue(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                            std::string& value) const
{
    std::list<std::string> answer;
    if (!Get(name, cmd, args, answer)) {
        return false;
    }
    if (answer.size() != 1) {
        KX_HW_LOG(error, "GetValue" << " " << IdStr() << " " << name
                                    << " invalid reponse: " << utils::fromArray(answer));
        return false;
    }
    value = answer.front();
    return true;
}

bool UBlazeClient::GetValue(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                            unsigned int& value) const
{
    std::string word;
    // The string argument selects the overload above, which has already logged its own failures.
    if (!GetValue(name, cmd, args, word)) {
        return false;
    }
    if (!stringToBinary(word, value, 16)) {
        // The word is dumped in hex, cut at kDumpLimit, because an unreadable answer may hold
        // unprintable characters.
        KX_HW_LOG(error, "GetValue" << " " << IdStr() << " " << name
                                    << " invalid value=" << hexdump(word, true, kDumpLimit));
        return false;
    }
    return true;
}

bool UBlazeClient::GetValue(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                            double& value) const
{
    std::string word;
    if (!GetValue(name, cmd, args, word)) {
        return false;
    }
    if (!stringToBinary(word, value)) {
        KX_HW_LOG(error, "GetValue" << " " << IdStr() << " " << name
                                    << " invalid value=" << hexdump(word, true, kDumpLimit));
        return false;
    }
    return true;
}

// Works on a copy, so the caller can send the same request to another address without the first
// mark still being set. If the address does not fit, the && stops before anything is sent.
bool UBlazeClient::_setAt(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                          const BusModule& address)
{
    std::vector<unsigned char> addressed = request;
    return setDestHw(addressed, address.bus, address.module) && SetToHw(name, dataType, addressed);
}

bool UBlazeClient::_getAt(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                          std::vector<unsigned char>& answer, const BusModule& address) const
{
    std::vector<unsigned char> addressed = request;
    // When addressing fails, the link is not called and `answer` stays untouched.
    return setDestHw(addressed, address.bus, address.module) && GetFromHw(name, dataType, addressed, answer);
}

UBlazeClientBus::UBlazeClientBus(std::string id, IUBlaze& ublaze, unsigned int bus)
    : UBlazeClient(std::move(id), ublaze), m_bus(bus)
{
}

bool UBlazeClientBus::Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args)
{
    // The qualified call matters: a plain Set would dispatch to the most derived override and
    // recurse without end.
    return UBlazeClient::Set(name, cmd, utils::pushToFront(args, m_bus));
}

bool UBlazeClientBus::Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request)
{
    // Does not go through the base Set, which would mark bus 0. A bus as a whole is addressed by
    // the first byte of its row, module 0.
    return _setAt(name, dataType, request, {m_bus, 0});
}

bool UBlazeClientBus::Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                          std::list<std::string>& answer) const
{
    return UBlazeClient::Get(name, cmd, utils::pushToFront(args, m_bus), answer);
}

bool UBlazeClientBus::Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                          std::vector<unsigned char>& answer) const
{
    return _getAt(name, dataType, request, answer, {m_bus, 0});
}

std::string UBlazeClientBus::IdStr() const
{
    return UBlazeClient::IdStr() + dottedNumber(m_bus);
}

// The address is split: the bus number goes to the base class, and this class keeps the module
// number.
UBlazeClientModule::UBlazeClientModule(std::string id, IUBlaze& ublaze, const BusModule& address)
    : UBlazeClientBus(std::move(id), ublaze, address.bus), m_module(address.module)
{
}

bool UBlazeClientModule::Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args)
{
    // The module goes in front first and the bus client then puts the bus before it. Command 49
    // with arguments 1 and 200 for bus 2, module 3 thus carries 49, bus 2, module 3, 1, 200 in
    // that order.
    return UBlazeClientBus::Set(name, cmd, utils::pushToFront(args, m_module));
}

bool UBlazeClientModule::Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request)
{
    // Calling the bus client's binary Set instead would mark module 0 of the bus.
    return _setAt(name, dataType, request, address());
}

bool UBlazeClientModule::Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                             std::list<std::string>& answer) const
{
    return UBlazeClientBus::Get(name, cmd, utils::pushToFront(args, m_module), answer);
}

bool UBlazeClientModule::Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                             std::vector<unsigned char>& answer) const
{
    return _getAt(name, dataType, request, answer, address());
}

std::string UBlazeClientModule::IdStr() const
{
    // Built from the base outwards, so the bus number comes before the module number, as in the
    // text commands.
    return UBlazeClientBus::IdStr() + dottedNumber(m_module);
}

} // namespace businesslogic::vtx::hw
