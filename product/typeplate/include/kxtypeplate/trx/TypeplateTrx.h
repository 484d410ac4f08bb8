#pragma once

#include <TarvelVop/converter/common/typeplate/Ident.h>
#include <kxtypeplate/IdentStatisticTypeplate.h>
#include <kxtypeplate/Typeplate.h>

#include <array>

namespace kxtypeplate::trx {

/// The type plate of the TR640 device ("TR640", "Relay Booster"): seven
/// identity-and-statistics type plates of its boards, which the device's
/// adapter fills from other components and publishes; which board each one
/// stands for is fixed there.
///
/// Threads: as Typeplate; setLoginInfo may be called from any thread.
class TypeplateTrx : public Typeplate
{
public:
    static constexpr std::size_t kBoardCount = 7;

    TypeplateTrx();
    ~TypeplateTrx() override;

    /// Hands serial number and part number of `ident` (as texts) to the
    /// hardware login information.
    void setLoginInfo(const tarvel::vop::common::typeplate::Ident& ident);

    /// Built in order, destroyed in reverse order.
    std::array<IdentStatisticTypeplate, kBoardCount> boards;
};

} // namespace kxtypeplate::trx
