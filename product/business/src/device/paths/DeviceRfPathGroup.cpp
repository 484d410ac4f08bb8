/*
 * Fans each setting out to the paths that InitRfPaths has picked from the device's list by their
 * index. Before InitRfPaths has run, the list is empty: the settings then only write their log
 * line, and those with a result return true. User gain, output mode and operating class go through
 * forAll, which gathers the answers; the presets go through preset, which has none to gather.
 * DefaultPaths only computes numbers and leaves the path list as it is.
 */
#include "device/paths/DeviceRfPathGroup.h"

#include <algorithm>

#include "BusinessLog.h"
#include "device/paths/IDeviceRfPath.h"
#include "helper/Texts.h"
#include "lgb/Params.h"

namespace businesslogic::vtx {

using OutputModeE = tarvel::vop::vtx::enums::OutputMode;
using OperatingClassE = tarvel::vop::vtx::enums::OperatingClass;

namespace {

/// Calls `operation` on every path and ANDs the answers.
template <typename Operation>
bool forAll(std::vector<IDeviceRfPath*> const& paths, Operation operation)
{
    bool ok = true;
    for (IDeviceRfPath* path : paths) {
        // The call stands left of && so that it runs even when ok is already false; the other way
        // round, the first refusal would skip all later paths. With three paths of which the
        // second refuses, ok goes true, false, false, and the third path is still set.
        ok = operation(*path) && ok;
    }
    return ok;
}

std::string text(OutputModeE mode)
{
    return lgb::params::OutputModeStr(mode);
}

std::string text(OperatingClassE operatingClass)
{
    return lgb::params::OperatingClassStr(operatingClass);
}

/// Logs "<name> <group> <value's text>" and hands the value to every path.
template <typename T>
void preset(char const* name, std::vector<IDeviceRfPath*> const& paths, std::string const& id,
            void (IDeviceRfPath::*set)(T), T value)
{
    // The type of value selects one of the two text() overloads, so one template serves both
    // enums. The line is written once per group, even when it has no paths.
    KX_BL_LOG(info, name << " " << id << " " << text(value));
    for (IDeviceRfPath* path : paths) {
        (path->*set)(value);
    }
}

} // namespace

std::string DeviceRfPathGroup::IdStr() const
{
    return "group" + dottedNumber(Number()) + quote(m_name);
}

void DeviceRfPathGroup::Name(std::string const& name)
{
    // Logged before the assignment, so IdStr() still shows the old name and the new one follows
    // it.
    KX_BL_LOG(info, "Name " << IdStr() << " " << quote(name));
    m_name = name;
}

DeviceRfPathGroup::PathNumbers DeviceRfPathGroup::DefaultPaths(unsigned devicePaths) const
{
    // Group 1 on a device with 4 paths gets {1}, and group 5 on the same device gets {0}.
    if (Number() < devicePaths) {
        return {Number()};
    }
    // Without this check a device without paths would be given path 0, which InitRfPaths would
    // then report as an error.
    if (devicePaths == 0) {
        return {};
    }
    return {0};
}

void DeviceRfPathGroup::InitRfPaths(std::vector<IDeviceRfPath*> const& devicePaths, PathNumbers const& numbers)
{
    std::string list;
    for (auto const number : numbers) {
        // Built from the requested numbers, including those not found later: {0, 2} gives ".0 .2".
        list += (list.empty() ? "." : " .") + std::to_string(number);
    }
    // Makes a repeated call replace the selection instead of extending it.
    m_paths.clear();
    for (auto const number : numbers) {
        // Matches on the path's own Index(), not on its position in the vector, so devicePaths may
        // be in any order but must hold no null pointers.
        auto found = std::find_if(devicePaths.begin(), devicePaths.end(),
                                  [number](IDeviceRfPath* path) { return path->Index() == number; });
        if (found == devicePaths.end()) {
            KX_BL_LOG(error, "InitRfPaths " << IdStr() << " path " << number << " not in " << devicePaths.size()
                                            << " device paths");
            continue;
        }
        // Only the pointer is kept: the vector passed in may go away afterwards, but the path must
        // live as long as the group uses it.
        m_paths.push_back(*found);
    }
    KX_BL_LOG(info, "InitRfPaths " << IdStr() << " using [" << list << "] of " << devicePaths.size()
                                   << " device paths");
}

bool DeviceRfPathGroup::UserGain(double gainDb)
{
    KX_BL_LOG(info, "UserGain " << IdStr() << " " << decibelStr<2>(gainDb));
    // There is no rollback: when one path refuses, the others keep the new gain, so after false
    // the paths of a group can differ.
    return forAll(m_paths, [gainDb](IDeviceRfPath& path) { return path.UserGainSet(gainDb); });
}

bool DeviceRfPathGroup::OutputMode(OutputModeE mode) const
{
    KX_BL_LOG(info, "OutputMode " << IdStr() << " " << text(mode));
    return forAll(m_paths, [mode](IDeviceRfPath& path) { return path.OutputModeSet(mode); });
}

bool DeviceRfPathGroup::OperatingClass(OperatingClassE operatingClass) const
{
    KX_BL_LOG(info, "OperatingClass " << IdStr() << " " << text(operatingClass));
    return forAll(m_paths, [operatingClass](IDeviceRfPath& path) { return path.OperatingClassSet(operatingClass); });
}

void DeviceRfPathGroup::OutputModePreset1(OutputModeE mode)
{
    preset("OutputModePreset1", m_paths, IdStr(), &IDeviceRfPath::OutputModePreset1Set, mode);
}

void DeviceRfPathGroup::OutputModePreset2(OutputModeE mode)
{
    preset("OutputModePreset2", m_paths, IdStr(), &IDeviceRfPath::OutputModePreset2Set, mode);
}

void DeviceRfPathGroup::OutputModePreset3(OutputModeE mode)
{
    preset("OutputModePreset3", m_paths, IdStr(), &IDeviceRfPath::OutputModePreset3Set, mode);
}

void DeviceRfPathGroup::OperatingClassPreset1(OperatingClassE operatingClass)
{
    preset("OperatingClassPreset1", m_paths, IdStr(), &IDeviceRfPath::OperatingClassPreset1Set, operatingClass);
}

void DeviceRfPathGroup::OperatingClassPreset2(OperatingClassE operatingClass)
{
    preset("OperatingClassPreset2", m_paths, IdStr(), &IDeviceRfPath::OperatingClassPreset2Set, operatingClass);
}

void DeviceRfPathGroup::OperatingClassPreset3(OperatingClassE operatingClass)
{
    preset("OperatingClassPreset3", m_paths, IdStr(), &IDeviceRfPath::OperatingClassPreset3Set, operatingClass);
}

} // namespace businesslogic::vtx
