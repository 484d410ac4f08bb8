#pragma once

#include "kxeepromdata2/IEepromAccess.h"
#include "kxeepromdata2/IEepromInterpreter.h"

#include <memory>

namespace kxeepromdata2 {

/// Creates interpreters; a seam for type plates that want another kind.
class EepromInterpreterFactory
{
public:
    virtual ~EepromInterpreterFactory() = default;

    /// A new EepromInterpreter over `access`, which reads the whole window
    /// now. `access` must outlive the interpreter.
    virtual std::unique_ptr<IEepromInterpreter> create(IEepromAccess& access) const;
};

} // namespace kxeepromdata2
