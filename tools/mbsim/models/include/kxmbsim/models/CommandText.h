#pragma once

// The readable form of the commands the engine logged, for tests that
// compare a whole switching sequence with a golden file: the
// hardware-access commands of the ACB, the PABs, the FG main amplifiers and
// preamplifiers and the FG power detectors, and the preamplifiers' gain
// ramps, one line per command and addressed board, with every entry the
// command sets:
//
//   acb: gpio 47=0
//   acb: poti NT0=895
//   pab 0: relay=1
//   amp 3.0: zeroGate=0
//   amp 3.0: dac tempTest=4095 iDMaxOffset=4095
//   amp 3.0: transistors standby pa={1600, 1600, 1600, 1600, 1600, 1600} drv=1600 preDrv=200
//   amp 3.1: dac odrRef=1200
//   amp 3.1: poti VGATECHA3024=100
//   amp 3.1: attenuator 20
//   amp 3.1: gainRamp 63 20 1
//   pd 1.0: poti VL_PWR_C=10 REFL_PWR_C=30
//
// Every other command (EEPROM, reads, other boards) has no line.

#include <string>
#include <vector>

#include "kxmbsim/Types.h"

namespace kxmbsim::models {

/// The lines of one logged command; none for a command of another kind. A
/// command too short for its board's layout reads as far as it goes and
/// ends its line with " (short)".
std::vector<std::string> commandText(const LoggedCommand& command);

/// The lines of every command of `log`, in its order.
std::vector<std::string> commandTexts(const std::vector<LoggedCommand>& log);

} // namespace kxmbsim::models
