#pragma once

// The preamplifier typeplates: the amplifier typeplate (identity and main
// PCB) plus the calibration blocks of each generation. Block 16002 has one
// layout per generation; the class decides, never the stored content.

#include <atomic>
#include <mutex>

#include "businesslogic/vtx/hw/typeplate/ITypePlatePreAmpCde.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePreAmpFg.h"
#include "typeplate/TypePlateAmp.h"

namespace businesslogic::vtx::hw {

/// The CDE preamplifier's typeplate. `read` gives true when identity, main
/// PCB and block 16002 were read; a missing block 16000 leaves the
/// adjustment values 0 and does not count. Nothing is written for a missing
/// block.
///
/// Threads: `read` during board initialisation; setters and stores from any
/// thread. The stores refuse until the typeplate was read, so that an unread
/// module's calibration is never overwritten with zeros. Nothing throws
/// after construction.
class TypePlatePreAmpCde : public ITypePlatePreAmpCde, private TypePlateAmp
{
public:
    /// Throws what TypePlateAmp's constructor throws; `ublaze` must outlive
    /// the typeplate.
    TypePlatePreAmpCde(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                       const DefaultTpValues& defaults, tarvel::vop::vtx::enums::AmpType type);
    TypePlatePreAmpCde(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                       tarvel::vop::vtx::enums::AmpType type);
    ~TypePlatePreAmpCde() override;

    bool read() override;
    bool isInitialized() const override { return TypePlateAmp::isInitialized(); }
    const kxtypeplate::IdentStatisticTypeplate& board() const override { return TypePlateAmp::board(); }
    const kxtypeplate::SetIdentModification& boardSet() const override { return TypePlateAmp::boardSet(); }
    const PcbTypeplate& pcb() const override { return TypePlateAmp::pcb(); }
    const PcbTypeplateSet& pcbSet() const override { return TypePlateAmp::pcbSet(); }
    const AdjustmentValues& adjValues() const override { return m_adjValues; }
    AdjustmentValuesSet& adjValuesSet() override { return m_adjValuesSet; }
    const PreAmpCdeCal& ampCal() const override { return m_ampCal; }
    PreAmpCdeCalSet& ampCalSet() override { return m_ampCalSet; }

    using TypePlateAmp::baseBoard;
    /// Block 16002 was read, or written by the last store.
    bool ampCalRead() const { return m_ampCalRead.load(); }

private:
    void connectAdjSetter();
    void connectAmpCalSetter();
    /// Throw the interpreter's exceptions (a short block as a missing one).
    void readAdjValues();
    void readAmpCalParams();
    bool setAdjValues();
    bool setAmpCalValues();

    AdjustmentValues m_adjValues;
    AdjustmentValuesSet m_adjValuesSet;
    PreAmpCdeCal m_ampCal;
    PreAmpCdeCalSet m_ampCalSet;
    // The versions read last, written back by the stores; atomic because
    // the stores run on framework threads.
    std::atomic<unsigned int> m_adjVersion{1};
    std::atomic<unsigned int> m_calVersion{1};
    std::atomic<bool> m_ampCalRead{false};
    // Serialises this typeplate's use of the EEPROM interpreter, which is
    // not thread-safe, between `read` and the stores.
    std::mutex m_eepromMutex;
};

/// The FG and F preamplifiers' typeplate. `read` gives true when identity,
/// main PCB and both calibration blocks were read. The stores write version
/// 1 whatever was read (the stored format) and refuse until the typeplate
/// was read.
///
/// Threads as TypePlatePreAmpCde.
class TypePlatePreAmpFg : public ITypePlatePreAmpFg, private TypePlateAmp
{
public:
    /// The largest value of a setting of the assembly calibration.
    static constexpr std::uint32_t kMaxGateSetting = 1023;
    static constexpr std::uint32_t kMaxReference = 4095;

    TypePlatePreAmpFg(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                      const DefaultTpValues& defaults, tarvel::vop::vtx::enums::AmpType type);
    TypePlatePreAmpFg(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                      tarvel::vop::vtx::enums::AmpType type);
    ~TypePlatePreAmpFg() override;

    bool read() override;
    bool isInitialized() const override { return TypePlateAmp::isInitialized(); }
    const kxtypeplate::IdentStatisticTypeplate& board() const override { return TypePlateAmp::board(); }
    const kxtypeplate::SetIdentModification& boardSet() const override { return TypePlateAmp::boardSet(); }
    const PcbTypeplate& pcb() const override { return TypePlateAmp::pcb(); }
    const PcbTypeplateSet& pcbSet() const override { return TypePlateAmp::pcbSet(); }
    const PreAmpAssemblyCalValue& assemblyCal() const override { return m_assemblyCal; }
    const PreAmpAssemblyCalSet& assemblyCalSet() const override { return m_assemblyCalSet; }
    const PreAmpFgCal& cal() const override { return m_cal; }
    const PreAmpFgCalSet& calSet() const override { return m_calSet; }

    using TypePlateAmp::baseBoard;
    bool assemblyRead() const { return m_assemblyRead.load(); }
    bool calRead() const { return m_calRead.load(); }

private:
    void connectAssemblyCalSetter();
    void connectCalSetter();
    bool setAssemblyValue(tarvel::vop::vtx::enums::fg::PreAmpAssemblyCal setting, std::uint32_t value);
    void readAssemblyCal();
    void readCal();
    bool setAssemblyCal();
    bool setCal();

    PreAmpAssemblyCalValue m_assemblyCal;
    PreAmpAssemblyCalSet m_assemblyCalSet;
    std::atomic<bool> m_assemblyRead{false};
    PreAmpFgCal m_cal;
    PreAmpFgCalSet m_calSet;
    std::atomic<bool> m_calRead{false};
    // Serialises the assembly setter's copy-change-assign, so that two
    // setters at once cannot lose one change.
    std::mutex m_assemblyMutex;
    // As TypePlatePreAmpCde's.
    std::mutex m_eepromMutex;
};

} // namespace businesslogic::vtx::hw
