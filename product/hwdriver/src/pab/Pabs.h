#pragma once

#include <list>
#include <memory>
#include <variant>
#include <vector>

#include "businesslogic/vtx/hw/pab/IPabs.h"

namespace businesslogic::vtx::hw {

/// The unit's PAB boards (see IPabs). The list owns the boards (stable
/// addresses), the view refers to them in building order; the view goes
/// first when the collection is destroyed.
class Pabs : public IPabsInternal
{
public:
    Pabs();
    ~Pabs() override;
    Pabs(const Pabs&) = delete;
    Pabs& operator=(const Pabs&) = delete;

    bool createInstances(const PresentPabs& present, const IPabFactory& factory) override;
    PabPtr get(const BusModule& address) override;
    std::vector<PabRef>& getPabs() override { return m_view; }
    const PresentPabs& present() const override { return m_present; }
    void init() override;
    void pvGpio(const kxsharedmemory::gpiopv::Pab& record) override;

private:
    using Owned = std::variant<std::unique_ptr<IPabLambda>, std::unique_ptr<IPabI2c>>;

    template <class Board>
    void _insert(std::unique_ptr<Board> board);

    std::list<Owned> m_boards;
    std::vector<PabRef> m_view;
    PresentPabs m_present{};
};

} // namespace businesslogic::vtx::hw
