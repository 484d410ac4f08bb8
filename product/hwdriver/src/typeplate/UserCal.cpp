/*
 * Moves calibration values between three forms: the published values that emit on assignment,
 * plain records, and the byte-packed blocks of the EEPROM. For a store, recordOf gathers the
 * published values and a converter narrows the record into a block; for a read, the converter
 * widens the block and publish assigns the result. The assembly calibration skips the record step,
 * as its converter works on PreAmpAssemblyCal directly. The functions keep no state, and values
 * too wide for their stored field are cut to its low bits without an error.
 */
#include "typeplate/UserCal.h"

#include <cmath>

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::Cal;

// Examples: 12.9 gives 12, 65541.0 gives 5 after the mask, and 1e12 saturates to 0xffffffff and so
// gives 65535.
std::uint16_t storedAttenuation(double dB)
{
    // Converting a double outside the target's range is undefined, so the
    // ends are taken first.
    if (!(dB > 0.0)) {
        // The negated comparison also catches NaN, which `dB <= 0.0` would let through to the
        // cast.
        return 0;
    }
    const double whole = std::trunc(dB);
    const std::uint32_t value = whole >= 4294967295.0 ? 0xffffffffu : static_cast<std::uint32_t>(whole);
    return static_cast<std::uint16_t>(value & 0xffffu);
}

AdjustmentRecord recordOf(const AdjustmentValues& values)
{
    // Filled by position, so the order here must follow the declaration of AdjustmentRecord;
    // swapped doubles would still compile.
    return {values.version.value(), values.detBias.value(), values.detSensitivity.value(),
            values.gainPreAmpSection.value(), values.gainSplitterSection.value()};
}

PreAmpCdeCalRecord recordOf(const PreAmpCdeCal& values)
{
    return {values.version.value(), values.detBias.value(), values.rfAttFor0dBGain.value(), values.rfIn.value()};
}

PreAmpFgCalRecord recordOf(const PreAmpFgCal& values)
{
    return {values.version.value(), values.gain0dB.value(), values.rfIn.value()};
}

PdCalRecord recordOf(const PdCal& values)
{
    return {values.version.value(), values.calFwd.value(), values.calRfl.value()};
}

void publish(AdjustmentValues& values, const AdjustmentRecord& record)
{
    // The assignments are separate, so a handler that runs on the version's signal can still find
    // the previous calibration in the other fields.
    values.version = record.version;
    values.detBias = record.detBias;
    values.detSensitivity = record.detSensitivity;
    values.gainPreAmpSection = record.gainPreAmpSection;
    values.gainSplitterSection = record.gainSplitterSection;
}

void publish(PreAmpCdeCal& values, const PreAmpCdeCalRecord& record)
{
    values.version = record.version;
    values.detBias = record.detBias;
    values.rfAttFor0dBGain = record.rfAttFor0dBGain;
    values.rfIn = record.rfIn;
}

void publish(PreAmpFgCal& values, const PreAmpFgCalRecord& record)
{
    values.version = record.version;
    values.gain0dB = record.gain0dB;
    values.rfIn = record.rfIn;
}

void publish(PdCal& values, const PdCalRecord& record)
{
    values.version = record.version;
    values.calFwd = record.calFwd;
    values.calRfl = record.calRfl;
}

void assignPdCalSingle(PdCal::Value<Cal>& value, const float (&floats)[3])
{
    // One assignment of a whole Cal gives one signal, and no reader meets a line with a new slope
    // and an old point.
    value = Cal{floats[0], floats[1], floats[2]};
}

} // namespace businesslogic::vtx::hw

namespace kxeepromdata2::converter {

using namespace businesslogic::vtx::hw;
using tarvel::vop::vtx::structs::Cal;
using tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;

namespace {

std::uint8_t lowByte(unsigned int value)
{
    return static_cast<std::uint8_t>(value & 0xffu);
}

// The 64-bit parameter also takes the unsigned int detBias. A value above 65535 wraps: 70000 is
// stored as 4464.
std::uint16_t low16(std::uint64_t value)
{
    return static_cast<std::uint16_t>(value & 0xffffu);
}

} // namespace

// Narrowing to float means a record need not compare equal after a round trip: 0.1 comes back as
// about 0.1000000015.
User16000Packed AdjustmentConverter::convert(const AdjustmentRecord& value)
{
    // The empty braces zero the reserved bytes too, so no indeterminate memory reaches the block.
    User16000Packed packed{};
    packed.version = lowByte(value.version);
    packed.detBias = low16(value.detBias);
    packed.detSensitivity = static_cast<float>(value.detSensitivity);
    packed.gainPreAmpSection = static_cast<float>(value.gainPreAmpSection);
    packed.gainSplitterSection = static_cast<float>(value.gainSplitterSection);
    return packed;
}

AdjustmentRecord AdjustmentConverter::convert(const User16000Packed& packed)
{
    return {packed.version, packed.detBias, packed.detSensitivity, packed.gainPreAmpSection,
            packed.gainSplitterSection};
}

User16002PackedPreAmpCde PreAmpCdeCalConverter::convert(const PreAmpCdeCalRecord& value)
{
    User16002PackedPreAmpCde packed{};
    packed.version = lowByte(value.version);
    packed.detBias = low16(value.detBias);
    // Unlike the float fields this one loses its fraction, so 12.9 dB reads back as 12.0.
    packed.rfAttFor0dBGain = storedAttenuation(value.rfAttFor0dBGain);
    packed.rfInVolt = static_cast<float>(value.rfIn.volt);
    packed.rfInDbm = static_cast<float>(value.rfIn.dBm);
    return packed;
}

PreAmpCdeCalRecord PreAmpCdeCalConverter::convert(const User16002PackedPreAmpCde& packed)
{
    // The cast is needed because integer to double counts as narrowing inside braces; float to
    // double does not.
    return {packed.version, packed.detBias, static_cast<double>(packed.rfAttFor0dBGain),
            {packed.rfInVolt, packed.rfInDbm}};
}

User16002PackedPreAmpFg PreAmpAssemblyCalConverter::convert(const PreAmpAssemblyCal& value)
{
    User16002PackedPreAmpFg packed{};
    packed.version = static_cast<std::uint8_t>(value.version & 0xffu);
    // Settings within the limits of TypePlatePreAmpFg, 1023 and 4095, fit into 16 bits and pass
    // the mask unchanged.
    packed.vGateCha3024 = low16(value.vGateCha3024);
    packed.vGateHmc998 = low16(value.vGateHmc998);
    packed.vGateHmc994 = low16(value.vGateHmc994);
    packed.scalePwrInC = low16(value.scalePwrInC);
    packed.odrRef = low16(value.odrRef);
    packed.tempRef = low16(value.tempRef);
    packed.vRef = low16(value.vRef);
    return packed;
}

PreAmpAssemblyCal PreAmpAssemblyCalConverter::convert(const User16002PackedPreAmpFg& packed)
{
    // Eight integers filled by position: a swapped pair would compile and exchange two settings
    // unnoticed.
    return {packed.version, packed.vGateCha3024, packed.vGateHmc998, packed.vGateHmc994,
            packed.scalePwrInC, packed.odrRef,       packed.tempRef,     packed.vRef};
}

User16003PackedPreAmpFg PreAmpFgCalConverter::convert(const PreAmpFgCalRecord& value)
{
    User16003PackedPreAmpFg packed{};
    packed.version = lowByte(value.version);
    packed.rfInVolt = static_cast<float>(value.rfIn.volt);
    packed.rfInDbm = static_cast<float>(value.rfIn.dBm);
    packed.gain0dB = static_cast<float>(value.gain0dB);
    return packed;
}

PreAmpFgCalRecord PreAmpFgCalConverter::convert(const User16003PackedPreAmpFg& packed)
{
    // Here the gain moves ahead of the input point, back to the record's order; all three are
    // floats, so the compiler would not notice a mix-up.
    return {packed.version, packed.gain0dB, {packed.rfInVolt, packed.rfInDbm}};
}

PdCalPacked convertSinglePd(const Cal& cal)
{
    // The casts are required, since double to float is narrowing inside braces.
    return {static_cast<float>(cal.slope), static_cast<float>(cal.dBm), static_cast<float>(cal.mVolt)};
}

Cal convertSinglePd(const PdCalPacked& packed)
{
    return {packed.slope, packed.dBm, packed.mVolt};
}

User16001Packed PdCalConverter::convert(const PdCalRecord& value)
{
    User16001Packed packed{};
    packed.version = lowByte(value.version);
    packed.calFwd = convertSinglePd(value.calFwd);
    packed.calRfl = convertSinglePd(value.calRfl);
    return packed;
}

PdCalRecord PdCalConverter::convert(const User16001Packed& packed)
{
    // The two lines lie at the odd offsets 1 and 13 of the block; copies are passed, so the
    // references do not point into it.
    return {packed.version, convertSinglePd(PdCalPacked(packed.calFwd)), convertSinglePd(PdCalPacked(packed.calRfl))};
}

} // namespace kxeepromdata2::converter
