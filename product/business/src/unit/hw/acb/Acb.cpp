/*
 * Runs the ACB's share of switching the RF on and off, and forwards the temperature and voltage
 * checks to the input part. The on steps build on each other: step 1 writes the potentiometers and
 * notes which supplies are in use, step 2 checks the drain voltage of just those, and step 3 notes
 * the pre-amplifier ports it switches on. The off steps take no arguments, so offStep1 relies on
 * the ports noted in step 3. Failed voltage checks and port commands are entered in the interlock
 * logbook.
 */
#include "unit/hw/acb/Acb.h"

#include <functional>
#include <utility>

#include "BusinessLog.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"
#include "lgb/Entry.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "unit/hw/CheckRange.h"

namespace businesslogic::vtx {

namespace {

// The drain voltage of a supply once its potentiometer is written.
constexpr double kVddNtMin = 20.0;
constexpr double kVddNtMax = 24.0;

} // namespace

// The ACB has one fixed address, bus 0 and module 0, shared by all instances.
hw::BusModule const Acb::index_s{0, 0};

Acb::Acb(IBusiness& business, LgbIfInterlockFunctions const& functions, AcbOptions options)
    : m_out(std::move(options.alarmSleep)),
      m_in(business, std::move(options.systemMaster)),
      m_interlockLogbook(functions),
      m_timeoutChecker([](std::chrono::milliseconds const& duration) { monotonicSleep(duration); },
                       helper::TimeoutChecker::DEFAULT_ADD_TIME)
{
}

Acb::~Acb() = default;

hw::BusModule const& Acb::addr() const
{
    return index_s;
}

bool Acb::init()
{
    m_in.init();
    m_out.Init();
    return true;
}

void Acb::reset()
{
}

// The limits are not used, and the answer true does not carry the outcome of the check.
bool Acb::checkTemperatures(ILimitsTempGet const& /*limits*/)
{
    m_in.CheckTempInt();
    return true;
}

bool Acb::checkVoltages()
{
    m_in.CheckVolts();
    return true;
}

double Acb::temperatureAverage()
{
    return _temperature();
}

double Acb::temperatureMax()
{
    return _temperature();
}

double Acb::_temperature() const
{
    constexpr double value = 0.0;
    KX_BL_LOG(warning, "!IMPLEMENTED - using default value " << value);
    return value;
}

AcbIn& Acb::in()
{
    return m_in;
}

AcbOut& Acb::out()
{
    return m_out;
}

// offStep2 calls this too, so a change here also alters the switch-off sequence.
void Acb::onStep1MuteModulePorts()
{
    m_out.CntrMuteModuleport(false);
}

void Acb::onStep1SetPotis(std::vector<BusPotiValue> const& values)
{
    // Cleared first so that step 2 judges only the supplies named in this call. With values for
    // buses 0 and 2, only supply 0 is marked and bus 2 is passed over silently; with an empty
    // list, step 2 succeeds without reading a voltage.
    m_usePab0 = false;
    m_usePab1 = false;
    for (auto const& value : values) {
        // The supplies' potentiometers take 32 bits.
        auto const poti = static_cast<unsigned int>(value.potiValue);
        if (value.bus == 0) {
            m_usePab0 = true;
            KX_BL_LOG(debug, "src/unit/hw/acb/Acb:onStep1SetPotis usePab0 " << poti);
            m_out.SetPotiPs0(poti);
        } else if (value.bus == 1) {
            m_usePab1 = true;
            KX_BL_LOG(debug, "src/unit/hw/acb/Acb:onStep1SetPotis usePab1 " << poti);
            m_out.SetPotiPs1(poti);
        }
    }
}

bool Acb::onStep2CheckVddNt(TimePoint const& deadline)
{
    KX_BL_LOG(debug, "src/unit/hw/acb/Acb:onStep2CheckVddNt usePab0=" << m_usePab0 << " usePab1=" << m_usePab1);
    // A supply not in use counts as good and is not measured.
    bool const supply0 = !m_usePab0 || checkVddNt(deadline, 0);
    // The second supply is checked even when the first failed: each writes
    // its own entry.
    bool const supply1 = !m_usePab1 || checkVddNt(deadline, 1);
    return supply0 && supply1;
}

void Acb::onStep2MuteModulePorts()
{
    m_out.CntrMuteModuleport(true);
}

bool Acb::onStep3SetPreAmpPorts(std::set<hw::BusModule> const& addresses)
{
    // Replaces the ports of the previous run. Only the bus counts: addresses 0.1, 0.2 and 1.0 give
    // ports 0 and 1.
    m_preAmpPorts.clear();
    for (auto const& address : addresses) {
        m_preAmpPorts.insert(address.bus);
    }
    return setPreAmpPorts(true);
}

// The on sequence passes false and offStep3 passes true; keep the two opposite.
void Acb::onStep3SetAux5()
{
    m_out.OutputAux5(false);
}

// The noted ports are not cleared, so a repeated call switches the same ports off again.
bool Acb::offStep1()
{
    return setPreAmpPorts(false);
}

void Acb::offStep2()
{
    onStep1MuteModulePorts();
}

void Acb::offStep3()
{
    m_out.OutputAux5(true);
}

bool Acb::checkVddNt(TimePoint const& deadline, unsigned int index)
{
    // Without this guard, the choice below would read supply 1 for any index other than 0.
    if (index > 1) {
        KX_BL_LOG(error, "checkVddNt no supply " << index);
        return false;
    }
    std::string const name = createStr("vddNt", index);
    // The voltage is read inside the function, so each time the checker calls it a fresh value is
    // judged.
    std::function<std::string()> const test = [this, index, &name] {
        double const volts = index == 0 ? m_in.VddPs0() : m_in.VddPs1();
        return checkRangeStr<double>(volts, name, {kVddNtMin, kVddNtMax}, &voltStr<double, 1>);
    };
    std::string const text = m_timeoutChecker.check(deadline, test);
    // An empty text means the voltage was in range: 22.0 passes, while a lasting 19.5 brings back
    // a text that goes to both the log and the logbook.
    bool const ok = text.empty();
    if (!ok) {
        KX_BL_LOG(error, "checkVddNt " << text);
        m_interlockLogbook.write(lgb::code::E73(), text);
    }
    KX_BL_LOG(debug, "src/unit/hw/acb/Acb:checkVddNt " << name << (ok ? " ok" : " " + text));
    return ok;
}

bool Acb::setPreAmpPort(unsigned int port, bool on)
{
    bool const ok = m_out.ModuleportAmplOn(port, on);
    if (!ok) {
        m_interlockLogbook.write(lgb::Entry(lgb::code::E203(), lgb::params::createValue(std::to_string(port))));
    }
    return ok;
}

bool Acb::setPreAmpPorts(bool on)
{
    bool all = true;
    for (unsigned int const port : m_preAmpPorts) {
        // The call stands left of && so that every port is switched even after a failure: answers
        // true, false, true still make three calls and give false.
        all = setPreAmpPort(port, on) && all;
    }
    return all;
}

} // namespace businesslogic::vtx
