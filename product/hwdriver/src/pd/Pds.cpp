/*
 * Builds the detector boards that a presence table asks for, sets them up and passes pushed
 * measurement records on to them. createInstances gets each board from the factory and files it
 * twice: the list owns it, the view holds the reference that init and get work with. init
 * therefore has nothing to do before createInstances has run. A pushed record carries its own
 * address, which selects the board whose input part receives it.
 */
#include "pd/Pds.h"

#include "HwLog.h"
#include "ModuleHelpers.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::PdType;

namespace {

/// The output part's init, then the calibration into the input part
/// (forward first); nothing when the typeplate cannot be read.
template <class Board>
void initModule(Board& board)
{
    if (!board.tp().read()) {
        // Ends the set-up of this board only; init goes on with the next one in the view.
        return;
    }
    board.out().init();
    const auto& cal = board.tp().pdCal();
    const auto forward = cal.calFwd.value();
    const auto reflected = cal.calRfl.value();
    board.in().cal(forward, reflected);
}

} // namespace

Pds::Pds() = default;

Pds::~Pds()
{
    // The view refers into the list: it goes first.
    m_view.clear();
    m_boards.clear();
}

template <class Board>
void Pds::_insert(std::unique_ptr<Board> board)
{
    // The reference is taken before the pointer moves into the list. The board stays at its heap
    // address, so the view's entry remains valid.
    Board& ref = *board;
    m_view.emplace_back(std::ref(ref));
    m_boards.emplace_back(std::move(board));
}

bool Pds::_createPdInstance(const BusModule& address, const IPdFactory& factory, PdType type)
{
    switch (type) {
    case PdType::cdeInternal:
        _insert(factory.createCdeInt(address));
        return true;
    case PdType::cdeCombiner:
        _insert(factory.createCdeComb(address));
        return true;
    case PdType::fg:
        _insert(factory.createFg(address));
        return true;
    default:
        return false;
    }
}

bool Pds::createInstances(const PresentPds& present, const IPdFactory& factory)
{
    m_present = present;
    bool all = true;
    for (unsigned int bus = 0; bus < m_present.size(); ++bus) {
        for (unsigned int module = 0; module < m_present[bus].size(); ++module) {
            auto& entry = m_present[bus][module];
            // A type outside the three known cases gives false. The entry is then marked absent in
            // the member copy, so present() no longer lists it, while the caller's table is
            // untouched and the loop goes on with the remaining modules.
            if (entry.present && !_createPdInstance({bus, module}, factory, entry.type)) {
                KX_HW_LOG(error, "createInstances Can not create pd " << tarvel::vop::detail::enumText(entry.type).value_or("")
                                                                  << " in hw driver!");
                entry.present = false;
                all = false;
            }
        }
    }
    return all;
}

void Pds::init()
{
    for (auto& board : m_view) {
        std::visit([](auto& ref) { initModule(ref.get()); }, board);
    }
}

PdPtr Pds::get(const BusModule& address)
{
    return findBoard(m_view, address, PdPtr{static_cast<IPdCde*>(nullptr)});
}

void Pds::pvAdcCde(const kxsharedmemory::adcpv::PdCde& record)
{
    // A function-local static: one limiter serves all calls of this function, on whatever Pds
    // object, and is separate from those of the other push functions.
    static MinuteLimiter limiter;
    pv<IPdCde>(get(addressOf(record)), record, limiter, [&](IPdCde& board) { board.in().pvAdc(record); });
}

void Pds::pvGpioCde(const kxsharedmemory::gpiopv::PdCde& record)
{
    static MinuteLimiter limiter;
    pv<IPdCde>(get(addressOf(record)), record, limiter, [&](IPdCde& board) { board.in().pvGpio(record); });
}

void Pds::pvAdcFg(const kxsharedmemory::adcpv::PdFg& record)
{
    static MinuteLimiter limiter;
    pv<IPdFg>(get(addressOf(record)), record, limiter, [&](IPdFg& board) { board.in().pvAdc(record); });
}

void Pds::pvGpioFg(const kxsharedmemory::gpiopv::PdFg& record)
{
    static MinuteLimiter limiter;
    pv<IPdFg>(get(addressOf(record)), record, limiter, [&](IPdFg& board) { board.in().pvGpio(record); });
}

} // namespace businesslogic::vtx::hw
