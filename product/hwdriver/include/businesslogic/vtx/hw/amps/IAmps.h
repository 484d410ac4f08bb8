#pragma once

#include <array>
#include <functional>
#include <variant>
#include <vector>

#include "TarvelVop/converter/vtx/structs/PresentAmp.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/IAmpFactory.h"
#include "kxsharedmemory/PvRecords.h"

namespace businesslogic::vtx::hw {

/// The unit's amplifier present table, [bus][module], 4 x 4.
using PresentAmps = std::array<std::array<tarvel::vop::vtx::structs::PresentAmp, 4>, 4>;

using PreAmpPtr = std::variant<IPreAmpCde*, IPreAmpFg*>;
using MainAmpPtr = std::variant<IMainAmpCde*, IMainAmpFg*>;
using PreAmpRef = std::variant<std::reference_wrapper<IPreAmpCde>, std::reference_wrapper<IPreAmpFg>>;
using MainAmpRef = std::variant<std::reference_wrapper<IMainAmpCde>, std::reference_wrapper<IMainAmpFg>>;

/// The amplifier modules of one unit: one board per present module, built
/// once, found by slot address.
///
/// Threads: createInstances and init on the thread that builds the hardware
/// model, before records flow; afterwards the views never change, so any
/// thread may read them while the receive thread hands records to the
/// boards. The boards live as long as the collection.
class IAmps
{
public:
    virtual ~IAmps() = default;

    /// Builds a board for every present module, bus-major, through
    /// `factory`. True when every present module was built; a module of a
    /// type that is not built (undefined, the AB and BC types) gets its
    /// present flag cleared. Exceptions of the factory pass on.
    virtual bool createInstances(const PresentAmps& present, const IAmpFactory& factory) = 0;
    /// The present table as built.
    virtual const PresentAmps& present() const = 0;
    /// Hands the preamplifiers their RF-input calibration (and every later
    /// change of it); only the first call does anything.
    virtual void init() = 0;
    /// The first module at `address`; none: the first alternative holding
    /// nullptr.
    virtual PreAmpPtr preAmp(const BusModule& address) const = 0;
    virtual MainAmpPtr mainAmp(const BusModule& address) const = 0;
    /// In the order they were built.
    virtual std::vector<MainAmpRef>& mainAmps() = 0;
    virtual std::vector<PreAmpRef>& preAmps() = 0;
};

/// The process-value entry points, called on the receive thread: each
/// record goes to the module of its generation at the record's address, or
/// is dropped with an error message at most once a minute per operation.
class IAmpsInternal : public IAmps
{
public:
    virtual void pvMainAdcCde(const kxsharedmemory::adcpv::MainAmpCde& record) = 0;
    virtual void pvPreAdcCde(const kxsharedmemory::adcpv::PreAmpCde& record) = 0;
    virtual void pvMainGpioCde(const kxsharedmemory::gpiopv::MainAmpCde& record) = 0;
    virtual void pvPreGpioCde(const kxsharedmemory::gpiopv::PreAmpCde& record) = 0;
    /// To the main amplifier at the address, of either generation; dropped
    /// silently when there is none.
    virtual void pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report) = 0;
    virtual void pvMainAdcFg(const kxsharedmemory::adcpv::MainAmpFg& record) = 0;
    virtual void pvPreAdcFg(const kxsharedmemory::adcpv::PreAmpFg& record) = 0;
    virtual void pvMainGpioFg(const kxsharedmemory::gpiopv::MainAmpFg& record) = 0;
    virtual void pvPreGpioFg(const kxsharedmemory::gpiopv::PreAmpFg& record) = 0;
};

} // namespace businesslogic::vtx::hw
