#!/usr/bin/env python3
"""Our external RF switch unit on the PC, for the tests of the switch-unit code
and the simulated run.

The unit listens on two TCP ports on one address:

  I2c    telnet byte stream carrying request frames for the unit's I2C
         devices (two I/O expanders and the type-plate EEPROM) and the answers
  TtlIo  telnet byte stream of raw bytes; 01 01 switches the supply of the RF
         switches on. The bytes are logged, never answered.

on a third port the unit's interface (see Interface below), and on a control
port on 127.0.0.1 (one command a line, one answer line). At start it prints
"PORTS <i2c port> <ttlio port> <interface port> <control port>" and serves
until it is killed.

Telnet data rules (both directions, binary data): a data byte 255 goes as
IAC IAC; IAC with a command byte (and an option byte after WILL, WONT, DO,
DONT; IAC SB ... IAC SE) is a command and no data; every other byte, ESC
included, is data. The unit itself negotiates nothing.

Request frame (two-byte numbers high byte first):
  02, frame length L (2 bytes: the bytes after this field), 03, slave address,
  a byte (always 00 from the controller), command 52 "R" or 57 "W",
  count (2 bytes: bytes to read, or the number of data bytes n), n data bytes
  (write only), 03.  L is 7 for a read and 7 + n for a write.
Answer: 06, then the command byte when carried out or 53 "S" when refused,
then for a read the bytes read. Bytes before a 02 are skipped; a frame with
wrong marks, length or command, a read of nothing, a slave that is not there
and a register that does not exist are refused (06 53). A frame length
above 4096 is taken as noise: its 02 is skipped.

The devices:
  0x27 Expander1, 0x23 Expander2: 16-bit I/O expanders. The first data byte
       of a write selects the register (0/1 input ports, 2/3 output ports,
       4/5 polarity inversion, 6/7 configuration, a set bit an input); the
       further bytes go to the following register, alternating within the
       pair (2, 3, 2, ...); a read starts at the selected register and
       alternates the same way. An input register reads the output bit of a
       pin configured as output, the outside level of an input pin, each bit
       inverted where its polarity bit is set. At power-on every pin is an
       input, outputs 0xFF.
       The outside level of Expander2 port 1 is the switches' position
       contacts; the other inputs read 0xFF.
  0x57 EEPROM: 16-bit address (high byte first) from the first two data
       bytes of a write, further bytes stored from there; a read returns bytes
       from the address on and advances it, wrapping at the end.

Switches: the output word is Expander1 port 0 (bits 0-7), Expander1 port 1
(8-15), Expander2 port 0 (16-23), pins configured as inputs reading 0 (they
drive nothing). Switch n (0-3) takes bits 6n to 6n + 5 as its drive pattern.
When its pattern changes to the pattern of one of its positions, the switch
reaches that position its delay later, even if the pattern is released
before; other patterns (release, 0) leave the position. Contacts in Expander2
port 1: bits 2n, 2n + 1 of switch n are 0b10 in position 1, 0b01 in position
2, 0b00 in any other position or while none is known.

Interface: a text interface of lines ended by CR (an LF is ignored). On
connect it sends "SWU interface" and "password: " (lines ended CR LF). The
first line is the password: "password accepted" or "password wrong"; after an
accepted one the line "r" is answered "restarting interface", any other line
"unknown command". Every line received is logged (INTERFACE).

Scenario (--scenario FILE or --scenario-json TEXT), every key optional:
  {"eeprom": <eepimage.py description of the EEPROM image>,
   "switches": [{"patterns": {"1": 1, "2": 2}, "delayMs": 10,
                 "position": 0}, ...]   (up to 4; the rest as this default),
   "faults": {"<request>": <fault>, ...},
   "interface": {"password": "ab", "silent": false, "echo": false}}
                            silent: the interface answers nothing; echo:
                            it sends back every byte it receives first
The default EEPROM is a 256-byte 16-bit image whose ident block fills the
first 44 bytes.

Faults, per request kind "<device>.<R|W>" with device expander1, expander2 or
eeprom, or "any" for every request without a fault of its own:
  {"refuse": true}          answer 06 53, the request is not carried out
  {"firstByte": n}          the answer's first byte is n
  {"data": "hex"}           the bytes after 06 and the command byte are
                            these (a read's data, or bytes after a write's)
  {"split": [o1, o2, ...], "splitDelayMs": 50}
                            the answer's bytes as they go on the wire (IAC
                            doubled) in pieces cut at these offsets, with a
                            pause between them
  {"silent": true}          no answer (the request is carried out)
  {"delayMs": n}            the answer after n ms; requests behind it wait
  {"close": true}           the connection is closed instead of an answer
  "times": n                only for the next n such requests (default: all)

Control commands:
  FRAMES                    JSON list of the records of the I2c frames since
                            CLEAR (see the log below)
  TTL                       the TtlIo data bytes since CLEAR, as hex
  RECORDS                   JSON list of the records of both connections
                            since CLEAR, in the order they came
  CLEAR                     forget frames and TtlIo bytes              OK
  FAULT <request> <json>    set the fault of a request kind            OK
  NOFAULTS                  remove every fault                         OK
  IDENT                     JSON of the ident block of the EEPROM image,
                            decoded as eepimage.py decodes it
  IMAGE                     the EEPROM image as hex
  STATE                     JSON: output word, contact byte, positions,
                            supply on
  POSITION <switch> <pos>   put a switch into a position (0: none)     OK
  CONNS                     connections accepted so far: "<i2c> <ttlio>"
  OPEN                      connections open now: "<i2c> <ttlio>"
  DROP                      close the open connections                 OK
  SEND <hex>                send these data bytes on the open I2c
                            connections, outside any answer            OK
  INTERFACE                 JSON list of the lines the interface received

Log (--log FILE): one JSON object a line for every frame received on I2c
({"conn": "i2c", "frame": hex, "device", "command", "byte", "count", "data",
"fault", "answer": hex or null} or {"conn": "i2c", "bad": hex, "reason"})
and every piece of data on TtlIo ({"conn": "ttlio", "data": hex}), written
once the frame has been answered.
"""

import argparse
import asyncio
import json
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "eepromimage"))
import eepimage  # noqa: E402  (beside this tool in the source tree)

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240

STX, MARK = 0x02, 0x03
READ, WRITE = 0x52, 0x57
ACK, REFUSED = 0x06, 0x53
FRAME_OVERHEAD = 7
LONGEST_FRAME = 4096

DEVICES = {0x27: "expander1", 0x23: "expander2", 0x57: "eeprom"}
SWITCH_COUNT = 4
PATTERN_BITS = 6
CONTACT_PAIRS = {1: 0b10, 2: 0b01}

DEFAULT_EEPROM = {
    "windowSize": 256,
    "alignment": 16,
    "blocks": [{
        "type": "ident", "name": "SWU4", "partNumber": "5012.3456", "variant": 2, "hwCode": 1,
        "productIndex": "01.00", "serialNumber": 100234, "productDate": "2023-06-14", "readCode": 0,
        "testInstruction": "01.00",
    }],
}
DEFAULT_SWITCH = {"patterns": {"1": 1, "2": 2}, "delayMs": 10, "position": 0}


class ScenarioError(Exception):
    pass


# --- telnet ------------------------------------------------------------------

def telnet_encode(data):
    """Data bytes as they go on the wire: 255 doubled."""
    return bytes(data).replace(b"\xff", b"\xff\xff")


class TelnetDecoder:
    """Data bytes and commands of a telnet byte stream, chunk by chunk."""

    def __init__(self):
        self.state = "data"
        self.verb = None
        self.commands = []

    def feed(self, chunk):
        data = bytearray()
        for byte in chunk:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    data.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    data.append(IAC)
                    self.state = "data"
                elif byte in (WILL, WONT, DO, DONT):
                    self.verb = byte
                    self.state = "option"
                elif byte == SB:
                    self.state = "sb"
                else:
                    self.commands.append((byte,))
                    self.state = "data"
            elif self.state == "option":
                self.commands.append((self.verb, byte))
                self.state = "data"
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if byte == SE else "sb"
        return bytes(data)


# --- frames ------------------------------------------------------------------

class Frame:
    def __init__(self, raw):
        self.raw = bytes(raw)
        self.slave = raw[4]
        self.byte = raw[5]
        self.command = raw[6]
        self.count = (raw[7] << 8) | raw[8]
        self.data = bytes(raw[9:-1])

    @property
    def device(self):
        return DEVICES.get(self.slave, "0x%02x" % self.slave)

    @property
    def kind(self):
        return "%s.%s" % (self.device, chr(self.command))


class FrameParser:
    """Cuts the data bytes of the I2c connection into request frames.

    feed() returns a list of events: ("frame", Frame), ("junk", bytes) for
    bytes before a frame start, ("bad", bytes, reason) for a delimited frame
    that breaks the format."""

    def __init__(self):
        self.buffer = bytearray()

    def feed(self, data):
        self.buffer += data
        events = []
        while self.buffer:
            if self.buffer[0] != STX:
                start = self.buffer.find(STX)
                cut = len(self.buffer) if start < 0 else start
                events.append(("junk", bytes(self.buffer[:cut])))
                del self.buffer[:cut]
                continue
            if len(self.buffer) < 3:
                break
            length = (self.buffer[1] << 8) | self.buffer[2]
            if length > LONGEST_FRAME:
                events.append(("junk", bytes(self.buffer[:1])))
                del self.buffer[:1]
                continue
            if len(self.buffer) < 3 + length:
                break
            raw = bytes(self.buffer[:3 + length])
            del self.buffer[:3 + length]
            reason = self.check(raw)
            events.append(("bad", raw, reason) if reason else ("frame", Frame(raw)))
        return events

    @staticmethod
    def check(raw):
        length = len(raw) - 3
        if length < FRAME_OVERHEAD:
            return "frame length %d is below %d" % (length, FRAME_OVERHEAD)
        if raw[3] != MARK or raw[-1] != MARK:
            return "marks are not 03"
        command = raw[6]
        count = (raw[7] << 8) | raw[8]
        if command == READ:
            if length != FRAME_OVERHEAD:
                return "a read carries data"
            if count == 0:
                return "a read of nothing"
        elif command == WRITE:
            if count != length - FRAME_OVERHEAD:
                return "data length %d, frame length %d" % (count, length)
        else:
            return "command 0x%02x" % command
        return None


# --- devices -----------------------------------------------------------------

class Refused(Exception):
    pass


class Expander:
    """A 16-bit I/O expander with eight registers in pairs."""

    def __init__(self, inputs=lambda: (0xFF, 0xFF)):
        self.regs = [0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF]
        self.pointer = 0
        self.inputs = inputs  # outside levels of port 0 and port 1

    def driven(self, port):
        """The levels that the port's output pins drive; input pins 0."""
        return self.regs[2 + port] & ~self.regs[6 + port] & 0xFF

    def register(self, index):
        if index < 2:
            outside = self.inputs()[index]
            config = self.regs[6 + index]
            level = (self.regs[2 + index] & ~config) | (outside & config)
            return (level ^ self.regs[4 + index]) & 0xFF
        return self.regs[index]

    def write(self, data):
        if not data:
            return
        if data[0] >= len(self.regs):
            raise Refused()
        self.pointer = data[0]
        for value in data[1:]:
            if self.pointer >= 2:  # input registers ignore writes
                self.regs[self.pointer] = value
            self.pointer ^= 1

    def read(self, count):
        values = bytearray()
        for _ in range(count):
            values.append(self.register(self.pointer))
            self.pointer ^= 1
        return bytes(values)


class Eeprom:
    def __init__(self, image):
        self.image = bytearray(image)
        self.address = 0

    def write(self, data):
        if len(data) < 2:
            raise Refused()
        self.address = ((data[0] << 8) | data[1]) % len(self.image)
        for value in data[2:]:
            self.image[self.address] = value
            self.address = (self.address + 1) % len(self.image)

    def read(self, count):
        values = bytearray()
        for _ in range(count):
            values.append(self.image[self.address])
            self.address = (self.address + 1) % len(self.image)
        return bytes(values)


class SwitchModel:
    """One RF switch: its position follows its drive pattern after a delay.
    Times are seconds of a monotonic clock, passed in, so that the model
    runs without waiting."""

    def __init__(self, patterns=None, delay_ms=10, position=0):
        patterns = DEFAULT_SWITCH["patterns"] if patterns is None else patterns
        self.positions = {}
        for position_text, pattern in patterns.items():
            self.positions[int(pattern) & 0x3F] = int(position_text)
        self.delay = delay_ms / 1000.0
        self.position = position
        self.pattern = 0
        self.pending = None  # (position, due time)

    def drive(self, pattern, now):
        if pattern == self.pattern:
            return
        self.pattern = pattern
        target = self.positions.get(pattern)
        if target is None:
            return
        self.pending = (target, now + self.delay)
        self.settle(now)

    def settle(self, now):
        if self.pending is not None and now >= self.pending[1]:
            self.position = self.pending[0]
            self.pending = None

    def force(self, position):
        self.position = position
        self.pending = None

    def contacts(self, now):
        self.settle(now)
        return CONTACT_PAIRS.get(self.position, 0)


class Unit:
    """The switch unit's devices, without any I/O."""

    def __init__(self, scenario=None, clock=time.monotonic):
        scenario = scenario or {}
        self.clock = clock
        switches = scenario.get("switches", [])
        if not isinstance(switches, list) or len(switches) > SWITCH_COUNT:
            raise ScenarioError("switches must be a list of at most %d" % SWITCH_COUNT)
        self.switches = []
        for entry in switches + [{}] * (SWITCH_COUNT - len(switches)):
            settings = dict(DEFAULT_SWITCH, **entry)
            self.switches.append(SwitchModel(settings["patterns"], settings["delayMs"], settings["position"]))
        try:
            image = eepimage.build(scenario.get("eeprom", DEFAULT_EEPROM))
        except eepimage.DescriptionError as e:
            raise ScenarioError("eeprom: %s" % e)
        self.eeprom = Eeprom(image)
        self.expander1 = Expander()
        self.expander2 = Expander(lambda: (0xFF, self.contacts()))
        self.devices = {0x27: self.expander1, 0x23: self.expander2, 0x57: self.eeprom}
        self.supply = False
        self._ttl_tail = b""

    def word(self):
        return (self.expander1.driven(0) | (self.expander1.driven(1) << 8)
                | (self.expander2.driven(0) << 16))

    def contacts(self):
        now = self.clock()
        value = 0
        for index, switch in enumerate(self.switches):
            value |= switch.contacts(now) << (2 * index)
        return value

    def _drive(self):
        now, word = self.clock(), self.word()
        for index, switch in enumerate(self.switches):
            switch.drive((word >> (PATTERN_BITS * index)) & 0x3F, now)

    def carry_out(self, frame):
        """The answer's data bytes after 06 and the command byte."""
        device = self.devices.get(frame.slave)
        if device is None:
            raise Refused()
        if frame.command == WRITE:
            device.write(frame.data)
            self._drive()
            return b""
        return device.read(frame.count)

    def answer(self, frame):
        try:
            return bytes([ACK, frame.command]) + self.carry_out(frame)
        except Refused:
            return bytes([ACK, REFUSED])

    def ttl(self, data):
        # 01 01 may come split over two reads.
        seen = self._ttl_tail + bytes(data)
        if b"\x01\x01" in seen:
            self.supply = True
        self._ttl_tail = seen[-1:]

    def ident(self):
        result = eepimage.parse(bytes(self.eeprom.image))
        for block in result["blocks"]:
            if block["id"] == 2 and "decoded" in block:
                return block["decoded"]
        return None

    def state(self):
        return {"word": self.word(), "contacts": self.contacts(),
                "positions": [switch.position for switch in self.switches], "supply": self.supply}


# --- faults ------------------------------------------------------------------

FAULT_KEYS = {"refuse", "firstByte", "data", "split", "splitDelayMs", "silent", "delayMs", "close", "times"}


def check_fault(fault):
    if not isinstance(fault, dict) or not set(fault) <= FAULT_KEYS:
        raise ScenarioError("a fault is an object of %s" % ", ".join(sorted(FAULT_KEYS)))
    for key in ("firstByte", "splitDelayMs", "delayMs", "times"):
        if key in fault and (isinstance(fault[key], bool) or not isinstance(fault[key], int) or fault[key] < 0):
            raise ScenarioError("%s must be a number of 0 or more" % key)
    if fault.get("times") == 0:
        raise ScenarioError("times must be 1 or more")
    if "data" in fault:
        try:
            bytes.fromhex(fault["data"])
        except (TypeError, ValueError):
            raise ScenarioError("data must be hex text")
    split = fault.get("split", [])
    if not isinstance(split, list) or not all(isinstance(o, int) and not isinstance(o, bool) for o in split):
        raise ScenarioError("split must be a list of offsets")
    return fault


class Faults:
    def __init__(self, faults=None):
        self.faults = {}
        for kind, fault in (faults or {}).items():
            self.set(kind, fault)

    def set(self, kind, fault):
        self.faults[kind] = dict(check_fault(fault))

    def clear(self):
        self.faults.clear()

    def take(self, kind):
        """The fault for a request of this kind, counting it; None if none."""
        key = kind if kind in self.faults else "any" if "any" in self.faults else None
        if key is None:
            return None, None
        fault = self.faults[key]
        if "times" in fault:
            fault["times"] -= 1
            if fault["times"] <= 0:
                del self.faults[key]
        return key, fault


def pieces(wire, offsets):
    """The wire bytes cut at the given offsets (out-of-range ones ignored)."""
    result, start = [], 0
    for offset in sorted(set(offsets)):
        if start < offset < len(wire):
            result.append(wire[start:offset])
            start = offset
    result.append(wire[start:])
    return result


# --- the servers -------------------------------------------------------------

class Peer:
    def __init__(self, unit, faults, log_path=None, interface=None):
        self.unit = unit
        self.faults = faults
        interface = interface or {}
        if not isinstance(interface, dict) or not set(interface) <= {"password", "silent", "echo"}:
            raise ScenarioError("interface is an object of password, silent, echo")
        self.interface_password = str(interface.get("password", "ab"))
        self.interface_silent = bool(interface.get("silent", False))
        self.interface_echo = bool(interface.get("echo", False))
        self.interface_lines = []
        self.i2c_writers = set()
        self.records = []
        self.ttl_data = bytearray()
        self.connections = {"i2c": 0, "ttlio": 0, "interface": 0}
        self.open = {"i2c": 0, "ttlio": 0, "interface": 0}
        self.writers = set()
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None

    def _log(self, record):
        if self.log_file is not None:
            self.log_file.write(json.dumps(record, sort_keys=True) + "\n")
            self.log_file.flush()

    async def _serve(self, conn, reader, writer, handle):
        self.connections[conn] += 1
        self.open[conn] += 1
        sock = writer.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.writers.add(writer)
        decoder = TelnetDecoder()
        try:
            while True:
                chunk = await reader.read(4096)
                if not chunk:
                    break
                if not await handle(decoder.feed(chunk), writer):
                    break
        except ConnectionError:
            pass
        finally:
            self.open[conn] -= 1
            self.writers.discard(writer)
            writer.close()

    async def on_i2c(self, reader, writer):
        parser = FrameParser()

        async def handle(data, writer):
            for event in parser.feed(data):
                if not await self._event(event, writer):
                    return False
            return True

        self.i2c_writers.add(writer)
        try:
            await self._serve("i2c", reader, writer, handle)
        finally:
            self.i2c_writers.discard(writer)

    async def on_interface(self, reader, writer):
        state = {"line": bytearray(), "accepted": False}

        def say(text):
            if not self.interface_silent:
                writer.write(telnet_encode((text + "\r\n").encode("latin-1")))

        async def handle(data, writer):
            if self.interface_echo and not self.interface_silent:
                writer.write(telnet_encode(data))
            for byte in data:
                if byte == 0x0A:
                    continue
                if byte != 0x0D:
                    state["line"].append(byte)
                    continue
                line = state["line"].decode("latin-1")
                state["line"] = bytearray()
                self.interface_lines.append(line)
                if not state["accepted"]:
                    state["accepted"] = line == self.interface_password
                    say("password accepted" if state["accepted"] else "password wrong")
                elif line == "r":
                    say("restarting interface")
                else:
                    say("unknown command")
            await writer.drain()
            return True

        say("SWU interface")
        if not self.interface_silent:
            writer.write(b"password: ")
        await self._serve("interface", reader, writer, handle)

    async def on_ttl(self, reader, writer):
        async def handle(data, writer):
            if data:
                self.ttl_data += data
                self.unit.ttl(data)
                record = {"conn": "ttlio", "data": data.hex()}
                self.records.append(record)
                self._log(record)
            return True

        await self._serve("ttlio", reader, writer, handle)

    async def _event(self, event, writer):
        """Answers one event; False when the connection is to end."""
        if event[0] == "junk":
            record = {"conn": "i2c", "bad": event[1].hex(), "reason": "no frame start"}
            self.records.append(record)
            self._log(record)
            return True
        if event[0] == "bad":
            record = {"conn": "i2c", "bad": event[1].hex(), "reason": event[2]}
            self.records.append(record)
            await self._send(writer, bytes([ACK, REFUSED]), {}, record)
            return True

        frame = event[1]
        record = {"conn": "i2c", "frame": frame.raw.hex(), "device": frame.device, "command": chr(frame.command),
                  "byte": frame.byte, "count": frame.count, "data": frame.data.hex(), "fault": None,
                  "answer": None}
        self.records.append(record)
        name, fault = self.faults.take(frame.kind)
        fault = fault or {}
        record["fault"] = name
        if fault.get("close"):
            self._log(record)
            return False
        if fault.get("refuse"):
            answer = bytes([ACK, REFUSED])
        else:
            answer = self.unit.answer(frame)
        if "data" in fault:
            answer = answer[:2] + bytes.fromhex(fault["data"])
        if "firstByte" in fault:
            answer = bytes([fault["firstByte"] & 0xFF]) + answer[1:]
        if fault.get("silent"):
            self._log(record)
            return True
        await self._send(writer, answer, fault, record)
        return True

    async def _send(self, writer, answer, fault, record):
        if fault.get("delayMs"):
            await asyncio.sleep(fault["delayMs"] / 1000.0)
        wire = telnet_encode(answer)
        parts = pieces(wire, fault.get("split", []))
        for index, part in enumerate(parts):
            if index > 0:
                await asyncio.sleep(fault.get("splitDelayMs", 50) / 1000.0)
            writer.write(part)
            await writer.drain()
        record["answer"] = answer.hex()
        self._log(record)

    def command(self, line):
        words = line.split(None, 2)
        if not words:
            return "ERR empty"
        verb, args = words[0].upper(), words[1:]
        try:
            if verb == "FRAMES":
                return json.dumps([r for r in self.records if r["conn"] == "i2c"], sort_keys=True)
            if verb == "RECORDS":
                return json.dumps(self.records, sort_keys=True)
            if verb == "TTL":
                return self.ttl_data.hex()
            if verb == "CLEAR":
                self.records.clear()
                self.ttl_data.clear()
                return "OK"
            if verb == "FAULT" and len(args) == 2:
                self.faults.set(args[0], json.loads(args[1]))
                return "OK"
            if verb == "NOFAULTS":
                self.faults.clear()
                return "OK"
            if verb == "IDENT":
                return json.dumps(self.unit.ident(), sort_keys=True)
            if verb == "IMAGE":
                return bytes(self.unit.eeprom.image).hex()
            if verb == "STATE":
                return json.dumps(self.unit.state(), sort_keys=True)
            if verb == "POSITION" and len(args) == 2:
                self.unit.switches[int(args[0])].force(int(args[1]))
                return "OK"
            if verb == "OPEN":
                return "%d %d" % (self.open["i2c"], self.open["ttlio"])
            if verb == "CONNS":
                return "%d %d" % (self.connections["i2c"], self.connections["ttlio"])
            if verb == "DROP":
                for writer in list(self.writers):
                    writer.close()
                return "OK"
            if verb == "SEND" and len(args) == 1:
                data = bytes.fromhex(args[0])
                for writer in list(self.i2c_writers):
                    writer.write(telnet_encode(data))
                return "OK"
            if verb == "INTERFACE":
                return json.dumps(self.interface_lines)
        except (ValueError, IndexError, ScenarioError) as e:
            return "ERR %s" % e
        return "ERR unknown command " + line

    async def on_control(self, reader, writer):
        while True:
            line = await reader.readline()
            if not line:
                break
            writer.write((self.command(line.decode().strip()) + "\n").encode())
            await writer.drain()
        writer.close()


def load_scenario(options):
    if options.scenario_json is not None:
        text = options.scenario_json
    elif options.scenario is not None:
        with open(options.scenario, encoding="utf-8") as f:
            text = f.read()
    else:
        return {}
    scenario = json.loads(text)
    if not isinstance(scenario, dict):
        raise ScenarioError("the scenario must be a JSON object")
    return scenario


async def serve(options):
    scenario = load_scenario(options)
    peer = Peer(Unit(scenario), Faults(scenario.get("faults")), options.log, scenario.get("interface"))
    i2c = await asyncio.start_server(peer.on_i2c, options.host, options.i2c_port)
    ttl = await asyncio.start_server(peer.on_ttl, options.host, options.ttl_port)
    interface = await asyncio.start_server(peer.on_interface, options.host, options.interface_port)
    control = await asyncio.start_server(peer.on_control, "127.0.0.1", options.control_port)
    ports = [server.sockets[0].getsockname()[1] for server in (i2c, ttl, interface, control)]
    print("PORTS %d %d %d %d" % tuple(ports), flush=True)
    await asyncio.Event().wait()


def main(argv):
    parser = argparse.ArgumentParser(
        description="The external RF switch unit: I2C bridge and TTL output over telnet, with faults on "
                    "request. See the module text for frames, devices, scenario and control commands.")
    parser.add_argument("--host", default="127.0.0.1", help="address of the I2c and TtlIo ports (127.0.0.1)")
    parser.add_argument("--i2c-port", type=int, default=0, help="port of the I2c connection (0: any free one)")
    parser.add_argument("--ttl-port", type=int, default=0, help="port of the TtlIo connection (0: any free one)")
    parser.add_argument("--interface-port", type=int, default=0,
                        help="port of the unit's interface (0: any free one)")
    parser.add_argument("--control-port", type=int, default=0, help="control port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--scenario", help="JSON file: EEPROM image, switches, faults")
    parser.add_argument("--scenario-json", help="the scenario as JSON text")
    parser.add_argument("--log", help="JSON-lines log of every frame received")
    options = parser.parse_args(argv)
    try:
        asyncio.run(serve(options))
    except (OSError, ValueError, ScenarioError) as e:
        sys.stderr.write("swunit_peer: %s\n" % e)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
