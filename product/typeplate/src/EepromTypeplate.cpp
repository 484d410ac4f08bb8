/*
 * Keeps the type plate of one EEPROM region in memory, publishes it and writes changes back.
 * Reading fills the ident, falls back to defaults where a block is unusable, and publishes the
 * result. The text setters change only the ident in memory; store writes it as a whole and
 * publishes it once the write succeeded. A service code takes a shorter way: its setter reads the
 * block, changes one entry, writes and publishes in one call. identMutex guards the ident and the
 * service codes throughout, and store refuses to write until identRead is set.
 */
#include "kxtypeplate/vtx/EepromTypeplate.h"

#include "SerialisedEepromInterpreter.h"
#include "TypeplateLog.h"

#include <kxeepromdata2/EepromException.h>
#include <kxeepromdata2/GenericLinuxEepromAccess.h>
#include <kxeepromdata2/types/Date.h>
#include <kxeepromdata2/types/Serialnumber.h>
#include <kxeepromdata2/types/Servicecode.h>
#include <kxeepromdata2/types/Variant.h>
#include <kxtypeplate/TypeConverter.h>
#include <tarvel/system/RootDir.h>

#include <array>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kxtypeplate::vtx {

using kxeepromdata2::external::IdentType;
using tarvel::vop::common::typeplate::ServiceCode;

namespace {

constexpr unsigned int kLastModificationIndex = 9;
constexpr unsigned int kLastAction = 3;

// Each conversion works on a copy and assigns it whole, so a text that
// fails leaves the ident as it was.

/// A text through the checked EEPROM value type of the field.
template <auto Field>
void applyValue(IdentType& ident, const std::string& text)
{
    // ident.*Field is an lvalue, so decltype gives a reference type; without remove_reference_t no
    // separate local value could be declared.
    std::remove_reference_t<decltype(ident.*Field)> value;
    value.fromString(text);
    ident.*Field = value;
}

/// std::stoul, refused above `maximum`: the ident block keeps only that
/// many bits, and a value cut when stored would differ from the one
/// published.
template <auto Field, unsigned long maximum>
void applyNumber(IdentType& ident, const std::string& text)
{
    // Text without a leading number makes stoul throw, and "-1" wraps to the largest unsigned
    // long, which the range check then refuses. For the hardware code the maximum is 255, so "255"
    // passes and "256" throws.
    const unsigned long value = std::stoul(text);
    if (value > maximum) {
        throw std::out_of_range("value '" + text + "' must be <= " + std::to_string(maximum));
    }
    ident.*Field = static_cast<std::uint32_t>(value);
}

void applyName(IdentType& ident, const std::string& text)
{
    ident.name = checkName(text);
}

/// One text setter: its label in the log texts, its conversion and its
/// place in the bundle.
struct TextField
{
    const char* label;
    void (*apply)(IdentType&, const std::string&);
    SetIdent::TextSetter SetIdent::*setter;
};

// conIdentSet builds one setter per row, so a new text field needs a row here. The array size must
// match: with a row too few, the last entry would hold null pointers.
constexpr std::array<TextField, 9> kTextFields{{
    {"PartNumber", applyValue<&IdentType::partNumber>, &SetIdent::setPartNumber},
    {"Variant", applyValue<&IdentType::variant>, &SetIdent::setVariant},
    {"Hw Code", applyNumber<&IdentType::hwCode, std::numeric_limits<std::uint8_t>::max()>, &SetIdent::setHwCode},
    {"ProductIndex", applyValue<&IdentType::productIndex>, &SetIdent::setProductIndex},
    {"SerialNumber", applyValue<&IdentType::serialNumber>, &SetIdent::setSerialNumber},
    {"ProductDate", applyValue<&IdentType::productDate>, &SetIdent::setProductDate},
    {"ReadCode", applyNumber<&IdentType::readCode, std::numeric_limits<std::uint16_t>::max()>,
     &SetIdent::setReadCode},
    {"TestInstruction", applyValue<&IdentType::testInstruction>, &SetIdent::setTestInstruction},
    {"Name", applyName, &SetIdent::setName},
}};

/// A service code the 16-bit entry of block 110 holds unchanged, else the
/// reason it does not.
std::string refusalOf(const ServiceCode& code)
{
    if (code.circular > kxeepromdata2::types::kCircularMask) {
        return "circular value " + std::to_string(code.circular) + " must be <= " +
               std::to_string(kxeepromdata2::types::kCircularMask);
    }
    if (static_cast<std::uint32_t>(code.action) > kLastAction) {
        return "action " + std::to_string(static_cast<std::uint32_t>(code.action)) + " is unknown";
    }
    return {};
}

} // namespace

EepromTypeplate::~EepromTypeplate() = default;

std::unique_ptr<EepromTypeplate> createEepromTypeplate(std::unique_ptr<kxeepromdata2::IEepromAccess> access)
{
    auto typeplate = std::make_unique<EepromTypeplate>();
    // The access must be in place before the next statement dereferences it. The type plate access
    // works on that object, which is why the EepromTypeplate owns both.
    typeplate->access = std::move(access);
    typeplate->typeplateAccess =
        std::make_unique<BaseTypeplateAccess>(*typeplate->access, detail::SerialisedInterpreterFactory());
    return typeplate;
}

BasicEepromTypeplate::~BasicEepromTypeplate() = default;

void BasicEepromTypeplate::connectSetter(EepromTypeplate& typeplate)
{
    // The store setter keeps a reference to identRead, so this object must outlive its last call;
    // size and alignment are passed by value.
    conIdentSet(typeplate, typeplate.access->eepromSize(), alignment, identRead);
    connectModificationSetter(typeplate);
}

void BasicEepromTypeplate::getAndPublishTypeplate(EepromTypeplate& typeplate, const PartNumber& defaultPartNumber,
                                                  unsigned int defaultVariant, bool kSeparator)
{
    // getAndUpdateIdent releases identMutex before it returns. The modification step locks the
    // same non-recursive mutex, so neither may be called with it held.
    getAndUpdateIdent(typeplate, defaultPartNumber, defaultVariant, kSeparator);
    // Set after falling back to defaults too, which lets store write a first ident to a region
    // without a readable one.
    identRead.store(true);
    getAndUpdateModification(typeplate);
    getAndUpdateStatistics(typeplate);
}

void BasicEepromTypeplate::getAndUpdateIdent(EepromTypeplate& typeplate, const PartNumber& defaultPartNumber,
                                             unsigned int defaultVariant, bool kSeparator)
{
    // Checked before anything changes: a default that no ident can hold is
    // the caller's mistake.
    const kxeepromdata2::types::Variant variant(
        static_cast<unsigned char>(kxeepromdata2::types::checkValue(defaultVariant)));

    const std::lock_guard<std::mutex> lock(typeplate.identMutex);
    // Kept for storeIdent, so that a later store publishes in the same format.
    typeplate.kSeparator.store(kSeparator);
    // This is the ident the text setters change: a successful new read replaces whatever was set
    // but not stored.
    IdentType& ident = typeplate.typeplate.ident;
    std::optional<std::string> failure;
    try {
        ident = typeplate.typeplateAccess->getIdent2();
    } catch (const kxeepromdata2::EepromException& e) {
        failure = e.what();
    } catch (const std::invalid_argument& e) {
        // A block with a valid checksum but a part out of range is as
        // unusable as a missing one; the process must not stop over it.
        failure = e.what();
    }
    // The defaults live in memory only; the EEPROM stays as it is until store. Fields not listed
    // here keep the value they had, since the failed read never assigned the ident.
    if (failure) {
        logReadError("ident 2", *failure);
        ident.alignment = kxeepromdata2::Alignment::Bit16;
        ident.name = kDefaultIdentName;
        ident.eepromsize = kDefaultIdentEepromSize;
        ident.partNumber = defaultPartNumber;
        ident.variant = variant;
    }
    typeplate.typeplate.setIdent(typeconverter::convert(ident), kSeparator);
}

// Fills the text setters and store. Each captures the type plate by reference, so none may be
// called after it is destroyed.
void conIdentSet(EepromTypeplate& typeplate, std::uint32_t eepromSize, kxeepromdata2::Alignment alignment,
                 const std::atomic<bool>& identRead)
{
    for (const TextField& field : kTextFields) {
        typeplate.setter.setIdent.*field.setter = [&typeplate, field](const std::string& text) {
            KXTYPEPLATE_LOG(debug, "Set " << field.label << " to " << text);
            const std::lock_guard<std::mutex> lock(typeplate.identMutex);
            try {
                field.apply(typeplate.typeplate.ident, text);
                // True says only that the text was valid; it is neither written nor published
                // before store.
                return true;
            } catch (const std::exception& e) {
                KXTYPEPLATE_LOG(error, "Can not set " << field.label << ": " << e.what());
                return false;
            }
        };
    }
    typeplate.setter.setIdent.store = [&typeplate, eepromSize, alignment, &identRead] {
        if (!identRead.load()) {
            KXTYPEPLATE_LOG(error, "Ident must be read before it can be stored!");
            return false;
        }
        const std::lock_guard<std::mutex> lock(typeplate.identMutex);
        // storeIdent takes no lock itself and relies on the one held here.
        return storeIdent(typeplate, eepromSize, alignment);
    };
}

bool storeIdent(EepromTypeplate& typeplate, std::uint32_t eepromSize, kxeepromdata2::Alignment alignment)
{
    IdentType& ident = typeplate.typeplate.ident;
    try {
        if (ident.eepromsize != eepromSize) {
            KXTYPEPLATE_LOG(warning, "invalid eeprom size found! " << ident.eepromsize << " != " << eepromSize
                                                                   << " overwrite alignment and eeprom size");
            // The region's real size and alignment win over those in the ident, whether it was
            // read or filled with defaults. With a matching size the alignment stays as it is.
            ident.alignment = alignment;
            ident.eepromsize = eepromSize;
        }
        KXTYPEPLATE_LOG(info, "Store typeplate");
        // After a failed write the ident in memory keeps the changes, so store can be tried again,
        // while the published values still show the earlier state.
        if (!typeplate.typeplateAccess->setIdent2(ident)) {
            KXTYPEPLATE_LOG(error, "Can not store typeplate: the EEPROM write failed");
            return false;
        }
        typeplate.typeplate.setIdent(typeconverter::convert(ident), typeplate.kSeparator.load());
        return true;
    } catch (const std::exception& e) {
        KXTYPEPLATE_LOG(error, "Error by storing typeplate: " << e.what());
        return false;
    }
}

void connectModificationSetter(EepromTypeplate& typeplate)
{
    typeplate.setter.setModification.setServiceCode = [&typeplate](unsigned int index, ServiceCode code) {
        // Guards codes[index] below: 9 is the last entry, 10 is refused.
        if (index > kLastModificationIndex) {
            KXTYPEPLATE_LOG(error, "Index for modification is out of range: " << index);
            return false;
        }
        if (const std::string refusal = refusalOf(code); !refusal.empty()) {
            KXTYPEPLATE_LOG(error, "Can not set service code " << index << ": " << refusal);
            return false;
        }
        // Held from reading to writing: two calls that both start from the same block would
        // otherwise lose the first one's code.
        const std::lock_guard<std::mutex> lock(typeplate.identMutex);
        // The block is written only as a whole, so the nine other entries are taken from the
        // EEPROM. An unreadable block counts as ten value-initialised entries.
        tarvel::vop::common::typeplate::ServiceCodeVector codes =
            typeconverter::convert(getModificationBlock(*typeplate.typeplateAccess));
        codes[index] = code;
        try {
            if (!typeplate.typeplateAccess->setModification110(typeconverter::convert<ModificationBlock>(codes))) {
                KXTYPEPLATE_LOG(error, "Can not set service code " << index << ": the EEPROM write failed");
                return false;
            }
        } catch (const std::exception& e) {
            // Answered rather than thrown: the caller waits for a result.
            KXTYPEPLATE_LOG(error, "Can not set service code " << index << ": " << e.what());
            return false;
        }
        typeplate.typeplate.setModification(codes);
        return true;
    };
}

ModificationBlock getModificationBlock(const IBaseTypeplateAccess& access)
{
    try {
        return access.getModification110();
    } catch (const kxeepromdata2::EepromException& e) {
        logReadError("Modification110", e.what());
        return ModificationBlock{};
    }
}

void getAndUpdateModification(EepromTypeplate& typeplate)
{
    const std::lock_guard<std::mutex> lock(typeplate.identMutex);
    ModificationBlock entries{};
    try {
        entries = typeplate.typeplateAccess->getModification110();
    } catch (const kxeepromdata2::EepromException& e) {
        logReadError("modification 110", e.what());
    }
    typeplate.typeplate.setModification(typeconverter::convert(entries));
}

void getAndUpdateStatistics(EepromTypeplate& typeplate)
{
    // An unreadable block publishes 0. The ident is not touched, so no lock is taken.
    std::uint32_t counters = 0;
    try {
        counters = typeplate.typeplateAccess->getStatistics().opHours.value();
    } catch (const kxeepromdata2::EepromException& e) {
        logReadError("statistics 300", e.what());
    }
    typeplate.typeplate.setOpHours(counters);
}

std::string checkName(const std::string& name)
{
    // size() counts bytes, so a letter that UTF-8 encodes in two bytes uses two. A name of exactly
    // kMaxNameLength passes; a longer one throws, which the Name setter turns into false.
    if (name.size() > kMaxNameLength) {
        throw std::invalid_argument("Name length > " + std::to_string(kMaxNameLength));
    }
    return name;
}

void logReadError(const std::string& block, const std::string& what)
{
    KXTYPEPLATE_LOG(warning, "Error by reading " << block << ": " << what << " -> Create default " << block
                                                 << " block...");
}

EepromTypeplateFactory::~EepromTypeplateFactory() = default;

// Size comes before offset, the reverse of their order in Region; both are unsigned int, so
// swapped arguments would compile.
std::unique_ptr<EepromTypeplate> EepromTypeplateFactory::create(unsigned int size, unsigned int offset) const
{
    return createEepromTypeplate(
        std::make_unique<kxeepromdata2::GenericLinuxEepromAccess>(tarvel::system::rootPath(kEepromPath), size, offset));
}

} // namespace kxtypeplate::vtx
