/*
 * Answers which switch positions a device's RF paths need, as one flat list. The local class
 * collects it from the paths it was given; the remote class calls an installed function and turns
 * an absent function or an exception into a single error entry, so its callers read failures from
 * errorMessage instead of catching them.
 */
#include "device/DeviceSwPrtSwCfg.h"

#include <exception>

#include "BusinessLog.h"
#include "device/DeviceRfPathSwPrtSwCfg.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::structs::SwitchPortSwitchConfigGetAllResult;

// Kind "Std", value name "ex.what" and value "timeout" give "'StdException' occurred during
// accessing Zol database - ex.what = 'timeout'".
std::string exceptionMessage(std::string const& kind, std::string const& valueName, std::string const& value)
{
    std::string text = "'" + kind + "Exception' occurred during accessing Zol database";
    if (!valueName.empty()) {
        text += " - " + valueName + " = '" + value + "'";
    }
    return text;
}

DeviceSwPrtSwCfg::DeviceSwPrtSwCfg(std::string const& name, unsigned deviceNo, IDeviceRfPathCollection& paths)
    : DeviceSwPrtSwCfgBase(name), m_deviceNo(deviceNo), m_paths(paths)
{
}

DeviceSwPrtSwCfgBase::Results DeviceSwPrtSwCfg::GetAll()
{
    KX_BL_LOG(debug, "SwitchPort: GetAll " << name() << " +");
    Results results;
    for (IDeviceRfPath* path : m_paths.getAll()) {
        // A path with an empty list adds nothing, so the answer can be empty without being an
        // error.
        for (auto const& config : path->SwPrtSwCfg().GetAll()) {
            results.push_back({m_deviceNo, path->Index(), config, {}});
        }
    }
    KX_BL_LOG(debug, "SwitchPort: GetAll " << name() << " -(...)");
    return results;
}

DeviceSwPrtSwCfgReq::DeviceSwPrtSwCfgReq(std::string const& id, unsigned deviceNo)
    : DeviceSwPrtSwCfgBase(id), m_deviceNo(deviceNo)
{
}

DeviceSwPrtSwCfgBase::Results DeviceSwPrtSwCfgReq::GetAll()
{
    std::string const prefix = "SwitchPort: " + name() + " Getting SwPortSwCfgs";
    KX_BL_LOG(info, prefix << "...");
    SwitchPortSwitchConfigGetAllResult errorEntry;
    errorEntry.deviceNo = m_deviceNo;
    errorEntry.configuration.switchPosition = 1;
    auto failed = [&errorEntry](std::string message) {
        errorEntry.errorMessage = std::move(message);
        return Results{errorEntry};
    };
    Results results;
    if (!m_getAllFunction) {
        results = failed("DB callback function isn't adapted");
    } else {
        // The platform exception comes first so that its attached message is used; a thrown
        // std::string is no std::exception and needs its own handler.
        try {
            results = m_getAllFunction();
        } catch (tarvel::system::Exception const& e) {
            results = failed(exceptionMessage("Tv", "errorMessage", tarvel::system::extractErrorMessage(e)));
        } catch (std::exception const& e) {
            results = failed(exceptionMessage("Std", "ex.what", e.what()));
        } catch (std::string const& e) {
            results = failed(exceptionMessage("String", "ex", e));
        } catch (...) {
            results = failed(exceptionMessage("(Undefined)", "", ""));
        }
    }
    // Only the last entry is looked at, which suffices for the one-entry error list; empty() must
    // come first because back() needs an element.
    if (results.empty() || results.back().errorMessage.empty()) {
        KX_BL_LOG(info, prefix << " " << results.size() << " SwPortSwCfgs received");
    } else {
        KX_BL_LOG(error, prefix << " FAILED");
    }
    return results;
}

} // namespace businesslogic::vtx
