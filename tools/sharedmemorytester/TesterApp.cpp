/*
 * Runs the interactive side of the tester: it reads lines from a stream, turns them into text or
 * binary commands for the link, and prints what the link delivers. Commands go out on the thread
 * of commandLoop, while the printers made by ackPrinter and pvPrinter run where the link calls
 * them back. Both sides share one recursive output lock, which keeps a printed message whole. The
 * option flags have to be set before testAppl hands the printers to the link.
 */
#include "TesterApp.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace kxsharedmemory {

namespace {

// Read without a lock by the printers that the link calls, so it must hold its final values before
// the link starts.
TesterFlags g_flags;

// Held while one message is printed. Recursive: the process-value printer
// holds it while the interpreter runs the record printers, so that the
// records print as part of their process value's message.
std::recursive_mutex& outputMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

constexpr std::size_t kCommandHeader = 37;
constexpr std::size_t kSelection = 2;
constexpr std::size_t kLengthField = 35;
constexpr std::size_t kEepromCommand = 45;
constexpr unsigned kTesterChannel = 0;
constexpr unsigned kTypeEepromRead = 1;
constexpr unsigned kTypeHwState = 3;
constexpr unsigned kTypeHwAccess = 4;
// The selection matrix of the command header: 4 buses of 4 modules.
constexpr unsigned long kMatrixSide = 4;

/// One field of a test command: `width` bytes little-endian at `offset`.
struct Field
{
    std::size_t offset;
    unsigned width;
    std::uint32_t value;
};

/// One actor test command of "binaryActors".
struct ActorCommand
{
    unsigned hwMajor;
    unsigned hwMinor;
    unsigned bus;
    unsigned module;
    std::size_t length;
    std::vector<Field> fields;
};

/// The six actor test commands: one per board kind, each with the length of
/// the driver's actor command of that board and a few outputs set.
const std::vector<ActorCommand>& actorCommands()
{
    // Offsets count from the start of the whole command, header included, so a field's offset plus
    // its width must stay within the command's length.
    static const std::vector<ActorCommand> commands = {
        {1, 1, 0, 0, 498, {{47, 1, 1}, {48, 1, 1}, {428, 4, 0x34567801}, {432, 1, 0x12}, {478, 2, 1}, {482, 2, 0x0123}}},
        {2, 1, 0, 0, 43, {{39, 1, 1}, {40, 1, 1}}},
        {3, 3, 0, 1, 107,
         {{41, 1, 1}, {42, 1, 1}, {57, 1, 1}, {61, 1, 0x23}, {62, 1, 1}, {87, 1, 1}, {91, 1, 0x23}, {92, 1, 1},
          {97, 1, 1}, {101, 1, 0x59}}},
        {3, 4, 0, 0, 185,
         {{43, 1, 1}, {44, 1, 1}, {55, 1, 1}, {59, 1, 0x34}, {60, 1, 0x12}, {75, 1, 2}, {79, 1, 0x45}, {80, 1, 2},
          {83, 1, 1}, {84, 1, 2}, {145, 1, 1}, {149, 1, 0x23}, {150, 1, 1}}},
        {4, 1, 0, 0, 57, {{37, 1, 1}, {41, 1, 0x23}, {42, 1, 1}}},
        {5, 1, 0, 0, 41, {{39, 1, 1}, {40, 1, 1}}},
    };
    return commands;
}

// Writes the low byte first: 0x34567801 with width 4 at offset 428 gives 01 78 56 34 in bytes 428
// to 431. The offset is not checked against the size, so the command must already be long enough.
void put(std::vector<unsigned char>& command, std::size_t offset, unsigned width, std::uint32_t value)
{
    for (unsigned i = 0; i < width; ++i) {
        command[offset + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
    }
}

/// A command of `length` bytes, zero but for its 37-byte header: board kind
/// and variant, the selection byte of (bus, module), the flag byte 0 and the
/// length of the rest.
std::vector<unsigned char> commandWithHeader(unsigned hwMajor, unsigned hwMinor, unsigned bus, unsigned module,
                                             std::size_t length)
{
    std::vector<unsigned char> command(length, 0);
    command[0] = static_cast<unsigned char>(hwMajor & 0xff);
    command[1] = static_cast<unsigned char>(hwMinor & 0xff);
    // Bus and module must both be below 4. Bus 0, module 1 sets byte 3; bus 3, module 3 sets byte
    // 17, the last of the matrix.
    command[kSelection + kMatrixSide * bus + module] = 1;
    // The length must be at least 37, since the subtraction is unsigned. A command of 498 bytes
    // stores 461, that is 0x01cd, as cd in byte 35 and 01 in byte 36.
    put(command, kLengthField, 2, static_cast<std::uint32_t>(length - kCommandHeader));
    return command;
}

std::string menu()
{
    const std::string line(60, '-');
    std::ostringstream text;
    text << line << '\n'
         << "Enter string to send:\n"
            "Special commands:\n"
            "- exit                                        quit the tester\n"
            "- crash                                       segmentation fault in tester\n"
            "- readEEP major minor port addr start length  binary cmd read EEPROM\n"
            "- binaryActors                                send test cmd to all actors\n"
            "- getHwStates                                 call GETHWSTATE command\n"
         << line << '\n';
    return text.str();
}

void printFailure(const char* text)
{
    printOut(std::string(text) + "\n");
}

/// A whole decimal number without sign, blanks or other characters.
std::optional<unsigned long> decimal(std::string_view text)
{
    // std::stoul alone would skip leading blanks, take a sign and stop at trailing text, so only
    // pure digits get past this test. An empty part, as two blanks in a row produce, fails here
    // too.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    try {
        return std::stoul(std::string(text), nullptr, 10);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

void printSlot(std::ostream& os, const unsigned char* slot)
{
    os << "  present: " << (slot[0] != 0 ? "true" : "false") << '\n' << "  type:    " << unsigned{slot[1]} << '\n';
}

/// The hardware-state record (46 bytes: the ACB, 2 PABs, 4 x 4 amplifier
/// modules, 2 x 2 detectors, two bytes each) of a message's data.
void printHardwareState(std::ostream& os, const Payload& message)
{
    const unsigned char* data = message.data.data();
    os << "Acb:\n";
    printSlot(os, data);
    os << "Pabs:\n";
    for (unsigned pab = 0; pab < 2; ++pab) {
        os << " " << pab << "." << 0 << '\n';
        printSlot(os, data + 2 + 2 * pab);
    }
    os << "Amps:\n";
    for (unsigned bus = 0; bus < 4; ++bus) {
        for (unsigned module = 0; module < 4; ++module) {
            os << " " << bus << "." << module << '\n';
            // Amplifier slots follow the ACB at 0 and the two PABs at 2 and 4. Bus 3, module 3
            // lies at 6 + 24 + 6 = 36, directly before the detectors at 38.
            printSlot(os, data + 6 + 8 * bus + 2 * module);
        }
    }
    os << "Pds:\n";
    for (unsigned bus = 0; bus < 2; ++bus) {
        for (unsigned module = 0; module < 2; ++module) {
            os << " " << bus << "." << module << '\n';
            printSlot(os, data + 38 + 4 * bus + 2 * module);
        }
    }
}

} // namespace

void setTesterFlags(const TesterFlags& flags)
{
    g_flags = flags;
}

const TesterFlags& testerFlags()
{
    return g_flags;
}

void printOut(const std::string& text)
{
    std::lock_guard lock(outputMutex());
    std::cout << text << std::flush;
}

void withOutput(const std::function<void()>& f)
{
    std::lock_guard lock(outputMutex());
    f();
}

std::string messageText(const Payload& message, const std::string& title, bool binary)
{
    const TesterFlags& flags = testerFlags();
    // One stream per message: a text form that leaves its stream bad (a
    // name missing from a table) spoils only this message, not std::cout.
    std::ostringstream os;
    if (flags.debug) {
        os << "\n########### Payload " << title << " ########### \n";
    }
    bool withHex = flags.hex;
    if (binary) {
        os << static_cast<const SHARED_SHMMSG_MSGHEADER&>(message) << "\n - \n";
        // The binary form prints only the header, so the debug option adds the hex dump here even
        // when hex is off.
        withHex = flags.hex || flags.debug;
    } else {
        os << message.str(flags.debug);
    }
    if (withHex) {
        os << "payload data in hex:\n" << message.hex() << '\n' << '\n';
    }
    if (message.dataType == kTypeHwState) {
        printHardwareState(os, message);
    }
    return os.str();
}

ReceiveCallback ackPrinter()
{
    return [](ReceivedBuffer buffer) {
        const Payload message = toPayload(buffer);
        printOut(messageText(message, "Received Ack Message", message.dataType != 0));
    };
}

ReceiveCallback pvPrinter(PvInterpreter& interpreter)
{
    // Holds the interpreter by reference, so it must outlive the link's use of this callback.
    return [&interpreter](ReceivedBuffer buffer) {
        // Tested before the payload is built, so without the option a process value is neither
        // converted nor interpreted.
        if (!testerFlags().withPv) {
            return;
        }
        const Payload message = toPayload(buffer);
        // The hold spans both the message text and the interpretation. Without it the command
        // loop's menu could land between the heading and the records.
        withOutput([&] {
            std::ostringstream os;
            os << "\n####################################################\n"
               << messageText(message, "PushValue", true);
            if (testerFlags().debug) {
                SHARED_SHMMSG_MEASVALS_MSGHEADER header;
                std::memcpy(&header, message.data.data(), sizeof(header));
                os << header << '\n';
            }
            // Has to be written before interpreter.pv runs, as the record printers write straight
            // to the output and their text would otherwise precede its heading.
            printOut(os.str());
            // The records print through the printers connected to the
            // interpreter's values, on this thread, inside this message.
            if (!interpreter.pv(buffer)) {
                printOut("  >> Can not interpret push value type " + std::to_string(message.dataType) + "\n");
            }
        });
    };
}

std::optional<std::vector<unsigned char>> readEepromCommand(std::string_view line)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t blank = line.find(' ', start);
        // Each single blank ends a part, so a doubled or trailing blank adds an empty part. The
        // line is then refused by the count or by decimal.
        parts.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos) {
            break;
        }
        start = blank + 1;
    }
    if (parts.size() != 7) {
        return std::nullopt;
    }
    std::array<unsigned long, 6> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto value = decimal(parts[i + 1]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    const auto [major, minor, port, addr, start, length] = values;
    constexpr unsigned long kMaxU32 = std::numeric_limits<std::uint32_t>::max();
    if (port >= kMatrixSide || addr >= kMatrixSide || start > kMaxU32 || length > kMaxU32) {
        return std::nullopt;
    }
    std::vector<unsigned char> command = commandWithHeader(static_cast<unsigned>(major), static_cast<unsigned>(minor),
                                                           static_cast<unsigned>(port), static_cast<unsigned>(addr),
                                                           kEepromCommand);
    // For "readEEP 3 4 1 2 16 256" the selection byte is 2 + 4 + 2 = 8, the length field holds 45
    // - 37 = 8, and in hex bytes 37 to 40 are 10 00 00 00 and bytes 41 to 44 are 00 01 00 00.
    put(command, 37, 4, static_cast<std::uint32_t>(start));
    put(command, 41, 4, static_cast<std::uint32_t>(length));
    return command;
}

void commandLoop(IShmConnection& connection, std::istream& in)
{
    while (true) {
        printOut(menu());
        std::string line;
        if (!std::getline(in, line) || line == "exit") {
            return;
        }
        if (line.compare(0, 7, "readEEP") == 0) {
            const auto command = readEepromCommand(line);
            if (!command) {
                printFailure("invalid params for readEEP");
            } else if (!connection.sendCmdBinary(kTypeEepromRead, command->data(),
                                                 static_cast<unsigned>(command->size()), kTesterChannel)) {
                printFailure("send error!");
            }
        } else if (line == "crash") {
            // Ends the tester at once, as a crash would, but defined: no
            // undefined behaviour to reach the end.
            std::cout.flush();
            // Raises SIGABRT without running destructors, so the link is not shut down in order.
            // It need not flush the streams either, hence the flush before it.
            std::abort();
        } else if (line == "binaryActors") {
            bool allSent = true;
            for (const ActorCommand& actor : actorCommands()) {
                std::vector<unsigned char> command =
                    commandWithHeader(actor.hwMajor, actor.hwMinor, actor.bus, actor.module, actor.length);
                for (const Field& field : actor.fields) {
                    put(command, field.offset, field.width, field.value);
                }
                // The send stands left of && so that it runs even after an earlier one failed: the
                // remaining commands still go out, and a single message reports the failure.
                allSent = connection.sendCmdBinary(kTypeHwAccess, command.data(), static_cast<unsigned>(command.size()),
                                                   kTesterChannel)
                              .has_value() &&
                          allSent;
            }
            if (!allSent) {
                printFailure("send error!");
            }
        } else if (line == "getHwStates") {
            connection.sendCmdBinary(kTypeHwState, nullptr, 0, kTesterChannel);
        } else {
            bool sent = false;
            try {
                // Lines that match no special command go out unchanged as text, an empty one
                // included. A failed send and a line that is too long end in the same message, and
                // the loop goes on.
                sent = connection.sendCmd(line, kTesterChannel).has_value();
            } catch (const std::invalid_argument&) {
                // Longer than one message holds.
            }
            if (!sent) {
                printFailure("send not successful");
            }
        }
    }
}

void testAppl(IShmConnection& connection, PvInterpreter& interpreter)
{
    // Set first, since the next call starts the link and acknowledgements may arrive from then on.
    connection.initAck(ackPrinter());
    connection.initPvAndStart(pvPrinter(interpreter));
    commandLoop(connection, std::cin);
    printOut("END main\n");
}

namespace detail {

// Unlike the measured-value printers this one has no entries to walk: it prints the record's
// content as one quoted piece.
std::function<void(const statuspv::TransistorStates&)> transistorPrinter()
{
    return [](const statuspv::TransistorStates& record) {
        std::ostringstream os;
        os << "Transistor Status" << ":\n"
           << "Bus (Port)   : " << unsigned{record.header.port} << '\n'
           << "Module (Addr): " << unsigned{record.header.addr} << '\n'
           << "  '" << record.content << "'";
        printOut(os.str());
    };
}

std::function<void(const std::string&)> logPrinter()
{
    return [](const std::string& text) { printOut("\nLog Message:\n  '" + text + "'"); };
}

} // namespace detail

} // namespace kxsharedmemory
