#pragma once

// The software type plate's interface class is generated with the other
// type-plate interfaces; this path stays for the library's users.
#include "TarvelVop/interface/common/typeplate/ProvidedSoftwareInterface.h"
