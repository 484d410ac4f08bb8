#pragma once

namespace lgb {

// The component tags of the two libraries' log records: their file names.
inline constexpr const char* kStorageTag = "libKxLogbook";
inline constexpr const char* kVTxTag = "libKxVTxLogbook";

} // namespace lgb
