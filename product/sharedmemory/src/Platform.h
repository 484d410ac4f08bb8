#pragma once

#include <memory>

#include "BufferAccess.h"
#include "PhyVirtConverter.h"
#include "RscAccess.h"
#include "kxsharedmemory/IPlatform.h"

namespace kxsharedmemory {

/// The region, its rings, the resource table and the two lines. No lock:
/// one sending thread and one receiving thread, on different rings.
class Platform : public IPlatform
{
public:
    /// Opens and maps the device, locates the resource table and configures
    /// both lines low (their results are not looked at). No rings, not ready.
    explicit Platform(const IPlatformCreator& creator);
    /// reset() first (status word 0 and a reset pulse), then the rings, the
    /// raw access, the lines (unexported) and the device.
    ~Platform() override;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    void createCmdBufferAccess(BufferSize size, void* ring, void* buffers) override;
    void createAckBufferAccess(BufferSize size, void* ring, void* buffers) override;
    void createStatusBufferAccess(BufferSize size, void* ring, void* buffers) override;
    void fillRscPhyAddr() override;
    void* getVirtShmStartAddress() const override;
    std::uintptr_t getPhyShmStartAddress() const override;
    bool receiveAck(void* destination) override;
    bool receiveStatus(void* destination) override;
    bool sendCmd(const void* data, unsigned int length) override;
    void waitForNotifyBlocked() override;
    bool waitForNotify(unsigned int milliseconds) override;
    void setReady() override;
    bool isReady() const override { return m_ready; }
    bool notify() const override;

    /// Status word 0, then a pulse on the reset line.
    void reset();

private:
    // Declaration order is construction order (device, lines, raw access)
    // and, reversed, the order of destruction the MicroBlaze link needs.
    std::unique_ptr<IUio> m_uio;
    std::unique_ptr<IGpioController> m_gpioController;
    std::unique_ptr<IRawAccess> m_rawAccess;
    PhyVirtConverter m_converter;
    RscAccess m_rscAccess;
    std::unique_ptr<SendBufferAccess> m_cmdBuffer;
    std::unique_ptr<ReceiveBufferAccess> m_ackBuffer;
    std::unique_ptr<ReceiveBufferAccess> m_statusBuffer;
    bool m_ready = false;
};

} // namespace kxsharedmemory
