#pragma once

// The actors of a board family: they build the family's binary
// hardware-access command (the 37-byte header and the body entries of the
// channels to set) and hand it to the board's MicroBlaze client. Where the
// entries of each output kind lie in the body is the family's layout,
// HwAccessLayout<CMD>, given with the family.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/Helper.h"
#include "kxsharedmemory/HwAccess.h"
#include "ublaze/IUBlazeClient.h"

namespace businesslogic::vtx::hw {

/// One output channel of kind `Ch` and the value to set it to.
template <typename Ch, typename T>
struct ActorsValues
{
    Ch channel;
    T value;
};

/// One DAC channel, its value and what the family adds to a DAC entry.
template <typename Ch, typename Add>
struct ActorsValuesDac
{
    Ch channel;
    unsigned int value;
    Add add;
};

/// Where each output kind's entries lie in `CMD` (offsets from the start of
/// the command, header included), and the encoders of the kinds whose
/// entries differ between families. A family specialises it with the
/// members its actors use:
///   gpioOffset, registerOffset, potiOffset   (common entry forms below)
///   writeRfAtt(unsigned char* entry, unsigned value), rfAttOffset, rfAttSize
///   writeDac(unsigned char* entry, const ActorsValuesDac&, bool), dacOffset, dacSize
template <typename CMD>
struct HwAccessLayout;

/// The common entry forms, offsets from the start of the entry.
namespace hwaccess {

/// GPIO output: set marker (1), value (0/1).
inline constexpr std::size_t kGpioEntrySize = 2;
/// Register: set marker (1), 32-bit value.
inline constexpr std::size_t kRegisterEntrySize = 5;
/// Potentiometer: 16-bit set marker (1), 16 bits 0, 32-bit value, 2 bytes 0.
inline constexpr std::size_t kPotiEntrySize = 10;

/// Little-endian at any address: the command's fields are unaligned.
inline void putLe16(unsigned char* at, std::uint16_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>(value >> 8);
}

inline void putLe32(unsigned char* at, std::uint32_t value)
{
    for (unsigned int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
    }
}

inline void writeGpio(unsigned char* entry, bool value)
{
    entry[0] = 1;
    entry[1] = value ? 1 : 0;
}

inline void writeRegister(unsigned char* entry, unsigned int value)
{
    entry[0] = 1;
    putLe32(entry + 1, value);
}

inline void writePoti(unsigned char* entry, unsigned int value)
{
    putLe16(entry, 1);
    putLe32(entry + 4, value);
}

/// Logs "<operation> Invalid channel <channel> max: <count>" at error level.
void logInvalidChannel(const char* operation, unsigned int channel, unsigned int count);

} // namespace hwaccess

/// The empty base of every family's actors.
template <typename CMD>
class ActorsCmdBase
{
public:
    virtual ~ActorsCmdBase() = default;
};

/// What every family's actors share: the client and the two codes of the
/// header, and one sender per output kind.
///
/// Each sender checks the channels (at the first one not below `count`: an
/// error line, nothing sent, false), builds a zeroed message of sizeof(CMD)
/// bytes with the header and, in list order, the entry of each value (a later
/// value of a channel overwrites an earlier one; an empty list sets nothing)
/// and returns the client's binary Set with data type 4: true when the
/// MicroBlaze reported success on the addressed module. Blocks up to the
/// link's time-outs.
///
/// Stateless apart from the client and codes; the client must outlive it.
template <typename CMD>
class ActorsBase : public ActorsCmdBase<CMD>
{
public:
    static constexpr unsigned int kHwAccessDataType = 4;

    ActorsBase(IUBlazeClient& client, eHWMAJORTYPE major, unsigned int hwType)
        : m_client(client), m_major(major), m_hwType(hwType)
    {
    }

    template <typename Ch>
    bool setGpios(const char* name, const std::vector<ActorsValues<Ch, bool>>& values, Ch count)
    {
        return _send("setGpios", name, values, count, [](unsigned char* body, const ActorsValues<Ch, bool>& v) {
            hwaccess::writeGpio(body + HwAccessLayout<CMD>::gpioOffset + hwaccess::kGpioEntrySize * v.channel, v.value);
        });
    }

    template <typename Ch>
    bool setPotis(const char* name, const std::vector<ActorsValues<Ch, unsigned int>>& values, Ch count)
    {
        return _send("setPotis", name, values, count, [](unsigned char* body, const ActorsValues<Ch, unsigned int>& v) {
            hwaccess::writePoti(body + HwAccessLayout<CMD>::potiOffset + hwaccess::kPotiEntrySize * v.channel, v.value);
        });
    }

    template <typename Ch>
    bool setRegisters(const char* name, const std::vector<ActorsValues<Ch, unsigned int>>& values, Ch count)
    {
        return _send(
            "setRegisters", name, values, count, [](unsigned char* body, const ActorsValues<Ch, unsigned int>& v) {
                hwaccess::writeRegister(
                    body + HwAccessLayout<CMD>::registerOffset + hwaccess::kRegisterEntrySize * v.channel, v.value);
            });
    }

    template <typename Ch>
    bool setRfAtts(const char* name, const std::vector<ActorsValues<Ch, unsigned int>>& values, Ch count)
    {
        using Layout = HwAccessLayout<CMD>;
        return _send("setRfAtts", name, values, count,
                     [](unsigned char* body, const ActorsValues<Ch, unsigned int>& v) {
                         Layout::writeRfAtt(body + Layout::rfAttOffset + Layout::rfAttSize * v.channel, v.value);
                     });
    }

    /// `flag` is handed to the family's DAC encoder.
    template <typename Ch, typename Add>
    bool setDacs(const char* name, const std::vector<ActorsValuesDac<Ch, Add>>& values, Ch count, bool flag)
    {
        using Layout = HwAccessLayout<CMD>;
        return _send("setDacs", name, values, count, [flag](unsigned char* body, const ActorsValuesDac<Ch, Add>& v) {
            Layout::writeDac(body + Layout::dacOffset + Layout::dacSize * v.channel, v, flag);
        });
    }

protected:
    IUBlazeClient& client() const { return m_client; }

private:
    template <typename Value, typename Ch, typename Write>
    bool _send(const char* operation, const char* name, const std::vector<Value>& values, Ch count, Write write)
    {
        for (const auto& value : values) {
            if (static_cast<unsigned int>(value.channel) >= static_cast<unsigned int>(count)) {
                hwaccess::logInvalidChannel(operation, static_cast<unsigned int>(value.channel),
                                            static_cast<unsigned int>(count));
                return false;
            }
        }
        // Offsets count from the start of the message, header included.
        std::vector<unsigned char> message(sizeof(CMD), 0);
        const auto header = helper::createShmCmdHeader(m_major, m_hwType, sizeof(CMD));
        const auto headerBytes = helper::toBinData(&header, sizeof header);
        std::copy(headerBytes.begin(), headerBytes.end(), message.begin());
        for (const auto& value : values) {
            write(message.data(), value);
        }
        return m_client.Set(name, kHwAccessDataType, message);
    }

    IUBlazeClient& m_client;
    const eHWMAJORTYPE m_major;
    const unsigned int m_hwType;
};

/// Builds a family's actors; a board's output part can be given another
/// factory (a test's actors, for example). `I` is the family's actors
/// interface; the library defines create for each family it builds.
template <typename I>
class ActorsFactory
{
public:
    virtual ~ActorsFactory() = default;

    /// New actors sending through `client` (which must outlive them) with
    /// `hwType` in header byte 1.
    virtual std::unique_ptr<I> create(IUBlazeClient& client, unsigned int hwType) const;
};

} // namespace businesslogic::vtx::hw
