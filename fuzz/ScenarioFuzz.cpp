// The simulator's scenario reader: anything is read or refused with the
// documented LogicError (malformed) or RuntimeError (an image that cannot
// be read). Image paths resolve below a folder that does not exist.

#include "kxmbsim/Scenario.h"
#include "tarvel/system/Exception.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        kxmbsim::parseScenario(kx::fuzz::text(data, size), "/nonexistent/kx-fuzz", "fuzz");
    } catch (const tarvel::system::LogicError&) {
    } catch (const tarvel::system::RuntimeError&) {
    }
    return 0;
}
