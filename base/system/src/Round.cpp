#include "tarvel/system/Round.h"

#include <ios>
#include <iomanip>
#include <sstream>
#include <string>

namespace tarvel::system {

template <typename T, typename U>
T Round::ToDouble(U value, unsigned int decimals)
{
    // Rounding through the stream output is what every stored limit and
    // displayed value of the system was made with; keep it.
    std::ostringstream text;
    text << std::fixed << std::setprecision(static_cast<int>(decimals)) << value;
    return static_cast<T>(std::stod(text.str()));
}

template double Round::ToDouble<double, double>(double value, unsigned int decimals);

} // namespace tarvel::system
