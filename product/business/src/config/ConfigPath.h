#pragma once

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"

namespace businesslogic::vtx {

class IDeviceRfPath;

/// Gives one RF path of the local device the default frequency range and
/// module configuration of a unit type. Built for one call on the caller's
/// thread; the path must outlive it.
class ConfigPath
{
public:
    explicit ConfigPath(IDeviceRfPath& path) : m_path(path) {}

    /// The type's frequency range (only its band; text empty, start and
    /// stop 0) and then its default module configuration. False, with an
    /// error line and the path untouched, for a type without a range.
    /// Exceptions of the path pass to the caller.
    bool setDefault(tarvel::vop::vtx::enums::TypeUnit type);

private:
    IDeviceRfPath& m_path;
};

} // namespace businesslogic::vtx
