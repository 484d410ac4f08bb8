#include "unit/RfInhibitGuard.h"

#include <exception>
#include <utility>

#include "BusinessLog.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

RfInhibitGuard::RfInhibitGuard(std::function<void(bool)> fn) : fn_(std::move(fn))
{
    call(false);
}

RfInhibitGuard::~RfInhibitGuard()
{
    // A destructor must not throw (it may run while an exception unwinds):
    // the failure to set the inhibit again is logged instead.
    try {
        call(true);
    } catch (tarvel::system::Exception const& e) {
        KX_BL_LOG(error, "~RfInhibitGuard setting RF inhibit failed: " << tarvel::system::extractErrorMessage(e));
    } catch (std::exception const& e) {
        KX_BL_LOG(error, "~RfInhibitGuard setting RF inhibit failed: " << e.what());
    } catch (...) {
        KX_BL_LOG(error, "~RfInhibitGuard setting RF inhibit failed");
    }
}

void RfInhibitGuard::call(bool inhibit) const
{
    if (fn_) {
        fn_(inhibit);
    } else {
        KX_BL_LOG(error, "function call from RfInhibitGuard is not valid!");
    }
}

} // namespace businesslogic::vtx
