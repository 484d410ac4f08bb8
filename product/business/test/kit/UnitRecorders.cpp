/*
 * Turns calls on the recording unit parts into entries of the shared call log. The text helpers
 * render the arguments, and each recorder method passes its unit number, its operation name and
 * that text to UnitCallLog::call(), then returns the answer. So a recorder method can also block
 * or throw, if the log is latched or scripted to fail for that unit and operation. The arguments
 * are recorded but play no part in choosing the answer.
 */
#include "kit/UnitRecorders.h"

#include <sstream>

#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"

namespace businesslogic::vtx::test {

namespace {

// The separator is empty for the first value and a space from then on: 10, 20, 30 gives "10 20
// 30", and an empty container gives "".
template <typename Values>
std::string joined(Values const& values)
{
    std::ostringstream os;
    char const* separator = "";
    for (auto const& value : values) {
        os << separator << value;
        separator = " ";
    }
    return os.str();
}

template <typename Map>
std::string mapText(Map const& values)
{
    std::string text;
    for (auto const& [slot, settings] : values) {
        // An empty text marks the first entry. This holds even for a slot without settings, since
        // each entry adds at least its "=".
        text += (text.empty() ? "" : "; ") + createStr(slot, "=", joined(settings));
    }
    return text;
}

// Does for a list of configs what mapText does for a map: bus 1, module 2 with values 10 and 20
// gives "1.2=10 20", and a further config follows after "; ".
template <typename Configs>
std::string configsText(Configs const& configs)
{
    std::string text;
    for (auto const& config : configs) {
        text += (text.empty() ? "" : "; ") + createStr(config.bus, ".", config.module, "=", joined(config.values));
    }
    return text;
}

} // namespace

// Bus 1 at 200 and bus 2 at 300 give "1:200 2:300"; no values give an empty text. The order is
// that of the vector, so a test comparing texts also checks the order.
std::string busPotiText(std::vector<tarvel::vop::vtx::structs::BusPotiValue> const& values)
{
    std::string text;
    for (auto const& value : values) {
        text += (text.empty() ? "" : " ") + createStr(value.bus, ":", value.potiValue);
    }
    return text;
}

std::string settingsText(IUnitRfOperate::AmpValues const& values)
{
    return mapText(values);
}

std::string settingsText(IUnitRfOperate::PdValues const& values)
{
    return mapText(values);
}

std::string settingsText(UnitRfOperateBase::AmpConfigs const& configs)
{
    return configsText(configs);
}

std::string settingsText(UnitRfOperateBase::PdConfigs const& configs)
{
    return configsText(configs);
}

// The slot of the active preamplifier is written even when hasActivePreAmp is false, so an
// expected text must include it. gainMin comes before gain.
std::string preAmpsText(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps)
{
    return createStr(preAmps.hasActivePreAmp, ", ", preAmps.activePreAmp.bus, ".", preAmps.activePreAmp.module, ", ",
                     toStringFixed<double, 2, true>(preAmps.gainMin), ", ",
                     toStringFixed<double, 2, true>(preAmps.gain));
}

// Takes the settings already rendered, so that the map form of RecordingRfOperate and the config
// form of RecordingRfOperateOld share one layout. Both are plain strings, so swapping amps and pds
// would compile and mislabel them. Empty settings show as "amps{}, pds{}".
std::string mainAmpsText(IUnitRfOperate::OperatingClass operatingClass, IUnitRfOperate::OutputMode outputMode,
                         std::string const& amps, std::string const& pds)
{
    return createStr(fixedText<IUnitRfOperate::OperatingClass, 3>(operatingClass), ", ",
                     fixedText<IUnitRfOperate::OutputMode, 3>(outputMode), ", amps{", amps, "}, pds{", pds, "}");
}

bool RecordingRfOperate::onStep1(BusPotiValues const& values)
{
    return m_log.call(m_unit, "onStep1", busPotiText(values));
}

bool RecordingRfOperate::onStep2(OperatingClass operatingClass, OutputMode outputMode, AmpValues const& amps,
                                 PdValues const& pds)
{
    return m_log.call(m_unit, "onStep2",
                      mainAmpsText(operatingClass, outputMode, settingsText(amps), settingsText(pds)));
}

// Logged under the same name as the overload with settings, so one script, latch or answer queue
// serves both. The empty argument text tells them apart in the record.
bool RecordingRfOperate::onStep2()
{
    return m_log.call(m_unit, "onStep2", "");
}

bool RecordingRfOperate::onStep3(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps)
{
    return m_log.call(m_unit, "onStep3", preAmpsText(preAmps));
}

bool RecordingRfOperate::offStep1()
{
    return m_log.call(m_unit, "offStep1", "");
}

bool RecordingRfOperate::offStep2()
{
    return m_log.call(m_unit, "offStep2", "");
}

bool RecordingRfOperate::offStep3()
{
    return m_log.call(m_unit, "offStep3", "");
}

bool RecordingRfOperateOld::RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                                         PdConfigs const& pds)
{
    // Tests script and look up calls by this literal name, so it has to change together with them.
    return m_log.call(m_unit, "RfOnMainAmps",
                      mainAmpsText(operatingClass, outputMode, settingsText(amps), settingsText(pds)));
}

bool RecordingRfOperateOld::RfOnPowerSupplies(BusPotiValues const& values)
{
    return m_log.call(m_unit, "RfOnPowerSupplies", busPotiText(values));
}

bool RecordingRfOperateOld::RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps)
{
    return m_log.call(m_unit, "RfOnPreAmps", preAmpsText(preAmps));
}

bool RecordingRfOperateOld::RfOffMainAmps()
{
    return m_log.call(m_unit, "RfOffMainAmps", "");
}

bool RecordingRfOperateOld::RfOffPowerSupplies()
{
    return m_log.call(m_unit, "RfOffPowerSupplies", "");
}

// UnitReqBinding binds this step through a function that returns nothing, so an answer scripted
// here does not reach callers on that path, though a scripted exception does.
bool RecordingRfOperateOld::RfOffPreAmps()
{
    return m_log.call(m_unit, "RfOffPreAmps", "");
}

bool RecordingBiasCurrCal::execute()
{
    return m_log.call(m_unit, "execute", "");
}

bool RecordingBiasCurrCal::finishMainAmps()
{
    return m_log.call(m_unit, "finishMainAmps", "");
}

bool RecordingBiasCurrCal::finishPowerSupplies()
{
    return m_log.call(m_unit, "finishPowerSupplies", "");
}

bool RecordingBiasCurrCal::prepareMainAmps()
{
    return m_log.call(m_unit, "prepareMainAmps", "");
}

// The one calibration step with arguments; it uses the same text form as the power supply steps of
// the RF recorders.
bool RecordingBiasCurrCal::preparePowerSupplies(BusPotiValues const& values)
{
    return m_log.call(m_unit, "preparePowerSupplies", busPotiText(values));
}

} // namespace businesslogic::vtx::test
