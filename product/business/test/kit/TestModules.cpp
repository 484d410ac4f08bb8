/*
 * Test modules that pass the commands they receive to a UnitCallLog under their unit number and
 * answer with what the log returns, while probes, gain limits and the 0 dB gain are values put in
 * by the test. TestPds and TestAmps create these modules, own them in maps keyed by bus address
 * and hand out references or raw pointers. Such a pointer is valid only as long as the module
 * stays in its map.
 */
#include "kit/TestModules.h"

#include <stdexcept>

#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"

namespace businesslogic::vtx::test {

namespace {

// Puts a blank before each value except the first, so the text has no leading or trailing blank.
// No values give an empty string.
std::string potiValuesText(IPd::PotiValues const& values)
{
    std::string text;
    for (auto const value : values) {
        text += (text.empty() ? "" : " ") + std::to_string(value);
    }
    return text;
}

} // namespace

TestPd::TestPd(UnitCallLog& log, unsigned unit, hw::BusModule address, PdType type)
    : TestModule(address), m_log(log), m_unit(unit), m_type(type)
{
}

void TestPd::setProbes(std::optional<tarvel::vop::vtx::structs::PdProbes> probes)
{
    m_probes = std::move(probes);
}

void TestPd::setPowers(double forwardDbm, double reflectedDbm)
{
    // Starts from fresh probes, so whatever an earlier setProbes() stored is replaced as a whole
    // and not merged with the two powers.
    tarvel::vop::vtx::structs::PdProbes probes;
    probes.vl.dBm = forwardDbm;
    probes.rl.dBm = reflectedDbm;
    setProbes(probes);
}

bool TestPd::_record(std::string const& operation, OutputMode mode, PotiValues const& values)
{
    // The log is called before m_answer is looked at, so it sees the operation even when the
    // module is set to refuse. The result is true only if both agree.
    bool const scripted = m_log.call(
        m_unit, operation, createStr(addr(), ", ", fixedText<OutputMode, 3>(mode), ", ", potiValuesText(values)));
    return scripted && m_answer;
}

bool TestPd::onStep2(OutputMode mode, PotiValues const& values)
{
    return _record("onStep2", mode, values);
}

bool TestPd::changeOutputMode(OutputMode mode, PotiValues const& values)
{
    return _record("changeOutputMode", mode, values);
}

bool TestPd::potiRfl(unsigned int value)
{
    // The log call has to stay on the left of &&, otherwise a false m_answer would keep the call
    // out of the log.
    return m_log.call(m_unit, "potiRfl", createStr(addr(), ", ", value)) && m_answer;
}

bool TestPd::potiFwd(unsigned int value)
{
    return m_log.call(m_unit, "potiFwd", createStr(addr(), ", ", value)) && m_answer;
}

std::string TestPd::idStr() const
{
    return "pd_" + fixedText<PdType, 3>(m_type) + addr().dotted();
}

TestPd& TestPds::add(hw::BusModule const& address, tarvel::vop::vtx::enums::PdType type)
{
    auto& slot = m_pds[address];
    // Adding an address a second time destroys the module that was there, and references to it
    // from an earlier add() dangle.
    slot = std::make_unique<TestPd>(m_log, m_unit, address, type);
    return *slot;
}

TestPd& TestPds::at(hw::BusModule const& address) const
{
    // An unknown address throws here, whereas get(address) answers it with a null pointer.
    return *m_pds.at(address);
}

std::vector<IPd const*> TestPds::get() const
{
    std::vector<IPd const*> result;
    for (auto const& [address, pd] : m_pds) {
        result.push_back(pd.get());
    }
    return result;
}

std::vector<IPd*> TestPds::get()
{
    std::vector<IPd*> result;
    for (auto const& [address, pd] : m_pds) {
        result.push_back(pd.get());
    }
    return result;
}

IPd* TestPds::get(hw::BusModule const& address) const
{
    auto found = m_pds.find(address);
    return found == m_pds.end() ? nullptr : found->second.get();
}

TestAmpPre::TestAmpPre(UnitCallLog& log, unsigned unit, hw::BusModule address)
    : TestModule(address), m_log(log), m_unit(unit)
{
}

void TestAmpPre::setGainLimits(double gainMin, double gainMax)
{
    m_gainMin = gainMin;
    m_gainMax = gainMax;
}

void TestAmpPre::report0dB(double attenuation)
{
    // Stored before the notification, so m_gain0dB already has the new value while listeners run.
    m_gain0dB = attenuation;
    gain0dBChanged()(attenuation);
}

bool TestAmpPre::gainSet(double gainDb)
{
    // The answer comes from the log alone. The limits from setGainLimits() are not applied to
    // gainDb here.
    return m_log.call(m_unit, "gainSet", createStr(addr(), ", ", toStringFixed<double, 2, true>(gainDb)));
}

TestAmpPre& TestAmps::addPre(hw::BusModule const& address)
{
    auto& slot = m_pres[address];
    // As in TestPds::add(), a repeated address replaces and destroys the earlier module.
    slot = std::make_unique<TestAmpPre>(m_log, m_unit, address);
    return *slot;
}

std::vector<IAmpPre const*> TestAmps::getPres() const
{
    std::vector<IAmpPre const*> result;
    for (auto const& [address, pre] : m_pres) {
        result.push_back(pre.get());
    }
    return result;
}

std::vector<IAmpPre*> TestAmps::getPres()
{
    std::vector<IAmpPre*> result;
    for (auto const& [address, pre] : m_pres) {
        result.push_back(pre.get());
    }
    return result;
}

IAmpPre* TestAmps::getPre(hw::BusModule const& address) const
{
    auto found = m_pres.find(address);
    return found == m_pres.end() ? nullptr : found->second.get();
}

} // namespace businesslogic::vtx::test
