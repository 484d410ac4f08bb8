#pragma once

#include <memory>

#include "acb/AcbActors.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/acb/IAcbOut.h"
#include "ublaze/UBlazeClient.h"

namespace businesslogic::vtx::hw {

/// The ACB's output part over a plain MicroBlaze client named "acb" (no
/// address arguments, destination bus 0 module 0). Keeps no state of the
/// hardware: every command is sent as given. Threads and failures as
/// IAcbOut says; no lock of its own, the link serialises the commands.
class AcbOut : public IAcbOut
{
public:
    /// Hardware type code of the ACB in command headers.
    static constexpr unsigned int kHwType = 1;

    /// Builds the client and, through `factory`, the actors, then sends the
    /// exception-register initialisation (its result is not looked at).
    /// `ublaze` must outlive this part.
    AcbOut(IUBlaze& ublaze, const ActorsFactory<IAcbActors>& factory);

    bool rfInhibit(bool on) override;
    bool FanPwmFreqDiv(unsigned int value) override;
    bool FanPwmFreqOnTime(unsigned int value) override;
    bool FanSpeed(unsigned int value) override;
    bool UCntrOverride(enums::TwoState which, unsigned int value) override;
    bool BoardResetPl(bool on) override;
    bool PotiRst(bool on) override;
    bool PowerClear(bool on) override;
    bool FanOnOff(bool on) override;
    bool FanPwmOn(bool on) override;
    bool ResetLevel(enums::ResetLevel level, bool on) override;
    bool GlobalExceptionReset(bool on) override;
    bool CntrMuteModuleport(enums::TwoState group, enums::ModulePort port, bool on) override;
    bool ModuleportAmplOn(enums::ModulePort port, bool on) override;
    bool AlarmCont(enums::TwoState which, bool on) override;
    bool SystemError(bool on) override;
    bool CntrInterlGrConfirm(enums::TwoState group, bool on) override;
    bool OutputAux(enums::OutputAux output, bool on) override;
    bool PotiPs(enums::TwoState which, unsigned int value) override;
    bool PotiFan(unsigned int value) override;
    bool PotiEepPs(enums::TwoState which, unsigned int value) override;
    bool PotiEepFan(unsigned int value) override;
    bool AutomaticStandby(bool enable) override;
    bool Shutdown(unsigned int value) override;
    void Init() override;
    bool EnableUBlazeWd(bool on) override;
    bool DisableUBlazeLogs() override;

    /// Reads a potentiometer (or its non-volatile copy) and emits its
    /// signal with the value read; false when the read failed.
    bool GetPotiPs(enums::TwoState which);
    bool GetPotiFan();
    bool GetPotiEepPs(enums::TwoState which);
    bool GetPotiEepFan();

    /// Sends the exception-register initialisation.
    bool init();

private:
    bool _gpios(const char* name, std::initializer_list<unsigned int> outputs, bool on);
    bool _register(const char* name, unsigned int output, unsigned int value);
    bool _readPoti(const char* name, unsigned int command, unsigned int channel, ValueSignal& signal);

    UBlazeClient m_client;
    std::unique_ptr<IAcbActors> m_actors;
};

} // namespace businesslogic::vtx::hw
