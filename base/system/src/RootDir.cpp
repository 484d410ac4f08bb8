/*
 * Prefixes an absolute path with the directory in KxRootDir: "/etc/a" becomes "/tmp/x/etc/a" for
 * "/tmp/x". Relative paths, or an unset or empty variable, leave the path unchanged.
 */
#include "tarvel/system/RootDir.h"

#include <cstdlib>

namespace tarvel::system {

std::string rootPath(std::string_view absolutePath)
{
    const char* root = std::getenv("KxRootDir");
    if (root == nullptr || *root == '\0' || absolutePath.empty() || absolutePath.front() != '/') {
        return std::string(absolutePath);
    }
    std::string result(root);
    result.append(absolutePath);
    return result;
}

} // namespace tarvel::system
