/*
 * Lets a test see what a StringTypeplateSignals bundle publishes and in which order. The probe
 * connects to thirteen texts and to the whole type plate when it is constructed, so it has to
 * exist before the values are set. Each signal appends one entry to two parallel lists under a
 * mutex, one with names only and one with the texts as well. typeplateOf builds the type plates
 * that tests pass in or expect.
 */
#pragma once

// Records which values of a StringTypeplateSignals bundle signal, in order.

#include <kxtypeplate/StringTypeplateSignals.h>

#include <boost/signals2/connection.hpp>

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kxtypeplate::test {

using TypeplateField = std::string tarvel::vop::common::StringTypeplate::*;

/// A type plate with the given texts, every other text empty.
inline tarvel::vop::common::StringTypeplate
typeplateOf(std::initializer_list<std::pair<TypeplateField, std::string>> texts)
{
    tarvel::vop::common::StringTypeplate typeplate;
    for (const auto& [field, text] : texts) {
        // field is a pointer to member, so one loop can fill whichever texts are named; if a field
        // is given twice, the later text stays.
        typeplate.*field = text;
    }
    return typeplate;
}

class PublicationProbe
{
public:
    explicit PublicationProbe(const StringTypeplateSignals& signals)
    {
        // The order of these calls does not shape the record: entries follow the order in which
        // the values signal.
        watch(signals.name, "name");
        watch(signals.manufacturer, "manufacturer");
        watch(signals.partNumber, "partNumber");
        watch(signals.serialNumber, "serialNumber");
        watch(signals.productDate, "productDate");
        watch(signals.version, "version");
        watch(signals.variant, "variant");
        watch(signals.productIndex, "productIndex");
        watch(signals.readCode, "readCode");
        watch(signals.testInstruction, "testInstruction");
        watch(signals.hwCode, "hwCode");
        watch(signals.kMat, "kMat");
        watch(signals.partNumberVariant, "partNumberVariant");
        // The whole type plate has no single text, so it is recorded as "stringTypeplate=".
        m_connections.emplace_back(signals.stringTypeplate.connect(
            [this](const tarvel::vop::common::StringTypeplate&) { add("stringTypeplate", ""); }));
    }

    /// The names of the values that signalled, in order.
    std::vector<std::string> names() const
    {
        // The copy is made under the lock, so the caller can go through it while slots go on
        // appending.
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_names;
    }
    /// "name=text" of every text signalled, in order.
    std::vector<std::string> texts() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    void clear()
    {
        // Both lists go under one lock, which keeps entry n of one matching entry n of the other.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_names.clear();
        m_texts.clear();
    }

private:
    void watch(const StringTypeplateSignals::Text& value, const std::string& name)
    {
        // name is captured by copy because the argument is gone when the slot runs. this is
        // captured too, which works because the mutex member makes the probe impossible to copy or
        // move.
        m_connections.emplace_back(value.connect([this, name](const std::string& text) { add(name, text); }));
    }
    void add(const std::string& name, const std::string& text)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_names.push_back(name);
        m_texts.push_back(name + "=" + text);
    }

    mutable std::mutex m_mutex; // guards the lists: slots run on the assigning threads
    std::vector<std::string> m_names;
    std::vector<std::string> m_texts;
    // Declared last and so destroyed first, which disconnects the slots before the lists and the
    // mutex are gone.
    std::vector<boost::signals2::scoped_connection> m_connections;
};

} // namespace kxtypeplate::test
