/*
 * Forwards the configuration query and the position command for a unit of another process to two
 * installed functions. GetAll turns a missing function or an exception into an entry with an error
 * message, built by errorEntry, so its caller finds failures in the result list. PositionSet
 * returns the function's text unchanged and logs it as success or failure.
 */
#include "unit/switchPort/UnitSwPrtCfgReq.h"

#include <exception>

#include "BusinessLog.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

namespace {

constexpr char const* NotAdapted = "DB callback function isn't adapted";
// Larger device numbers count as "device not known"; 32 is what UnitSwPrtCfg reports without a
// device-number function.
constexpr unsigned MaxDeviceNo = 31;

} // namespace

UnitSwPrtCfgReq::UnitSwPrtCfgReq(std::string const& name, unsigned unitNo, unsigned deviceNo)
    : UnitSwPrtCfgBase(name), m_unitNo(unitNo), m_deviceNo(deviceNo)
{
}

// Carries this representative's own device and unit, so the caller can tell which unit failed.
UnitSwPrtCfgBase::GetAllResult UnitSwPrtCfgReq::errorEntry(std::string const& message) const
{
    GetAllResult entry;
    entry.deviceNo = m_deviceNo;
    entry.unitNo = m_unitNo;
    entry.errorMessage = message;
    return entry;
}

std::vector<UnitSwPrtCfgBase::GetAllResult> UnitSwPrtCfgReq::GetAll()
{
    std::string const prefix = "SwitchPort: " + name() + " (ext) Getting SwPortCfgs";
    KX_BL_LOG(info, prefix << "...");
    std::vector<GetAllResult> results;
    if (!m_getAllFunction) {
        results.push_back(errorEntry(NotAdapted));
    } else {
        std::string const exceptionText = "Exception occurred during getting SwPortCfgs";
        try {
            results = m_getAllFunction();
            for (auto& entry : results) {
                // The remote unit answers 32 when it does not know its device.
                if (entry.deviceNo > MaxDeviceNo) {
                    // Device and unit are replaced together, so the entry names one consistent
                    // place; an entry with device 0 to 31 keeps both of its numbers.
                    entry.deviceNo = m_deviceNo;
                    entry.unitNo = m_unitNo;
                }
            }
        } catch (tarvel::system::Exception const& e) {
            // The platform's exceptions carry their message outside what().
            results = {errorEntry(exceptionText + " - " + tarvel::system::extractErrorMessage(e))};
        } catch (std::exception const& e) {
            results = {errorEntry(exceptionText + " - " + e.what())};
        } catch (...) {
            results = {errorEntry(exceptionText)};
        }
    }
    // The last entry alone decides whether the failure is logged; an empty list logs none.
    if (!results.empty() && !results.back().errorMessage.empty()) {
        KX_BL_LOG(error, prefix << " FAILED");
    }
    return results;
}

std::string UnitSwPrtCfgReq::PositionSet(unsigned port, unsigned position)
{
    // A missing function gives the same kind of text as a failed call, so both take the error
    // branch below.
    std::string const error = m_positionSetFunction ? m_positionSetFunction(port, position) : std::string(NotAdapted);
    std::string const text = "SwitchPort: " + name() + " (extern) Setting 'SwPort" + std::to_string(port) +
                             " to Position #" + std::to_string(position) + "'";
    if (error.empty()) {
        KX_BL_LOG(info, text);
    } else {
        KX_BL_LOG(error, text << " FAILED - " << error);
    }
    return error;
}

} // namespace businesslogic::vtx
