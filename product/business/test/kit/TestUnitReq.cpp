/*
 * Bundles the recording parts of one unit and uses them in two ways: attachTo() plugs them into a
 * TestUnit and its hardware, and TestUnitReq owns a set and logs its own calls beside them.
 * TestUnitFactory creates both kinds of unit and remembers each TestUnitReq by unit number, so a
 * test can reach objects whose ownership has passed to the caller.
 */
#include "kit/TestUnitReq.h"

#include <stdexcept>

#include "businesslogic/vtx/StringUtils.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx::test {

TestUnitParts::TestUnitParts(UnitCallLog& log, unsigned unit)
    : log(log), unit(unit), rfOperate(log, unit), rfOperateOld(log, unit), biasCurrCal(log, unit), pds(log, unit),
      amps(log, unit), swPrtCfg("Unit" + std::to_string(unit), unit, "unit" + std::to_string(unit) + " ")
{
}

std::function<bool(tarvel::vop::vtx::structs::AmpsPercent)> TestUnitParts::ampsBiasCurr()
{
    // Captures the log and the number but not this, so the function depends on the log's lifetime
    // and not on these parts.
    return [&log = log, unit = unit](tarvel::vop::vtx::structs::AmpsPercent const& percent) {
        std::string slots;
        for (auto const& amp : percent.amps) {
            // Amplifiers 0.1 and 0.2 become "0.1 0.2"; an empty list leaves the text before the
            // first comma empty.
            slots += (slots.empty() ? "" : " ") + createStr(amp.bus, ".", amp.module);
        }
        return log.call(unit, "SetAmpsBiasCurr", createStr(slots, ", ", percent.percent, ", ", percent.error));
    };
}

void TestUnitParts::attachTo(TestUnit& unit, TestUnitHw& hw)
{
    // The unit keeps pointers to these parts, so they must outlive its use of them. The hardware
    // gets only hwOld and amps here.
    unit.setRfOperate(rfOperate);
    unit.setRfOperateOld(rfOperateOld);
    unit.setBiasCurrCal(biasCurrCal);
    unit.setPds(pds);
    unit.setHwOld(hwOld);
    unit.setHw(hw);
    unit.SetAmpsBiasCurr() = ampsBiasCurr();
    hw.setHwOld(hwOld);
    hw.setAmps(amps);
    unit.setSwPrtCfg(swPrtCfg.cfg);
}

TestUnitReq::TestUnitReq(UnitCallLog& log, unsigned index, TypeUnit type)
    : UnitBase<IUnitReq>(index), m_parts(log, index), m_type(type), m_swPrtCfgReq(Name(), index, 0)
{
    SetAmpsBiasCurr() = m_parts.ampsBiasCurr();
    // Requests are passed straight to the configuration in m_parts, so both sides show the same
    // ports. The lambdas capture this, which ties them to the object's address.
    m_swPrtCfgReq.GetAll([this] { return m_parts.swPrtCfg.cfg.GetAll(); });
    m_swPrtCfgReq.PositionSet(
        [this](unsigned port, unsigned position) { return m_parts.swPrtCfg.cfg.PositionSet(port, position); });
}

void TestUnitReq::ActivateMuteReady(bool ready)
{
    // The log's answer is dropped, as there is nothing to return.
    m_parts.log.call(Index(), "ActivateMuteReady", createStr(ready));
}

double TestUnitReq::pdFwdProbeMvGet(hw::BusModule const& address)
{
    m_parts.log.call(Index(), "pdFwdProbeMvGet", createStr(address));
    return m_probeMv;
}

double TestUnitReq::pdRflProbeMvGet(hw::BusModule const& address)
{
    m_parts.log.call(Index(), "pdRflProbeMvGet", createStr(address));
    return m_probeMv;
}

bool TestUnitReq::potiCurrDrain(hw::BusModule const& address, unsigned value)
{
    // The log decides the result, whereas TestUnit answers its poti calls with one fixed flag.
    return m_parts.log.call(Index(), "potiCurrDrain", createStr(address, ", ", value));
}

bool TestUnitReq::potiFwdOffset(hw::BusModule const& address, unsigned value)
{
    return m_parts.log.call(Index(), "potiFwdOffset", createStr(address, ", ", value));
}

bool TestUnitReq::potiPs(unsigned bus, unsigned value)
{
    return m_parts.log.call(Index(), "potiPs", createStr(bus, ", ", value));
}

bool TestUnitReq::potiRflOffset(hw::BusModule const& address, unsigned value)
{
    return m_parts.log.call(Index(), "potiRflOffset", createStr(address, ", ", value));
}

bool TestUnitReq::potiThrCntrl(hw::BusModule const& address, unsigned value)
{
    return m_parts.log.call(Index(), "potiThrCntrl", createStr(address, ", ", value));
}

bool TestUnitReq::potiVoltPreDrv(hw::BusModule const& address, unsigned value)
{
    return m_parts.log.call(Index(), "potiVoltPreDrv", createStr(address, ", ", value));
}

std::unique_ptr<IUnit> TestUnitFactory::createUnit(IBusiness& business, ISystemUnitSettings& /*settings*/,
                                                   DeviceIndexFunction /*deviceIndex*/,
                                                   hw::HardwareFactory const& /*hardwareFactory*/,
                                                   std::unique_ptr<IUnitHw> /*unitHw*/) const
{
    // Only the business object is passed on. Other collaborators have to be set before they are
    // fetched, and a unitHw handed over is destroyed with the parameter, since nothing takes it.
    auto unit = std::make_unique<TestUnit>();
    unit->setBusiness(business);
    return unit;
}

std::unique_ptr<IUnitReq> TestUnitFactory::createUnitReq(unsigned unitNo, unsigned /*secondNo*/,
                                                         tarvel::vop::vtx::enums::TypeUnit type) const
{
    auto req = std::make_unique<TestUnitReq>(m_log, unitNo, type);
    std::lock_guard lock(m_mutex);
    // A plain pointer is noted while ownership goes to the caller, so it is usable only as long as
    // the caller keeps the unit. Entries are not removed when a unit is destroyed.
    m_made[unitNo].push_back(req.get());
    return req;
}

std::vector<TestUnitReq*> TestUnitFactory::made(unsigned unitNo) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_made.find(unitNo);
    // Returns a copy in order of creation, or an empty list for a number that was never requested.
    return found == m_made.end() ? std::vector<TestUnitReq*>{} : found->second;
}

TestUnitReq& TestUnitFactory::last(unsigned unitNo) const
{
    // The local name hides the function, hence this->. If unit 3 was created twice, last(3)
    // returns the second one; with none created it throws.
    auto const made = this->made(unitNo);
    if (made.empty()) {
        throw std::out_of_range("TestUnitFactory made no unit " + std::to_string(unitNo));
    }
    return *made.back();
}

} // namespace businesslogic::vtx::test
