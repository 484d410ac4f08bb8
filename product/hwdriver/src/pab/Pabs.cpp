/*
 * Builds the PAB boards that a presence table lists, keeps them in an owning list with a view of
 * references beside it, and passes each GPIO record to the board it is addressed to. Lookup and
 * dispatch both go through the view, so createInstances has to run first; until then there is
 * nothing to find.
 */
#include "pab/Pabs.h"

#include "HwLog.h"
#include "ModuleHelpers.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::PabType;

Pabs::Pabs() = default;

Pabs::~Pabs()
{
    // The view refers into the list: it goes first.
    m_view.clear();
    m_boards.clear();
}

template <class Board>
void Pabs::_insert(std::unique_ptr<Board> board)
{
    // The reference is taken before the move empties `board`. It stays valid because only the
    // pointer moves, not the board on the heap.
    Board& ref = *board;
    m_view.emplace_back(std::ref(ref));
    m_boards.emplace_back(std::move(board));
}

bool Pabs::createInstances(const PresentPabs& present, const IPabFactory& factory)
{
    m_present = present;
    bool all = true;
    for (unsigned int bus = 0; bus < m_present.size(); ++bus) {
        for (unsigned int module = 0; module < m_present[bus].size(); ++module) {
            // A reference into m_present, not a copy: clearing `present` below for a type that
            // cannot be built is what present() reports afterwards. The loop goes on, so one
            // unknown type costs only its own board.
            auto& entry = m_present[bus][module];
            if (!entry.present) {
                continue;
            }
            const BusModule address{bus, module};
            switch (entry.type) {
            case PabType::lambda:
                _insert(factory.createPabLambda(address));
                break;
            case PabType::lambda4Hu:
                _insert(factory.createPabLambda4Hu(address));
                break;
            case PabType::meanwell4Hu:
                _insert(factory.createPabMeanwell4Hu(address));
                break;
            default:
                KX_HW_LOG(error, "createInstances Can not create pab " << entry.type << " in hw driver!");
                entry.present = false;
                all = false;
                break;
            }
        }
    }
    return all;
}

PabPtr Pabs::get(const BusModule& address)
{
    // The fallback is a null IPabLambda pointer; the cast picks the alternative of the variant.
    return findBoard(m_view, address, PabPtr{static_cast<IPabLambda*>(nullptr)});
}

void Pabs::init()
{
}

void Pabs::pvGpio(const kxsharedmemory::gpiopv::Pab& record)
{
    // Static, so one limiter serves the records of all boards.
    static MinuteLimiter limiter;
    pv<IPabLambda>(get(addressOf(record)), record, limiter, [&](IPabLambda& board) { board.in().pvGpio(record); });
}

} // namespace businesslogic::vtx::hw
