#pragma once

// What the business process's ACB adapters will do, as a test fixture: the
// driver's ACB values fed to the unit's ACB inputs (copied and posted to a
// worker, as the adapter posts to the transport's work queue), the unit's
// ACB output functions bound to the driver's operations, and the mute mode
// bound to the hardware model. Every call of a bound function is traced;
// a function can be made to answer false or to throw instead of calling
// the driver. Nothing in the libraries depends on this.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {
class IAcbIn;
class IAcbOut;
namespace hw {
class IAcbIn;
class IAcbOut;
class IHardware;
} // namespace hw
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

/// One call of a bound function: "SlotVoltage" "3, 12.0" "",
/// "rfInhibit" "true" "true". Slots have no result (""). The board is
/// named for the boards of which a unit has several ("amp 0.1", "pab 0",
/// as the simulator names them); the ACB's calls leave it empty.
struct TracedCall
{
    std::string name;
    std::string argument;
    std::string result;
    std::string board{};

    bool operator==(TracedCall const&) const = default;
};

/// The calls of the bound functions in the order they ran. Any thread.
class BindingTrace
{
public:
    void add(TracedCall call);
    std::vector<TracedCall> calls() const;
    /// The calls whose name is `name`, in order.
    std::vector<TracedCall> calls(std::string const& name) const;
    /// The calls of `board` whose name is `name`, in order.
    std::vector<TracedCall> calls(std::string const& board, std::string const& name) const;
    /// Each call's place among the calls of every trace of the process, in
    /// the order of calls(): which of two rigs' commands came first.
    std::vector<std::uint64_t> places() const;
    void clear();

private:
    mutable std::mutex m_mutex; // guards m_calls and m_places
    std::vector<TracedCall> m_calls;
    std::vector<std::uint64_t> m_places;
};

/// Faults of the bound output functions, by the business name of the row
/// ("RfInhibit", "CntrMute1Moduleport2", "PotiPs0", "MuteMode"): the
/// function answers false, throws tarvel::system::Exception, or throws
/// std::runtime_error (an exception from outside the platform's family),
/// without calling the driver. Any thread.
class BindingFaults
{
public:
    enum class Kind
    {
        answerFalse,
        throwException,
        throwStdException,
    };

    void set(std::string const& row, Kind kind);
    void clear();
    /// Throws or answers false for a faulty row; true: call the driver.
    bool pass(std::string const& row) const;

private:
    mutable std::mutex m_mutex; // guards m_faults
    std::map<std::string, Kind> m_faults;
};

using PostFunction = std::function<void(std::function<void()>)>;

/// The business feed of the ACB inputs: gpio, temperature and voltage of
/// the driver's ACB input, in this order, each with its current value at
/// once and then every signalled one; the observers copy the value and
/// `post` the slot calls. An empty value calls nothing. The connections
/// end with this object; posted work must not outlive `business`.
class AcbInFeed
{
public:
    AcbInFeed(hw::IAcbIn& driver, IAcbIn& business, PostFunction post, BindingTrace& trace);

private:
    tarvel::system::ConnectionGuard m_connections;
};

/// Sets every output function of `business` the driver serves to its
/// driver operation (numbers cut to their low 32 bits); MuteMode is left
/// alone.
void bindAcbOut(IAcbOut& business, hw::IAcbOut& driver, BindingTrace& trace, BindingFaults const& faults);

/// Sets the mute mode of `business` to the hardware model's
/// enableMuteMode, answering true.
void bindMuteMode(IAcbOut& business, hw::IHardware& hardware, BindingTrace& trace, BindingFaults const& faults);

} // namespace businesslogic::vtx::test
