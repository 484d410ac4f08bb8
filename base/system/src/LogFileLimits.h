#pragma once

// Size limits of the rotating log files, apart so that tests can check them
// without writing hundreds of megabytes.

#include <cstdint>

namespace tarvel::system::log::impl {

inline constexpr std::uintmax_t bytesPerMB = 1048576;

/// Minimum free space the file collector keeps on the log drive.
inline constexpr std::uintmax_t minFreeSpaceBytes = 104857600;

struct FileSizeLimits
{
    std::uintmax_t rotationBytes; // a file is closed before it grows past this
    std::uintmax_t totalBytes;    // all files of the directory together
};

/// Rotation at least 1 MB; the total at least one rotated file.
FileSizeLimits fileSizeLimits(int rotationSizeMB, int maxSizeMB);

} // namespace tarvel::system::log::impl
