#pragma once

// A board's EEPROM as a byte array: read and write commands to the
// MicroBlaze, which alone can reach it, through the board's client.

#include <cstdint>
#include <vector>

#include "kxeepromdata2/IEepromAccess.h"
#include "kxsharedmemory/HwAccess.h"
#include "ublaze/IUBlazeClient.h"

namespace businesslogic::vtx::hw {

/// One write command: where its bytes go in the EEPROM, how many, and where
/// they start in the caller's buffer.
struct WriteBlockInfo
{
    unsigned int address = 0;
    unsigned int length = 0;
    unsigned int offset = 0;

    friend bool operator==(const WriteBlockInfo&, const WriteBlockInfo&) = default;
};

/// The EEPROM of one board behind the MicroBlaze. Reads go out in chunks of
/// at most `readChunk` bytes (data type 1), writes in chunks of at most
/// `writeChunk` data bytes behind the 45-byte command (data type 2).
///
/// No state besides its constants; every call is a fresh exchange. Any
/// thread; the link serialises single commands, a multi-command read or
/// write is not atomic towards other commands. The client must outlive it.
/// Failures are logged and returned (empty image, false); nothing throws but
/// the constructor.
class BoardEepromAccess : public kxeepromdata2::IEepromAccess
{
public:
    /// Throws std::invalid_argument when a chunk size is 0.
    BoardEepromAccess(IUBlazeClient& client, eHWMAJORTYPE majorType, unsigned int minorType, unsigned int size,
                      unsigned int writeChunk, unsigned int readChunk);

    /// The whole EEPROM, or nothing when any chunk could not be read whole:
    /// a partial image would put later bytes at the wrong addresses.
    std::vector<std::uint8_t> read() const override;
    /// Writes `data` from EEPROM address `offset`. False, nothing sent, when
    /// it does not fit; false at the first block not acknowledged (blocks
    /// before it stay written).
    bool write(const std::vector<std::uint8_t>& data, unsigned int offset) override;
    unsigned int eepromSize() const override { return m_size; }

    /// One read command: exactly `length` bytes from `address`, or nothing.
    std::vector<unsigned char> doRead(unsigned int address, unsigned int length) const;

private:
    IUBlazeClient& m_client;
    const eHWMAJORTYPE m_majorType;
    const unsigned int m_minorType;
    const unsigned int m_size;
    const unsigned int m_writeChunk;
    const unsigned int m_readChunk;
};

/// Commands needed for `total` bytes in chunks of `chunk`: 1 up to one
/// chunk (0 bytes included), else total / chunk rounded up. Throws
/// std::invalid_argument for a chunk of 0 with a total above 0.
unsigned int calculateCmdParts(unsigned int total, unsigned int chunk);

/// A zeroed EEPROM command with its header: major and type in bytes 0 and
/// 1, 1 in byte 34, no payload length.
SHARED_SHMMSG_EEP_BASE getEepCmd(eHWMAJORTYPE majorType, unsigned int minorType);

/// The blocks of a write of `total` bytes from EEPROM address
/// `startAddress`; one block of length 0 for no bytes.
std::vector<WriteBlockInfo> createWriteCommands(unsigned int total, unsigned int chunk, unsigned int startAddress);

/// Sends one write block: `command` with the block's address and length and
/// the block's bytes of `data` behind it. False when the block does not lie
/// within `data` (nothing sent) or the client's Set fails.
bool sendCmd(IUBlazeClient& client, SHARED_SHMMSG_EEP_BASE command, const WriteBlockInfo& block,
             const std::vector<unsigned char>& data);

/// The data of a read answer: the bytes behind the 45-byte echo, as many as
/// its length field (bytes 41-44) says. Nothing, logged, for an empty
/// answer and for one too short for its echo or its length field.
std::vector<unsigned char> evaluateResponse(const std::vector<unsigned char>& reply);

} // namespace businesslogic::vtx::hw
