#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "businesslogic/vtx/PeriodElapsed.h"
#include "businesslogic/vtx/hw/board/IServiceLogger.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The common base of the boards' input parts: publishes records as
/// optional values and reports invalid ones to the service logbook.
///
/// Threads: the receive thread publishes; a value's observers run there
/// under its assignment lock (see IAcbIn).
class Input
{
public:
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    /// `name` names the board in service-logbook entries ("acb");
    /// `serviceLogger` must outlive this part.
    Input(std::string name, IServiceLogger& serviceLogger);
    virtual ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    /// Publishes a record. Valid: `content` is stored and observers are
    /// notified when it differs from the value (or the value was empty).
    /// Invalid: the value is emptied (observers notified when it held
    /// something) and the service-logbook warning "Got invalid value and
    /// unpublish node for <name>" is written, for each value on its change
    /// from valid to invalid and while it stays invalid at most once a
    /// minute; a stream of invalid records would otherwise overwrite the
    /// service logbook within minutes.
    template <class T>
    void assignToVal(PvValue<T>& value, const T& content, bool valid)
    {
        m_invalid = !valid;
        if (valid) {
            value = std::optional<T>(content);
            _invalidWarningDue(&value, true);
            return;
        }
        value = std::optional<T>();
        if (_invalidWarningDue(&value, false)) {
            printServiceWarn("Got invalid value and unpublish node for " + m_name);
        }
    }

    /// The value's content, or a default T when it is empty: a record
    /// starts from it, so fields a record does not carry keep their values.
    template <class T>
    static T getValue(const PvValue<T>& value)
    {
        return value.value().value_or(T{});
    }

    /// A warning entry (service code WService) with `text`.
    void printServiceWarn(const std::string& text);

    const std::string& name() const { return m_name; }
    /// Whether the last group handed to assignToVal was invalid.
    bool invalid() const { return m_invalid.load(); }

private:
    /// Whether the invalid-record warning of the value at `key` is due now;
    /// a valid record ends its invalid stretch.
    bool _invalidWarningDue(const void* key, bool valid);

    struct WarningState
    {
        bool invalid = false;
        PeriodElapsed period{std::chrono::minutes(1), true};
    };

    const std::string m_name;
    IServiceLogger& m_serviceLogger;
    // Written on the receive thread, read anywhere; nobody observes it.
    std::atomic<bool> m_invalid{false};
    // Guards the warning states: one per value, keyed by its address.
    std::mutex m_warningMutex;
    std::map<const void*, WarningState> m_warnings;
};

} // namespace businesslogic::vtx::hw
