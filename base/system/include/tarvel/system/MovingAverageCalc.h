#pragma once

#include <memory>

namespace tarvel::system {

/// Mean of the last `windowSize` values. Not thread-safe: one thread at a
/// time.
class MovingAverageCalc
{
public:
    /// An empty window of that capacity. Throws std::length_error
    /// "circular_buffer" for a capacity beyond the buffer's maximum.
    explicit MovingAverageCalc(unsigned int windowSize);
    ~MovingAverageCalc();
    MovingAverageCalc(MovingAverageCalc&&) noexcept;
    MovingAverageCalc& operator=(MovingAverageCalc&&) noexcept;
    MovingAverageCalc(const MovingAverageCalc&) = delete;
    MovingAverageCalc& operator=(const MovingAverageCalc&) = delete;

    /// Appends `value`, dropping the oldest one when the window is full, and
    /// returns the new mean.
    double add(double value);

    /// Mean of the values in the window; 0.0 for an empty window.
    double value() const;

    /// Whether largest - smallest value < `range` (strictly); false for an
    /// empty window.
    bool allValuesWithin(double range) const;

    /// Whether the window holds `windowSize` values.
    bool hasFullData() const;

    /// Empties the window; the capacity stays.
    void clear();

private:
    struct Buffer;
    std::unique_ptr<Buffer> m_buffer;
};

} // namespace tarvel::system
