#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// GPIO inputs of an FG preamplifier board.
struct PreAmpGpio
{
    bool present{};
    bool preTempFail{};
    bool preVgFail{};
    bool preRfOverdrive{};
    bool fastMute{};
    bool amplOn{};
    bool potRdy{};

    bool operator==(const PreAmpGpio&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
