#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// Temperature of a CDE preamplifier board.
struct PreAmpTemperature
{
    double tempPre{};

    bool operator==(const PreAmpTemperature&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
