#pragma once

#include <functional>

#include "BusinessLog.h"

namespace businesslogic::vtx {

/// Holder of one command to the hardware or to a remote unit, for T =
/// double (gains), OpStateAmpOut, unsigned int and AmpsPercent. Its owner
/// assigns and clears both members directly: `func_` reaches the hardware,
/// `wrapper_`, when set, runs every call (with a copy of `func_`, empty or
/// not), so an owner can add logging or catching around a command that the
/// business process binds later. An empty holder answers false after an
/// error line; it never throws on its own. No lock: the members are set
/// during start-up or reset by their owner.
template <typename T>
class CallbackFunc
{
public:
    using Function = std::function<bool(T const&)>;
    using Wrapper = std::function<bool(Function, T const&)>;

    bool operator()(T const& value) const
    {
        if (wrapper_) {
            return wrapper_(func_, value);
        }
        if (func_) {
            return func_(value);
        }
        KX_BL_LOG(error, "operator() no callback function");
        return false;
    }

    Function func_;
    Wrapper wrapper_;
};

} // namespace businesslogic::vtx
