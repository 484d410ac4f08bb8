#pragma once

// A representative bound directly to the unit it stands for, both in one
// process: what the business process's required nodes do over Redis for a
// unit in another process, so that devices of several units run in one
// test.

#include <map>
#include <memory>
#include <mutex>

#include "IUnitFactory.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {
class IUnitBase;
class UnitReq;
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

/// Binds every function of `req` to `remote`: the old-generation RF steps
/// to remote's RfOperateOld, the calibration phases to its BiasCurrCal,
/// the probe, potentiometer and mute-ready operations and the switch-port
/// configuration to its own, and each detector stand-in to remote's
/// detector at the same slot (its probes fed on change, its potentiometers
/// set there; a slot remote has no detector at stays unbound). remote's
/// interlock-open and state values are copied into req's as they change.
/// remote's objects are asked for at each call, so what it replaces later
/// (its calibration, when its type is set) is reached too. The calls run
/// on the caller's thread, as a remote call would block it.
///
/// Both must outlive the binding; its destruction ends the feeds and
/// empties every function again. Start-up only (setting a function is not
/// guarded against its use).
class UnitReqBinding
{
public:
    UnitReqBinding(UnitReq& req, IUnitBase& remote);
    ~UnitReqBinding();

    UnitReqBinding(UnitReqBinding const&) = delete;
    UnitReqBinding& operator=(UnitReqBinding const&) = delete;

private:
    void _bind(IUnitBase& remote);
    void _unbind();

    UnitReq& m_req;
    tarvel::system::ConnectionGuard m_feeds;
};

/// A device master's unit factory whose representatives are UnitReqs bound
/// (UnitReqBinding) to the units added for their numbers; a number without
/// one gets an unbound UnitReq. Each binding ends with its representative.
/// It makes no local unit (createUnit throws std::logic_error). Start-up
/// only.
class BoundUnitReqFactory : public IUnitFactory
{
public:
    /// The unit representatives of `unitNo` are bound to; it must outlive
    /// them.
    void add(unsigned unitNo, IUnitBase& remote);

    std::unique_ptr<IUnit> createUnit(IBusiness& business, ISystemUnitSettings& settings,
                                      DeviceIndexFunction deviceIndex, hw::HardwareFactory const& hardwareFactory,
                                      std::unique_ptr<IUnitHw> unitHw) const override;
    std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned secondNo,
                                            tarvel::vop::vtx::enums::TypeUnit type) const override;

    /// The representative made last for `unitNo`, valid while its owner
    /// keeps it; std::out_of_range when none was made.
    UnitReq& last(unsigned unitNo) const;

private:
    // Guards both maps (the factory's operations are const).
    mutable std::mutex m_mutex;
    std::map<unsigned, IUnitBase*> m_remotes;
    mutable std::map<unsigned, UnitReq*> m_made;
};

} // namespace businesslogic::vtx::test
