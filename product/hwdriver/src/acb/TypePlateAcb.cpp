/*
 * Builds the ACB typeplate from a board typeplate and five configuration accesses, and serves
 * their values to callers. The constructor creates the accesses only after the board typeplate
 * reports itself initialised, so the configuration getters depend on that outcome while the board
 * getters do not. A later read refreshes the board part first and then the configuration blocks
 * through the same accesses.
 */
#include "acb/TypePlateAcb.h"

#include <stdexcept>
#include <string>

#include "config/CreateConfAndConnect.h"

namespace businesslogic::vtx::hw {

namespace {

const DefaultTpValues kAcbDefaults{41206130, "typePlateAcb", false, 2};

/// The access behind an accessor; std::logic_error naming the accessor when
/// the ACB EEPROM typeplate was not found and so no access exists.
template <class Access>
Access& accessOf(const std::unique_ptr<Access>& access, const char* accessor)
{
    if (!access) {
        // A call to unitConf without an access, for example, throws "unitConf: the ACB EEPROM
        // typeplate was not found".
        throw std::logic_error(std::string(accessor) + ": the ACB EEPROM typeplate was not found");
    }
    return *access;
}

void checkBlock(unsigned block)
{
    // The parameter is unsigned, so a negative argument wraps to a large number and is rejected
    // here too.
    if (block > 1) {
        throw std::out_of_range("invalid block number " + std::to_string(block));
    }
}

} // namespace

TypePlateAcb::TypePlateAcb(IUBlaze& ublaze, const UBlazeClientFactories& factories, eHWTYPE_ACB type)
    : m_baseBoard(kAcbDefaults)
{
    // The ACB is reached at bus 0 itself, not through a module address.
    m_baseBoard.initUBlazeClient(factories.createClientBus(m_baseBoard.name(), ublaze, 0));
    // The client has to be in place before this call, which reads the EEPROM through it.
    m_baseBoard.init(eHWMAJORTYPE_ACB, type, kEepromSize);
    if (isInitialized()) {
        createConfAndConnect(m_unit, m_baseBoard);
        createConfAndConnect(m_deviceMaster, m_baseBoard);
        createConfAndConnect(m_rfPathGroups, m_baseBoard);
        createConfAndConnect(m_rfPaths, m_baseBoard);
        createConfAndConnect(m_limits, m_baseBoard);
    }
}

// The default factories are a temporary that lives only until the delegated constructor returns,
// so nothing may keep a reference to them.
TypePlateAcb::TypePlateAcb(IUBlaze& ublaze, eHWTYPE_ACB type) : TypePlateAcb(ublaze, UBlazeClientFactories(), type) {}

TypePlateAcb::~TypePlateAcb() = default;

bool TypePlateAcb::read()
{
    if (!m_baseBoard.read()) {
        return false;
    }
    // Without the EEPROM typeplate there are no accesses; the board read
    // only succeeds with defaults then, and there is nothing to read.
    if (m_limits) {
        // Testing the limits access alone is enough, because the constructor creates it last,
        // after the other four.
        m_limits->readConf();
        m_unit->readConf();
        m_deviceMaster->readConf();
        m_rfPathGroups->readConf();
        m_rfPaths->readConf();
    }
    // The result is the board's own flag, so a board read that succeeded with defaults need not
    // give true here.
    return m_baseBoard.typeplateRead().load();
}

bool TypePlateAcb::isInitialized() const
{
    return m_baseBoard.initialized();
}

const kxtypeplate::IdentStatisticTypeplate& TypePlateAcb::board() const
{
    return m_baseBoard.board();
}

const kxtypeplate::SetIdentModification& TypePlateAcb::boardSet() const
{
    return m_baseBoard.boardSet();
}

const UnitConfig& TypePlateAcb::unitConf() const
{
    return accessOf(m_unit, "unitConf").conf();
}

const UnitConfigSet& TypePlateAcb::unitConfSet() const
{
    return accessOf(m_unit, "unitConfSet").confSet();
}

const DeviceMasterConf& TypePlateAcb::devMasterConf() const
{
    return accessOf(m_deviceMaster, "devMasterConf").conf();
}

const DeviceMasterConfSet& TypePlateAcb::devMasterConfSet() const
{
    return accessOf(m_deviceMaster, "devMasterConfSet").confSet();
}

const RfPathGroups& TypePlateAcb::rfPathGroupsConf() const
{
    return accessOf(m_rfPathGroups, "rfPathGroupsConf").conf();
}

const RfPathGroupsSet& TypePlateAcb::rfPathGroupsConfSet() const
{
    return accessOf(m_rfPathGroups, "rfPathGroupsConfSet").confSet();
}

const RfPaths& TypePlateAcb::rfPathsConf() const
{
    return accessOf(m_rfPaths, "rfPathsConf").conf();
}

const RfPathsSet& TypePlateAcb::rfPathsConfSet() const
{
    return accessOf(m_rfPaths, "rfPathsConfSet").confSet();
}

const Limits& TypePlateAcb::limitsConf(unsigned block) const
{
    // The block is checked before the access, so block 2 gives std::out_of_range even when the
    // EEPROM typeplate was not found.
    checkBlock(block);
    const auto& access = accessOf(m_limits, "limitsConf");
    // After the check a block other than 0 can only be 1.
    return block == 0 ? access.conf() : access.conf1();
}

const LimitsSet& TypePlateAcb::limitsConfSet(unsigned block) const
{
    checkBlock(block);
    const auto& access = accessOf(m_limits, "limitsConfSet");
    return block == 0 ? access.confSet() : access.conf1Set();
}

} // namespace businesslogic::vtx::hw
