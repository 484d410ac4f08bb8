#pragma once

namespace businesslogic::vtx::detail {

/// Tag of every log record of this library.
inline constexpr char const* logTag = "libKxVTxCommon";

} // namespace businesslogic::vtx::detail
