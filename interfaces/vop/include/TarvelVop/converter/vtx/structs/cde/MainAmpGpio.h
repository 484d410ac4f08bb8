#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// GPIO inputs of a CDE main-amplifier board.
struct MainAmpGpio
{
    bool present{};
    bool ctrlActive{};

    bool operator==(const MainAmpGpio&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
