#pragma once

// The power detector's typeplate: identity, the MC and PD PCB records
// (block 10000) and the calibration of both probes (block 16001). Unlike the
// amplifier typeplates it writes default records for a missing block.

#include <atomic>
#include <memory>
#include <mutex>

#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePd.h"
#include "typeplate/BaseBoardTypeplate.h"
#include "typeplate/PcbTypeplateHandler.h"
#include "ublaze/UBlazeClientFactories.h"

namespace businesslogic::vtx::hw {

/// Reads the EEPROM once at construction (512 bytes, major type 4, the
/// detector type's MicroBlaze code); `read` publishes.
///
/// A block that is missing gets its default record, published and written
/// (appended to the image). A block that is present but cannot be used
/// (shorter than its layout, values out of range, a broken chain) is never
/// overwritten: its defaults are published in memory, an error is logged and
/// `read` gives false. Each block keeps its own version for its stores.
///
/// Threads: `read` during board initialisation; setters and stores from any
/// thread. Nothing throws after construction.
class TypePlatePd : public ITypePlatePd
{
public:
    static constexpr unsigned short kPcbBlock = 10000;
    static constexpr unsigned int kEepromSize = 512;

    /// The calibration written for a missing block 16001 (single-precision
    /// constants): slope (mV per dB), dBm, mVolt.
    static constexpr float kDefaultCalFwd[3] = {28.35f, 46.97f, 836.2f};
    static constexpr float kDefaultCalRfl[3] = {29.66f, 43.23f, 752.0f};

    /// Throws what BaseBoardTypeplate::init throws; `ublaze` must outlive
    /// the typeplate.
    TypePlatePd(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                const DefaultTpValues& defaults, tarvel::vop::vtx::enums::PdType type);
    ~TypePlatePd() override;

    bool read() override;
    bool isInitialized() const override;
    const kxtypeplate::IdentStatisticTypeplate& board() const override;
    const kxtypeplate::SetIdentModification& boardSet() const override;
    const PcbTypeplate& mcPcb() const override;
    const PcbTypeplateSet& mcPcbSet() const override;
    const PcbTypeplate& pdPcb() const override;
    const PcbTypeplateSet& pdPcbSet() const override;
    const PdCal& pdCal() const override { return m_pdCalValues; }
    PdCalSet& pdCalSet() override { return m_pdCalSetter; }

    /// Raw part numbers of the default PCB records (12345678 is 1234.5678).
    virtual unsigned int defaultPcbMc() const = 0;
    virtual unsigned int defaultPcbPd() const = 0;

    BaseBoardTypeplate& baseBoard() { return m_baseBoard; }
    const BaseBoardTypeplate& baseBoard() const { return m_baseBoard; }

    /// Writes both pending PCB records into block 10000 with that block's
    /// version. False before a successful typeplate read and when the write
    /// fails.
    bool updatePcb();
    /// Writes block 16001: with `useDefaults` the default calibration with
    /// version 1 (published first), else the calibration as the setters left
    /// it with the version read. False before a successful typeplate read
    /// and when the write fails.
    bool updatePdCal(bool useDefaults);

private:
    bool readPcbData();
    bool writeDefaultPcbData();
    /// Publishes the default PCB records with version 1.
    void publishDefaultPcbData();
    bool readPdCal();
    void connectPdCalSetter();

    BaseBoardTypeplate m_baseBoard;
    std::unique_ptr<PcbTypeplateHandler> m_mcPcbHandler;
    std::unique_ptr<PcbTypeplateHandler> m_pdPcbHandler;
    PdCal m_pdCalValues;
    PdCalSet m_pdCalSetter;
    // The version of each block as read or defaulted; atomic because the
    // stores run on framework threads.
    std::atomic<unsigned int> m_pcbVersion{1};
    std::atomic<unsigned int> m_calVersion{1};
    // Serialises this typeplate's use of the EEPROM interpreter, which is
    // not thread-safe. Recursive: a read that finds a block missing writes
    // its defaults under the same lock.
    std::recursive_mutex m_eepromMutex;
};

/// What the two detector generations' typeplates share: the default PCB part
/// numbers; they differ only in their name.
class TypePlateMc : public TypePlatePd
{
public:
    TypePlateMc(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                const DefaultTpValues& defaults, tarvel::vop::vtx::enums::PdType type);
    /// With the default client factories.
    TypePlateMc(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                tarvel::vop::vtx::enums::PdType type);

    /// 4120.8240.
    unsigned int defaultPcbMc() const override { return 41208240; }
    /// 4120.8270.
    unsigned int defaultPcbPd() const override { return 41208270; }
};

/// The CDE detectors' typeplate (internal and combiner).
class TypePlateMcCde : public TypePlateMc
{
public:
    using TypePlateMc::TypePlateMc;
};

/// The FG detector's typeplate.
class TypePlateMcFg : public TypePlateMc
{
public:
    using TypePlateMc::TypePlateMc;
};

} // namespace businesslogic::vtx::hw
