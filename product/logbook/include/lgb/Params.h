#pragma once

// The parameter texts of logbook entries: the writers of entries build them
// here and the text creators read the same members back, so both agree on
// names and JSON types. Each is the compact JSON text of one object, members
// in the byte order of their names whatever the argument order:
// createBusModule(0, 3) gives {"bus":0,"module":3}. Strings are escaped by
// the JSON writer. Nothing here logs; any thread.

#include <string>

#include "TarvelVop/converter/vtx/enums/InterlockMode.h"
#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/enums/SystemConfigRole.h"

namespace lgb::params {

using tarvel::vop::vtx::enums::InterlockMode;
using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::SystemConfigRole;

std::string createOn(bool on);                 // {"on":true}
std::string createWatt(bool watt);             // {"watt":true}
std::string createGroup(int group);            // {"group":-1}, signed
std::string createFans(bool ok);               // {"ok":true}
std::string createBusModule(unsigned bus, unsigned module);
std::string createVersion(const std::string& version);
std::string createType(const std::string& type);
std::string createValue(const std::string& value);
std::string createService(const std::string& service);
std::string createBusModuleAndService(unsigned bus, unsigned module, const std::string& service);
std::string createValueAndService(const std::string& value, const std::string& service);

/// "operatingClass" as its text ("AB", "step1" to "step8", "A"); a value
/// outside the enumeration throws the converter's tarvel::system::LogicError
/// (no message text).
std::string createOperatingClass(OperatingClass oc);
std::string createPathAndOperatingClass(const std::string& path, OperatingClass oc);

/// "outputMode" as its text ("VSWR", "increased1" to "increased9",
/// "Power"); a value outside the enumeration throws the converter's
/// tarvel::system::LogicError (no message text).
std::string createOutputMode(OutputMode mode);
std::string createPathAndOutputMode(const std::string& path, OutputMode mode);

/// "interlockMode": "interactive" or "automatic"; another value throws
/// tarvel::system::LogicError.
std::string createInterlockMode(InterlockMode mode);

/// "nr" and "role": "unit" or "device"; another role throws
/// tarvel::system::LogicError.
std::string createRoleWithNr(SystemConfigRole role, unsigned nr);

/// Display texts inside entry texts: "High VSWR", "High Power", else the
/// mode's number ("3" for increased3).
std::string OutputModeStr(OutputMode mode);
/// "AB", "A", else the class's number ("4" for step4).
std::string OperatingClassStr(OperatingClass oc);

} // namespace lgb::params
