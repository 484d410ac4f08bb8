#pragma once

#include <string>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "ublaze/UBlazeClient.h"

namespace businesslogic::vtx::hw {

/// The base of the amplifier modules' output parts: the module's MicroBlaze
/// client, named after the amplifier type ("mainAmpCDE.1.2"), and two text
/// commands. Threads: any; the link serialises the commands.
class BaseAmpOut
{
public:
    /// `ublaze` must outlive the part.
    BaseAmpOut(tarvel::vop::vtx::enums::AmpType type, IUBlaze& ublaze, const BusModule& address);
    virtual ~BaseAmpOut();
    BaseAmpOut(const BaseAmpOut&) = delete;
    BaseAmpOut& operator=(const BaseAmpOut&) = delete;

    /// Command `cmd` with the channel (decimal); the one answer word, read
    /// as hexadecimal, becomes `result`. False when the command failed or
    /// the word was not a whole hexadecimal number.
    bool GetU(const std::string& name, unsigned int cmd, unsigned int channel, unsigned int& result) const;
    /// Writes `value` into the EEPROM of the potentiometer on `channel`
    /// (command 53, ampSetPoti_EEMEM_RDAC). The client's result.
    bool SetPotiEep(const std::string& name, unsigned int channel, unsigned int value);

    UBlazeClientModule& client() { return m_client; }

private:
    UBlazeClientModule m_client;
};

} // namespace businesslogic::vtx::hw
