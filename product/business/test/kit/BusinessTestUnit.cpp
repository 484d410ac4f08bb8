/*
 * Provides a unit wired to recording outputs, test inputs and counting limits, and a factory that
 * gives this unit to the code under test. The unit's constructor does all the wiring and then
 * clears the recorded calls, so a test starts from a clean list. The factory passes ownership of
 * the unit to its caller but remembers a plain pointer, through which unit() lets the test reach
 * it.
 */
#include "kit/BusinessTestUnit.h"

#include <stdexcept>
#include <utility>

#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "businesslogic/vtx/hw/IHardware.h"

namespace businesslogic::vtx::test {

void CountingLimitsOld::Init(IBusiness const& /*business*/)
{
    ++inits;
}

void CountingLimitsOld::checkMeasuredValues()
{
    // Running a copy outside the lock lets the hook call setCheckHook() itself, and a long hook
    // does not block that method.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_hook;
    }
    if (hook) {
        hook();
    }
    // Counted after the hook has returned, so a test that sees the count rise knows the hook is
    // done.
    ++checks;
}

void CountingLimitsOld::setCheckHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

BusinessTestUnit::BusinessTestUnit(IBusiness& business, TypeUnit type, IUnitFactory::DeviceIndexFunction deviceIndex,
                                   std::unique_ptr<hw::IHardware> hardware)
    : m_deviceIndex(std::move(deviceIndex)), m_acbIn(business), m_hardware(std::move(hardware))
{
    setBusiness(business);
    InitType(type);
    m_parts.attachTo(*this, m_unitHw);
    // The recording functions are in place before m_unitHw receives m_acbOut, so a command sent
    // during the remaining wiring is already recorded.
    m_acbOutFunctions.bind(m_acbOut);
    m_unitHw.setAcbOut(m_acbOut);
    m_unitHw.setAcbIn(m_acbIn);
    // Hardware is optional; with a null pointer no driver is set here.
    if (m_hardware) {
        m_unitHw.setHwDriver(*m_hardware);
    }
    setLimitsOld(m_limits);
    clearCalls();
}

BusinessTestUnit::~BusinessTestUnit() = default;

BusinessTestUnitFactory::BusinessTestUnitFactory(Options options) : m_options(options) {}

// The settings are ignored, and a unitHw passed in is destroyed with the parameter, since the test
// unit brings its own m_unitHw.
std::unique_ptr<IUnit> BusinessTestUnitFactory::createUnit(IBusiness& business, ISystemUnitSettings& /*settings*/,
                                                           DeviceIndexFunction deviceIndex,
                                                           hw::HardwareFactory const& hardwareFactory,
                                                           std::unique_ptr<IUnitHw> /*unitHw*/) const
{
    auto unit = makeUnit(business, std::move(deviceIndex),
                         m_options.hardware ? hardwareFactory.create() : std::unique_ptr<hw::IHardware>{});
    // Valid only while the caller keeps the returned unit alive. A further createUnit() makes
    // unit() refer to the newer one.
    m_unit = unit.get();
    return unit;
}

std::unique_ptr<BusinessTestUnit> BusinessTestUnitFactory::makeUnit(IBusiness& business,
                                                                    DeviceIndexFunction deviceIndex,
                                                                    std::unique_ptr<hw::IHardware> hardware) const
{
    return std::make_unique<BusinessTestUnit>(business, m_options.type, std::move(deviceIndex), std::move(hardware));
}

std::unique_ptr<IUnitReq> BusinessTestUnitFactory::createUnitReq(unsigned unitNo, unsigned secondNo,
                                                                 TypeUnit type) const
{
    return m_reqs.createUnitReq(unitNo, secondNo, type);
}

BusinessTestUnit& BusinessTestUnitFactory::unit() const
{
    // Read once, so that the null check and the returned reference use the same pointer.
    BusinessTestUnit* unit = m_unit;
    if (unit == nullptr) {
        throw std::logic_error("BusinessTestUnitFactory made no unit yet");
    }
    return *unit;
}

} // namespace businesslogic::vtx::test
