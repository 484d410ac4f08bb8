#pragma once

#include <string>

namespace businesslogic::vtx {

/// The device-level holder of the external switch controller's switch
/// configurations; at this level it carries its name
/// ("<name>.SwCtrlSwCfg") and, for a remote device, its number.
class DeviceSwCtrlSwCfgBase
{
public:
    explicit DeviceSwCtrlSwCfgBase(std::string const& name) : m_name(name + ".SwCtrlSwCfg") {}
    virtual ~DeviceSwCtrlSwCfgBase() = default;

    DeviceSwCtrlSwCfgBase(DeviceSwCtrlSwCfgBase const&) = delete;
    DeviceSwCtrlSwCfgBase& operator=(DeviceSwCtrlSwCfgBase const&) = delete;

    std::string const& name() const { return m_name; }

private:
    std::string const m_name;
};

class DeviceSwCtrlSwCfg : public DeviceSwCtrlSwCfgBase
{
public:
    using DeviceSwCtrlSwCfgBase::DeviceSwCtrlSwCfgBase;
};

class DeviceSwCtrlSwCfgReq : public DeviceSwCtrlSwCfgBase
{
public:
    DeviceSwCtrlSwCfgReq(std::string const& name, unsigned deviceNo)
        : DeviceSwCtrlSwCfgBase(name), m_deviceNo(deviceNo)
    {
    }

    unsigned deviceNo() const { return m_deviceNo; }

private:
    unsigned const m_deviceNo;
};

} // namespace businesslogic::vtx
