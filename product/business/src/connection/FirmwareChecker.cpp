/*
 * Reduces each unit's version text to its release part and compares it with that of the first
 * unit; a difference leads to one error reaction and one entry.
 */
#include "connection/FirmwareChecker.h"

#include <algorithm>

#include "lgb/code/Codes.h"

namespace businesslogic::vtx {

std::string removeTestVersionString(std::string_view version)
{
    // Without a separator the search gives npos, and substr keeps the whole text.
    return std::string(version.substr(0, version.find_first_of("-_")));
}

FirmwareChecker::FirmwareChecker(DeviceConnectionCallbacks callbacks) : m_callbacks(std::move(callbacks))
{
}

bool FirmwareChecker::check(std::span<std::string> versions) const
{
    if (versions.empty()) {
        return true;
    }
    // "1.2.3-rc1" and "1.2.3_7" both reduce to "1.2.3" and agree.
    const std::string reference = removeTestVersionString(versions.front());
    const bool agree = std::all_of(versions.begin(), versions.end(), [&](std::string const& version) {
        return removeTestVersionString(version) == reference;
    });
    if (agree) {
        return true;
    }
    // Only the first mismatch is reported, whatever the other units run.
    m_callbacks.triggerError();
    m_callbacks.addLgbEntry(lgb::Entry(lgb::code::E28{}));
    return false;
}

} // namespace businesslogic::vtx
