#pragma once

#include <functional>
#include <optional>
#include <string>

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/structs/AmpsPercent.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "helper/LgbIfInterlock.h"
#include "lgb/code/Code.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

class HwOld;
class IPds;
class IUnitBiasCurrentCal;
class IUnitRfOperate;
class UnitRfOperateBase;
class UnitSwPrtCfgBase;
struct StatesSignals;

/// What the local unit (IUnit) and the representative of a unit in
/// another process (IUnitReq) have in common; the device layer treats both
/// through it. UnitBase implements the identity, logbook, interlock-open,
/// states and bias-current operations once for both.
///
/// Threads: the identity and logbook operations and the observable values
/// may be used from any thread; the setters of functions
/// (SetFuncLogbookOut, the bias-current function) belong to start-up.
/// Every reference handed out lives as long as the unit.
class IUnitBase
{
public:
    using TypeUnit = tarvel::vop::vtx::enums::TypeUnit;
    using LogbookEntry = tarvel::vop::vtx::structs::LogbookEntry;
    /// Where logbook entries leave the business logic.
    using LogbookOutFunction = std::function<void(LogbookEntry const&)>;
    /// Interlock open; empty until the first report.
    using IsInterlockOpenValue =
        tarvel::system::signals::Value<std::optional<bool>, tarvel::system::signals::AssignOnlyOnChange<2>>;
    using LogbookEntrySignal = tarvel::system::signals::signal<LogbookEntry>;
    /// Sets the bias currents of the listed amplifiers to a percentage of
    /// their maxima; true on success.
    using AmpsBiasCurrFunction = std::function<bool(tarvel::vop::vtx::structs::AmpsPercent)>;

    virtual ~IUnitBase() = default;

    /// "unit" and the dotted index the unit was built with: unit.0.
    virtual std::string IdStr() const = 0;
    /// Sets the index and the name; the identifier text stays.
    virtual void Index(unsigned index) = 0;
    virtual unsigned Index() const = 0;
    /// "Unit" and the index: Unit0.
    virtual std::string Name() const = 0;
    /// The logbook-write function and the interlock query that the unit's
    /// hardware objects write through.
    virtual LgbIfInterlockFunctions const& lgbIfInterlockFunctions() const = 0;
    /// The old-generation hardware.
    virtual HwOld const& GetHw() const = 0;
    virtual HwOld& GetHw() = 0;
    /// The power detectors.
    virtual IPds& pds() = 0;
    virtual IUnitBiasCurrentCal& BiasCurrCal() = 0;
    /// The old-generation RF operate object.
    virtual UnitRfOperateBase& RfOperateOld() = 0;
    /// The new-generation RF operate object.
    virtual IUnitRfOperate& rfOperate() = 0;
    virtual TypeUnit GetType() const = 0;
    virtual void SetFuncLogbookOut(LogbookOutFunction function) = 0;
    virtual StatesSignals& States() = 0;
    virtual IsInterlockOpenValue const& isInterlockOpenVal() const = 0;
    virtual void interlockOpen(bool open) = 0;
    virtual void ActivateMuteReady(bool ready) = 0;
    /// The bias-current function, for reading and filling.
    virtual AmpsBiasCurrFunction& SetAmpsBiasCurr() = 0;
    /// Sends the entry out stamped with the unit's index, or, without a
    /// logbook function, logs it and signals it on logbookEntrySig.
    virtual void AddLogbookEntry(LogbookEntry const& entry) = 0;
    /// An entry of `code`; `text` is the parameter text of a numbered code.
    virtual void AddLogbookEntry(lgb::code::Code const& code, std::string const& text) = 0;
    /// A service entry whose description is `text`.
    virtual void AddLogbookEntryService(lgb::code::ServiceCode const& code, std::string const& text) = 0;
    /// Entries that found no logbook function.
    virtual LogbookEntrySignal& logbookEntrySig() = 0;
    /// Probe voltages of a power detector in millivolts.
    virtual double pdFwdProbeMvGet(hw::BusModule const& address) = 0;
    virtual double pdRflProbeMvGet(hw::BusModule const& address) = 0;
    /// Potentiometers; true on success.
    virtual bool potiCurrDrain(hw::BusModule const& address, unsigned value) = 0;
    virtual bool potiFwdOffset(hw::BusModule const& address, unsigned value) = 0;
    virtual bool potiPs(unsigned bus, unsigned value) = 0;
    virtual bool potiRflOffset(hw::BusModule const& address, unsigned value) = 0;
    virtual bool potiThrCntrl(hw::BusModule const& address, unsigned value) = 0;
    virtual bool potiVoltPreDrv(hw::BusModule const& address, unsigned value) = 0;
    /// The switch-port configuration.
    virtual UnitSwPrtCfgBase& SwPrtCfg() = 0;
};

} // namespace businesslogic::vtx
