#pragma once

#include "businesslogic/vtx/hw/config/Limits.h"
#include "config/EepromConfigAccess.h"

namespace businesslogic::vtx::hw {

/// The two limits blocks: block 0 (id 12100) is the base's conf and
/// confSet, block 1 (id 12101) conf1 and conf1Set. Plain structures: the
/// caller serialises reads, setters and stores. A block that cannot be read
/// keeps what it held.
class LimitsEepromConfigAccess : public EepromConfigAccess<Limits, LimitsSet>
{
public:
    explicit LimitsEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter);

    virtual const Limits& conf1() const { return m_conf1; }
    virtual const LimitsSet& conf1Set() const { return m_conf1Set; }

    /// Reads both blocks; true only when both are valid.
    bool readConf() override;
    void connectSetter(const std::atomic<bool>& typeplateRead) override;
    /// Stores block 0.
    bool writeConf() override;

    /// Reads block `id` into `target` when it holds a valid record; false
    /// otherwise, `target` unchanged (a warning unless byte 0 merely is not
    /// 1).
    bool readBlock(Limits& target, unsigned id);
    /// Stores `source` as block `id`; false with an error when the write
    /// failed or currents or temperatures are unset (then nothing is
    /// written).
    bool writeConfig(Limits& source, unsigned id);

private:
    Limits m_conf1;
    LimitsSet m_conf1Set;
};

} // namespace businesslogic::vtx::hw
