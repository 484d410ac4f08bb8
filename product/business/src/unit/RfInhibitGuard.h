#pragma once

#include <functional>

namespace businesslogic::vtx {

/// Lifts the RF inhibit for its own lifetime: calls its function with false
/// at construction and with true at destruction, so a calibration or a bias
/// setting that leaves early (return or exception) still sets the inhibit
/// again. An empty function gives one error line per call. Not copyable.
class RfInhibitGuard
{
public:
    explicit RfInhibitGuard(std::function<void(bool)> fn);
    /// An exception of the function is logged, not passed on.
    ~RfInhibitGuard();

    RfInhibitGuard(RfInhibitGuard const&) = delete;
    RfInhibitGuard& operator=(RfInhibitGuard const&) = delete;

private:
    void call(bool inhibit) const;

    std::function<void(bool)> fn_;
};

} // namespace businesslogic::vtx
