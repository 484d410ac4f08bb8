#pragma once

// Taking over process-value channels into a board's record: the channel
// check, the report of a channel that was not taken over, and one helper per
// channel kind. The helpers are templates over the record type (a record of
// kxsharedmemory/PvRecords.h) and a naming function (unsigned -> string, one
// of the name functions of Names.h). Warnings that a faulty stream would
// repeat at its own rate are written at most once a minute per message.
// No state of their own; any thread.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvel/system/Log.h"
#include "tarvel/system/Round.h"

namespace businesslogic::vtx::hw {

/// How updateAdc takes over one ADC channel.
struct AdcValueConfig
{
    /// Smallest change that is taken over.
    double hysteresis = 0.2;
    /// Decimals to which the value is rounded.
    unsigned int decimals = 1;
    /// Applied to the channel's value before rounding.
    unsigned int factor = 1;
};

/// One field of a board record structure `T` and the ADC channel that
/// feeds it.
template <typename T>
struct AdcFieldChannel
{
    double T::*field;
    unsigned int channel;
};

namespace detail {

// The log lines of the helpers below, each from one place in the code so
// that the once-a-minute limit counts all records and record kinds alike.
void logChannelNotOk(unsigned int channel, unsigned int count, unsigned int marker);
void logNotUpdated(const char* kind, const std::string& channelName);
void logInvalidAdc(unsigned int raw, float value);

inline bool warningsEnabled()
{
    return tarvel::system::log::detail::isEnabled(tarvel::system::log::detail::logLevel::warning);
}

/// True when `channel` is below the record's channel count and its valid
/// marker is set; otherwise a warning "channel <c> - maxChNum: <count> -
/// valid: <0|1>".
template <typename Record>
bool isChannelOk(const Record& record, unsigned int channel)
{
    const unsigned int count = record.header.maxChNum;
    // The record holds channelCount entries whatever its header claims.
    const bool inRecord = channel < Record::channelCount;
    const unsigned int marker = inRecord && record.entries[channel].valid != 0 ? 1 : 0;
    if (channel < count && marker == 1) {
        return true;
    }
    logChannelNotOk(channel, count, marker);
    return false;
}

/// Reports a channel that was not taken over: "<kind> value was not updated
/// from channel: <name>" (no kind for a null one). Always false.
template <typename NameFn>
bool printError(const char* kind, unsigned int channel, NameFn name)
{
    if (warningsEnabled()) {
        logNotUpdated(kind, name(channel));
    }
    return false;
}

/// Makes `vector` `size` false elements unless it has that size already.
inline void initVector(std::vector<bool>& vector, std::size_t size)
{
    if (vector.size() != size) {
        vector.assign(size, false);
    }
}

} // namespace detail

} // namespace businesslogic::vtx::hw

/// Sets `target` from a GPIO channel (non-zero: true). False, `target`
/// unchanged and reported, for a channel that is not OK.
template <typename Record, typename NameFn>
bool updateGpio(bool& target, const Record& record, unsigned int channel, NameFn name)
{
    namespace d = businesslogic::vtx::hw::detail;
    if (!d::isChannelOk(record, channel)) {
        return d::printError("GPIO", channel, name);
    }
    target = record.entries[channel].value != 0;
    return true;
}

/// Sizes `target` to the channel list and sets element i from the i-th
/// listed channel. At the first channel that is not OK the result becomes
/// false and no later element changes; later channels that are not OK are
/// still reported.
template <typename Record, typename NameFn>
bool updateGpios(std::vector<bool>& target, const Record& record, const std::vector<unsigned int>& channels,
                 NameFn name)
{
    namespace d = businesslogic::vtx::hw::detail;
    d::initVector(target, channels.size());
    bool allOk = true;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const unsigned int channel = channels[i];
        if (!d::isChannelOk(record, channel)) {
            d::printError("GPIO", channel, name);
            allOk = false;
        } else if (allOk) {
            target[i] = record.entries[channel].value != 0;
        }
    }
    return allOk;
}

/// Takes over a register channel when it moved by at least `threshold` from
/// `target` (unsigned 64-bit arithmetic: below the threshold every change
/// passes). True when the channel was OK, changed or not. `target` is any
/// unsigned 64-bit type (std::uint64_t and unsigned long long differ).
template <typename Record, typename NameFn, std::unsigned_integral Target>
    requires(sizeof(Target) == 8)
bool updateReg(Target& target, const Record& record, unsigned int channel, NameFn name, unsigned int threshold)
{
    namespace d = businesslogic::vtx::hw::detail;
    if (!d::isChannelOk(record, channel)) {
        return d::printError("Register", channel, name);
    }
    const Target n = record.entries[channel].value;
    if ((n >= target + threshold || n <= target - threshold) && n != target) {
        target = n;
    }
    return true;
}

/// Takes over an ADC channel: its value times the factor, rounded to the
/// decimals through fixed-notation text, when that rounded value moved by
/// at least the hysteresis from `target`. True when the channel was OK,
/// changed or not; otherwise also "Invalid value: 0x<raw> - <value>".
template <typename Record, typename NameFn>
bool updateAdc(double& target, const Record& record, unsigned int channel, NameFn name,
               const businesslogic::vtx::hw::AdcValueConfig& config)
{
    namespace d = businesslogic::vtx::hw::detail;
    if (!d::isChannelOk(record, channel)) {
        if (d::warningsEnabled() && channel < Record::channelCount) {
            d::logInvalidAdc(record.entries[channel].hexVal, record.entries[channel].value);
        }
        return d::printError("ADC", channel, name);
    }
    const float scaled = record.entries[channel].value * static_cast<float>(config.factor);
    const double v = tarvel::system::Round::ToDouble<double, double>(scaled, config.decimals);
    if ((v >= target + config.hysteresis || v <= target - config.hysteresis) && v != target) {
        target = v;
    }
    return true;
}

/// Takes over every field of `fields` (AdcFieldChannel<T> entries) from its
/// channel with one `config`. False when a channel was not OK; all are read,
/// so each bad channel is reported.
template <typename T, typename Fields, typename Record, typename NameFn>
bool updateAdcFields(T& content, const Fields& fields, const Record& record, NameFn name,
                     const businesslogic::vtx::hw::AdcValueConfig& config)
{
    bool valid = true;
    for (const auto& f : fields) {
        valid = updateAdc(content.*f.field, record, f.channel, name, config) && valid;
    }
    return valid;
}
