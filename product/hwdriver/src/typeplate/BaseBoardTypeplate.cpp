/*
 * Opens the typeplate in a board's EEPROM through the board's client and publishes its contents.
 * init builds the library's typeplate over the client handed in before and probes the identity;
 * read then fetches and publishes. Two flags carry the outcome between the steps: m_initialized
 * records a good probe and lets read go ahead, m_typeplateRead records that a read has succeeded.
 * Errors of the probe and of the read end in the log and in these flags.
 */
#include "typeplate/BaseBoardTypeplate.h"

#include <stdexcept>

#include "HwLog.h"
#include "eeprom/BoardEepromAccess.h"
#include "kxeepromdata2/EepromException.h"

namespace businesslogic::vtx::hw {

std::unique_ptr<kxtypeplate::vtx::EepromTypeplate> EepromTypeplateFactory::create(IUBlazeClient& client,
                                                                                  eHWMAJORTYPE majorType,
                                                                                  unsigned int typeCode,
                                                                                  unsigned int eepromSize) const
{
    // The library's typeplate serialises its interpreter: the identity
    // setters, the PCB and calibration stores run on the framework's
    // threads.
    return kxtypeplate::vtx::createEepromTypeplate(
        std::make_unique<BoardEepromAccess>(client, majorType, typeCode, eepromSize, kWriteChunk, kReadChunk));
}

// A null name becomes an empty one, because a std::string must not be built from a null pointer.
BaseBoardTypeplate::BaseBoardTypeplate(const DefaultTpValues& defaults)
    : m_defaults(defaults), m_name(defaults.name != nullptr ? defaults.name : "")
{
    // Points the copied defaults at the member string, so they no longer depend on the caller's
    // buffer. The pointer is tied to this object: a memberwise copy would refer to the string of
    // its source.
    m_defaults.name = m_name.c_str();
    KX_HW_LOG(info, "init typeplate " << m_name);
}

BaseBoardTypeplate::~BaseBoardTypeplate() = default;

void BaseBoardTypeplate::initUBlazeClient(std::unique_ptr<IUBlazeClient> client)
{
    m_client = std::move(client);
}

IUBlazeClient& BaseBoardTypeplate::uBlazeClient() const
{
    if (!m_client) {
        KX_HW_LOG(error, "first init ublaze client!");
        throw std::runtime_error("not initialized ublaze client!");
    }
    return *m_client;
}

void BaseBoardTypeplate::init(eHWMAJORTYPE majorType, unsigned int typeCode, unsigned int eepromSize)
{
    init(majorType, typeCode, eepromSize, EepromTypeplateFactory());
}

void BaseBoardTypeplate::init(eHWMAJORTYPE majorType, unsigned int typeCode, unsigned int eepromSize,
                              const EepromTypeplateFactory& factory)
{
    // Fetched first, so that a missing client throws before an existing typeplate is replaced.
    IUBlazeClient& client = uBlazeClient();
    m_typeplate = factory.create(client, majorType, typeCode, eepromSize);
    try {
        // Serves as a probe: the result is dropped, and only whether the call throws matters.
        m_typeplate->typeplateAccess->getIdent2();
        m_initialized = true;
    } catch (const kxeepromdata2::EepromException&) {
        KX_HW_LOG(warning, client.IdStr() << " is not initialized!");
    } catch (const std::invalid_argument&) {
        // A checksum-valid identity with a value out of range is no more
        // usable than a missing one.
        KX_HW_LOG(warning, client.IdStr() << " is not initialized!");
    }
    // Also runs after a failed probe, so the setters are connected on a board without a valid
    // identity too.
    connectSetter(*m_typeplate);
}

kxtypeplate::vtx::EepromTypeplate& BaseBoardTypeplate::_typeplate() const
{
    if (!m_typeplate) {
        throw std::logic_error("Eepromtypelate was not constructed!");
    }
    return *m_typeplate;
}

kxeepromdata2::IEepromInterpreter& BaseBoardTypeplate::interpreter() const
{
    return _typeplate().typeplateAccess->interpreter();
}

const kxtypeplate::IdentStatisticTypeplate& BaseBoardTypeplate::board() const
{
    return _typeplate().typeplate;
}

const kxtypeplate::SetIdentModification& BaseBoardTypeplate::boardSet() const
{
    return _typeplate().setter;
}

bool BaseBoardTypeplate::read()
{
    // read can be called before a client was handed over; the log then uses a fixed name.
    const std::string name = m_client ? m_client->IdStr() : "BaseBoard";
    KX_HW_LOG(info, "read typeplate " << name);
    // A board whose identity could not be probed stops here unless its defaults ask for
    // readAlways, in which case the read below is tried with the default part number and variant.
    if (!m_initialized && !m_defaults.readAlways) {
        KX_HW_LOG(error, "Can not read not initialized eeprom " << name);
        return false;
    }
    // Reached when readAlways is set but init has not run, or its factory threw. No read can have
    // succeeded then, so the returned flag is still false.
    if (!m_typeplate) {
        KX_HW_LOG(error, "Error by accessing eeprom typeplate " << name << ": Eepromtypelate was not constructed!");
        return m_typeplateRead;
    }
    try {
        getAndPublishTypeplate(*m_typeplate, kxtypeplate::vtx::PartNumber(m_defaults.partNumber), m_defaults.variant,
                               false);
        m_typeplateRead = true;
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Error by accessing eeprom typeplate " << name << ": " << e.what());
    } catch (const std::invalid_argument& e) {
        // A damaged identity (or a default part number out of range) must
        // not leave the board's initialisation.
        KX_HW_LOG(error, "Error by accessing eeprom typeplate " << name << ": " << e.what());
    }
    // After one good read, a later one that fails still returns true, and the failure shows only
    // in the log.
    return m_typeplateRead;
}

} // namespace businesslogic::vtx::hw
