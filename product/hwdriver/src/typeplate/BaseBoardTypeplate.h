#pragma once

// The common core of every board typeplate: the board's MicroBlaze client,
// the type plate library's EEPROM typeplate over the board's EEPROM, the
// probe of the identity block and the reading with the board's defaults.

#include <atomic>
#include <memory>
#include <string>

#include "kxeepromdata2/IEepromInterpreter.h"
#include "kxsharedmemory/HwAccess.h"
#include "kxtypeplate/vtx/EepromTypeplate.h"
#include "ublaze/IUBlazeClient.h"

namespace businesslogic::vtx::hw {

/// What a board kind gives its typeplate.
struct DefaultTpValues
{
    /// Default part number, raw (major * 10000 + minor: 12345678 is
    /// 1234.5678).
    unsigned int partNumber = 0;
    /// The typeplate's name; also the name of its MicroBlaze client.
    const char* name = "";
    /// Read and publish a default identity even when the EEPROM holds no
    /// valid image.
    bool readAlways = false;
    unsigned int variant = 0;
};

/// Builds the library's typeplate over a board EEPROM. Stateless.
class EepromTypeplateFactory
{
public:
    static constexpr unsigned int kWriteChunk = 512;
    static constexpr unsigned int kReadChunk = 4096;

    virtual ~EepromTypeplateFactory() = default;

    /// A typeplate owning a BoardEepromAccess over `client` (which must
    /// outlive it) and the block access over that; the whole EEPROM is read
    /// here. An unreadable EEPROM gives an empty image, not an exception.
    virtual std::unique_ptr<kxtypeplate::vtx::EepromTypeplate> create(IUBlazeClient& client, eHWMAJORTYPE majorType,
                                                                      unsigned int typeCode,
                                                                      unsigned int eepromSize) const;
};

/// Held by every board typeplate class. Set up in this order: construct,
/// initUBlazeClient, install the owner's callbacks, init. Then `read`
/// publishes the identity, statistics and service codes.
///
/// Threads: set-up and `read` on the board's initialisation thread; the two
/// flags may be read from any thread (sequentially consistent atomics).
class BaseBoardTypeplate : private kxtypeplate::vtx::BasicEepromTypeplate
{
public:
    /// Copies the defaults (the name too).
    explicit BaseBoardTypeplate(const DefaultTpValues& defaults);
    ~BaseBoardTypeplate() override;
    BaseBoardTypeplate(const BaseBoardTypeplate&) = delete;
    BaseBoardTypeplate& operator=(const BaseBoardTypeplate&) = delete;

    /// Takes the client over; a previous one is destroyed.
    void initUBlazeClient(std::unique_ptr<IUBlazeClient> client);
    /// Throws std::runtime_error "not initialized ublaze client!" before
    /// initUBlazeClient.
    IUBlazeClient& uBlazeClient() const;

    /// Builds the typeplate (replacing a previous one; the EEPROM is read
    /// again), probes the identity block and connects the identity and
    /// modification setters. An unreadable or damaged identity leaves
    /// `initialized` false with a warning. Throws std::runtime_error without
    /// a client, and what the factory throws.
    void init(eHWMAJORTYPE majorType, unsigned int typeCode, unsigned int eepromSize,
              const EepromTypeplateFactory& factory);
    void init(eHWMAJORTYPE majorType, unsigned int typeCode, unsigned int eepromSize);

    /// The EEPROM image interpreter, for the board's own blocks; valid until
    /// the next init. Throws std::logic_error "Eepromtypelate was not
    /// constructed!" before init.
    kxeepromdata2::IEepromInterpreter& interpreter() const;

    /// Reads and publishes the identity (or the defaults' identity when
    /// readAlways and it is unreadable), the service codes and statistics.
    /// True once any read succeeded. Never throws.
    bool read();
    /// Throw std::logic_error as `interpreter` before init.
    const kxtypeplate::IdentStatisticTypeplate& board() const;
    const kxtypeplate::SetIdentModification& boardSet() const;

    /// Set by the first successful read; gates the owners' setters and
    /// writes. Never goes back to false.
    const std::atomic<bool>& typeplateRead() const { return m_typeplateRead; }
    /// Set by init when the identity block could be read.
    bool initialized() const { return m_initialized.load(); }
    const std::string& name() const { return m_name; }

private:
    kxtypeplate::vtx::EepromTypeplate& _typeplate() const;

    // Declared before the typeplate, so destroyed after it: the typeplate's
    // access uses the client.
    std::unique_ptr<IUBlazeClient> m_client;
    std::atomic<bool> m_typeplateRead{false};
    std::atomic<bool> m_initialized{false};
    std::unique_ptr<kxtypeplate::vtx::EepromTypeplate> m_typeplate;
    DefaultTpValues m_defaults;
    // The defaults' name, kept here: the creator's pointer need not live on.
    std::string m_name;
};

} // namespace businesslogic::vtx::hw
