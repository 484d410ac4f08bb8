#pragma once

// The typeplates of the amplifier modules: board identity plus the main
// PCB's record (block 10000), and for the FG main amplifier the records of
// its four further PCBs (blocks 10001 to 10004).

#include <memory>
#include <unordered_map>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlateAmp.h"
#include "typeplate/BaseBoardTypeplate.h"
#include "typeplate/PcbTypeplateHandler.h"
#include "ublaze/UBlazeClientFactories.h"

namespace businesslogic::vtx::hw {

/// An amplifier module's typeplate. The constructor reads the EEPROM once
/// (512 bytes, major type 3, the type's MicroBlaze code); `read` publishes.
/// A missing, short or damaged block 10000 gives the default record
/// (1234.5678, serial number 123456, version 1) and `read` false; nothing
/// is written until the PCB's store.
///
/// Threads: as ITypePlate; the PCB setters and store from any thread, one
/// at a time. Nothing throws after construction.
class TypePlateAmp : public ITypePlateAmp
{
public:
    static constexpr unsigned short kPcbBlock = 10000;
    static constexpr unsigned int kEepromSize = 512;

    /// Throws what BaseBoardTypeplate::init throws. `ublaze` must outlive
    /// the typeplate.
    TypePlateAmp(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                 const DefaultTpValues& defaults, tarvel::vop::vtx::enums::AmpType type);
    TypePlateAmp(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                 tarvel::vop::vtx::enums::AmpType type);
    ~TypePlateAmp() override;

    bool read() override;
    bool isInitialized() const override;
    const kxtypeplate::IdentStatisticTypeplate& board() const override;
    const kxtypeplate::SetIdentModification& boardSet() const override;
    const PcbTypeplate& pcb() const override;
    const PcbTypeplateSet& pcbSet() const override;

    BaseBoardTypeplate& baseBoard() { return m_baseBoard; }
    const BaseBoardTypeplate& baseBoard() const { return m_baseBoard; }

    /// Writes the pending main PCB record to block 10000. False before a
    /// successful read and when the write fails.
    bool updatePcb();

private:
    BaseBoardTypeplate m_baseBoard;
    PcbTypeplateHandler m_pcbHandler;
    unsigned int m_pcbVersion = 0;
};

/// The FG main amplifier's typeplate: TypePlateAmp plus one PCB record per
/// FMainAmpPcbs value. A missing block gives that PCB the default record
/// and `read` false; the defaults reach the EEPROM only by that PCB's store.
class TypePlateAmpFg : public ITypePlateAmpFg, private TypePlateAmp
{
public:
    TypePlateAmpFg(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                   const DefaultTpValues& defaults, tarvel::vop::vtx::enums::AmpType type);
    TypePlateAmpFg(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                   tarvel::vop::vtx::enums::AmpType type);
    ~TypePlateAmpFg() override;

    bool read() override;
    bool isInitialized() const override { return TypePlateAmp::isInitialized(); }
    const kxtypeplate::IdentStatisticTypeplate& board() const override { return TypePlateAmp::board(); }
    const kxtypeplate::SetIdentModification& boardSet() const override { return TypePlateAmp::boardSet(); }
    const PcbTypeplate& pcb() const override { return TypePlateAmp::pcb(); }
    const PcbTypeplateSet& pcbSet() const override { return TypePlateAmp::pcbSet(); }
    const PcbTypeplate& pcbF(enums::FMainAmpPcbs pcb) const override;
    const PcbTypeplateSet& pcbFSet(enums::FMainAmpPcbs pcb) const override;

    using TypePlateAmp::baseBoard;
    using TypePlateAmp::updatePcb;

    /// Writes the pending record of `handler` to `block` with the version
    /// read for that block. False before a successful read and when the
    /// write fails.
    bool updatePcb(PcbTypeplateHandler& handler, unsigned int block);

    /// The EEPROM block of `pcb`; throws std::out_of_range for a value
    /// outside FMainAmpPcbs.
    static unsigned int blockOf(enums::FMainAmpPcbs pcb);

private:
    std::unordered_map<enums::FMainAmpPcbs, std::unique_ptr<PcbTypeplateHandler>> m_fPcbs;
    // Every block's entry exists from construction, so `read` only assigns
    // and a concurrent store's lookup never meets a rehash.
    std::unordered_map<unsigned int, unsigned int> m_versions;
};

} // namespace businesslogic::vtx::hw
