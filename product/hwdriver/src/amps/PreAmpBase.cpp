/*
 * Chooses where a gain ramp starts and writes the log lines of the preamplifier base, which asks
 * for the start value before each ramp and logs a failure after it.
 */
#include "amps/PreAmpBase.h"

namespace businesslogic::vtx::hw {

double calcStartValdB(double current, double target, double floor)
{
    // With floor -12, a current gain of -20 starts at -12.
    const double start = current < floor ? floor : current;
    // The start is never below the floor, so a target under the floor meets both conditions. From
    // -5 to -15 with floor -12 the ramp starts at -15.5; a target of exactly -12 still ramps down
    // from -5.
    if (start > target && target < floor) {
        // The 0.5 equals kRampStep in the header; the two must change together for this to stay a
        // single step.
        return target - 0.5;
    }
    return start;
}

namespace detail {

namespace {

// An empty optional gets a marker text, because dereferencing it would be undefined.
void writeOptional(std::ostream& os, const std::optional<double>& value)
{
    if (value) {
        os << *value;
    } else {
        os << "empty_optional_value";
    }
}

} // namespace

void logGainRequest(double gain)
{
    KX_HW_LOG(info, "gain set to " << gain << " dB");
}

void logGainNotInRange(double min, double max, double gain)
{
    KX_HW_LOG(warning, "gain gain value is not in range! min: " << min << " max: " << max << " gain: " << gain);
}

void logGainOutsideCalibration(const GainRange& range, double gain)
{
    KX_HW_LOG(warning, "gain gain value is outside the calibrated range! min: " << range.min << " max: " << range.max
                                                                                  << " gain: " << gain);
}

void logRequestedGain(const char* operation, const std::optional<double>& requested)
{
    // Leaves early so that the text is built only when debug logging is on.
    if (!tarvel::system::log::detail::isEnabled(tarvel::system::log::detail::logLevel::debug)) {
        return;
    }
    std::ostringstream text;
    writeOptional(text, requested);
    KX_HW_LOG(debug, "src/amps/PreAmpBase:" << operation << " requested gain " << text.str());
}

void logInitGain(double gain)
{
    KX_HW_LOG(info, "initGain with " << gain << " dB");
}

void logRampStart(double start, double target)
{
    KX_HW_LOG(info, "setGainRamped from " << start << "dB to " << target << "dB");
}

void logRampFailed(double target, tarvel::vop::vtx::enums::AmpType type, const BusModule& address)
{
    KX_HW_LOG(error, "setGainRamped Failed to set '" << target << "' dB for " << type << address.dotted());
}

} // namespace detail

} // namespace businesslogic::vtx::hw
