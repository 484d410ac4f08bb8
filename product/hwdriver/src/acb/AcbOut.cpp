/*
 * Offers the ACB's outputs as named functions and translates each into a channel number and a
 * command. GPIO outputs, registers and working potentiometer values go through m_actors; stored
 * potentiometer values, readings, clock, version and shutdown go as text commands through
 * m_client. Potentiometer values are published through signals once a command has succeeded. The
 * constructor sends the exception-register list by init(); Init() is a separate step that sets the
 * clock and reads the version and potentiometers. Functions return false when a command fails and
 * throw for an enumeration value without an output.
 */
#include "acb/AcbOut.h"

#include <array>
#include <list>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "HwLog.h"
#include "board/Helper.h"
#include "businesslogic/vtx/HexDump.h"
#include "businesslogic/vtx/StringUtils.h"
#include "businesslogic/vtx/hw/Names.h"
#include "kxaddressmaps/AddressMaps.h"
#include "ublaze/UBlazeUtils.h"

namespace businesslogic::vtx::hw {

using enums::ModulePort;
using enums::TwoState;
namespace command = kxaddressmaps::command;

namespace {

// The ACB's GPIO outputs and output registers by function. A pair is
// indexed by TwoState (One, Two); at() throws std::out_of_range for any
// other value before anything is sent.
namespace gpio {
constexpr std::array<unsigned int, 2> kCntrInterlGrConfirm = {12, 13};
constexpr std::array<unsigned int, 2> kAlarmCont = {24, 25};
constexpr unsigned int kFanOnOff = 10;
constexpr unsigned int kFanPwmOn = 11;
constexpr unsigned int kPowerClear = 22;
constexpr unsigned int kPotiRst = 23;
constexpr unsigned int kGlobalExceptionReset = 31;
constexpr unsigned int kSystemError = 32;
constexpr unsigned int kRfInhibit0 = 47;
constexpr unsigned int kRfInhibit1 = 48;
constexpr unsigned int kBoardResetPl = 163;
constexpr unsigned int kEnableUBlazeWd = 181;
} // namespace gpio

namespace reg {
constexpr unsigned int kFanPwmFreqDiv = 0;
constexpr unsigned int kFanPwmFreqOnTime = 1;
constexpr unsigned int kFanSpeed = 2;
constexpr std::array<unsigned int, 2> kUCntrOverride = {3, 4};
} // namespace reg

// One stands for NT0 and Two for NT1, both for setting the potentiometers and for reading them.
constexpr std::array<eACBX_00_POTI_CH, 2> kPotiPs = {eACBX_00_POTI_CH_NT0, eACBX_00_POTI_CH_NT1};

using OutputTable = std::unordered_map<unsigned int, unsigned int>;

/// The output of `key`; std::out_of_range "_Map_base::at" for a value or
/// combination outside the table, before anything is sent.
unsigned int outputOf(const OutputTable& table, unsigned int key)
{
    // find instead of operator[], which would insert a missing key with output 0 and so switch a
    // wrong output.
    const auto found = table.find(key);
    if (found == table.end()) {
        // The text callers know, whatever the standard library writes.
        throw std::out_of_range("_Map_base::at");
    }
    return found->second;
}

// The mapped outputs.
const OutputTable& moduleportAmplOnOutputs()
{
    // The numbers map to themselves, but the table still serves as the range check: port 4 throws.
    static const OutputTable outputs = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    return outputs;
}

const OutputTable& outputAuxOutputs()
{
    // Output is 4 plus the value, so the first auxiliary output is 4 and the sixth is 9.
    static const OutputTable outputs = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}};
    return outputs;
}

const OutputTable& resetLevelOutputs()
{
    // Output is 27 plus the level: level 2 gives 29. These four lie in the range that
    // AcbExceptionRegister starts as false.
    static const OutputTable outputs = {{0, 27}, {1, 28}, {2, 29}, {3, 30}};
    return outputs;
}

/// Key of a (group, port) pair in cntrMuteOutputs.
unsigned int muteKey(TwoState group, ModulePort port)
{
    // The group sits above the low eight bits, so the four ports of the two groups get different
    // keys: One with port 3 gives 3, Two with port 0 gives 256.
    return (static_cast<unsigned int>(group) << 8) | static_cast<unsigned int>(port);
}

/// Outputs 14 + 4 x group + port.
const OutputTable& cntrMuteOutputs()
{
    static const OutputTable outputs = [] {
        OutputTable table;
        for (unsigned int group = 0; group < 2; ++group) {
            for (unsigned int port = 0; port < 4; ++port) {
                // Fills outputs 14 to 21. Group 1 with port 3 has key 259 and output 14 + 4 + 3 =
                // 21.
                table[muteKey(static_cast<TwoState>(group), static_cast<ModulePort>(port))] = 14 + 4 * group + port;
            }
        }
        return table;
    }();
    return outputs;
}

std::size_t indexOf(TwoState which)
{
    return static_cast<std::size_t>(which);
}

/// Longest answer word shown in a dump.
constexpr unsigned int kDumpLimit = 48;

} // namespace

// The actors are built on m_client, so m_client must be initialised before m_actors.
AcbOut::AcbOut(IUBlaze& ublaze, const ActorsFactory<IAcbActors>& factory)
    : m_client("acb", ublaze), m_actors(factory.create(m_client, kHwType))
{
    // Sent before any other output command of this part can run. A false result does not stop the
    // construction.
    init();
}

bool AcbOut::init()
{
    return m_actors->setGpios("init exception registers", AcbExceptionRegister::get());
}

bool AcbOut::rfInhibit(bool on)
{
    // Both outputs travel in one command and get the same state. AcbExceptionRegister lists them
    // as true, so the starting list inhibits RF until this is called with false.
    return _gpios("rfInhibit", {gpio::kRfInhibit0, gpio::kRfInhibit1}, on);
}

bool AcbOut::FanPwmFreqDiv(unsigned int value)
{
    return _register("FanPwmFreqDiv", reg::kFanPwmFreqDiv, value);
}

bool AcbOut::FanPwmFreqOnTime(unsigned int value)
{
    return _register("FanPwmFreqOnTime", reg::kFanPwmFreqOnTime, value);
}

bool AcbOut::FanSpeed(unsigned int value)
{
    return _register("FanSpeed", reg::kFanSpeed, value);
}

bool AcbOut::UCntrOverride(TwoState which, unsigned int value)
{
    // One selects register 3, Two register 4.
    return _register("UCntrOverride", reg::kUCntrOverride.at(indexOf(which)), value);
}

bool AcbOut::BoardResetPl(bool on)
{
    return _gpios("BoardResetPl", {gpio::kBoardResetPl}, on);
}

bool AcbOut::PotiRst(bool on)
{
    return _gpios("PotiRst", {gpio::kPotiRst}, on);
}

bool AcbOut::PowerClear(bool on)
{
    return _gpios("PowerClear", {gpio::kPowerClear}, on);
}

bool AcbOut::FanOnOff(bool on)
{
    return _gpios("FanOnOff", {gpio::kFanOnOff}, on);
}

bool AcbOut::FanPwmOn(bool on)
{
    return _gpios("FanPwmOn", {gpio::kFanPwmOn}, on);
}

bool AcbOut::ResetLevel(enums::ResetLevel level, bool on)
{
    // The lookup runs while the argument list is built, so an unknown level throws before _gpios
    // is entered.
    return _gpios("ResetLevel", {outputOf(resetLevelOutputs(), static_cast<unsigned int>(level))}, on);
}

bool AcbOut::GlobalExceptionReset(bool on)
{
    return _gpios("GlobalExceptionReset", {gpio::kGlobalExceptionReset}, on);
}

bool AcbOut::CntrMuteModuleport(TwoState group, ModulePort port, bool on)
{
    // Group and port are checked together: a valid group with port 4 has no key in the table and
    // throws.
    return _gpios("CntrMuteModuleport", {outputOf(cntrMuteOutputs(), muteKey(group, port))}, on);
}

bool AcbOut::ModuleportAmplOn(ModulePort port, bool on)
{
    return _gpios("ModuleportAmplOn", {outputOf(moduleportAmplOnOutputs(), static_cast<unsigned int>(port))}, on);
}

bool AcbOut::AlarmCont(TwoState which, bool on)
{
    return _gpios("AlarmCont", {gpio::kAlarmCont.at(indexOf(which))}, on);
}

bool AcbOut::SystemError(bool on)
{
    return _gpios("SystemError", {gpio::kSystemError}, on);
}

bool AcbOut::CntrInterlGrConfirm(TwoState group, bool on)
{
    // One selects output 12, Two output 13.
    return _gpios("CntrInterlGrConfirm", {gpio::kCntrInterlGrConfirm.at(indexOf(group))}, on);
}

bool AcbOut::OutputAux(enums::OutputAux output, bool on)
{
    return _gpios("OutputAux", {outputOf(outputAuxOutputs(), static_cast<unsigned int>(output))}, on);
}

bool AcbOut::PotiPs(TwoState which, unsigned int value)
{
    const std::size_t index = indexOf(which);
    // Fetched before the command, so that a bad index throws while the hardware is still
    // unchanged.
    ValueSignal& signal = potiPs.at(index);
    if (!m_actors->setPotis("PotiPs", {{kPotiPs.at(index), value}})) {
        KX_HW_LOG(warning, "PotiPs"
                               << " " << index << " failed");
        return false;
    }
    // Publishes the value that was sent, without reading it back. After a failure nothing is
    // published.
    signal(value);
    return true;
}

bool AcbOut::PotiFan(unsigned int value)
{
    if (!m_actors->setPotis("PotiFan", {{eACBX_00_POTI_CH_FAN, value}})) {
        KX_HW_LOG(warning, "PotiFan"
                               << " "
                               << "set "
                               << "PotiFan"
                               << " failed");
        return false;
    }
    // As in PotiPs, listeners get the value sent, and only after success.
    potiFan(value);
    return true;
}

bool AcbOut::PotiEepPs(TwoState which, unsigned int value)
{
    const std::size_t index = indexOf(which);
    (void)potiEepPs.at(index); // an index outside throws before anything is sent
    if (!m_client.Set("PotiEepPs", command::acbSetPoti_EEMEM_RDAC, {std::to_string(index), std::to_string(value)})) {
        return false;
    }
    // Reads the stored value back, and this reading is what potiEepPs publishes. False can
    // therefore also mean that the write worked but the reading failed.
    return GetPotiEepPs(which);
}

bool AcbOut::PotiEepFan(unsigned int value)
{
    if (!m_client.Set("PotiEepFan", command::acbSetPoti_EEMEM_RDAC,
                      {std::to_string(eACBX_00_POTI_CH_FAN), std::to_string(value)})) {
        return false;
    }
    // Same write and read-back as PotiEepPs, published through potiEepFan.
    return GetPotiEepFan();
}

// Reads, changes one bit and writes back. Any failure before the write returns false and leaves
// the memory as it was.
bool AcbOut::AutomaticStandby(bool enable)
{
    // Two bytes of the MicroBlaze's memory; bit 0 of the second is the
    // automatic standby, the rest is written back as read.
    std::list<std::string> answer;
    if (!m_client.Get("AutomaticStandby", command::acbGetPoti_EEMEM, {"0", "1"}, answer)) {
        return false;
    }
    // front() and back() below need two separate words: on an empty list they are undefined, and
    // with one word both would be the same.
    if (answer.size() != 2) {
        KX_HW_LOG(error, "AutomaticStandby"
                             << " " << m_client.IdStr()
                             << " invalid response: " << utils::quoted(utils::fromArray(answer)));
        return false;
    }
    unsigned int byte0 = 0;
    unsigned int byte1 = 0;
    if (!stringToBinary(answer.front(), byte0, 16)) {
        KX_HW_LOG(error, "AutomaticStandby"
                             << " " << m_client.IdStr()
                             << " invalid byte0=" << hexdump(answer.front(), true, kDumpLimit));
        return false;
    }
    if (!stringToBinary(answer.back(), byte1, 16)) {
        KX_HW_LOG(error, "AutomaticStandby"
                             << " " << m_client.IdStr()
                             << " invalid byte1=" << hexdump(answer.back(), true, kDumpLimit));
        return false;
    }
    // The bit already has the wanted state, so the call succeeds without a write.
    if (((byte1 & 1u) != 0) == enable) {
        return true;
    }
    // Only bit 0 changes: 4 becomes 5 when enabling, and 5 becomes 4 when disabling.
    byte1 = enable ? (byte1 | 1u) : (byte1 & ~1u);
    // Both bytes go out as decimal text, byte0 with the value just read.
    return m_client.Set("AutomaticStandby", command::acbSetPoti_EEMEM,
                        {"0", "1", std::to_string(byte0), std::to_string(byte1)});
}

bool AcbOut::Shutdown(unsigned int value)
{
    return m_client.Set("Shutdown", command::miniBl_pwrOff, {std::to_string(value)});
}

// The steps do not depend on each other: a failed one is passed over and the next still runs.
// Callers get no result; what could be read shows in the signals.
void AcbOut::Init()
{
    std::string version;
    if (m_client.GetValue(NameCommand(command::uBlazeGetVersion), command::uBlazeGetVersion, {}, version)) {
        // Published only after a successful read, so a failure does not announce an empty version.
        uBlazeVersion(version);
    }
    // Taken once, so the log shows exactly the time that is sent to the MicroBlaze.
    const std::string now = helper::timeUTC();
    KX_HW_LOG(info, "Init"
                        << " " << m_client.IdStr() << " timeUTC=" << utils::quoted(now));
    m_client.Set("sysClkSet", command::sysClkSet, {now});
    // From here on the results are dropped, because each successful reading publishes itself
    // through _readPoti.
    GetPotiPs(TwoState::One);
    GetPotiEepPs(TwoState::One);
    GetPotiPs(TwoState::Two);
    GetPotiEepPs(TwoState::Two);
    GetPotiFan();
    GetPotiEepFan();
}

bool AcbOut::EnableUBlazeWd(bool on)
{
    return _gpios("EnableUBlazeWd", {gpio::kEnableUBlazeWd}, on);
}

bool AcbOut::DisableUBlazeLogs()
{
    return m_client.Set("DisableUBlazeLogs", command::dbgSetCfg, {"4", "0"});
}

bool AcbOut::GetPotiPs(TwoState which)
{
    const std::size_t index = indexOf(which);
    // Differs from GetPotiEepPs in command and signal only; both use the same channel for the same
    // potentiometer.
    return _readPoti("GetPotiPs", command::acbGetPoti, kPotiPs.at(index), potiPs.at(index));
}

bool AcbOut::GetPotiFan()
{
    return _readPoti("GetPotiFan", command::acbGetPoti, eACBX_00_POTI_CH_FAN, potiFan);
}

bool AcbOut::GetPotiEepPs(TwoState which)
{
    const std::size_t index = indexOf(which);
    return _readPoti("GetPotiEepPs", command::acbGetPoti_EEMEM_RDAC, kPotiPs.at(index), potiEepPs.at(index));
}

bool AcbOut::GetPotiEepFan()
{
    return _readPoti("GetPotiEepFan", command::acbGetPoti_EEMEM_RDAC, eACBX_00_POTI_CH_FAN, potiEepFan);
}

// Common path of the GPIO functions: every listed output gets the same state, and all go out in
// one setGpios call. The name serves messages only and does not select anything.
bool AcbOut::_gpios(const char* name, std::initializer_list<unsigned int> outputs, bool on)
{
    AcbGpioValues values;
    for (const unsigned int output : outputs) {
        // The cast does not check the number, so callers pass the constants or table results from
        // above.
        values.push_back({static_cast<eACBX_00_GPIO_OUT_CH>(output), on});
    }
    return m_actors->setGpios(name, values);
}

// Sends a list with a single entry. The value is passed on as given, without a range check here.
bool AcbOut::_register(const char* name, unsigned int output, unsigned int value)
{
    return m_actors->setRegisters(name, {{static_cast<eACBX_00_REGX_OUT_CH>(output), value}});
}

// Common path of the four potentiometer readings. The caller chooses working or stored value by
// the command and passes the signal that belongs to it.
bool AcbOut::_readPoti(const char* name, unsigned int cmd, unsigned int channel, ValueSignal& signal)
{
    unsigned int value = 0;
    // On failure the signal stays silent, so listeners are not given the 0 that value starts with.
    if (!m_client.GetValue(name, cmd, {std::to_string(channel)}, value)) {
        return false;
    }
    signal(value);
    return true;
}

} // namespace businesslogic::vtx::hw
