#include "unit/hw/pds/Pd.h"

#include <limits>
#include <optional>
#include <vector>

#include "BusinessLog.h"
#include "helper/OutputModeHelper.h"
#include "helper/Texts.h"

namespace businesslogic::vtx {

namespace {

// Logbook codes by potentiometer number, not by direction; getCodePoti does the mapping.
constexpr unsigned potiCode0 = 227;
constexpr unsigned potiCode1 = 228;

std::string rangeText(std::array<unsigned int, 2> const& range)
{
    return createStr("{", range[0], ", ", range[1], "}");
}

std::string potiWord(bool fwd)
{
    return fwd ? "Fwd" : "Rfl";
}

/// The range of the two configured values when the board's 32-bit field
/// can hold both; else the first one it cannot.
struct Range32
{
    std::optional<std::array<unsigned int, 2>> range;
    // Meaningful only while range is empty.
    unsigned long long refused = 0;
};

// Checks atVswr first, so when both are too large only that one is reported. 4294967295 still
// fits; 4294967296 comes back as refused.
Range32 range32(unsigned long long atVswr, unsigned long long atPower)
{
    constexpr unsigned long long largest = std::numeric_limits<unsigned int>::max();
    for (unsigned long long const value : {atVswr, atPower}) {
        if (value > largest) {
            return {std::nullopt, value};
        }
    }
    return {std::array<unsigned int, 2>{static_cast<unsigned int>(atVswr), static_cast<unsigned int>(atPower)}};
}

} // namespace

template <class HwI>
Pd<HwI>::Pd(HwI& access, LgbIfInterlockFunctions const& functions) : Module<IPd, HwI>(access, functions)
{
}

template <class HwI>
bool Pd<HwI>::init()
{
    return true;
}

template <class HwI>
bool Pd<HwI>::checkTemperatures(ILimitsTempGet const& /*limits*/)
{
    return false;
}

template <class HwI>
typename Pd<HwI>::PdType Pd<HwI>::type() const
{
    return this->board().type();
}

template <class HwI>
std::string Pd<HwI>::idStr() const
{
    return "pd_" + Module<IPd, HwI>::idStr();
}

template <class HwI>
bool Pd<HwI>::setPotiFwd(unsigned int value)
{
    return this->potiFwd(value);
}

template <class HwI>
bool Pd<HwI>::setPotiRfl(unsigned int value)
{
    return this->potiRfl(value);
}

template <class HwI>
unsigned int Pd<HwI>::getPoti(OutputMode mode, PotiRange const& range)
{
    // Between the two elements, so it fits.
    return static_cast<unsigned int>(OutputModeHelper::valueProportionalToOutputMode(mode, range[0], range[1]));
}

template <class HwI>
lgb::code::Code Pd<HwI>::getCodePoti(bool fwd, bool asError) const
{
    // True when the direction sits on poti 0. With isFwdPoti0() false, the reflected one (fwd
    // false) compares equal and gets 227, the forward one 228.
    bool const poti0 = this->isFwdPoti0() == fwd;
    return lgb::code::Code(poti0 ? potiCode0 : potiCode1,
                           asError ? lgb::code::LogbookEntryType::error : lgb::code::LogbookEntryType::warning);
}

template <class HwI>
bool Pd<HwI>::setPoti(OutputMode mode, bool fwd, PotiRange const& range, bool asError)
{
    unsigned int const value = getPoti(mode, range);
    std::string text = createStr(idStr(), " ", OutputModeHelper::outputModeStr(mode), " poti", potiWord(fwd), "=", value);
    bool const ok = fwd ? this->setPotiFwd(value) : this->setPotiRfl(value);
    if (ok) {
        KX_BL_LOG(info, "setPoti " << text);
    } else {
        text += " failed";
        KX_BL_LOG(error, "setPoti " << text);
        // The entry carries the same text as the log line, including the interpolated value that
        // was not accepted.
        this->logbook().write(getCodePoti(fwd, asError), text);
    }
    return ok;
}

template <class HwI>
bool Pd<HwI>::setPoti(OutputMode mode, PotiRange const& fwdRange, PotiRange const& rflRange, bool asError)
{
    std::string const modeText = fixedText<OutputMode, 3>(mode);
    KX_BL_LOG(debug, "src/unit/hw/pds/Pd:setPoti " << idStr() << " outputMode=" << modeText << " rangeRfl="
                                                   << rangeText(rflRange) << " rangeFwd=" << rangeText(fwdRange));
    // Two separate statements, because joining the calls with && would skip the reflected
    // potentiometer after a forward failure.
    bool const fwdSet = setPoti(mode, true, fwdRange, asError);
    bool const rflSet = setPoti(mode, false, rflRange, asError);
    return fwdSet && rflSet;
}

template <class HwI>
bool Pd<HwI>::setPotiValues(OutputMode mode, PotiValues const& values, bool asError)
{
    // A bad mode throws here, before a refused value could write its entry.
    OutputModeHelper::tenthOfOutputMode(mode);
    // Order of the configured array: 0 and 1 are forward at VSWR and at Power, 2 and 3 the
    // reflected pair.
    Range32 const fwd = range32(values[0], values[1]);
    Range32 const rfl = range32(values[2], values[3]);
    if (fwd.range && rfl.range) {
        return setPoti(mode, *fwd.range, *rfl.range, asError);
    }
    // At least one direction is refused here, so the result is false, yet a direction whose values
    // fit is still set.
    bool const fwdSet = fwd.range ? setPoti(mode, true, *fwd.range, asError)
                                  : _refusePoti(mode, true, fwd.refused, asError);
    bool const rflSet = rfl.range ? setPoti(mode, false, *rfl.range, asError)
                                  : _refusePoti(mode, false, rfl.refused, asError);
    return fwdSet && rflSet;
}

template <class HwI>
bool Pd<HwI>::_refusePoti(OutputMode mode, bool fwd, unsigned long long value, bool asError)
{
    // Cut to the field's width, the value would set an unrelated offset
    // without a word: refused as a failed setting instead.
    std::string const text = createStr(idStr(), " ", OutputModeHelper::outputModeStr(mode), " poti", potiWord(fwd),
                                       " value ", value, " does not fit 32 bits");
    KX_BL_LOG(error, "setPoti " << text);
    this->logbook().write(getCodePoti(fwd, asError), text);
    return false;
}

// The member definitions are in this source file, so another hardware interface needs its own
// instantiation here or its users fail to link.
template class Pd<hw::IPdCde>;
template class Pd<hw::IPdFg>;
template class Pd<IPdReqHw>;

} // namespace businesslogic::vtx
