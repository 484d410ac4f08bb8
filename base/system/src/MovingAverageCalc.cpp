/*
 * Averages the latest values of a window held in a circular buffer. Once the window is full, an
 * added value pushes out the oldest, so with a window of 2, adding 2, 4 and 9 gives (4 + 9) / 2 =
 * 6.5. The sum is formed anew on each query, so no rounding error builds up across calls.
 */
#include "tarvel/system/MovingAverageCalc.h"

#include <algorithm>
#include <numeric>

#include <boost/circular_buffer.hpp>

namespace tarvel::system {

struct MovingAverageCalc::Buffer
{
    explicit Buffer(unsigned int capacity)
        : values(capacity)
    {
    }
    boost::circular_buffer<double> values;
};

MovingAverageCalc::MovingAverageCalc(unsigned int windowSize)
    : m_buffer(std::make_unique<Buffer>(windowSize))
{
}

MovingAverageCalc::~MovingAverageCalc() = default;
// A moved-from object has no buffer and may only be destroyed or assigned to.
MovingAverageCalc::MovingAverageCalc(MovingAverageCalc&&) noexcept = default;
MovingAverageCalc& MovingAverageCalc::operator=(MovingAverageCalc&&) noexcept = default;

double MovingAverageCalc::add(double value)
{
    m_buffer->values.push_back(value);
    return this->value();
}

double MovingAverageCalc::value() const
{
    const auto& values = m_buffer->values;
    if (values.empty()) {
        return 0.0;
    }
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

bool MovingAverageCalc::allValuesWithin(double range) const
{
    const auto& values = m_buffer->values;
    if (values.empty()) {
        return false;
    }
    const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
    // The comparison is strict: 1.0 and 1.5 are not within a range of 0.5.
    return *largest - *smallest < range;
}

bool MovingAverageCalc::hasFullData() const
{
    return m_buffer->values.full();
}

void MovingAverageCalc::clear()
{
    m_buffer->values.clear();
}

} // namespace tarvel::system
