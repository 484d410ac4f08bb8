#pragma once

#include <list>
#include <memory>
#include <variant>
#include <vector>

#include "businesslogic/vtx/hw/pd/IPds.h"

namespace businesslogic::vtx::hw {

/// The unit's power detectors (see IPds). The list owns the boards (stable
/// addresses), the view refers to them in building order; the view goes
/// first when the collection is destroyed.
class Pds : public IPdsInternal
{
public:
    Pds();
    ~Pds() override;
    Pds(const Pds&) = delete;
    Pds& operator=(const Pds&) = delete;

    bool createInstances(const PresentPds& present, const IPdFactory& factory) override;
    const PresentPds& present() const override { return m_present; }
    void init() override;
    PdPtr get(const BusModule& address) override;
    std::vector<PdRef>& getPds() override { return m_view; }

    void pvAdcCde(const kxsharedmemory::adcpv::PdCde& record) override;
    void pvGpioCde(const kxsharedmemory::gpiopv::PdCde& record) override;
    void pvAdcFg(const kxsharedmemory::adcpv::PdFg& record) override;
    void pvGpioFg(const kxsharedmemory::gpiopv::PdFg& record) override;

private:
    using Owned = std::variant<std::unique_ptr<IPdCde>, std::unique_ptr<IPdFg>>;

    template <class Board>
    void _insert(std::unique_ptr<Board> board);
    bool _createPdInstance(const BusModule& address, const IPdFactory& factory, tarvel::vop::vtx::enums::PdType type);

    std::list<Owned> m_boards;
    std::vector<PdRef> m_view;
    PresentPds m_present{};
};

} // namespace businesslogic::vtx::hw
