#pragma once

// Calibration records of the module EEPROMs and their stored forms:
// block 16000 (CDE preamplifier adjustment values), 16001 (power-detector
// calibration), 16002 (preamplifier calibration: one layout per board
// generation, chosen by the board, never by the content) and 16003 (FG
// preamplifier calibration). Byte-packed, little-endian, floats IEEE-754
// single precision; read widened to double, written narrowed.

#include <cstdint>
#include <limits>

#include "TarvelVop/converter/vtx/structs/Cal.h"
#include "TarvelVop/converter/vtx/structs/CalRfIn.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpAssemblyCal.h"
#include "businesslogic/vtx/hw/typeplate/PdCal.h"
#include "businesslogic/vtx/hw/typeplate/PreAmpCdeCal.h"
#include "businesslogic/vtx/hw/typeplate/PreAmpFgCal.h"
#include "kxeepromdata2/Packed.h"
#include "kxeepromdata2/converter/ITypeConverter.h"

namespace businesslogic::vtx::hw {

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "stored floats are IEEE-754 single");

inline constexpr unsigned short kAdjustmentBlock = 16000;
inline constexpr unsigned short kPdCalBlock = 16001;
inline constexpr unsigned short kPreAmpCalBlock = 16002;
inline constexpr unsigned short kPreAmpFgCalBlock = 16003;

/// Plain forms of the published records, for packing and unpacking.
struct AdjustmentRecord
{
    unsigned int version = 0;
    unsigned int detBias = 0;
    double detSensitivity = 0.0;
    double gainPreAmpSection = 0.0;
    double gainSplitterSection = 0.0;

    friend bool operator==(const AdjustmentRecord&, const AdjustmentRecord&) = default;
};

struct PreAmpCdeCalRecord
{
    unsigned int version = 0;
    unsigned int detBias = 0;
    double rfAttFor0dBGain = 0.0;
    tarvel::vop::vtx::structs::CalRfIn rfIn;

    friend bool operator==(const PreAmpCdeCalRecord&, const PreAmpCdeCalRecord&) = default;
};

struct PreAmpFgCalRecord
{
    unsigned int version = 0;
    double gain0dB = 0.0;
    tarvel::vop::vtx::structs::CalRfIn rfIn;

    friend bool operator==(const PreAmpFgCalRecord&, const PreAmpFgCalRecord&) = default;
};

struct PdCalRecord
{
    unsigned int version = 0;
    tarvel::vop::vtx::structs::Cal calFwd;
    tarvel::vop::vtx::structs::Cal calRfl;

    friend bool operator==(const PdCalRecord&, const PdCalRecord&) = default;
};

#pragma pack(push, 1)

struct User16000Packed
{
    /// Low 8 bits of the version.
    std::uint8_t version;
    /// Low 16 bits.
    std::uint16_t detBias;
    float detSensitivity;
    float gainPreAmpSection;
    float gainSplitterSection;
    /// Written as 0, ignored when read.
    std::uint8_t reserved[41];
};

struct User16002PackedPreAmpCde
{
    std::uint8_t version;
    std::uint16_t detBias;
    /// Whole dB, low 16 bits.
    std::uint16_t rfAttFor0dBGain;
    float rfInVolt;
    float rfInDbm;
    std::uint8_t reserved[45];
};

struct User16002PackedPreAmpFg
{
    std::uint8_t version;
    /// Each setting's low 16 bits.
    std::uint16_t vGateCha3024;
    std::uint16_t vGateHmc998;
    std::uint16_t vGateHmc994;
    std::uint16_t scalePwrInC;
    std::uint16_t odrRef;
    std::uint16_t tempRef;
    std::uint16_t vRef;
    std::uint8_t reserved[11];
};

/// The input calibration point is stored before the gain, unlike the order
/// in memory.
struct User16003PackedPreAmpFg
{
    std::uint8_t version;
    float rfInVolt;
    float rfInDbm;
    float gain0dB;
    std::uint8_t reserved[43];
};

struct PdCalPacked
{
    float slope;
    float dBm;
    float mVolt;
};

struct User16001Packed
{
    std::uint8_t version;
    PdCalPacked calFwd;
    PdCalPacked calRfl;
    std::uint8_t reserved[41];
};

#pragma pack(pop)

static_assert(sizeof(User16000Packed) == 56);
static_assert(sizeof(User16002PackedPreAmpCde) == 58);
static_assert(sizeof(User16002PackedPreAmpFg) == 26);
static_assert(sizeof(User16003PackedPreAmpFg) == 56);
static_assert(sizeof(PdCalPacked) == 12);
static_assert(sizeof(User16001Packed) == 66);

/// rfAttFor0dBGain as stored: toward zero, negative and NaN as 0, values
/// beyond 32 bits saturated, then the low 16 bits.
std::uint16_t storedAttenuation(double dB);

/// Reading a published record as a whole (each value under its own lock).
AdjustmentRecord recordOf(const AdjustmentValues& values);
PreAmpCdeCalRecord recordOf(const PreAmpCdeCal& values);
PreAmpFgCalRecord recordOf(const PreAmpFgCal& values);
PdCalRecord recordOf(const PdCal& values);

/// Assigns every value of the record, each emitting, in the stored order of
/// the fields (version first).
void publish(AdjustmentValues& values, const AdjustmentRecord& record);
void publish(PreAmpCdeCal& values, const PreAmpCdeCalRecord& record);
void publish(PreAmpFgCal& values, const PreAmpFgCalRecord& record);
void publish(PdCal& values, const PdCalRecord& record);

/// Assigns a calibration line from its three stored floats (slope, dBm,
/// mVolt) and emits.
void assignPdCalSingle(PdCal::Value<tarvel::vop::vtx::structs::Cal>& value, const float (&floats)[3]);

} // namespace businesslogic::vtx::hw

namespace kxeepromdata2::converter {

template <>
struct ITypeConverter<businesslogic::vtx::hw::User16000Packed, businesslogic::vtx::hw::AdjustmentRecord>
{
    using packed_t = businesslogic::vtx::hw::User16000Packed;
    using unpacked_t = businesslogic::vtx::hw::AdjustmentRecord;
    static packed_t convert(const unpacked_t& value);
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::User16002PackedPreAmpCde, businesslogic::vtx::hw::PreAmpCdeCalRecord>
{
    using packed_t = businesslogic::vtx::hw::User16002PackedPreAmpCde;
    using unpacked_t = businesslogic::vtx::hw::PreAmpCdeCalRecord;
    static packed_t convert(const unpacked_t& value);
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::User16002PackedPreAmpFg, tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal>
{
    using packed_t = businesslogic::vtx::hw::User16002PackedPreAmpFg;
    using unpacked_t = tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;
    static packed_t convert(const unpacked_t& value);
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::User16003PackedPreAmpFg, businesslogic::vtx::hw::PreAmpFgCalRecord>
{
    using packed_t = businesslogic::vtx::hw::User16003PackedPreAmpFg;
    using unpacked_t = businesslogic::vtx::hw::PreAmpFgCalRecord;
    static packed_t convert(const unpacked_t& value);
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::User16001Packed, businesslogic::vtx::hw::PdCalRecord>
{
    using packed_t = businesslogic::vtx::hw::User16001Packed;
    using unpacked_t = businesslogic::vtx::hw::PdCalRecord;
    static packed_t convert(const unpacked_t& value);
    static unpacked_t convert(const packed_t& packed);
};

/// One calibration line, narrowed to or widened from single precision.
businesslogic::vtx::hw::PdCalPacked convertSinglePd(const tarvel::vop::vtx::structs::Cal& cal);
tarvel::vop::vtx::structs::Cal convertSinglePd(const businesslogic::vtx::hw::PdCalPacked& packed);

using AdjustmentConverter = ITypeConverter<businesslogic::vtx::hw::User16000Packed, businesslogic::vtx::hw::AdjustmentRecord>;
using PreAmpCdeCalConverter =
    ITypeConverter<businesslogic::vtx::hw::User16002PackedPreAmpCde, businesslogic::vtx::hw::PreAmpCdeCalRecord>;
using PreAmpAssemblyCalConverter =
    ITypeConverter<businesslogic::vtx::hw::User16002PackedPreAmpFg, tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal>;
using PreAmpFgCalConverter =
    ITypeConverter<businesslogic::vtx::hw::User16003PackedPreAmpFg, businesslogic::vtx::hw::PreAmpFgCalRecord>;
using PdCalConverter = ITypeConverter<businesslogic::vtx::hw::User16001Packed, businesslogic::vtx::hw::PdCalRecord>;

} // namespace kxeepromdata2::converter
