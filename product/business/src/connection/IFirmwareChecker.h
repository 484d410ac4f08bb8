#pragma once

#include <span>
#include <string>

namespace businesslogic::vtx {

/// Whether all units of a device run the same firmware release.
class IFirmwareChecker
{
public:
    virtual ~IFirmwareChecker() = default;

    /// `versions`: one version text per unit, in unit order. True when
    /// their releases agree (no texts or one text agree).
    virtual bool check(std::span<std::string> versions) const = 0;
};

} // namespace businesslogic::vtx
