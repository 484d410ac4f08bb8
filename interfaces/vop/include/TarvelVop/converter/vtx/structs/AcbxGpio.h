#pragma once

#include "TarvelVop/converter/common/BoolVector.h"

namespace tarvel::vop::vtx::structs {

/// The ACB's GPIO lines: single lines as flags, groups of lines as flag vectors as long as the
/// group (the driver that fills the structure sets the lengths).
struct AcbxGpio
{
    common::BoolVector aux;
    common::BoolVector tachoFan;
    common::BoolVector interlockGrCntr;
    common::BoolVector cntrMuteGr;
    bool pwrOk1{};
    bool operateStandbyCont{};
    bool muteEnableCont{};
    bool rfInhibitMod{};
    bool rfInhibitExtSystemError{};
    bool cntrActivSystem{};
    bool swSystemError{};
    bool errorStateActive{};
    bool exceptionOccured{};
    common::BoolVector errorLevel;
    bool muteReadyActive{};
    common::BoolVector excStatCntrActive;
    bool rfInhibit01{};
    bool rfInhibit23{};
    common::BoolVector a1Mod;
    common::BoolVector b11Mod;
    common::BoolVector psFail;
    bool pwr1Fail{};
    bool wdt1Status{};
    bool wdt2Status{};
    bool armHeartbeat{};
    bool wdt1LowLevel{};
    bool wdt2LowLevel{};
    bool wdt1Alert{};
    bool wdt2Alert{};
    bool wdt1Disabled{};

    bool operator==(const AcbxGpio&) const = default;
};

} // namespace tarvel::vop::vtx::structs
