#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// GPIO inputs of an FG main-amplifier board.
struct MainAmpGpio
{
    bool present{};
    bool muteIg{};
    bool vgFail{};
    bool tempFail{};

    bool operator==(const MainAmpGpio&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
