// Compiled into every target that links TarvelVopInterfaces, with that
// target's KX_LOG_TAG; never into an area library, where KX_LOG_TAG is
// logTag() itself.

#include "TarvelVop/detail/LogTag.h"

const char* tarvel::vop::logTag() noexcept
{
    return KX_LOG_TAG;
}
