/*
 * Maintains the MV820 type plate and its operating counters, both in memory and in the EEPROM
 * image. start() loads identity and statistics from the image and sets up an hourly timer whose
 * tick advances the hours and writes the image back. Identity can also arrive through the adapter
 * callbacks, and then takes precedence over the image. m_mutex guards the state shared by start(),
 * the timer, the device callback and the getters; it is taken before the login mutex of the base
 * class.
 */
#include "kxtypeplate/mv820/TypeplateMv820.h"

#include "TypeplateLog.h"

#include <kxeepromdata2/BlockKind.h>
#include <kxeepromdata2/EepromInterpreterFactory.h>
#include <kxeepromdata2/IEepromInterpreter.h>
#include <kxeepromdata2/converter/TypeConverters.h>
#include <kxtypeplate/StringTypeplateFunctions.h>
#include <kxtypeplate/TypeConverter.h>
#include <tarvel/system/PeriodicTimer.h>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxtypeplate::mv820 {

namespace {

// 60 minutes of 60 seconds of 1000 ms.
constexpr unsigned int kHourMs = 3600000;
// The leading values of the ident block as this device writes them: the
// format word and the image size.
constexpr std::uint16_t kIdentFormat = 16;
constexpr std::uint32_t kIdentEepromSize = 100;

/// The packed record at the start of block `id`, unpacked. The data the
/// interpreter hands out for a block read at offset 8 end with the two bytes
/// behind the block; they are not the block's, so a block whose own data are
/// shorter than the record throws std::length_error.
template <typename Converter>
typename Converter::unpacked_t readRecord(const kxeepromdata2::IEepromInterpreter& interpreter, unsigned short id)
{
    using Packed = typename Converter::packed_t;
    const std::vector<std::uint8_t> data = interpreter.getData(id);
    const std::size_t behindBlock = kxeepromdata2::getOffsetToData(id, kxeepromdata2::Alignment::Bit16) - 6;
    // For a data offset of 8, behindBlock is 8 - 6 = 2, so a record of 20 bytes needs at least 22
    // bytes of data.
    if (data.size() < behindBlock + sizeof(Packed)) {
        throw std::length_error("block " + std::to_string(id) + " is shorter than its record");
    }
    Packed packed;
    // Copied byte by byte because the vector's storage need not be aligned for Packed.
    std::memcpy(&packed, data.data(), sizeof(Packed));
    return Converter::convert(packed);
}

} // namespace

ITypeplateMv820::ITypeplateMv820() : Typeplate("MV820", "Waveform Drive Module") {}

ITypeplateMv820::~ITypeplateMv820() = default;

TypeplateMv820::TypeplateMv820(kxeepromdata2::IEepromAccess& access, TypeplateMv820Options options)
    : m_access(access),
      m_timerFactory(std::move(options.timerFactory))
{
    // Without a factory in the options, a real PeriodicTimer is used. Replacing the factory lets a
    // caller decide when ticks happen.
    if (!m_timerFactory) {
        m_timerFactory = [](unsigned int periodMs, std::function<void()> tick) {
            return std::make_unique<tarvel::system::PeriodicTimer>(periodMs, std::move(tick));
        };
    }
}

// Stopping the timer here, before the members are destroyed, keeps a tick from using them too
// late.
TypeplateMv820::~TypeplateMv820()
{
    // Not under the mutex: a tick in progress takes it and is waited for.
    m_timer.reset();
}

void TypeplateMv820::start()
{
    // Declared outside the locked block so that the old timer is destroyed only after m_mutex has
    // been released.
    std::unique_ptr<tarvel::system::PeriodicTimer> previous;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        KXTYPEPLATE_LOG(info, "Start Typeplate");
        Typeplate::start();
        try {
            _readImage();
        } catch (const std::exception&) {
            // An unreadable image leaves the type plate as it was; the
            // counters still advance with the timer.
        }
        auto timer = m_timerFactory(kHourMs, [this] { operatingHoursTick(); });
        timer->start(false);
        previous = std::exchange(m_timer, std::move(timer));
        // From here on, a device identity is written to the image as soon as it arrives.
        m_started = true;
    }
    // An earlier timer waits for its tick, which may wait for the mutex.
    previous.reset();
}

// The caller holds m_mutex. The interpreter is set first, so if a record cannot be read, later
// writes still have one. A failure in the identity record also skips the statistics, and the
// counters keep their values.
void TypeplateMv820::_readImage()
{
    // Dropped before the new one is created: if create() throws, the pointer stays null and
    // updateHDDValues sees that there is no image.
    m_interpreter.reset();
    m_interpreter = kxeepromdata2::EepromInterpreterFactory().create(m_access);

    // Skipped once an identity is known. State 2 means the device itself reported it, and a
    // repeated start() must not replace that with older data from the image.
    if (m_identState == 0) {
        const auto ident = readRecord<kxeepromdata2::converter::IdentConverter>(*m_interpreter, kIdentBlock);
        m_deviceIdent = typeconverter::convert(ident);
        m_identState = 1;
        device.setIdent(m_deviceIdent, false);
    }

    const auto statistics = readRecord<kxeepromdata2::converter::StatisticsConverter>(*m_interpreter, kStatisticsBlock);
    m_operatingHours = statistics.opHours.hours();
    // Counts the present start: a stored 41 becomes 42. The new number is only in memory until the
    // next updateHDDValues.
    m_powerUpCycles = statistics.opHours.cycles() + 1;
    device.setOpHours(m_operatingHours, m_powerUpCycles);
}

// May run before start(). The identity is then just remembered, _readImage leaves it alone because
// of state 2, and the next updateHDDValues stores it.
void TypeplateMv820::onIdent2DeviceUpdate(const Ident& ident)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceIdent = ident;
    m_identState = 2;
    device.setIdent(ident, false);
    const auto texts = getStringTypeplate(ident);
    setHwLoginInfos(texts.serialNumber, texts.partNumber);
    if (m_started) {
        updateHDDValues();
    }
}

// The board updates only forward their data to the signals; they use none of the state behind
// m_mutex and take no lock.
void TypeplateMv820::onIdent2Iq2rfBoardUpdate(const Ident& ident)
{
    iq2rfBoard.setIdent(ident, false);
}

void TypeplateMv820::onIdent2IpsBoardUpdate(const Ident& ident)
{
    setStringTypeplateIdent(ident, ipsBoard, false);
}

void TypeplateMv820::onStatisticsIq2rfBoardUpdate(const Statistics& statistics)
{
    iq2rfBoard.setOpHours(static_cast<std::uint32_t>(statistics.operationalHours),
                          static_cast<std::uint32_t>(statistics.powerUpCycles));
}

void TypeplateMv820::onIdent2GnssBoardUpdate(const Ident& ident)
{
    setStringTypeplateIdent(ident, gnssBoard, false);
}

// Takes no lock itself: the callers here already hold m_mutex, and std::mutex cannot be locked
// twice by one thread. Identity and counters are written together each time.
void TypeplateMv820::updateHDDValues()
{
    if (!m_interpreter) {
        KXTYPEPLATE_LOG(error, "MV820 image not read yet; identity and counters not written");
        return;
    }
    try {
        kxeepromdata2::external::IdentType ident;
        ident.alignment = static_cast<kxeepromdata2::Alignment>(kIdentFormat);
        ident.eepromsize = kIdentEepromSize;
        // The masks here and below keep the low bits that fit the width of the image field.
        ident.partNumber = kxeepromdata2::types::Pair<unsigned int, 10000u>(
            static_cast<unsigned int>(m_deviceIdent.partNumber & 0xFFFFFFFFu));
        ident.productDate =
            kxeepromdata2::types::Date(static_cast<unsigned short>(m_deviceIdent.productDate & 0xFFFFu));
        ident.serialNumber =
            kxeepromdata2::types::Serialnumber(static_cast<unsigned int>(m_deviceIdent.serialNumber & 0xFFFFFFFFu));
        ident.variant = kxeepromdata2::types::Variant(static_cast<unsigned char>(m_deviceIdent.variant & 0xFFu));
        ident.hwCode = static_cast<std::uint32_t>(m_deviceIdent.hwCode & 0xFFFFFFFFu);
        ident.productIndex = kxeepromdata2::types::Pair<unsigned short, 100u>(
            static_cast<unsigned short>(m_deviceIdent.productIndex & 0xFFFFu));
        ident.testInstruction = kxeepromdata2::types::Pair<unsigned short, 100u>(
            static_cast<unsigned short>(m_deviceIdent.testInstruction & 0xFFFFu));
        ident.readCode = static_cast<std::uint32_t>(m_deviceIdent.readCode & 0xFFFFFFFFu);
        ident.name = m_deviceIdent.name;

        // A write that returns false is logged and the statistics are still tried. An exception,
        // in contrast, skips everything after it.
        if (!m_interpreter->set<kxeepromdata2::converter::IdentConverter>(kIdentBlock, ident)) {
            KXTYPEPLATE_LOG(error, "MV820 ident block not written");
        }
        kxeepromdata2::external::StatisticsType statistics;
        // The image holds 16 bits of the cycle count: 65537 in memory is stored as 1, while
        // m_powerUpCycles itself stays 65537.
        statistics.opHours =
            kxeepromdata2::types::OpHours(m_operatingHours, static_cast<unsigned short>(m_powerUpCycles & 0xFFFFu));
        if (!m_interpreter->set<kxeepromdata2::converter::StatisticsConverter>(kStatisticsBlock, statistics)) {
            KXTYPEPLATE_LOG(error, "MV820 statistics block not written");
        }
    } catch (const std::exception& e) {
        // Runs on the timer's thread and in adapter callbacks: a value the
        // image cannot hold must not end the process.
        KXTYPEPLATE_LOG(error, "MV820 image not updated: " << e.what());
    }
}

// The hours advance even if the write fails. Since the full total is written each time, the next
// successful tick makes up for the missed one.
void TypeplateMv820::operatingHoursTick()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_operatingHours;
    device.setOpHours(m_operatingHours, m_powerUpCycles);
    updateHDDValues();
}

// 1 stands for an identity read from the image, 2 for one reported by the device.
int TypeplateMv820::identState() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_identState;
}

// Returns a copy, because a device update may replace the identity once the lock is released.
ITypeplateMv820::Ident TypeplateMv820::deviceIdent() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceIdent;
}

std::uint32_t TypeplateMv820::operatingHours() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_operatingHours;
}

std::uint32_t TypeplateMv820::powerUpCycles() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_powerUpCycles;
}

} // namespace kxtypeplate::mv820
