#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/structs/SwitchPortSwitchConfigGetAllResult.h"

namespace businesslogic::vtx {

class IDeviceRfPathCollection;

/// The switch-port switch configurations of every RF path of a device as
/// one answer, published as a function of the device interface. Named
/// "<name>.SwPrtSwCfg".
class DeviceSwPrtSwCfgBase
{
public:
    using Results = std::vector<tarvel::vop::vtx::structs::SwitchPortSwitchConfigGetAllResult>;

    explicit DeviceSwPrtSwCfgBase(std::string const& name) : m_name(name + ".SwPrtSwCfg") {}
    virtual ~DeviceSwPrtSwCfgBase() = default;

    DeviceSwPrtSwCfgBase(DeviceSwPrtSwCfgBase const&) = delete;
    DeviceSwPrtSwCfgBase& operator=(DeviceSwPrtSwCfgBase const&) = delete;

    virtual Results GetAll() = 0;
    std::string const& name() const { return m_name; }

private:
    std::string const m_name;
};

/// The local device's answer from its paths' lists. Any thread (each path
/// list is copied under its lock); the collection is only read.
class DeviceSwPrtSwCfg : public DeviceSwPrtSwCfgBase
{
public:
    /// `paths` must outlive this object.
    DeviceSwPrtSwCfg(std::string const& name, unsigned deviceNo, IDeviceRfPathCollection& paths);

    /// One result per entry of each path's list, paths in collection order.
    Results GetAll() override;

private:
    unsigned const m_deviceNo;
    IDeviceRfPathCollection& m_paths;
};

/// A remote device's answer through the function the business process
/// installs. Install it during start-up.
class DeviceSwPrtSwCfgReq : public DeviceSwPrtSwCfgBase
{
public:
    using GetAllFunction = std::function<Results()>;

    DeviceSwPrtSwCfgReq(std::string const& id, unsigned deviceNo);

    /// The function's list; without one, or when it throws, one error
    /// entry (device number, path 0, position 1) whose message says why.
    Results GetAll() override;
    /// Installs (replaces) the function.
    void GetAll(GetAllFunction function) { m_getAllFunction = std::move(function); }

private:
    unsigned const m_deviceNo;
    GetAllFunction m_getAllFunction;
};

/// "'<kind>Exception' occurred during accessing Zol database", with
/// " - <valueName> = '<value>'" when the value name is not empty.
std::string exceptionMessage(std::string const& kind, std::string const& valueName, std::string const& value);

} // namespace businesslogic::vtx
