/*
 * Carries ten ADC readings as plain doubles that start at 0.0, so an unfilled reading looks like a
 * measured zero.
 */
#pragma once

namespace tarvel::vop::vtx::structs {

/// The ACB's ADC readings.
struct AcbxAdc
{
    double vccint{};
    double vbram{};
    double vccaux{};
    double vccpint{};
    double vccpaux{};
    double vccpdr0{};
    double cdeRegMess0{};
    double abFRegMess0{};
    double cdeRegMess1{};
    double abFRegMess1{};

    bool operator==(const AcbxAdc&) const = default;
};

} // namespace tarvel::vop::vtx::structs
