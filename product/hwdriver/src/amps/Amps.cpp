/*
 * Owns the amplifier boards of the device and routes incoming process values to them by bus and
 * module address. createInstances builds the boards through the factory and files them as pre- or
 * main amplifiers, each with an owning list and a view of references used for lookups. init then
 * links the calibration point of each CDE pre-amplifier to its input and output, so it has to run
 * after createInstances. The pv methods find the board for a record's address and pass the record
 * to its input, or to its output for transistor states.
 */
#include "amps/Amps.h"

#include <functional>
#include <type_traits>

#include "HwLog.h"
#include "ModuleHelpers.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::structs::CalRfIn;

void PreAmpInit::operator()(IPreAmpCde& board) const
{
    if (!board.isInitialized()) {
        KX_HW_LOG(error, "can not init rfIn cal for not initialized module!");
        return;
    }
    const auto& rfIn = board.tp().ampCal().rfIn;
    const CalRfIn point = rfIn.value();
    // Sets the current point at once, so that input and output do not have to wait for the first
    // change.
    board.in().setRfInCalInterpolationPoint(point);
    board.out().setRfInCalInterpolationPoint(point);
    // Runs on whatever thread assigns the calibration point.
    m_guard.addConnection(rfIn.connect([&board](const CalRfIn& changed) {
        // The board is captured by reference, so the connection must be cut before the board is
        // destroyed.
        board.in().setRfInCalInterpolationPoint(changed);
        board.out().setRfInCalInterpolationPoint(changed);
    }));
}

// Does nothing, but must exist: initPreAmps visits a variant, and the call has to compile for both
// kinds of board.
void PreAmpInit::operator()(IPreAmpFg&) const
{
}

Amps::Amps() = default;

Amps::~Amps()
{
    // Cuts the calibration connections while the boards still exist, whatever the order of the
    // members.
    m_calibration.clear();
}

bool Amps::createInstances(const PresentAmps& present, const IAmpFactory& factory)
{
    // Works on a copy, so a cleared entry shows in this collection and not in the caller's table.
    m_present = present;
    bool all = true;
    for (unsigned int bus = 0; bus < m_present.size(); ++bus) {
        for (unsigned int module = 0; module < m_present[bus].size(); ++module) {
            auto& entry = m_present[bus][module];
            if (entry.present && !createAmpInstance({bus, module}, factory, entry.type)) {
                // A type without a case below, such as mainAmpAB, clears its entry and makes the
                // result false, but the loop goes on and the remaining boards are still created.
                // An exception from the factory is not caught and ends the loop.
                entry.present = false;
                all = false;
            }
        }
    }
    return all;
}

bool Amps::createAmpInstance(const BusModule& address, const IAmpFactory& factory, AmpType type)
{
    switch (type) {
    case AmpType::preAmpCDE:
        insert(factory.createPreCde(address));
        return true;
    case AmpType::mainAmpCDE:
        insert(factory.createMainCde(address));
        return true;
    case AmpType::preAmpF:
        insert(factory.createPreF(address));
        return true;
    case AmpType::preAmpFG:
        insert(factory.createPreFg(address));
        return true;
    case AmpType::mainAmpFG:
        insert(factory.createMainFg(address));
        return true;
    default:
        return false;
    }
}

template <typename Board>
void Amps::insert(std::unique_ptr<Board> board)
{
    // The list keeps the board where it is, so the view's reference stays
    // valid.
    if constexpr (std::is_same_v<Board, IPreAmpCde> || std::is_same_v<Board, IPreAmpFg>) {
        // The reference has to be taken before the move, which leaves the pointer empty.
        m_preView.emplace_back(std::ref(*board));
        m_preAmps.emplace_back(std::move(board));
    } else {
        m_mainView.emplace_back(std::ref(*board));
        m_mainAmps.emplace_back(std::move(board));
    }
}

void Amps::init()
{
    // A second pass would connect each calibration signal again. Boards added after the first pass
    // are therefore not linked.
    if (m_initialized) {
        return;
    }
    initPreAmps();
    // Set last, so that a pass ended by an exception can be repeated.
    m_initialized = true;
}

void Amps::initPreAmps()
{
    const PreAmpInit init(m_calibration);
    for (auto& preAmp : m_preView) {
        // The visitor receives a reference wrapper, and get() yields the interface type that
        // selects the matching overload.
        std::visit([&init](auto board) { init(board.get()); }, preAmp);
    }
}

PreAmpPtr Amps::preAmp(const BusModule& address) const
{
    // The fallback is a null pointer; the CDE alternative merely gives the variant a type to hold.
    return findBoard(m_preView, address, PreAmpPtr{static_cast<IPreAmpCde*>(nullptr)});
}

MainAmpPtr Amps::mainAmp(const BusModule& address) const
{
    return findBoard(m_mainView, address, MainAmpPtr{static_cast<IMainAmpCde*>(nullptr)});
}

// Each operation has its own limiter, shared by every collection of the
// process.

void Amps::pvMainAdcCde(const kxsharedmemory::adcpv::MainAmpCde& record)
{
    static MinuteLimiter limiter;
    // The lookup covers both kinds of main amplifier, so the template argument has to name the
    // kind this record belongs to.
    pv<IMainAmpCde>(mainAmp(addressOf(record)), record, limiter, [&](IMainAmpCde& b) { b.in().pvAdc(record); });
}

void Amps::pvPreAdcCde(const kxsharedmemory::adcpv::PreAmpCde& record)
{
    static MinuteLimiter limiter;
    pv<IPreAmpCde>(preAmp(addressOf(record)), record, limiter, [&](IPreAmpCde& b) { b.in().pvAdc(record); });
}

void Amps::pvMainGpioCde(const kxsharedmemory::gpiopv::MainAmpCde& record)
{
    static MinuteLimiter limiter;
    pv<IMainAmpCde>(mainAmp(addressOf(record)), record, limiter, [&](IMainAmpCde& b) { b.in().pvGpio(record); });
}

void Amps::pvPreGpioCde(const kxsharedmemory::gpiopv::PreAmpCde& record)
{
    static MinuteLimiter limiter;
    pv<IPreAmpCde>(preAmp(addressOf(record)), record, limiter, [&](IPreAmpCde& b) { b.in().pvGpio(record); });
}

void Amps::pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report)
{
    // Both kinds share this report type, so each is tried in turn. The variant holds one kind at a
    // time, so at most one branch runs, and a report for an address without a board is dropped
    // with no log entry here.
    const MainAmpPtr found = mainAmp(addressOf(report));
    if (auto* cde = getModuleMainPtr<IMainAmpCde>(found)) {
        cde->out().pvMainTranStates(report);
    }
    if (auto* fg = getModuleMainPtr<IMainAmpFg>(found)) {
        fg->out().pvMainTranStates(report);
    }
}

void Amps::pvMainAdcFg(const kxsharedmemory::adcpv::MainAmpFg& record)
{
    static MinuteLimiter limiter;
    pv<IMainAmpFg>(mainAmp(addressOf(record)), record, limiter, [&](IMainAmpFg& b) { b.in().pvAdc(record); });
}

void Amps::pvPreAdcFg(const kxsharedmemory::adcpv::PreAmpFg& record)
{
    static MinuteLimiter limiter;
    // Boards of type preAmpF are held as IPreAmpFg as well, so their records take this path too.
    pv<IPreAmpFg>(preAmp(addressOf(record)), record, limiter, [&](IPreAmpFg& b) { b.in().pvAdc(record); });
}

void Amps::pvMainGpioFg(const kxsharedmemory::gpiopv::MainAmpFg& record)
{
    static MinuteLimiter limiter;
    pv<IMainAmpFg>(mainAmp(addressOf(record)), record, limiter, [&](IMainAmpFg& b) { b.in().pvGpio(record); });
}

void Amps::pvPreGpioFg(const kxsharedmemory::gpiopv::PreAmpFg& record)
{
    static MinuteLimiter limiter;
    pv<IPreAmpFg>(preAmp(addressOf(record)), record, limiter, [&](IPreAmpFg& b) { b.in().pvGpio(record); });
}

} // namespace businesslogic::vtx::hw
