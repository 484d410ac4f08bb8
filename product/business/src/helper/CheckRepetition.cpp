/*
 * Turns a run of failed check results into service entries first and then a single true answer for
 * the caller. onNextResult moves the count and picks where the text goes, log hands it to the
 * function given at construction, and reset is the only way back to zero once the escalation point
 * is reached.
 */
#include "helper/CheckRepetition.h"

#include <stdexcept>
#include <utility>

#include "BusinessLog.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::helper {

CheckRepetition::CheckRepetition(unsigned limit, LogFunction logFunction)
    : m_limit(limit), m_logFunction(std::move(logFunction))
{
    if (!m_logFunction) {
        throw std::invalid_argument("CheckRepetition null log");
    }
}

bool CheckRepetition::onNextResult(bool ok, std::string& text, bool error)
{
    // The escalation point: entries for failures 1 .. limit, true at L.
    unsigned const escalation = m_limit + 1;
    if (ok) {
        // With a limit of 2 the escalation point is 3: a success after two failures clears the
        // count, one after three leaves it.
        if (m_count < escalation) {
            m_count = 0;
        }
        return false;
    }
    ++m_count;
    text += " counter=" + std::to_string(m_count);
    if (m_count > escalation) {
        if (error) {
            KX_BL_LOG_1MIN(error, "onNextResult " << text);
        }
        KX_BL_LOG(debug, "src/helper/CheckRepetition:onNextResult " << text);
    }
    if (m_count < escalation) {
        if (error) {
            log(lgb::code::EService(), text);
        } else {
            log(lgb::code::WService(), text);
        }
    }
    // Equality keeps later failures from answering true again; with limit 0 the first failure
    // escalates without a service entry.
    return m_count == escalation;
}

void CheckRepetition::log(lgb::code::ServiceCode const& code, std::string const& text) const
{
    KX_BL_LOG(debug, "src/helper/CheckRepetition:log " << code << ' ' << text);
    m_logFunction(code, text);
}

void CheckRepetition::reset()
{
    m_count = 0;
}

} // namespace businesslogic::vtx::helper
