#pragma once

#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

class IDeviceRfPath;

/// What the local group and a remote device's group share: the group's
/// number within its device.
class DeviceRfPathGroupBase
{
public:
    explicit DeviceRfPathGroupBase(unsigned number) : m_number(number) {}
    virtual ~DeviceRfPathGroupBase() = default;

    DeviceRfPathGroupBase(DeviceRfPathGroupBase&&) = default;
    DeviceRfPathGroupBase& operator=(DeviceRfPathGroupBase&&) = default;

    unsigned Number() const { return m_number; }

private:
    unsigned m_number;
};

/// The base addresses of `groups`, in order (a device's RfPathGroupsBase);
/// valid until the vector changes.
template <typename Group>
std::vector<DeviceRfPathGroupBase*> groupBaseAddresses(std::vector<Group>& groups)
{
    std::vector<DeviceRfPathGroupBase*> addresses;
    addresses.reserve(groups.size());
    for (Group& group : groups) {
        addresses.push_back(&group);
    }
    return addresses;
}

/// A group of the local device's RF paths, selected together and set
/// together: the group settings go to every path of the group. The device
/// master keeps its groups by value in a vector; a group is movable and
/// keeps number, signal (with its slots), name and paths when moved.
///
/// Threads: no lock; the path list is set at start-up and only read
/// afterwards; the paths protect their hardware work themselves.
class DeviceRfPathGroup : public DeviceRfPathGroupBase
{
public:
    using PathNumbers = std::vector<unsigned long long>;

    explicit DeviceRfPathGroup(unsigned number) : DeviceRfPathGroupBase(number) {}

    DeviceRfPathGroup(DeviceRfPathGroup&&) = default;
    DeviceRfPathGroup& operator=(DeviceRfPathGroup&&) = default;

    /// group.<n>"<name>".
    std::string IdStr() const;
    void Name(std::string const& name);
    std::string const& Name() const { return m_name; }
    /// The numbers the group gets when none are stored: its own number when
    /// the device has that path, else path 0, none without paths.
    PathNumbers DefaultPaths(unsigned devicePaths) const;
    /// The group's paths: the first device path of each number, in the
    /// order given (twice when given twice); unknown numbers are logged
    /// and skipped.
    void InitRfPaths(std::vector<IDeviceRfPath*> const& devicePaths, PathNumbers const& numbers);
    /// In the order given to InitRfPaths; the paths are the device's.
    std::vector<IDeviceRfPath*> const& Paths() const { return m_paths; }

    /// Each forwards to every path, also after a refusal; true when all
    /// paths accepted (and for a group without paths).
    bool UserGain(double gainDb);
    bool OutputMode(tarvel::vop::vtx::enums::OutputMode mode) const;
    bool OperatingClass(tarvel::vop::vtx::enums::OperatingClass operatingClass) const;
    void OutputModePreset1(tarvel::vop::vtx::enums::OutputMode mode);
    void OutputModePreset2(tarvel::vop::vtx::enums::OutputMode mode);
    void OutputModePreset3(tarvel::vop::vtx::enums::OutputMode mode);
    void OperatingClassPreset1(tarvel::vop::vtx::enums::OperatingClass operatingClass);
    void OperatingClassPreset2(tarvel::vop::vtx::enums::OperatingClass operatingClass);
    void OperatingClassPreset3(tarvel::vop::vtx::enums::OperatingClass operatingClass);

    /// Raised by no operation of the group; published as "isDefault".
    tarvel::system::signals::signal<bool> isDefault;

private:
    std::string m_name;
    std::vector<IDeviceRfPath*> m_paths;
};

} // namespace businesslogic::vtx
