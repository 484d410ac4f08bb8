#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kxsharedmemory/ShmDevice.h"

namespace kxsharedmemory::test {

/// Plays the MicroBlaze side of the rings for tests: maps the region file on
/// its own, finds the rings through the resource table, consumes the command
/// ring with its own read index, produces into the ack and status rings and
/// raises the interrupt with a datagram to the interrupt socket. Written
/// from the format alone, apart from the Linux side's classes.
class ShmTestPeer
{
public:
    ShmTestPeer(const std::string& regionFile, std::string irqSocket, const ShmDevice& device = kDefaultShmDevice);
    ~ShmTestPeer();
    ShmTestPeer(const ShmTestPeer&) = delete;
    ShmTestPeer& operator=(const ShmTestPeer&) = delete;

    /// The 32-bit word at a byte offset of the region.
    std::uint32_t word(std::uint64_t offset) const;
    void setWord(std::uint64_t offset, std::uint32_t value);
    /// The resource table's status word is 1.
    bool linkReady() const;
    /// Reads the resource table and the three ring headers; throws
    /// std::runtime_error when an address lies outside the region.
    void attach();

    /// Offsets of the ring headers found by attach.
    std::uint64_t cmdHeaderOffset() const { return m_cmd.header; }
    std::uint64_t ackHeaderOffset() const { return m_ack.header; }
    std::uint64_t statusHeaderOffset() const { return m_status.header; }

    /// The next command buffer (bufferSize bytes), or nothing.
    std::optional<std::vector<unsigned char>> takeCommand();
    /// Puts `data` (at most bufferSize bytes, zeros behind it) into the next
    /// buffer; false when the ring is full.
    bool produceAck(const std::vector<unsigned char>& data);
    bool produceStatus(const std::vector<unsigned char>& data);
    static std::vector<unsigned char> bytes(const std::string& text);

    /// One interrupt: a datagram holding a 4-byte count.
    void interrupt();
    /// A datagram of any content (a broken peer).
    void sendDatagram(const std::vector<unsigned char>& datagram);

private:
    struct Ring
    {
        std::uint64_t header = 0;
        std::uint32_t bufferSize = 0;
        std::uint32_t count = 0;
        std::uint32_t readIndex = 0;
    };

    Ring _ringAt(std::uint32_t physAddr) const;
    std::uint64_t _offsetOf(std::uint32_t physAddr, std::uint64_t length) const;
    bool _produce(Ring& ring, const std::vector<unsigned char>& data);

    ShmDevice m_device;
    std::string m_irqSocket;
    unsigned char* m_base = nullptr;
    std::uint32_t m_interrupts = 0;
    Ring m_cmd;
    Ring m_ack;
    Ring m_status;
};

} // namespace kxsharedmemory::test
