#!/usr/bin/env python3
"""Checks text answers captured from the simulator against an independent
CRC-32 (zlib.crc32), reading the 1,024-byte messages from their layout.

    check_text_answers.py FILE PAYLOAD...

FILE holds whole messages back to back. Parts of one answer (same msgCnt,
msgPart 1..msgPartSum) are joined; every "\\r\\n" is removed; the checksum is
the text after the last blank and must be the lower-case hexadecimal CRC-32
of everything before it, the blank included. The payloads (text before the
blank) must equal the PAYLOAD arguments in order.
"""

import re
import struct
import sys
import zlib

MESSAGE = 1024
HEADER = struct.Struct("<BHBBHH")  # channel, msgCnt, part, partSum, dataType, dataSize


def answers(raw):
    if len(raw) % MESSAGE != 0 or not raw:
        raise ValueError("%d bytes are no whole number of messages" % len(raw))
    current = b""
    for offset in range(0, len(raw), MESSAGE):
        channel, count, part, parts, data_type, size = HEADER.unpack_from(raw, offset)
        if data_type != 0:
            raise ValueError("message %d is of data type %d, not text" % (count, data_type))
        current += raw[offset + HEADER.size: offset + HEADER.size + min(size, MESSAGE - HEADER.size)]
        if part == parts:
            yield count, current
            current = b""
    if current:
        raise ValueError("the last answer misses its last part")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    expected = sys.argv[2:]
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    seen = []
    for count, data in answers(raw):
        text = data.replace(b"\r\n", b"")
        blank = text.rfind(b" ")
        if blank < 0:
            print("answer %d has no checksum: %r" % (count, text))
            return 1
        checksum = text[blank + 1:].decode("ascii", "replace")
        if not re.fullmatch(r"[0-9a-f]+", checksum):
            print("answer %d: checksum %r is not lower-case hexadecimal" % (count, checksum))
            return 1
        computed = zlib.crc32(text[:blank + 1]) & 0xFFFFFFFF
        if int(checksum, 16) != computed:
            print("answer %d: checksum %s, zlib.crc32 gives %x" % (count, checksum, computed))
            return 1
        payload = text[:blank].decode("latin-1")
        print("answer %d: %r checksum %s agrees" % (count, payload, checksum))
        seen.append(payload)
    if seen != expected:
        print("payloads %r, expected %r" % (seen, expected))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
