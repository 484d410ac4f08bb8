#pragma once

namespace tarvel::vop::vtx::structs {

/// The GPIO inputs of a power-supply board.
struct PabGpio
{
    bool acOk{};
    bool powerGood{};

    bool operator==(const PabGpio&) const = default;
};

} // namespace tarvel::vop::vtx::structs
