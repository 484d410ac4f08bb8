"""Self-test of the switch-unit peer: telnet escaping, frame parsing, the
devices and the contact model, faults, and one served exchange over TCP.

    python3 -m unittest discover -s tools/swunitsim
"""

import asyncio
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import swunit_peer as peer  # noqa: E402


def read_frame(slave, count):
    return bytes([0x02, 0x00, 0x07, 0x03, slave, 0x00, 0x52, count >> 8, count & 0xFF, 0x03])


def write_frame(slave, data):
    length = 7 + len(data)
    return bytes([0x02, length >> 8, length & 0xFF, 0x03, slave, 0x00, 0x57, len(data) >> 8, len(data) & 0xFF]) \
        + bytes(data) + b"\x03"


class FakeClock:
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


class TelnetEscaping(unittest.TestCase):
    def test_data_byte_255_is_doubled_and_nothing_else_changes(self):
        self.assertEqual(peer.telnet_encode(b"\x06\x00\xff\x1b\xff"), b"\x06\x00\xff\xff\x1b\xff\xff")
        self.assertEqual(peer.telnet_encode(b""), b"")

    def test_decoder_keeps_esc_takes_iac_iac_as_255_and_drops_commands(self):
        rows = [
            ([b"\x1b[A"], b"\x1b[A", []),
            ([b"A\xff\xffB"], b"A\xffB", []),
            ([b"A\xff", b"\xffB"], b"A\xffB", []),          # IAC IAC over two reads
            ([b"\xff\xfb\x01C"], b"C", [(0xFB, 1)]),         # IAC WILL ECHO
            ([b"\xff", b"\xfd", b"\x03D"], b"D", [(0xFD, 3)]),
            ([b"\xff\xfa\x18\x01\xff\xf0E"], b"E", []),      # a subnegotiation
            ([b"\xff\xf1F"], b"F", [(0xF1,)]),               # NOP
        ]
        for chunks, data, commands in rows:
            with self.subTest(chunks=chunks):
                decoder = peer.TelnetDecoder()
                self.assertEqual(b"".join(decoder.feed(c) for c in chunks), data)
                self.assertEqual(decoder.commands, commands)


class FrameParsing(unittest.TestCase):
    def test_golden_frames_of_the_controller(self):
        rows = [
            ("0200070357005200 2c03", "eeprom.R", 0x2C, ""),
            ("0200070323005200 0103", "expander2.R", 1, ""),
            ("02000a0327005700 0306000003", "expander1.W", 3, "060000"),
            ("0200070327005700 0003", "expander1.W", 0, ""),
        ]
        for text, kind, count, data in rows:
            with self.subTest(frame=text):
                events = peer.FrameParser().feed(bytes.fromhex(text.replace(" ", "")))
                self.assertEqual([e[0] for e in events], ["frame"])
                frame = events[0][1]
                self.assertEqual((frame.kind, frame.count, frame.data.hex()), (kind, count, data))

    def test_frames_split_byte_by_byte_and_back_to_back(self):
        stream = write_frame(0x57, [0, 0]) + read_frame(0x57, 44) + write_frame(0x23, [0x06, 0x00, 0xFF])
        parser = peer.FrameParser()
        events = []
        for byte in stream:
            events += parser.feed(bytes([byte]))
        self.assertEqual([e[1].kind for e in events], ["eeprom.W", "eeprom.R", "expander2.W"])
        self.assertEqual(events[2][1].data, b"\x06\x00\xff")

    def test_a_long_write_carries_its_length_high_byte_first(self):
        data = bytes(range(256)) + bytes(44)
        raw = write_frame(0x27, data)
        self.assertEqual(raw[1:3], b"\x01\x33")
        self.assertEqual(raw[7:9], b"\x01\x2c")
        (event,) = peer.FrameParser().feed(raw)
        self.assertEqual(event[1].data, data)

    def test_junk_and_broken_frames(self):
        rows = [
            ("41420200070357005200 2c03", ["junk", "frame"]),
            ("0200080357005200 2c0003", ["bad"]),              # a read with data
            ("0200070457005200 2c03", ["bad"]),                # first mark
            ("0200070357005200 2c04", ["bad"]),                # last mark
            ("0200070357005800 2c03", ["bad"]),                # command X
            ("02000a0327005700 0206000003", ["bad"]),          # data length 2, frame length 10
            ("0200070357005200 0003", ["bad"]),                # a read of nothing
            ("020006035700520003", ["bad"]),                   # frame length 6
            ("02ffff", ["junk", "junk"]),                      # noise length: 02 skipped, then ff ff
        ]
        for text, kinds in rows:
            with self.subTest(frame=text):
                events = peer.FrameParser().feed(bytes.fromhex(text.replace(" ", "")))
                self.assertEqual([e[0] for e in events], kinds)


class Devices(unittest.TestCase):
    def test_expander_registers_pointer_pairs_and_read_back(self):
        expander = peer.Expander(lambda: (0xA5, 0x3C))
        self.assertEqual(expander.read(2), b"\xa5\x3c")                 # power-on: all inputs
        expander.write(b"\x06\x00\xff")                                 # port 0 out, port 1 in
        expander.write(b"\x02\x12\x34")                                 # output 0, output 1
        self.assertEqual(expander.driven(0), 0x12)
        self.assertEqual(expander.driven(1), 0x00)
        expander.write(b"\x02")
        self.assertEqual(expander.read(3), b"\x12\x34\x12")             # alternates within the pair
        expander.write(b"\x00")
        self.assertEqual(expander.read(2), b"\x12\x3c")                 # outputs read back, inputs outside
        expander.write(b"\x05\xff")
        expander.write(b"\x01")
        self.assertEqual(expander.read(1), b"\xc3")                     # polarity inverted
        with self.assertRaises(peer.Refused):
            expander.write(b"\x08\x00")

    def test_eeprom_address_write_then_read_wraps(self):
        eeprom = peer.Eeprom(bytes(range(8)))
        eeprom.write(b"\x00\x06")
        self.assertEqual(eeprom.read(4), b"\x06\x07\x00\x01")
        eeprom.write(b"\x00\x02\xaa")
        self.assertEqual(eeprom.image[2], 0xAA)
        self.assertEqual(eeprom.read(2), b"\x03\x04")
        with self.assertRaises(peer.Refused):
            eeprom.write(b"\x00")

    def test_default_image_has_its_ident_block_in_the_first_44_bytes(self):
        unit = peer.Unit()
        self.assertEqual(unit.answer(peer.Frame(write_frame(0x57, [0, 0]))), b"\x06\x57")
        answer = unit.answer(peer.Frame(read_frame(0x57, 44)))
        self.assertEqual(answer[:2], b"\x06\x52")
        image = answer[2:] + b"\xff\xff"
        parsed = peer.eepimage.parse(image)
        self.assertEqual([b["id"] for b in parsed["blocks"]], [2])
        self.assertTrue(parsed["blocks"][0]["checksumValid"])
        self.assertEqual(unit.ident()["name"], "SWU4")
        self.assertEqual(unit.ident()["serialNumber"], "100234")

    def test_unknown_slave_is_refused(self):
        self.assertEqual(peer.Unit().answer(peer.Frame(read_frame(0x50, 1))), b"\x06\x53")


class ContactModel(unittest.TestCase):
    def test_a_switch_reaches_its_position_after_its_delay_and_keeps_it_when_released(self):
        switch = peer.SwitchModel({"1": 2, "2": 1}, delay_ms=15)   # drive patterns of an N-type switch
        switch.drive(2, 10.0)
        self.assertEqual(switch.contacts(10.010), 0b00)
        self.assertEqual(switch.contacts(10.015), 0b10)
        switch.drive(3, 10.1)                                      # release pattern: no move
        self.assertEqual(switch.contacts(11.0), 0b10)
        switch.drive(1, 11.0)
        switch.drive(0, 11.005)                                    # released before the delay ends
        self.assertEqual(switch.contacts(11.020), 0b01)

    def test_unit_contacts_follow_the_output_word_of_both_expanders(self):
        clock = FakeClock()
        unit = peer.Unit({"switches": [{"delayMs": 0}, {"delayMs": 20}, {}, {"delayMs": 5}]}, clock)
        unit.answer(peer.Frame(write_frame(0x27, [0x06, 0x00, 0x00])))
        unit.answer(peer.Frame(write_frame(0x23, [0x06, 0x00, 0xFF])))
        # Switch 0 pattern 1, switch 1 pattern 2 (bits 6-11), switch 3 pattern 2 (bits 18-23).
        word = 0x01 | (0x02 << 6) | (0x02 << 18)
        unit.answer(peer.Frame(write_frame(0x27, [0x02, word & 0xFF, (word >> 8) & 0xFF])))
        unit.answer(peer.Frame(write_frame(0x23, [0x02, word >> 16])))
        self.assertEqual(unit.word(), word)
        unit.answer(peer.Frame(write_frame(0x23, [0x01])))
        self.assertEqual(unit.answer(peer.Frame(read_frame(0x23, 1))), b"\x06\x52\x02")
        clock.now += 0.020
        unit.answer(peer.Frame(write_frame(0x23, [0x01])))
        self.assertEqual(unit.answer(peer.Frame(read_frame(0x23, 1))), b"\x06\x52" + bytes([0x02 | 0x04 | 0x40]))
        self.assertEqual(unit.state()["positions"], [1, 2, 0, 2])

    def test_pins_configured_as_inputs_drive_nothing(self):
        unit = peer.Unit({"switches": [{"delayMs": 0}]}, FakeClock())
        unit.answer(peer.Frame(write_frame(0x27, [0x02, 0x01, 0x00])))
        self.assertEqual(unit.word(), 0)
        self.assertEqual(unit.contacts(), 0)


class FaultsAndPieces(unittest.TestCase):
    def test_a_fault_counts_down_and_any_covers_the_rest(self):
        faults = peer.Faults({"eeprom.R": {"refuse": True, "times": 2}, "any": {"silent": True}})
        self.assertEqual(faults.take("eeprom.R")[0], "eeprom.R")
        self.assertEqual(faults.take("eeprom.R")[0], "eeprom.R")
        self.assertEqual(faults.take("eeprom.R")[0], "any")
        faults.clear()
        self.assertEqual(faults.take("eeprom.R"), (None, None))

    def test_bad_faults_are_refused(self):
        for fault in ({"refuze": True}, {"delayMs": -1}, {"times": 0}, {"split": [1, "a"]}, []):
            with self.subTest(fault=fault):
                with self.assertRaises(peer.ScenarioError):
                    peer.Faults().set("any", fault)

    def test_pieces_cut_the_wire_bytes_at_the_offsets(self):
        wire = peer.telnet_encode(b"\x06\x52\xff\x01")
        self.assertEqual(peer.pieces(wire, [3]), [b"\x06\x52\xff", b"\xff\x01"])
        self.assertEqual(peer.pieces(wire, [0, 2, 2, 9]), [b"\x06\x52", b"\xff\xff\x01"])


class Served(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.log = tempfile.NamedTemporaryFile("r", suffix=".jsonl")
        self.peer = peer.Peer(peer.Unit({"eeprom": {"windowSize": 8, "blocks": [], "fill": 255}}), peer.Faults(),
                              self.log.name)
        self.server = await asyncio.start_server(self.peer.on_i2c, "127.0.0.1", 0)
        port = self.server.sockets[0].getsockname()[1]
        self.reader, self.writer = await asyncio.open_connection("127.0.0.1", port)

    async def asyncTearDown(self):
        self.writer.close()
        await self.writer.wait_closed()
        # The peer's side ends on the end of the stream, not by cancelling.
        for _ in range(500):
            if not self.peer.writers:
                break
            await asyncio.sleep(0.01)
        self.server.close()
        await self.server.wait_closed()
        self.peer.log_file.close()
        self.log.close()

    async def exchange(self, frame, length):
        self.writer.write(peer.telnet_encode(frame))
        await self.writer.drain()
        return await asyncio.wait_for(self.reader.readexactly(length), 5)

    async def test_answers_escape_255_and_faults_change_them(self):
        self.assertEqual(await self.exchange(write_frame(0x57, [0, 0]), 2), b"\x06\x57")
        self.assertEqual(await self.exchange(read_frame(0x57, 2), 6), b"\x06\x52\xff\xff\xff\xff")
        self.peer.faults.set("eeprom.R", {"refuse": True, "times": 1})
        self.assertEqual(await self.exchange(read_frame(0x57, 2), 2), b"\x06\x53")
        self.peer.faults.set("eeprom.W", {"firstByte": 0x15})
        self.assertEqual(await self.exchange(write_frame(0x57, [0, 0]), 2), b"\x15\x57")
        records = json.loads(self.peer.command("FRAMES"))
        self.assertEqual([r["fault"] for r in records], [None, None, "eeprom.R", "eeprom.W"])
        self.assertEqual(records[1]["answer"], "0652ffff")
        self.assertEqual([json.loads(line) for line in self.log.read().splitlines()], records)

    async def test_a_data_fault_replaces_the_answers_data_and_send_goes_out_unasked(self):
        self.peer.faults.set("expander2.R", {"data": "03", "times": 1})
        self.assertEqual(await self.exchange(read_frame(0x23, 1), 3), b"\x06\x52\x03")
        self.peer.faults.set("expander1.R", {"data": "", "times": 1})
        self.assertEqual(await self.exchange(read_frame(0x27, 2), 2), b"\x06\x52")
        self.assertEqual(self.peer.command("SEND 01ff"), "OK")
        self.assertEqual(await asyncio.wait_for(self.reader.readexactly(3), 5), b"\x01\xff\xff")
        with self.assertRaises(peer.ScenarioError):
            self.peer.faults.set("any", {"data": "0g"})

    async def test_a_closing_fault_ends_the_connection(self):
        self.peer.faults.set("any", {"close": True})
        self.writer.write(read_frame(0x23, 1))
        await self.writer.drain()
        self.assertEqual(await asyncio.wait_for(self.reader.read(), 5), b"")


class Interface(unittest.IsolatedAsyncioTestCase):
    async def serve(self, interface):
        self.peer = peer.Peer(peer.Unit(), peer.Faults(), None, interface)
        self.server = await asyncio.start_server(self.peer.on_interface, "127.0.0.1", 0)
        port = self.server.sockets[0].getsockname()[1]
        self.reader, self.writer = await asyncio.open_connection("127.0.0.1", port)

    async def asyncTearDown(self):
        self.writer.close()
        await self.writer.wait_closed()
        self.server.close()

    async def line(self):
        return await asyncio.wait_for(self.reader.readuntil(b"\r\n"), 5)

    async def test_greets_takes_the_password_and_the_restart_line(self):
        await self.serve({"password": "k7"})
        self.assertEqual(await self.line(), b"SWU interface\r\n")
        self.assertEqual(await asyncio.wait_for(self.reader.readexactly(10), 5), b"password: ")
        self.writer.write(b"k7\r\n")
        self.assertEqual(await self.line(), b"password accepted\r\n")
        self.writer.write(b"r\r")
        self.assertEqual(await self.line(), b"restarting interface\r\n")
        self.assertEqual(json.loads(self.peer.command("INTERFACE")), ["k7", "r"])

    async def test_an_echoing_interface_sends_the_bytes_back_before_its_answer(self):
        await self.serve({"password": "k7", "echo": True})
        await self.line()
        self.writer.write(b"k7\r")
        self.assertEqual(await asyncio.wait_for(self.reader.readuntil(b"accepted\r\n"), 5),
                         b"password: k7\rpassword accepted\r\n")

    async def test_a_wrong_password_is_answered_and_a_silent_interface_answers_nothing(self):
        await self.serve({"password": "k7"})
        await self.line()
        self.writer.write(b"xx\r")
        self.assertEqual(await asyncio.wait_for(self.reader.readuntil(b"wrong\r\n"), 5),
                         b"password: password wrong\r\n")
        self.writer.close()
        self.server.close()
        await self.serve({"silent": True})
        self.writer.write(b"ab\r")
        with self.assertRaises(asyncio.TimeoutError):
            await asyncio.wait_for(self.reader.read(1), 0.3)
        self.assertEqual(json.loads(self.peer.command("INTERFACE")), ["ab"])


if __name__ == "__main__":
    unittest.main()
