#pragma once

// The log tag of the deliverable that code of the interface package ends up
// in. The area libraries (TarvelVop<Area>) are compiled once and linked into
// many libraries and programs, so they cannot take KX_LOG_TAG as a literal:
// there it stands for logTag(), which every target that links
// TarvelVopInterfaces defines itself (src/LogTag.cpp, an interface source)
// with its own tag. Hidden, so that each shared object answers with its own.

namespace tarvel::vop {

[[gnu::visibility("hidden")]] const char* logTag() noexcept;

} // namespace tarvel::vop
