#!/usr/bin/env python3
"""An independent peer of the shared-memory link, on the Python standard
library alone, written from the region and message formats: it plays either
side of the rings in a sandbox root.

  mbpeer.py microblaze --root ROOT --version TEXT --hwstate HEX
                       [--pv-type N --pv HEX] [--timeout S]
      Waits for the Linux side's status word 1, finds the rings through the
      resource table, answers the text command 6 with "OK <version>" and its
      CRC-32 and the hardware-state command (data type 3) with the 46 bytes
      of --hwstate, then puts one process-value message (data type
      --pv-type, data --pv) into the status ring, each with an interrupt.

  mbpeer.py linux --root ROOT --expect-version TEXT [--expect-hwstate HEX]
                  [--timeout S]
      Lays the rings out as the Linux side does, marks the link ready (status
      0, a pulse on the reset line, status 1), sends "#6" and the
      hardware-state command, checks the answers and the checksum, and takes
      the link down again (status 0, reset pulse).

Each step prints one line; the exit code is 0 when every check held, 1
otherwise.
"""

import argparse
import mmap
import os
import socket
import struct
import sys
import time
import zlib

# The region: 16 MiB at physical 0x3B000000, mapped from the device file.
REGION_SIZE = 0x1000000
PHYS_START = 0x3B000000
TABLE_OFFSET = 0x3BFFF000 - PHYS_START

# Resource table words and ring header words (byte offsets).
T_STATUS, T_CMD, T_ACK, T_STATUS_RING = 0, 4, 8, 12
H_WRITE, H_READ, H_BUFSIZE, H_COUNT, H_TABLE = 0, 4, 8, 12, 16

# Ring sizes of the message layer: (buffer size, number of buffers).
CMD_RING = (1024, 500)
ACK_RING = (1024, 500)
STATUS_RING = (1024, 10000)

MESSAGE = 1024
HEADER = 9
DATA = MESSAGE - HEADER
CHANNEL_MACHINE = 4
HWSTATE_LENGTH = 46
RESET_GPIO = 994
IRQ_GPIO = 993
POLL = 0.0005


def fail(text):
    print("FAIL " + text, flush=True)
    sys.exit(1)


def say(text):
    print(text, flush=True)


class Region:
    """The mapped region file; 32-bit little-endian words at byte offsets."""

    def __init__(self, root):
        path = os.path.join(root, "dev", "uio0")
        fd = os.open(path, os.O_RDWR)
        try:
            self.map = mmap.mmap(fd, REGION_SIZE, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
        finally:
            os.close(fd)
        # A memoryview over the mapping: word reads and writes below are
        # single 4-byte accesses.
        self.view = memoryview(self.map).cast("B")
        self.words = memoryview(self.map).cast("I")

    def word(self, offset):
        return self.words[offset // 4]

    def set_word(self, offset, value):
        self.words[offset // 4] = value

    def read(self, offset, length):
        return bytes(self.view[offset:offset + length])

    def write(self, offset, data):
        self.view[offset:offset + len(data)] = data

    def offset_of(self, phys, length):
        offset = phys - PHYS_START
        if phys < PHYS_START or offset + length > REGION_SIZE:
            fail("address 0x%x lies outside the region" % phys)
        return offset


class Ring:
    """One ring as its header in the region describes it."""

    def __init__(self, region, header):
        self.region = region
        self.header = header
        self.size = region.word(header + H_BUFSIZE)
        self.count = region.word(header + H_COUNT)
        if self.count == 0 or self.size == 0:
            fail("ring at 0x%x has %d buffers of %d bytes" % (header, self.count, self.size))
        self.buffers = [region.offset_of(region.word(header + H_TABLE + 4 * i), self.size)
                        for i in range(self.count)]
        # This side's own index: the consumer's read index or the
        # producer's write index.
        self.index = 0

    def has_new(self):
        return self.region.word(self.header + H_WRITE) != self.index

    def take(self):
        """The next buffer of a ring this side consumes, or None."""
        if not self.has_new():
            return None
        slot = self.index % self.count
        data = self.region.read(self.buffers[slot], self.size)
        self.index = slot + 1
        self.region.set_word(self.header + H_READ, self.index)
        return data

    def put(self, data):
        """Produces one buffer; False when the ring is full by the reader's
        index (nothing is overwritten)."""
        read = self.region.word(self.header + H_READ)
        write = self.index
        if (write % self.count) + 1 == read or (read == 0 and write == self.count):
            return False
        slot = write % self.count
        self.region.write(self.buffers[slot], data.ljust(self.size, b"\0"))
        self.index = slot + 1
        self.region.set_word(self.header + H_WRITE, self.index)
        return True


def message(channel, count, data_type, data, part=1, parts=1, data_size=None):
    size = len(data) if data_size is None else data_size
    head = struct.pack("<BHBBHH", channel, count & 0xFFFF, part, parts, data_type, size)
    return (head + data).ljust(MESSAGE, b"\0")


def unpack(buffer):
    channel, count, part, parts, data_type, size = struct.unpack_from("<BHBBHH", buffer, 0)
    return {"channel": channel, "count": count, "part": part, "parts": parts, "type": data_type,
            "size": size, "data": buffer[HEADER:HEADER + min(size, DATA)]}


def frame(channel, count, data_type, data):
    """The parts of one answer: 1,015 data bytes each, at least one."""
    pieces = [data[i:i + DATA] for i in range(0, len(data), DATA)] or [b""]
    return [message(channel, count, data_type, piece, i + 1, len(pieces)) for i, piece in enumerate(pieces)]


def checksummed(payload):
    text = payload + " "
    return text + "%x" % zlib.crc32(text.encode()) + "\r\n"


def irq_path(args):
    return args.irq or os.path.join(args.root, "run", "kxshm-irq.sock")


def pulse(root, gpio):
    path = os.path.join(root, "sys", "class", "gpio", "gpio%d" % gpio, "value")
    for level in ("1", "0"):
        with open(path, "w") as line:
            line.write(level)


def deadline_of(args):
    return time.monotonic() + args.timeout


def wait(condition, deadline, what):
    while not condition():
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(POLL)


def microblaze(args):
    region = Region(args.root)
    deadline = deadline_of(args)
    wait(lambda: region.word(TABLE_OFFSET + T_STATUS) == 1, deadline, "the link's status word 1")
    cmd = Ring(region, region.offset_of(region.word(TABLE_OFFSET + T_CMD), H_TABLE))
    ack = Ring(region, region.offset_of(region.word(TABLE_OFFSET + T_ACK), H_TABLE))
    status = Ring(region, region.offset_of(region.word(TABLE_OFFSET + T_STATUS_RING), H_TABLE))
    say("attached: cmd %dx%d ack %dx%d status %dx%d"
        % (cmd.count, cmd.size, ack.count, ack.size, status.count, status.size))
    irq = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    interrupts = [0]

    def interrupt():
        interrupts[0] += 1
        irq.sendto(struct.pack("<I", interrupts[0]), irq_path(args))

    def answer(parts):
        for part in parts:
            wait(lambda: ack.put(part), deadline, "room in the ack ring")
        interrupt()

    hwstate = bytes.fromhex(args.hwstate)
    if len(hwstate) != HWSTATE_LENGTH:
        fail("--hwstate needs %d bytes" % HWSTATE_LENGTH)
    served = set()
    while served != {"version", "hwstate"}:
        buffer = None

        def take():
            nonlocal buffer
            buffer = cmd.take()
            return buffer is not None

        wait(take, deadline, "a command")
        command = unpack(buffer)
        if command["type"] == 0:
            text = command["data"].decode(errors="replace")
            if not text.endswith("\r\n"):
                fail("text command %r does not end with CR LF" % text)
            words = text[:-2].split(" ")
            if words[0] == "#6":
                payload = "OK " + args.version
                served.add("version")
            else:
                payload = "ERR " + words[0].lstrip("#")
            answer(frame(command["channel"], command["count"], 0, checksummed(payload).encode()))
            say("served %s on channel %d as message %d" % (words[0], command["channel"], command["count"]))
        elif command["type"] == 3:
            answer(frame(command["channel"], command["count"], 3, hwstate))
            served.add("hwstate")
            say("served the hardware state on channel %d as message %d" % (command["channel"], command["count"]))
        else:
            fail("unexpected command of data type %d" % command["type"])
    if args.pv is not None:
        data = bytes.fromhex(args.pv)
        wait(lambda: status.put(message(0, 0, args.pv_type, data)), deadline, "room in the status ring")
        interrupt()
        say("emitted a process value of data type %d, %d bytes" % (args.pv_type, len(data)))
    return 0


def layout():
    """Offsets of the three headers and buffer areas, each area's length
    brought up to a multiple of 4."""
    def align(x):
        return (x + 3) & ~3

    offsets = {}
    at = 0
    for name, (_, count) in (("cmd", CMD_RING), ("ack", ACK_RING), ("status", STATUS_RING)):
        offsets[name + "Header"] = at
        at += align((count + 4) * 4)
    for name, (size, count) in (("cmd", CMD_RING), ("ack", ACK_RING), ("status", STATUS_RING)):
        offsets[name + "Buffers"] = at
        at += align(size * count)
    if at > TABLE_OFFSET:
        fail("the rings would reach the resource table")
    return offsets


def linux(args):
    path = irq_path(args)
    if os.path.exists(path):
        os.unlink(path)
    irq = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    irq.bind(path)
    region = Region(args.root)
    places = layout()
    for name, (size, count) in (("cmd", CMD_RING), ("ack", ACK_RING), ("status", STATUS_RING)):
        header = places[name + "Header"]
        buffers = places[name + "Buffers"]
        words = [0, 0, size, count] + [PHYS_START + buffers + i * size for i in range(count)]
        region.write(header, struct.pack("<%dI" % len(words), *words))
    region.set_word(TABLE_OFFSET + T_CMD, PHYS_START + places["cmdHeader"])
    region.set_word(TABLE_OFFSET + T_ACK, PHYS_START + places["ackHeader"])
    region.set_word(TABLE_OFFSET + T_STATUS_RING, PHYS_START + places["statusHeader"])
    region.set_word(TABLE_OFFSET + T_STATUS, 0)
    pulse(args.root, RESET_GPIO)
    region.set_word(TABLE_OFFSET + T_STATUS, 1)
    say("link ready")

    cmd = Ring(region, places["cmdHeader"])
    ack = Ring(region, places["ackHeader"])
    deadline = deadline_of(args)
    counter = [0]
    ok = True

    def send(data_type, data):
        count = counter[0]
        counter[0] += 1
        if not cmd.put(message(CHANNEL_MACHINE, count, data_type, data)):
            fail("the command ring is full")
        pulse(args.root, IRQ_GPIO)
        return count

    def receive(count):
        """The joined data of the answer to message `count`."""
        joined = b""
        data_type = None
        while True:
            buffer = ack.take()
            if buffer is None:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    fail("no answer to message %d" % count)
                irq.settimeout(remaining)
                try:
                    irq.recv(16)
                except socket.timeout:
                    fail("no interrupt for the answer to message %d" % count)
                continue
            part = unpack(buffer)
            if part["count"] != count or part["channel"] != CHANNEL_MACHINE:
                fail("answer on channel %d for message %d, expected message %d"
                     % (part["channel"], part["count"], count))
            joined += part["data"]
            data_type = part["type"]
            if part["part"] == part["parts"]:
                return data_type, joined

    count = send(0, b"#6\r\n")
    data_type, data = receive(count)
    text = data.split(b"\0", 1)[0].decode().replace("\r\n", "")
    if data_type != 0:
        fail("the answer to #6 has data type %d" % data_type)
    payload, _, checksum = text.rpartition(" ")
    expected = zlib.crc32((payload + " ").encode())
    try:
        received = int(checksum, 16)
    except ValueError:
        fail("checksum %r is not hexadecimal" % checksum)
    if received != expected:
        fail("checksum %x, computed %x over %r" % (received, expected, payload + " "))
    say("checksum %s matches zlib.crc32" % checksum)
    if payload != "OK " + args.expect_version:
        say("FAIL #6 answered %r, expected %r" % (payload, "OK " + args.expect_version))
        ok = False
    else:
        say("#6 answered %r" % payload)

    count = send(3, b"")
    data_type, data = receive(count)
    if data_type != 3 or len(data) != HWSTATE_LENGTH:
        say("FAIL the hardware state came as data type %d with %d bytes" % (data_type, len(data)))
        ok = False
    elif args.expect_hwstate is not None and data != bytes.fromhex(args.expect_hwstate):
        say("FAIL hardware state %s, expected %s" % (data.hex(), args.expect_hwstate))
        ok = False
    else:
        say("hardware state " + data.hex())

    region.set_word(TABLE_OFFSET + T_STATUS, 0)
    pulse(args.root, RESET_GPIO)
    irq.close()
    os.unlink(path)
    say("link down")
    return 0 if ok else 1


def main():
    if sys.byteorder != "little":
        fail("the region's words are little-endian; this peer reads them as native words")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="role", required=True)
    mb = sub.add_parser("microblaze")
    mb.add_argument("--root", required=True)
    mb.add_argument("--irq")
    mb.add_argument("--version", required=True)
    mb.add_argument("--hwstate", required=True)
    mb.add_argument("--pv-type", type=int, default=2)
    mb.add_argument("--pv")
    mb.add_argument("--timeout", type=float, default=20.0)
    lx = sub.add_parser("linux")
    lx.add_argument("--root", required=True)
    lx.add_argument("--irq")
    lx.add_argument("--expect-version", required=True)
    lx.add_argument("--expect-hwstate")
    lx.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args()
    return microblaze(args) if args.role == "microblaze" else linux(args)


if __name__ == "__main__":
    sys.exit(main())
