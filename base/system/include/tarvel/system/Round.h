#pragma once

namespace tarvel::system {

/// Rounding to a number of decimals as the standard stream output rounds.
struct Round
{
    /// Writes `value` in fixed notation with `decimals` digits after the
    /// point and reads the text back, so the exact binary value decides:
    /// 2.675 (stored slightly below) gives 2.67, 1.005 gives 1.0 and -0.001
    /// gives -0.0. Infinities and NaN pass through. Provided for
    /// <double, double>; std::stod's exceptions would reach the caller.
    template <typename T, typename U>
    static T ToDouble(U value, unsigned int decimals);
};

extern template double Round::ToDouble<double, double>(double value, unsigned int decimals);

} // namespace tarvel::system
