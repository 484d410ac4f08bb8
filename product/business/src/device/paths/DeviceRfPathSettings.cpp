// The path's user settings: output mode, operating class, user gain with
// its limits, nominal power and frequency range.

#include <locale>
#include <sstream>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "config/ProductTypes.h"
#include "device/DeviceMaster.h"
#include "device/paths/DeviceRfPath.h"
#include "device/paths/DeviceRfPathConstants.h"
#include "device/paths/GainCalculation.h"
#include "device/paths/PathOperations.h"
#include "helper/LgbIfInterlock.h"
#include "helper/OutputModeHelper.h"
#include "helper/Texts.h"
#include "lgb/Entry.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/UnitConverter.h"
#include "unit/IUnit.h"
#include "unit/hw/IAmpBase.h"
#include "unit/hw/amps/IAmpPre.h"

namespace businesslogic::vtx {

namespace {

std::string dB(double value)
{
    return decibelStr<2>(value);
}

std::string text(tarvel::vop::vtx::enums::OutputMode mode)
{
    return lgb::params::OutputModeStr(mode);
}

std::string text(tarvel::vop::vtx::enums::OperatingClass operatingClass)
{
    return lgb::params::OperatingClassStr(operatingClass);
}

/// Logs "<name> <path> <value's text>" and raises the preset's signal; the
/// adapters keep the value.
template <typename T>
void preset(char const* name, std::string const& id, tarvel::system::signals::signal<T>& signal, T value)
{
    KX_BL_LOG(info, name << " " << id << " " << text(value));
    signal(value);
}

} // namespace

// Rounds to two decimals by printing the number and reading it back, so 3.14159 becomes 3.14. A
// value and a limit that print alike thus become the same double and compare as equal.
double roundGainVals(double value)
{
    std::ostringstream os;
    // Both streams use the classic locale. With the global one, the decimal separator could differ
    // between writing and reading, and the decimals would be lost.
    os.imbue(std::locale::classic());
    os << std::fixed;
    os.precision(2);
    os << value;
    std::istringstream is(os.str());
    is.imbue(std::locale::classic());
    double rounded = value;
    is >> rounded;
    return rounded;
}

// Sets ok to true in every case. The range comes from the pre-amp's attenuation for 0 dB gain, the
// quantity that OnRfAttFor0dBGain receives as its argument.
GainCalculation userGainCalcCde(IAmpBase const& preAmp, bool& ok)
{
    ok = true;
    return GainCalculation(preAmp.RfAttFor0dBGain());
}

// Differs from OutputModeSet only in that a change is not entered in the logbook; the hardware is
// written here too if RF is on.
bool DeviceRfPath::InitOutputMode(OutputMode mode)
{
    return SetOutputMode(mode, true);
}

bool DeviceRfPath::OutputModeSet(OutputMode mode)
{
    return SetOutputMode(mode, false);
}

// Works in the order hardware, stored mode, signal, logbook, nominal power. With RF off the
// hardware step is skipped and the mode is only stored. A refusal by the hardware keeps the old
// mode, raises no signal and puts the unit into the warning state.
bool DeviceRfPath::SetOutputMode(OutputMode mode, bool init)
{
    OutputMode old{};
    bool refused = false;
    {
        // Holds the RF-on test, the hardware write and the exchange together. Without it, two
        // callers could write the hardware in one order and store their modes in the other.
        std::lock_guard lock(Master().RfOnMutex());
        if (PathIsRfOn() && !PathOperations(*this).SetPdsPotiOffsets(mode)) {
            refused = true;
        } else {
            old = m_outputMode.exchange(mode);
        }
    }
    // Handled after the block so that the unit is called without the mutex held.
    if (refused) {
        Ifs().GetUnit().SetStateWarning();
        return false;
    }
    auto const oldText = quote(lgb::params::OutputModeStr(old));
    auto const newText = quote(lgb::params::OutputModeStr(mode));
    KX_BL_LOG(info, "SetOutputMode " << IdStr() << ": " << (mode == old ? newText : changedFromTo(oldText, newText)));
    // Raised even when the mode is unchanged. It sends the mode read back now, which another
    // thread may have replaced since the exchange.
    m_signals.outputMode(GetOutputMode());
    if (mode != old && !init) {
        Master().AddLogbookEntry(lgb::Entry(lgb::code::I200(), lgb::params::createPathAndOutputMode(Name(), mode)));
    }
    // Has to follow the exchange, because the nominal power is computed from the stored output
    // mode.
    UpdateNomPower();
    return true;
}

void DeviceRfPath::OutputModePreset1Set(OutputMode mode)
{
    preset("OutputModePreset1Set", IdStr(), m_signals.outputModePreset1, mode);
}

void DeviceRfPath::OutputModePreset2Set(OutputMode mode)
{
    preset("OutputModePreset2Set", IdStr(), m_signals.outputModePreset2, mode);
}

void DeviceRfPath::OutputModePreset3Set(OutputMode mode)
{
    preset("OutputModePreset3Set", IdStr(), m_signals.outputModePreset3, mode);
}

std::string DeviceRfPath::OutputModeStr() const
{
    return lgb::params::OutputModeStr(GetOutputMode());
}

bool DeviceRfPath::InitOperatingClass(OperatingClass operatingClass)
{
    return SetOperatingClass(operatingClass, true);
}

bool DeviceRfPath::OperatingClassSet(OperatingClass operatingClass)
{
    return SetOperatingClass(operatingClass, false);
}

// Same order as SetOutputMode, with two differences: a refusal leaves the unit's state alone, and
// the nominal power is not recomputed because it does not depend on the operating class.
bool DeviceRfPath::SetOperatingClass(OperatingClass operatingClass, bool init)
{
    OperatingClass old{};
    {
        std::lock_guard lock(Master().RfOnMutex());
        if (PathIsRfOn() && !PathOperations(*this).SetAmpsBias(operatingClass)) {
            return false;
        }
        old = m_operatingClass.exchange(operatingClass);
    }
    auto const oldText = lgb::params::OperatingClassStr(old);
    auto const newText = lgb::params::OperatingClassStr(operatingClass);
    KX_BL_LOG(info, "SetOperatingClass " << IdStr() << " "
                                         << (operatingClass == old ? newText : "from " + oldText + " to " + newText));
    m_signals.operatingClass(GetOperatingClass());
    if (operatingClass != old && !init) {
        Master().AddLogbookEntry(
            lgb::Entry(lgb::code::I201(), lgb::params::createPathAndOperatingClass(Name(), operatingClass)));
    }
    return true;
}

void DeviceRfPath::OperatingClassPreset1Set(OperatingClass operatingClass)
{
    preset("OperatingClassPreset1Set", IdStr(), m_signals.operatingClassPreset1, operatingClass);
}

void DeviceRfPath::OperatingClassPreset2Set(OperatingClass operatingClass)
{
    preset("OperatingClassPreset2Set", IdStr(), m_signals.operatingClassPreset2, operatingClass);
}

void DeviceRfPath::OperatingClassPreset3Set(OperatingClass operatingClass)
{
    preset("OperatingClassPreset3Set", IdStr(), m_signals.operatingClassPreset3, operatingClass);
}

std::string DeviceRfPath::OperatingClassStr() const
{
    return lgb::params::OperatingClassStr(GetOperatingClass());
}

// Takes the start value without a range check and without touching the hardware.
void DeviceRfPath::InitUserGain(double gainDb)
{
    m_signals.userGain = roundGainVals(gainDb);
}

void DeviceRfPath::InitUserGainMin(double gainDb)
{
    SaveUserGainMin(roundGainVals(gainDb));
}

// Like InitUserGainMin, compares the limit neither with the pre-amp's range nor with the other
// limit, so the two can end up in the wrong order.
void DeviceRfPath::InitUserGainMax(double gainDb)
{
    SaveUserGainMax(roundGainVals(gainDb));
}

bool DeviceRfPath::CheckUserGain(double gainDb) const
{
    double const a = m_signals.userGainMin.value();
    double const b = m_signals.userGainMax.value();
    // Sorts the limits because the Init methods do not enforce their order. With min 5 and max -3
    // the accepted range is -3 to 5, both ends included.
    double const lower = std::min(a, b);
    double const upper = std::max(a, b);
    if (gainDb >= lower && gainDb <= upper) {
        return true;
    }
    KX_BL_LOG(error, "CheckUserGain " << IdStr() << " " << dB(gainDb) << " "
                                      << outOfRangeStr<double>({a, b}, [](double v) { return dB(v); }));
    return false;
}

bool DeviceRfPath::UserGainSet(double gainDb)
{
    // Rounded before the check, so with a maximum of 10 dB a wish of 10.004 becomes 10.00 and
    // passes, while 10.006 becomes 10.01 and is refused. The same rounded number goes to hardware,
    // signal and logbook.
    double const rounded = roundGainVals(gainDb);
    if (!CheckUserGain(rounded)) {
        return false;
    }
    {
        // Hardware and stored gain change under one lock, so they cannot end up from different
        // callers. With RF off only the signal's value changes.
        std::lock_guard lock(Master().RfOnMutex());
        if (PathIsRfOn() && !UserGainToHw(rounded)) {
            return false;
        }
        m_signals.userGain = rounded;
    }
    KX_BL_LOG(info, "SaveUserGain " << IdStr() << " " << dB(rounded));
    // Written for each accepted call, even when the gain stays the same.
    Master().AddLogbookEntry(lgb::Entry(lgb::code::IService(), IdStr() + " userGain=" + dB(rounded)));
    return true;
}

// Sends the gain to the active pre-amp through the interface that fits the unit type. Without an
// active pre-amp it just returns false; when the pre-amp refuses, it also writes a logbook entry
// and sets the warning state. UserGainSet calls it with RfOnMutex held, so those two steps run
// under the mutex as well.
bool DeviceRfPath::UserGainToHw(double gainDb)
{
    IUnit& unit = Ifs().GetUnit();
    UnitBusModule failed;
    if (unit.IsTypeCDEOrDE()) {
        IAmpBase* preAmp = GetActivePreAmpOld();
        if (preAmp == nullptr) {
            return false;
        }
        if (preAmp->GainSet()(gainDb)) {
            return true;
        }
        failed = preAmp->Index();
    } else {
        IAmpPre* preAmp = activePreAmp();
        if (preAmp == nullptr) {
            return false;
        }
        if (preAmp->gainSet(gainDb)) {
            return true;
        }
        // This amp interface supplies an address without a unit, so 0 is filled in. The logbook
        // entry below uses only bus and module.
        failed = UnitBusModule(0, preAmp->addr());
        KX_BL_LOG(error, "UserGainToHw only unit 0 supported atm!");
    }
    Master().AddLogbookEntry(lgb::Entry(lgb::code::W14(), helper::ToParam(failed.busModule(), dB(gainDb))));
    unit.SetStateWarning();
    return false;
}

// Stores and records a gain as given: no rounding, no range check and no hardware access, unlike
// UserGainSet.
void DeviceRfPath::SaveUserGain(double gainDb)
{
    KX_BL_LOG(info, "SaveUserGain " << IdStr() << " " << dB(gainDb));
    m_signals.userGain = gainDb;
    Master().AddLogbookEntry(lgb::Entry(lgb::code::IService(), IdStr() + " userGain=" + dB(gainDb)));
}

void DeviceRfPath::SaveUserGainMin(double gainDb)
{
    KX_BL_LOG(info, "SaveUserGainMin " << IdStr() << " " << dB(gainDb));
    m_signals.userGainMin = gainDb;
}

void DeviceRfPath::SaveUserGainMax(double gainDb)
{
    KX_BL_LOG(info, "SaveUserGainMax " << IdStr() << " " << dB(gainDb));
    m_signals.userGainMax = gainDb;
}

// Reads one end of the gain range from the pre-amp active at this moment. On false, value is left
// as it was.
bool DeviceRfPath::gainMinMaxValue(bool wantMin, double& value)
{
    if (Ifs().GetUnit().IsTypeCDEOrDE()) {
        IAmpBase* preAmp = GetActivePreAmpOld();
        if (preAmp == nullptr) {
            return false;
        }
        bool ok = false;
        auto const range = userGainCalcCde(*preAmp, ok);
        value = wantMin ? range.min() : range.max();
        return ok;
    }
    IAmpPre* preAmp = activePreAmp();
    if (preAmp == nullptr) {
        return false;
    }
    value = wantMin ? preAmp->gainMin() : preAmp->gainMax();
    return true;
}

// Accepts a minimum from the pre-amp's own minimum up to the stored maximum, both included: with
// -10 and 20, -10 passes while -10.5 and 20.5 are refused. Without an active pre-amp each value is
// refused.
bool DeviceRfPath::UserGainMinSet(double gainDb)
{
    double hwMin = 0.0;
    if (!gainMinMaxValue(true, hwMin)) {
        return false;
    }
    if (gainDb < hwMin) {
        KX_BL_LOG(error, "UserGainMinSet " << IdStr() << " amp" << UnitBusModule(m_signals.activePreAmp.value())
                                           << " min=" << dB(hwMin) << " is > wanted " << dB(gainDb));
        return false;
    }
    // The order of calls matters when the whole range moves. Going from -5..5 to 10..20, the
    // maximum must be set first, since a minimum of 10 is above the old maximum of 5; going down,
    // the minimum comes first.
    double const max = m_signals.userGainMax.value();
    if (gainDb > max) {
        KX_BL_LOG(error, "UserGainMinSet " << IdStr() << " " << dB(gainDb) << " is too big, is > "
                                           << textAndSupplement(dB(max), "max"));
        return false;
    }
    SaveUserGainMin(gainDb);
    return true;
}

// The mirror image of UserGainMinSet: the stored minimum is the lower bound and the pre-amp's
// maximum the upper one.
bool DeviceRfPath::UserGainMaxSet(double gainDb)
{
    double hwMax = 0.0;
    if (!gainMinMaxValue(false, hwMax)) {
        return false;
    }
    if (gainDb > hwMax) {
        KX_BL_LOG(error, "UserGainMaxSet " << IdStr() << " amp" << UnitBusModule(m_signals.activePreAmp.value())
                                           << " max=" << dB(hwMax) << " is < wanted " << dB(gainDb));
        return false;
    }
    double const min = m_signals.userGainMin.value();
    if (gainDb < min) {
        KX_BL_LOG(error, "UserGainMaxSet " << IdStr() << " " << dB(gainDb) << " is too small, is < "
                                           << textAndSupplement(dB(min), "min"));
        return false;
    }
    SaveUserGainMax(gainDb);
    return true;
}

// Replaces both user limits by the full range of the pre-amp, which discards narrower limits set
// before. For CDE or DE units the range is computed from the argument; for others the pre-amp is
// asked and the argument only appears in the log.
void DeviceRfPath::OnRfAttFor0dBGain(unsigned attenuation)
{
    double min = 0.0;
    double max = 0.0;
    if (Ifs().GetUnit().IsTypeCDEOrDE()) {
        GainCalculation const range(attenuation);
        min = range.min();
        max = range.max();
    } else {
        IAmpPre* preAmp = activePreAmp();
        // Leaves both old limits in place.
        if (preAmp == nullptr) {
            KX_BL_LOG(error, "OnRfAttFor0dBGain " << IdStr() << ", set value " << attenuation
                                                  << " -> set min max range of gain failed");
            return;
        }
        min = preAmp->gainMin();
        max = preAmp->gainMax();
    }
    KX_BL_LOG(info, "OnRfAttFor0dBGain " << IdStr() << ", set value " << attenuation << " -> range of gain("
                                         << textAndSupplement(dB(min), "min") << ".."
                                         << textAndSupplement(dB(max), "max") << ")");
    // Stored directly, since UserGainMinSet would compare the new minimum with the old maximum and
    // could refuse it.
    SaveUserGainMin(min);
    SaveUserGainMax(max);
}

// Only stores the two values; InitNomPower must follow to publish them. A 0 makes InitNomPower
// take the value of the device type instead.
void DeviceRfPath::InitNomPowerWatt(unsigned vswrModeW, unsigned powerModeW)
{
    m_nomPowerWatt = vswrModeW;
    m_nomPowerWattWithHighPower = powerModeW;
}

unsigned DeviceRfPath::WattOfType(bool powerMode) const
{
    auto const* row = product::nominalPower(m_deviceType);
    // A device type without a row yields 0 W, which then also becomes the nominal power's input.
    if (row == nullptr) {
        KX_BL_LOG(error, "WattOfType " << IdStr() << " no value for "
                                       << DeviceRfPathConstants::DeviceTypeStr(m_deviceType));
        return 0;
    }
    return powerMode ? row->powerModeW : row->vswrModeW;
}

void DeviceRfPath::InitNomPower()
{
    // 0 counts as not set. After InitNomPowerWatt(0, 500) this value comes from the table, while
    // the 500 below is kept.
    if (m_nomPowerWatt == 0) {
        m_nomPowerWatt = WattOfType(false);
        KX_BL_LOG(info, "InitNomPower " << IdStr() << " withoutHigh changed to " << wattStr(m_nomPowerWatt));
    }
    m_signals.nomPowerWattWithoutHighPowerOption(m_nomPowerWatt);
    if (m_nomPowerWattWithHighPower == 0) {
        m_nomPowerWattWithHighPower = WattOfType(true);
        KX_BL_LOG(info, "InitNomPower " << IdStr() << " withHigh changed to " << wattStr(m_nomPowerWattWithHighPower));
    }
    m_signals.nomPowerWattWithHighPowerOption(m_nomPowerWattWithHighPower);
    // Comes last because it uses both watt values.
    UpdateNomPower();
}

void DeviceRfPath::UpdateNomPower()
{
    // The conversion to unsigned cuts off any fraction of a watt.
    auto const nominal = static_cast<unsigned>(OutputModeHelper::valueProportionalToOutputMode(
        GetOutputMode(), m_nomPowerWatt, m_nomPowerWattWithHighPower));
    KX_BL_LOG(info, "UpdateNomPower " << IdStr() << " nomPower=" << wattStr(nominal));
    // No logarithm of 0 W.
    double const dBm = nominal == 0 ? 0.0 : tarvel::unitconverter::wattTodBm(nominal, 1);
    // 0 W is published with 0 dBm, which is also the level of 1 mW, so readers must recognise
    // missing power by the watt field. For comparison, 100 W corresponds to 50 dBm.
    m_signals.nomPower(tarvel::vop::vtx::structs::Power{nominal, dBm});
}

void DeviceRfPath::SetFreqRange(tarvel::vop::vtx::structs::FreqRange const& range)
{
    KX_BL_LOG(info, "SetFreqRange " << IdStr() << " " << DeviceRfPathConstants::FreqRangeStr(range));
    // Only the type is kept; the rest of the range appears in the log alone, and no signal is
    // raised.
    m_freqRange = range.type;
}

} // namespace businesslogic::vtx
