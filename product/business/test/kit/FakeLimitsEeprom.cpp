/*
 * Keeps limits blocks in memory and hands out, per block, a set of functions that write to them as
 * the code under test would write to the hardware. The value setters change only the held copy;
 * write marks that copy valid and copies it to the stored one, which limitsConf returns. Each
 * function first goes through _record, which logs the call and tells whether a failure was planned
 * for it, so a refused call is logged but changes no data.
 */
#include "kit/FakeLimitsEeprom.h"

#include <sstream>
#include <stdexcept>

#include "TarvelVop/detail/Enumeration.h"

namespace businesslogic::vtx::test {

namespace {

void checkBlock(unsigned n)
{
    // Blocks 0 and 1 pass; 2 already throws, before an array is indexed with it.
    if (n > 1) {
        throw std::out_of_range("invalid block number " + std::to_string(n));
    }
}

} // namespace

FakeLimitsEeprom::FakeLimitsEeprom()
{
    for (unsigned n = 0; n < m_sets.size(); ++n) {
        // The functions capture this, so they work on this very object and must not be called once
        // it is gone.
        m_sets[n].setCurrents = [this, n](std::array<unsigned, 16> const& values) {
            if (!_record(n, "setCurrents", "setCurrents(" + std::to_string(n) + ")")) {
                return false;
            }
            // _record takes m_mutex itself, so the lock here must come after it has returned.
            std::lock_guard lock(m_mutex);
            m_held[n].currents = values;
            return true;
        };
        m_sets[n].setTempsMax = [this, n](std::array<unsigned, 8> const& values) {
            if (!_record(n, "setTempsMax", "setTempsMax(" + std::to_string(n) + ")")) {
                return false;
            }
            std::lock_guard lock(m_mutex);
            m_held[n].tempsMax = values;
            return true;
        };
        m_sets[n].setFreqRange = [this, n](tarvel::vop::vtx::enums::FreqRange range) {
            std::ostringstream call;
            call << "setFreqRange(" << n << ",";
            tarvel::vop::detail::streamEnumText(call, range) << ")";
            if (!_record(n, "setFreqRange", call.str())) {
                return false;
            }
            std::lock_guard lock(m_mutex);
            m_held[n].freqRange = range;
            return true;
        };
        m_sets[n].write = [this, n] {
            if (!_record(n, "write", "write(" + std::to_string(n) + ")")) {
                return false;
            }
            std::lock_guard lock(m_mutex);
            m_held[n].isValid = true;
            m_held[n].leadByte = 1;
            // The whole held block is copied, so a field that was not set since the last write
            // keeps its earlier value.
            m_stored[n] = m_held[n];
            return true;
        };
    }
}

hw::Limits FakeLimitsEeprom::block(tarvel::vop::vtx::enums::FreqRange range, std::array<unsigned, 16> const& currents,
                                   std::optional<std::array<unsigned, 8>> const& temps)
{
    hw::Limits stored;
    stored.isValid = true;
    stored.leadByte = 1;
    stored.freqRange = range;
    stored.currents = currents;
    stored.tempsMax = temps;
    return stored;
}

void FakeLimitsEeprom::setStored(unsigned n, hw::Limits const& stored)
{
    checkBlock(n);
    std::lock_guard lock(m_mutex);
    m_stored[n] = stored;
    // The held copy follows too, so a later write after a single setter changes just that field of
    // the given block.
    m_held[n] = stored;
}

void FakeLimitsEeprom::fail(unsigned n, std::string const& setter)
{
    std::lock_guard lock(m_mutex);
    // The setter is the bare name, such as "write", not the logged text "write(0)", because
    // _record looks up the pair of block and name.
    m_failing.emplace(n, setter);
}

std::vector<std::string> FakeLimitsEeprom::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

hw::Limits FakeLimitsEeprom::held(unsigned n) const
{
    checkBlock(n);
    std::lock_guard lock(m_mutex);
    return m_held[n];
}

hw::Limits const& FakeLimitsEeprom::limitsConf(unsigned block) const
{
    checkBlock(block);
    // The reference points into m_stored, so a later write or setStored shows through it.
    return m_stored[block];
}

hw::LimitsSet const& FakeLimitsEeprom::limitsConfSet(unsigned block) const
{
    checkBlock(block);
    return m_sets[block];
}

bool FakeLimitsEeprom::_record(unsigned n, std::string const& setter, std::string const& call)
{
    std::lock_guard lock(m_mutex);
    // Logged before the failure is looked up, so calls() lists refused calls as well.
    m_calls.push_back(call);
    return !m_failing.contains({n, setter});
}

} // namespace businesslogic::vtx::test
