#include "unit/limits/old/LimitsCheckerOld.h"

#include "BusinessLog.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx {

namespace {

// Failures 1 and 2 go to the service logbook, the third is reported.
constexpr unsigned kReportedAt = 3;

} // namespace

bool LimitsCheckerOld::Check(bool ok, unsigned& counter, std::string& text, bool error, bool logService,
                             ServiceLogFunction const& serviceLog)
{
    if (ok) {
        if (counter < kReportedAt) {
            counter = 0;
        }
        return false;
    }
    ++counter;
    text += " counter=" + std::to_string(counter);
    if (counter > kReportedAt) {
        if (error) {
            KX_BL_LOG_1MIN(error, "Check " << text);
        }
        KX_BL_LOG(debug, "src/unit/limits/old/LimitsCheckerOld:Check " << text);
    }
    if (counter < kReportedAt && logService && serviceLog) {
        if (error) {
            serviceLog(lgb::code::EService(), text);
        } else {
            serviceLog(lgb::code::WService(), text);
        }
    }
    return counter == kReportedAt;
}

} // namespace businesslogic::vtx
