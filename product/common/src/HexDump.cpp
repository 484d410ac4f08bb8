/*
 * Builds a one-line dump for log records from an optional size, the base library's dump and a
 * cut-off mark.
 */
#include "businesslogic/vtx/HexDump.h"

#include <algorithm>

#include "tarvel/system/HexDump.h"

namespace businesslogic::vtx {

std::string hexdump(std::string const& data, bool withSize, unsigned int maxBytes)
{
    std::string result;
    if (withSize) {
        result = std::to_string(data.size()) + " bytes";
    }
    if (!data.empty()) {
        // The minimum is taken as size_t, so a huge size is not truncated before the comparison.
        auto const shown = static_cast<unsigned int>(std::min<std::size_t>(maxBytes, data.size()));
        result += ":\n";
        result += tarvel::system::utils::hexdump(data.data(), shown, false);
        if (shown < data.size()) {
            result += "...";
        }
    }
    // Must come last, to catch the dump's own line feeds too.
    std::replace(result.begin(), result.end(), '\n', '\t');
    return result;
}

} // namespace businesslogic::vtx
