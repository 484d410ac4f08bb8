#pragma once

// The unit the business object makes through its unit factory in tests:
// the kit's test unit with its recording parts, the unit hardware holding
// the driver's hardware model that the business object's hardware factory
// built, the real ACB views (outputs over recording functions) and old
// limits that count their Init and checks.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "IUnitFactory.h"
#include "kit/AcbRecorders.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "kit/TestUnitReq.h"
#include "kit/UnitCallLog.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/limits/old/LimitsOld.h"

namespace businesslogic::vtx::test {

/// The real old limits with their Init and checkMeasuredValues counted
/// instead of run; a check first runs the hook set (it may block or
/// throw). Any thread.
class CountingLimitsOld : public LimitsOld
{
public:
    void Init(IBusiness const& business) override;
    void checkMeasuredValues() override;
    /// Runs at each check, before it is counted; empty: none.
    void setCheckHook(std::function<void()> hook);

    std::atomic<unsigned> inits{0};
    std::atomic<unsigned> checks{0};

private:
    // Guards m_hook.
    std::mutex m_mutex;
    std::function<void()> m_hook;
};

/// A test unit of a given type with its parts attached. The hardware model
/// (if one is handed in) is owned here and reached through hw().hwDriver();
/// the unit does not initialise or start it.
class BusinessTestUnit : public TestUnit
{
public:
    BusinessTestUnit(IBusiness& business, TypeUnit type, IUnitFactory::DeviceIndexFunction deviceIndex,
                     std::unique_ptr<hw::IHardware> hardware);
    ~BusinessTestUnit() override;

    /// What the business object's device-index function answers now.
    unsigned deviceIndex() const { return m_deviceIndex(); }
    /// Null when none was built.
    hw::IHardware* hardware() { return m_hardware.get(); }
    UnitCallLog& log() { return m_log; }
    TestUnitParts& parts() { return m_parts; }
    CountingLimitsOld& countingLimits() { return m_limits; }
    RecordingAcbOutFunctions& acbOutFunctions() { return m_acbOutFunctions; }

private:
    IUnitFactory::DeviceIndexFunction m_deviceIndex;
    UnitCallLog m_log;
    TestUnitParts m_parts{m_log, 0};
    TestUnitHw m_unitHw;
    CountingLimitsOld m_limits;
    RecordingAcbOutFunctions m_acbOutFunctions;
    AcbOut m_acbOut;
    AcbIn m_acbIn;
    std::unique_ptr<hw::IHardware> m_hardware;
};

/// Makes a BusinessTestUnit of the type given, its hardware model built
/// with the business object's hardware factory unless told otherwise; the
/// representatives are the kit's test representatives. Keeps a pointer to
/// the unit it made last (valid while the business object holds it).
class BusinessTestUnitFactory : public IUnitFactory
{
public:
    using TypeUnit = tarvel::vop::vtx::enums::TypeUnit;

    struct Options
    {
        TypeUnit type = TypeUnit::VTA930FG50;
        /// Build the hardware model with the business's hardware factory.
        bool hardware = true;
    };

    explicit BusinessTestUnitFactory(Options options);
    BusinessTestUnitFactory() : BusinessTestUnitFactory(Options{}) {}

    std::unique_ptr<IUnit> createUnit(IBusiness& business, ISystemUnitSettings& settings,
                                      DeviceIndexFunction deviceIndex, hw::HardwareFactory const& hardwareFactory,
                                      std::unique_ptr<IUnitHw> unitHw) const override;
    std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned secondNo, TypeUnit type) const override;

    /// The unit made last; std::logic_error when none was.
    BusinessTestUnit& unit() const;
    /// The representatives' call log.
    UnitCallLog& reqCalls() { return m_reqCalls; }

protected:
    /// Makes the unit; a test's factory may make a derived one.
    virtual std::unique_ptr<BusinessTestUnit> makeUnit(IBusiness& business, DeviceIndexFunction deviceIndex,
                                                       std::unique_ptr<hw::IHardware> hardware) const;

    Options const m_options;

private:
    UnitCallLog m_reqCalls;
    TestUnitFactory m_reqs{m_reqCalls};
    mutable std::atomic<BusinessTestUnit*> m_unit{nullptr};
};

} // namespace businesslogic::vtx::test
