#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// GPIO inputs of a CDE preamplifier board.
struct PreAmpGpio
{
    bool present{};
    bool ctrlActive{};
    bool pwrLim{};
    bool overDrive{};
    bool fastMute{};
    bool amplOn{};
    bool rfOff{};
    bool ldOsc{};

    bool operator==(const PreAmpGpio&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
