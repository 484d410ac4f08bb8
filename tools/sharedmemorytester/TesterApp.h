#pragma once

// The shared-memory tester's work, apart from the component process around
// it: the command loop on standard input, the binary test commands, and the
// printers of acknowledgements, process values and their records.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kxaddressmaps/AddressMaps.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "kxsharedmemory/ShmConnection.h"

namespace kxsharedmemory {

/// The options of the tester, read once before the link receives, read
/// only afterwards.
struct TesterFlags
{
    bool hex = false;
    bool withPv = false;
    bool debug = false;
};

void setTesterFlags(const TesterFlags& flags);
const TesterFlags& testerFlags();

/// Writes one printed message to standard output and flushes it. Every
/// output of the tester goes through here, so that the command loop's lines
/// and the receive thread's never interleave inside a message. May be
/// called again from a printer that holds the output (a record printed
/// while its process value is).
void printOut(const std::string& text);

/// Runs `f` holding the output, so that what it prints stays one message.
void withOutput(const std::function<void()>& f);

/// The printed form of a received message (acknowledgement or process
/// value) under `title`; `binary`: the header instead of the text. Followed
/// by the hardware-state record when the message is of data type 3.
std::string messageText(const Payload& message, const std::string& title, bool binary);

/// The callbacks of the link: every acknowledgement printed, and, with
/// "withPv", every process value printed and interpreted by `interpreter`
/// (whose connected printers print its records).
ReceiveCallback ackPrinter();
ReceiveCallback pvPrinter(PvInterpreter& interpreter);

/// Calls `connect(value, print)` for each of the interpreter's 19 values in
/// the order of the tester's table, with `print` a function that prints one
/// record of that value.
template <typename Connect>
void forEachRecordPrinter(PvInterpreter& interpreter, Connect connect);

/// The command loop: the menu, then one command per line of `in` until
/// "exit" or the end of `in`.
void commandLoop(IShmConnection& connection, std::istream& in);

/// What the tester does inside its component: starts the link with the two
/// printers, runs the command loop on standard input, prints "END main".
/// The link's exceptions pass.
void testAppl(IShmConnection& connection, PvInterpreter& interpreter);

/// The 45-byte EEPROM read of a "readEEP" line, or nothing when the line's
/// parts are not 7 decimal numbers at single blanks with bus and module in
/// the 4 x 4 selection matrix and start and length within 32 bits.
std::optional<std::vector<unsigned char>> readEepromCommand(std::string_view line);

// Record printers, one per record kind.

namespace detail {

/// Prints a measured-value record: its title, bus and module, then each
/// entry that the record holds below its maxChNum, named from `names` (by
/// its number beyond them).
template <typename Record, std::size_t Names>
std::function<void(const Record&)> measPrinter(const char* title, const std::array<const char*, Names>& names)
{
    return [title, &names](const Record& record) {
        std::ostringstream os;
        os << title << ":\n"
           << "Bus (Port)   : " << unsigned{record.header.port} << '\n'
           << "Module (Addr): " << unsigned{record.header.addr} << '\n';
        const std::size_t count = std::min<std::size_t>(record.header.maxChNum, Record::channelCount);
        for (std::size_t i = 0; i < count; ++i) {
            os << (i < Names ? std::string(names[i]) : std::to_string(i)) << '\n' << record.entries[i];
        }
        printOut(os.str());
    };
}

std::function<void(const statuspv::TransistorStates&)> transistorPrinter();
std::function<void(const std::string&)> logPrinter();

} // namespace detail

template <typename Connect>
void forEachRecordPrinter(PvInterpreter& interpreter, Connect connect)
{
    using namespace kxaddressmaps;
    using detail::measPrinter;
    connect(interpreter.adcAcbx, measPrinter<adcpv::Acbx>("ACBX ADC", addrMap_acbX_00_ADC_ch));
    connect(interpreter.gpioAcbx, measPrinter<gpiopv::Acbx>("ACBX GPIO", addrMap_acbX_00_GPIO_in_ch));
    connect(interpreter.gpioAcbxSwitch, measPrinter<gpiopv::AcbxSwitch>("SwitchPort", addrMap_sw_00_GPIO_in_ch));
    connect(interpreter.adcMainAmpCde,
            measPrinter<adcpv::MainAmpCde>("CDE MainAmp ADC", addrMap_mainAmp_CDE_00_ADC_ch));
    connect(interpreter.gpioMainAmpCde,
            measPrinter<gpiopv::MainAmpCde>("CDE MainAmp GPIO", addrMap_mainAmp_CDE_00_GPIO_in_ch));
    connect(interpreter.adcPreAmpCde, measPrinter<adcpv::PreAmpCde>("CDE PreAmp ADC", addrMap_preAmp_CDE_00_ADC_ch));
    connect(interpreter.gpioPreAmpCde,
            measPrinter<gpiopv::PreAmpCde>("CDE PreAmp GPIO", addrMap_preAmp_CDE_00_GPIO_in_ch));
    connect(interpreter.adcPdCde, measPrinter<adcpv::PdCde>("CDE PD ADC", addrMap_pd_CDE_00_ADC_ch));
    connect(interpreter.adcPdFg, measPrinter<adcpv::PdFg>("FG PD ADC", addrMap_pd_FG_00_ADC_ch));
    connect(interpreter.gpioPdCde, measPrinter<gpiopv::PdCde>("CDE PD GPIO", addrMap_pd_CDE_00_GPIO_in_ch));
    connect(interpreter.gpioPdFg, measPrinter<gpiopv::PdFg>("FG PD GPIO", addrMap_pd_FG_00_GPIO_in_ch));
    connect(interpreter.gpioPab, measPrinter<gpiopv::Pab>("PAB GPIO", addrMap_pab_SPI_00_GPIO_in_ch));
    connect(interpreter.registerAcbx, measPrinter<registerpv::Acbx>("ACBX Register", addrMap_acbX_00_regX_in_ch));
    connect(interpreter.transistorStates, detail::transistorPrinter());
    connect(interpreter.logMessage, detail::logPrinter());
    connect(interpreter.adcMainAmpFg, measPrinter<adcpv::MainAmpFg>("FG MainAmp ADC", addrMap_mainAmp_FG_00_ADC_ch));
    connect(interpreter.gpioMainAmpFg,
            measPrinter<gpiopv::MainAmpFg>("FG MainAmp GPIO", addrMap_mainAmp_FG_00_GPIO_in_ch));
    connect(interpreter.adcPreAmpFg, measPrinter<adcpv::PreAmpFg>("FG PreAmp ADC", addrMap_preAmp_FG_00_ADC_ch));
    connect(interpreter.gpioPreAmpFg,
            measPrinter<gpiopv::PreAmpFg>("FG PreAmp GPIO", addrMap_preAmp_FG_00_GPIO_in_ch));
}

} // namespace kxsharedmemory
