#pragma once

// The simulated MicroBlaze on the real rings: the engine's messages go into
// the ack and status rings of the region shared with the Linux side, its
// commands come from the command ring, and an interrupt datagram follows
// each batch. Used by the simulator process.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kxmbsim/Engine.h"
#include "kxmbsim/MicroBlazeRings.h"
#include "kxsharedmemory/ShmDevice.h"

namespace kxmbsim {

/// Faults of the ring side itself, apart from the engine's message faults.
enum class RingFaultKind
{
    /// The command ring is not consumed while the fault is set: it fills up
    /// and the Linux side's sends fail. Always persistent until cleared.
    StopConsuming,
    /// The interrupt of the next batch is not raised: its messages wait in
    /// the rings until the interrupt of a later batch. A batch that fills a
    /// ring raises it all the same: nothing could move otherwise.
    HoldInterrupt,
    /// The next batch stops after `value` (default 1) of its messages, as
    /// if the MicroBlaze restarted: the rest of the batch is lost, no
    /// interrupt is raised for it, and the side attaches again keeping its
    /// indexes.
    ResetMidOperation,

    // Corrupt ring state, written at once into the attached rings (refused
    // while none are attached). Those that last do so until clearFaults,
    // which writes the sound words back, or until the rings are laid out
    // anew.

    /// The write index word of `ring` (ack or status, default status) shows
    /// `value` (default n + 1), outside the ring. Messages for that ring are
    /// dropped meanwhile; cleared, the side's own index is written back.
    WriteIndexBeyond,
    /// `ring` (ack or status, default status) starts again at write index
    /// 0, as a MicroBlaze that restarted while the Linux side had read: an
    /// interrupt goes out, and the ring takes messages again once the Linux
    /// side's read index followed to 0. Used up at once.
    WriteIndexToZero,
    /// The address table entry of buffer `slot` of `ring` (cmd, ack or
    /// status, default status; default slot: the next one written) reads
    /// `value` (default the first address behind the region). The side keeps
    /// producing into the buffer it found at attach.
    CorruptAddress,
    /// `value` (default 100) log text parts of 1,015 bytes on the status
    /// ring, none of them the last part of its text, produced as the ring
    /// has room, each group followed by an interrupt.
    EndlessLogText,
};

struct RingFaultKindInfo
{
    RingFaultKind kind;
    /// The name on the control socket, beside the engine's fault names.
    const char* name;
};

/// Every ring fault kind, in declaration order.
const std::vector<RingFaultKindInfo>& ringFaultKinds();
/// The kind of a name of ringFaultKinds(); nothing for any other text.
std::optional<RingFaultKind> ringFaultKindFromName(std::string_view name);
const char* ringFaultName(RingFaultKind kind);

/// One ring fault: used up by `times` batches unless persistent.
struct RingFault
{
    RingFaultKind kind = RingFaultKind::HoldInterrupt;
    bool persistent = false;
    unsigned times = 1;
    std::optional<unsigned> value;
    /// The ring of the corrupt-state kinds.
    std::optional<RingId> ring;
    /// The buffer of CorruptAddress.
    std::optional<unsigned> slot;
};

/// {"kind": "holdInterrupt", "persistent": false, "times": 1, "value": 1}:
/// every member but "kind" optional; "ring" ("cmd", "ack", "status") for
/// the corrupt-state kinds, "slot" for corruptAddress. Throws
/// tarvel::system::LogicError naming the member for malformed text, an
/// unknown kind or a member the kind does not take.
RingFault parseRingFault(std::string_view json);

struct RingSideOptions
{
    std::string regionFile;
    /// The Linux side's interrupt socket (KxShmSimIrq).
    std::string irqSocket;
    /// The reset line's sysfs "value" file; every write to it counts as a
    /// reset of the link. Empty: not watched.
    std::string resetLineFile;
    kxsharedmemory::ShmDevice device = kxsharedmemory::kDefaultShmDevice;
    /// How often the status word and the command ring are looked at.
    std::chrono::microseconds pollInterval{500};
    /// After attaching, nothing is consumed or produced for this long: the
    /// Linux side's reset sequence (headers, status 0, reset pulse, status
    /// 1) takes microseconds, and whatever part of it the poll saw late
    /// must not find work half done.
    std::chrono::milliseconds settleTime{20};
};

/// What the ring side did so far.
struct RingSideState
{
    bool attached = false;
    /// The command ring is consumed (no StopConsuming fault).
    bool consuming = true;
    /// A message waits for room in its ring, or for the Linux side to read
    /// the acknowledgements before the status messages of the same batch.
    bool waitingForRoom = false;
    std::uint64_t attaches = 0;
    /// Detaches for a reset of the Linux side (status 0, a write to the
    /// reset line, rewritten headers) or a ResetMidOperation fault.
    std::uint64_t resets = 0;
    std::uint64_t commands = 0;
    std::uint64_t acks = 0;
    std::uint64_t statuses = 0;
    /// Messages dropped because the rings were not attached or were reset
    /// under their batch.
    std::uint64_t dropped = 0;
    std::uint64_t interrupts = 0;
    /// Interrupts held back by HoldInterrupt.
    std::uint64_t heldInterrupts = 0;
    /// Interrupts that no socket received (no Linux side running).
    std::uint64_t unheardInterrupts = 0;
};

/// The ring side over one engine: becomes its sink, polls the region on a
/// thread of its own ("MbSimRings") and produces the engine's messages on
/// the engine's thread.
///
/// Attaching follows the link's status word: at 1 the rings are found
/// through the resource table; at 0 (the Linux side reset or went away), a
/// write to the reset line or rewritten headers, this side stops producing,
/// forgets its indexes and attaches again at the next 1. A full ring is
/// waited for, never overwritten; messages due while the rings are not
/// attached are dropped.
///
/// Threads: every member from any thread. Throws
/// tarvel::system::RuntimeError from the constructor when the region cannot
/// be mapped or the reset line watched.
class RingSide
{
public:
    RingSide(std::shared_ptr<Engine> engine, RingSideOptions options);
    /// Leaves the engine (a delivery in progress ends with its message
    /// dropped) and stops polling.
    ~RingSide();
    RingSide(const RingSide&) = delete;
    RingSide& operator=(const RingSide&) = delete;

    Engine& engine() const;

    /// Throws tarvel::system::LogicError for a corrupt-state fault while no
    /// rings are attached, or one naming a ring or buffer it cannot apply to.
    void addFault(const RingFault& fault);
    void clearFaults();
    /// Faults not yet used up.
    std::vector<RingFault> faults() const;

    RingSideState state() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kxmbsim
