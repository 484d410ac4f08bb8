/*
 * Asks the MicroBlaze which boards are fitted and turns its flat answer into the PresentBoards
 * table. One command fetches the whole state, and the fill functions then decode it in memory,
 * each from its own start offset, with a present byte followed by a type byte per slot. A failed
 * read yields an all-zero state, which decodes as no boards at all, so the decoding needs no error
 * path of its own.
 */
#include "BoardReader.h"

#include <algorithm>
#include <vector>

#include "HwLog.h"
#include "businesslogic/vtx/hw/amps/Amp.h"
#include "businesslogic/vtx/hw/pab/Pab.h"
#include "businesslogic/vtx/hw/pd/Pd.h"

namespace businesslogic::vtx::hw {

namespace {

constexpr unsigned int kDataTypeHwState = 3;
constexpr const char* kNoHardware = "error while reading the present hw! No hardware will be published";

bool presentAt(const HwState& state, std::size_t offset)
{
    return state[offset] != 0;
}

unsigned int typeAt(const HwState& state, std::size_t offset)
{
    return state[offset + 1];
}

} // namespace

HwState readPresentHw(IUBlaze& ublaze)
{
    // Zeroed up front because both failure paths return it as it is, and a zero present byte means
    // an empty slot.
    HwState state{};
    std::vector<unsigned char> answer;
    if (!ublaze.command("GETHWSTATE", kDataTypeHwState, {}, answer)) {
        KX_HW_LOG(error, "readPresentHw " << kNoHardware);
        return state;
    }
    // A short answer leaves the slots behind it unknown; a partly read table
    // would publish a unit with boards silently missing.
    if (answer.size() < state.size()) {
        KX_HW_LOG(error, "readPresentHw " << kNoHardware << " (answer of " << answer.size() << " bytes, "
                                          << state.size() << " expected)");
        return state;
    }
    // Bytes beyond the size of the state are ignored, so a longer answer is accepted.
    std::copy_n(answer.begin(), state.size(), state.begin());
    return state;
}

void fillAmps(const HwState& state, PresentBoards& boards)
{
    for (std::size_t bus = 0; bus < boards.amps.size(); ++bus) {
        for (std::size_t module = 0; module < boards.amps[bus].size(); ++module) {
            // Eight bytes per bus hold four modules of two bytes: bus 1, module 2 gives 6 + 8 + 4
            // = 18, with its type code in byte 19.
            const std::size_t offset = kHwStateAmpOffset + 8 * bus + 2 * module;
            auto& amp = boards.amps[bus][module];
            // Resetting the slot also clears role and frequency range, so fullfillAmpsStruct has
            // to run after this function, not before.
            amp = {};
            amp.present = presentAt(state, offset);
            if (amp.present) {
                amp.type = Amp::convertType(typeAt(state, offset));
            }
        }
    }
}

void fullfillAmpsStruct(PresentBoards& boards)
{
    for (auto& row : boards.amps) {
        for (auto& amp : row) {
            if (amp.present) {
                amp.role = Amp::role(amp.type);
                amp.frequencyRange = Amp::frequencyRange(amp.type);
            }
        }
    }
}

void fillPabs(const HwState& state, PresentBoards& boards)
{
    for (std::size_t bus = 0; bus < boards.pabs.size(); ++bus) {
        const std::size_t offset = kHwStatePabOffset + 2 * bus;
        // Clears the whole row, since only module 0 is filled from the state.
        boards.pabs[bus] = {};
        auto& pab = boards.pabs[bus][0];
        pab.present = presentAt(state, offset);
        if (pab.present) {
            pab.type = Pab::convertType(typeAt(state, offset));
        }
    }
}

void fillPds(const HwState& state, PresentBoards& boards)
{
    for (std::size_t bus = 0; bus < boards.pds.size(); ++bus) {
        for (std::size_t module = 0; module < boards.pds[bus].size(); ++module) {
            // The last slot, bus 1, module 1, gives 38 + 4 + 2 = 44, so its type code is byte 45,
            // the final one of the state.
            const std::size_t offset = kHwStatePdOffset + 4 * bus + 2 * module;
            auto& pd = boards.pds[bus][module];
            pd = {};
            pd.present = presentAt(state, offset);
            if (pd.present) {
                pd.type = Pd::convertType(typeAt(state, offset));
            }
        }
    }
}

PresentBoards BoardReader::presentBoards(IUBlaze& ublaze) const
{
    const HwState state = readPresentHw(ublaze);
    PresentBoards boards;
    fillAmps(state, boards);
    fullfillAmpsStruct(boards);
    fillPabs(state, boards);
    fillPds(state, boards);
    return boards;
}

} // namespace businesslogic::vtx::hw
