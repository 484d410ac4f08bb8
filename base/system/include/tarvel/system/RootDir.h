#pragma once

// The root prefix: every absolute path of the operating system that the
// firmware touches (/sys, /dev, /run, /tmp, /etc, /opt/velmora, /var/lib, ...)
// goes through rootPath, so that tests and the simulated run can lay out a
// sandbox tree and point the environment variable KxRootDir at it.

#include <string>
#include <string_view>

namespace tarvel::system {

/// `absolutePath` with the directory named by KxRootDir put in front when
/// the variable is set and not empty; unchanged otherwise. The variable is
/// read on every call. Relative paths (and "") are returned unchanged: they
/// name no place of the system and stay relative to the working directory.
std::string rootPath(std::string_view absolutePath);

} // namespace tarvel::system
