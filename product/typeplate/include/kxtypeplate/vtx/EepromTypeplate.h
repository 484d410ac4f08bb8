#pragma once

// One type plate kept in an EEPROM window (identity block 2, modification
// block 110, statistics block 300) and the functions that read, publish and
// change it. The VTx device type plate uses them for the four regions of its
// controller EEPROM; the hardware driver for the EEPROMs of its boards.

#include <kxeepromdata2/Alignment.h>
#include <kxeepromdata2/IEepromAccess.h>
#include <kxeepromdata2/external/ModificationType.h>
#include <kxeepromdata2/types/Pair.h>
#include <kxtypeplate/BaseTypeplateAccess.h>
#include <kxtypeplate/IdentStatisticTypeplate.h>
#include <kxtypeplate/SetIdentModification.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace kxtypeplate::vtx {

using PartNumber = kxeepromdata2::types::Pair<unsigned int, 10000u>;
using ModificationBlock = kxeepromdata2::external::ModificationType<unsigned short, 10u>;

/// One EEPROM type plate: the window's access, the type-plate blocks over
/// it, the published values and their setters. Its creator sets `access` and
/// `typeplateAccess` (createEepromTypeplate does both); the setters refer to
/// this object, which must outlive their publication.
class EepromTypeplate
{
public:
    EepromTypeplate() = default;
    virtual ~EepromTypeplate();

    EepromTypeplate(const EepromTypeplate&) = delete;
    EepromTypeplate& operator=(const EepromTypeplate&) = delete;

    std::unique_ptr<kxeepromdata2::IEepromAccess> access;
    /// Over `access`, which it must not outlive (declared after it, so
    /// destroyed before it).
    std::unique_ptr<IBaseTypeplateAccess> typeplateAccess;
    IdentStatisticTypeplate typeplate;
    /// Empty until BasicEepromTypeplate::connectSetter.
    SetIdentModification setter;

    /// Serialises everything that reads or changes `typeplate.ident` and the
    /// modification block: the text setters, store, the service-code setter
    /// and the reading at start. They run on the framework's worker threads.
    std::mutex identMutex;
    /// The separator ("K" instead of ".") that getAndPublishTypeplate last
    /// used; store republishes with it.
    std::atomic<bool> kSeparator{false};
};

/// An EepromTypeplate over `access` whose block access serialises every
/// call to the window's interpreter, so that the data objects sharing the
/// interpreter (settings, configuration, options) and the setters never
/// meet in its buffer. The whole window is read here.
std::unique_ptr<EepromTypeplate> createEepromTypeplate(std::unique_ptr<kxeepromdata2::IEepromAccess> access);

/// The reader and the setters of EEPROM type plates. One object may serve
/// several type plates: one identity read on any of them allows `store` on
/// all.
///
/// Threads: connectSetter and getAndPublishTypeplate on the owner's thread;
/// the setters they install run on any thread.
class BasicEepromTypeplate
{
public:
    BasicEepromTypeplate() = default;
    virtual ~BasicEepromTypeplate();

    BasicEepromTypeplate(const BasicEepromTypeplate&) = delete;
    BasicEepromTypeplate& operator=(const BasicEepromTypeplate&) = delete;

    /// Fills the setters of `typeplate` (conIdentSet, connectModificationSetter)
    /// with functions that refer to it and to this object. The EEPROM size
    /// that `store` writes into the ident is taken here, once.
    void connectSetter(EepromTypeplate& typeplate);

    /// Reads and publishes ident, service codes and statistics of
    /// `typeplate`, and allows `store` from then on. An unreadable or
    /// damaged block is replaced by defaults in memory (a warning, nothing
    /// written); `defaultPartNumber` and `defaultVariant` fill a default
    /// ident. `kSeparator` selects "K" instead of "." in partNumberVariant
    /// and kMat, also for later republication by `store`.
    void getAndPublishTypeplate(EepromTypeplate& typeplate, const PartNumber& defaultPartNumber,
                                unsigned int defaultVariant, bool kSeparator);

    /// The ident part of getAndPublishTypeplate: reads block 2 (or sets the
    /// default "DefaultBlock" ident, EEPROM size 140) and publishes it.
    void getAndUpdateIdent(EepromTypeplate& typeplate, const PartNumber& defaultPartNumber,
                           unsigned int defaultVariant, bool kSeparator);

    /// Whether an identity was read, so that `store` is allowed.
    bool identWasRead() const { return identRead.load(); }

protected:
    /// Written into an ident of the wrong EEPROM size when it is stored.
    kxeepromdata2::Alignment alignment = kxeepromdata2::Alignment::Bit16;
    /// Set by getAndPublishTypeplate; read by `store` on worker threads.
    std::atomic<bool> identRead{false};
};

/// The EEPROM size of the default ident that stands in for an unreadable one.
inline constexpr std::uint32_t kDefaultIdentEepromSize = 140;
/// The name of that default ident.
inline constexpr const char* kDefaultIdentName = "DefaultBlock";
/// The longest name an ident block holds.
inline constexpr std::size_t kMaxNameLength = 13;

/// Fills the ident setters of `typeplate.setter`. The nine text setters
/// convert their text, store it in `typeplate.typeplate.ident` and answer
/// true; a text that does not convert (also a hardware code above 255 or a
/// read code above 65535, which the block cannot hold) leaves the ident
/// unchanged, is logged as "Can not set <label>: <reason>" and answers
/// false. Nothing is written or published by them. `store` answers false
/// ("Ident must be read before it can be stored!") while `identRead` is
/// false, else storeIdent. All of them take `typeplate.identMutex`.
void conIdentSet(EepromTypeplate& typeplate, std::uint32_t eepromSize, kxeepromdata2::Alignment alignment,
                 const std::atomic<bool>& identRead);

/// Fills the service-code setter of `typeplate.setter`: it reads block 110,
/// replaces entry `index` (0-9), writes the block and, when the write
/// succeeded, publishes the new list. False, with an error log and nothing
/// written, for an index above 9, a circular value above 16383 (the block
/// keeps 14 bits) or an action the block cannot hold, and when the write
/// fails or throws. Takes `typeplate.identMutex`.
void connectModificationSetter(EepromTypeplate& typeplate);

/// Writes the ident of `typeplate` to block 2 and republishes its texts
/// with the type plate's own separator. An ident whose EEPROM size is not
/// `eepromSize` gets `eepromSize` and `alignment` first (with the warning
/// "invalid eeprom size found! ..."). False when the write fails or throws
/// (error "Error by storing typeplate: ..."). The caller holds
/// `typeplate.identMutex`.
bool storeIdent(EepromTypeplate& typeplate, std::uint32_t eepromSize, kxeepromdata2::Alignment alignment);

/// The ten entries of block 110; ten zero entries, with a read-error
/// warning, when the block cannot be read.
ModificationBlock getModificationBlock(const IBaseTypeplateAccess& access);

/// Reads block 110 (ten zero entries when unreadable, with a warning) and
/// publishes it as the list of ten service codes.
void getAndUpdateModification(EepromTypeplate& typeplate);

/// Reads block 300 (0 when unreadable, with a warning) and publishes
/// operating hours and power-up cycles.
void getAndUpdateStatistics(EepromTypeplate& typeplate);

/// `name` when it has at most 13 characters; else std::invalid_argument
/// "Name length > 13".
std::string checkName(const std::string& name);

/// The warning "Error by reading <block>: <what> -> Create default <block> block...".
void logReadError(const std::string& block, const std::string& what);

/// Creates the EEPROM type plates of the VTx controller's regions.
class EepromTypeplateFactory
{
public:
    /// The EEPROM file of the controller, without the root prefix.
    static constexpr const char* kEepromPath = "/sys/bus/i2c/devices/0-0054/eeprom";

    virtual ~EepromTypeplateFactory();

    /// An EepromTypeplate over the window of `size` bytes at `offset` of the
    /// controller's EEPROM file (under the root prefix), made by
    /// createEepromTypeplate; the window is read now. Nothing is published.
    virtual std::unique_ptr<EepromTypeplate> create(unsigned int size, unsigned int offset) const;
};

} // namespace kxtypeplate::vtx
