#!/usr/bin/env python3
"""Builds block-structured EEPROM images from a JSON description and parses
images back. Used by the tests of the EEPROM and type-plate libraries and for
the simulator's board EEPROMs.

    eepimage.py build DESCRIPTION.json OUT.bin
    eepimage.py parse [--json] IN.bin

The image format
----------------
An image is a chain of blocks from offset 0, each directly behind the one
before, ended by the end marker FF FF. Multi-byte fields are little-endian.
A block starts with a header: id (2 bytes), size (2 bytes, the whole block,
header included) and checksum (2 bytes); an 8-byte header adds 00 00. The
checksum makes the (size div 2) 16-bit words of the block, all but word 2
(the checksum itself), add up with it to 0 modulo 65536; an odd last byte is
not covered.

Ident block 2 starts its data with the alignment word (32: a 32-bit image,
anything else a 16-bit image) and the 32-bit EEPROM size. A reader finds a
block's data at offset 8 for ids 100-399 and for user blocks (10000-32767) of
32-bit images, at offset 6 otherwise, and reads (size - 6) bytes from there.
New blocks get a header of exactly that length. Older writers gave every block
of a 16-bit image a 6-byte header, and the other ids of 32-bit images an
8-byte one; "headerLength" rebuilds such blocks.

The description
---------------
{
  "windowSize": 256,        image length in bytes (required)
  "alignment": 32,          16 (default) or 32: header rule and ident default
  "fill": 255,              byte behind the chain (default 255, erased)
  "endMarker": true,        FF FF behind the last block (default true)
  "blocks": [ ... ]
}
An all-0xFF image: no blocks. An all-zero image: no blocks, "fill": 0,
"endMarker": false.

Every block has "id" (default by "type": ident 2, modification 110,
statistics 300) and optionally "type" (default by id: 2 ident, 110
modification, 300 statistics, else raw) and:
  "headerLength": 6 or 8    instead of the rule for new blocks
  "checksum": "bad" | n     a wrong checksum, or this value
  "size": n                 this size field instead of the real length (0: a
                            zero-size block)
  "cutHeader": n            only the first n (1-5) header bytes; the image
                            ends there (the last block only)
Typed data:
  ident:         "alignment" (default the image's), "eepromSize" (default
                 windowSize), "partNumber" ("1234.5678" or raw), "variant",
                 "hwCode", "productIndex" ("12.34" or raw), "serialNumber",
                 "productDate" ("2021-01-05" or raw), "readCode",
                 "testInstruction" ("12.34" or raw), "name" (at most 13
                 characters); 38 bytes
  modification:  "serviceCodes": up to ten of "circular/action",
                 {"circular": c, "action": a} or a raw number; the rest 0;
                 20 bytes
  statistics:    "hours" and "cycles", or "value" (raw); 4 bytes
  raw:           "data": hex text ("01 02 ff") or a list of byte values
  calibration blocks of the modules (floats are IEEE-754 single precision;
  "version" 0-255, default 1; integers as stored, 16 bits unless said):
  adjValues:     (id 16000, the default type there) "detBias",
                 "detSensitivity", "gainPreAmpSection", "gainSplitterSection";
                 56 bytes: version, detBias, three floats, 41 zeros
  pdCal:         (id 16001, the default type there) "calFwd" and "calRfl",
                 each {"slope", "dBm", "mVolt"}; 66 bytes: version, slope, dBm
                 and mVolt of calFwd, then of calRfl, 41 zeros
  preAmpCdeCal:  (id 16002 of a CDE preamplifier; "type" required: the two
                 layouts of 16002 belong to the board, not to the content)
                 "detBias", "rfAttFor0dBGain" (the stored whole number),
                 "rfIn": {"volt", "dBm"}; 58 bytes: version, detBias,
                 rfAttFor0dBGain, volt, dBm, 45 zeros
  preAmpFgAssemblyCal: (id 16002 of an FG preamplifier; "type" required)
                 "vGateCha3024", "vGateHmc998", "vGateHmc994", "scalePwrInC",
                 "odrRef", "tempRef", "vRef"; 26 bytes: version, the seven in
                 this order, 11 zeros
  preAmpFgCal:   (id 16003, the default type there) "gain0dB", "rfIn":
                 {"volt", "dBm"}; 56 bytes: version, volt, dBm, gain0dB, 43
                 zeros
  parse decodes 16000, 16001 and 16003 by id, 16002 only with
  --board preAmpCde or --board preAmpFg.
  hwOptions:     (id 12001) "options": up to 20 entries, each null (an empty
                 entry) or {"optionNr": n, "partNr": "1234.5678.02", "date":
                 "2024-03-07"}; instead of "partNr" also "partNumber"
                 ("1234.5678" or raw) and "variant" (raw byte); "date" may be
                 raw; 216 bytes: 00 00 00 00, 100, 20, 4 (16-bit), 00,
                 03 05 01 03, 00, then 20 entries of 10 bytes (option number
                 16 bits, part number 32 bits, variant 8 bits, date 16 bits, 00)
  sysSettings:   (id 13000) "version" (default 1), "orderNumber"; 36 bytes:
                 the version byte, the order number (32 bits at offset 1), zeros
  connections:   (ids 13001 devices, 13002 units; "id" required) "connections":
                 up to 32 of {"ipAddress": text, "serialNumber": number or
                 digits, "generation": "Unknown" | "VTA520" | "VTx930" | byte,
                 "ipBytes": hex text of 16 bytes instead of the address};
                 "count" instead of the list's length; 860 bytes: 00 00 00 00,
                 100, count, 15 (16-bit), 00, 03 x 8, 05, 01 x 6, 00, then 32
                 entries of 26 bytes (address 16 bytes: IPv4 for VTA520 and 12
                 zeros, IPv6 for VTx930, zeros for Unknown; serial number 32
                 bits; generation byte; 5 zeros), then 00
  deviceConfigs: (id 13003) "configs": up to 32 of {"enabled": bool,
                 "rfPaths": n, "rfPathGroups": n}; "count" instead of the
                 list's length; 144 bytes: 00 00 00 00, 100, count, 3
                 (16-bit), 00, 01 01 01, 00, then 32 entries (paths, groups,
                 enabled, 00; entries behind the list 01 01 01 00), then 00
  vta520Addrs:   (id 13004) "addresses": up to 32 bytes; 32 bytes
  ampPcb:        (ids 10000-10004, the default type there) an amplifier
                 module's PCB record: "version" (default 1, only its low byte
                 is stored), "partNumber" ("1234.5678" or raw), "variant",
                 "productIndex" ("12.34" or raw), "serialNumber"; raw values
                 may leave the ranges the firmware accepts (a damaged
                 record); 56 bytes: version byte, the PCB (part number 32
                 bits, variant 8 bits, product index 16 bits, serial number
                 32 bits), 44 zeros
  pdPcb:         (id 10000 of a power detector; "type" required) "version"
                 and the PCBs "mc" and "pd", each an object with the fields
                 of ampPcb; 24 bytes: version byte, MC PCB, PD PCB, 00
Every typed block also takes "dataLength": its data cut or zero-padded to
that many bytes (a block shorter than its layout).

ACB configuration blocks (a number wider than its field is a description
error; a byte field takes any byte, so damaged codes can be stored):
  unitConf:      (id 12002) "leadByte" (default 1), "unitType" (byte, default
                 0), "name" (at most 24 characters; 24 leave no NUL); 152
                 bytes: leadByte, 00, type, 24 zeros, name field of 24, zeros
  deviceMasterConf: (id 12003) "leadByte" (default 1), "productType"
                 ("VTA930", "VTL930" or a byte), "name" (at most 12
                 characters); 128 bytes: leadByte, type, 14 zeros, name field
                 of 12, zeros
  rfPathGroups:  (id 12004) "leadByte" (default 1), "groups": up to 32 of
                 {"name" (at most 21 characters), "rfPaths": up to 32 bytes,
                 "noOfRfPaths" (default the list's length)}; groups behind the
                 list are zero; 2,018 bytes: leadByte, 32 groups of 62 (name
                 21, count, 32 path bytes, 8 zeros), 33 zeros
  rfPaths:       (id 12005) "leadByte" (default 1), "paths": up to 32 of
                 {"name" (at most 21 characters), "gainMin", "gainMax"
                 (single precision), "nomPowerWatt",
                 "nomPowerWattWithHighPower" (32 bits), "freqRange": {"type"
                 (a name of undefined A AB BC CDE DE F FG, or a byte),
                 "string" (at most 9 characters, NUL-padded), "start", "stop"
                 (32 bits)}, "pds": up to 4 of {"bus", "module",
                 "unitOfDevice", "values": up to 6 16-bit numbers}, "amps": up
                 to 16 of the same with up to 7 values, "pabs": up to 2 of
                 {"bus", "unitOfDevice", "poti" (16 bits)}, "switchCtrl": up to
                 10 of {"switchControlNo", "switchNo", "switchPosition"},
                 "switchPort": up to 10 of {"unitNo", "switchPortNo",
                 "switchPosition"}, and "counts": {"pds": n, ...} to store
                 other list counts}; 19,310 bytes: leadByte, 32 paths of 594,
                 301 zeros; a path: name 21, gainMin 21, gainMax 25, powers 29
                 and 33, counts 37-41, detectors 42 (15 each), amplifiers 102
                 (17 each), supplies 374 (8 each), start 390, stop 394, string
                 398, type 407, switches 412 (7 each), switch ports 482 (8
                 each), zeros to 594
  limits:        (ids 12100, 12101; "id" default 12100) "leadByte" (default
                 1: valid), "freqRange" (name or byte), "currents": up to 16
                 16-bit numbers, "tempsMax": up to 8 bytes; 54 bytes:
                 leadByte, range, currents at 2, 8 zeros, temperatures at 42,
                 4 zeros
"""

import argparse
import ipaddress
import json
import re
import struct
import sys

END_ID = 0xFFFF
HEADER = 6
IDENT_LENGTH = 38
MODIFICATION_COUNT = 10


class DescriptionError(Exception):
    pass


# --- block kinds and the data offset ---------------------------------------

def kind_of(block_id):
    if 2 <= block_id < 100:
        return "ident"
    if 100 <= block_id < 200:
        return "modification"
    if 200 <= block_id < 300:
        return "service"
    if 300 <= block_id < 400:
        return "statistic"
    if 10000 <= block_id < 32768:
        return "user"
    if block_id == END_ID:
        return "end"
    return "other"


def data_offset(block_id, alignment):
    """Where a reader finds the data; also the header length of new blocks."""
    if 100 <= block_id < 400:
        return 8
    if 10000 <= block_id < 32768 and alignment == 32:
        return 8
    return 6


def checksum_of(block):
    words = len(block) // 2
    total = 0
    for i in range(words):
        if i != 2:
            total += block[2 * i] | (block[2 * i + 1] << 8)
    return (0x10000 - (total & 0xFFFF)) & 0xFFFF


# --- value encodings ---------------------------------------------------------

def _int(value, what, maximum):
    if isinstance(value, bool) or not isinstance(value, int):
        raise DescriptionError("%s must be a number, not %r" % (what, value))
    if value < 0 or value > maximum:
        raise DescriptionError("%s %d is outside 0..%d" % (what, value, maximum))
    return value


def encode_pair(value, step, what):
    digits = len(str(step)) - 1
    maximum = step * step - 1
    if isinstance(value, str):
        m = re.fullmatch(r"(\d{%d})\.(\d{%d})" % (digits, digits), value)
        if not m:
            raise DescriptionError("%s %r is not of the form %s.%s" % (what, value, "x" * digits, "x" * digits))
        return int(m.group(1)) * step + int(m.group(2))
    return _int(value, what, maximum)


def decode_pair(value, step):
    digits = len(str(step)) - 1
    return "%0*d.%0*d" % (digits, value // step, digits, value % step)


def encode_date(value):
    if isinstance(value, str):
        m = re.fullmatch(r"(\d{4})-(\d{1,2})-(\d{1,2})", value)
        if not m:
            raise DescriptionError("productDate %r is not yyyy-mm-dd" % value)
        year, month, day = (int(g) for g in m.groups())
        if not 1980 <= year <= 2107 or not 1 <= month <= 12 or not 1 <= day <= 31:
            raise DescriptionError("productDate %r is out of range" % value)
        return ((year - 1980) << 9) | (month << 5) | day
    return _int(value, "productDate", 0xFFFF)


def decode_date(value):
    return "%d-%02d-%02d" % ((value >> 9) + 1980, (value >> 5) & 0x0F, value & 0x1F)


def decode_serial(value):
    if value > 999999:
        return "%d/%d" % (value // 1000, value % 100)
    if value == 0:
        return "000000"
    return str(value)


def encode_service_code(value):
    if isinstance(value, str):
        m = re.fullmatch(r"(\d+)/(\d+)", value)
        if not m:
            raise DescriptionError("service code %r is not circular/action" % value)
        circular, action = int(m.group(1)), int(m.group(2))
    elif isinstance(value, dict):
        circular, action = value.get("circular", 0), value.get("action", 0)
    else:
        return _int(value, "service code", 0xFFFF)
    _int(circular, "circular value", 0x3FFF)
    _int(action, "action", 3)
    return circular | (action << 14)


def decode_service_code(value):
    return "%d/%d" % (value & 0x3FFF, value >> 14)


# --- typed block data ----------------------------------------------------------

def ident_data(block, image_alignment, window_size):
    name = block.get("name", "")
    if not isinstance(name, str) or len(name.encode("latin-1")) > 13:
        raise DescriptionError("ident name must be a text of at most 13 characters")
    variant = _int(block.get("variant", 0), "variant", 99)
    serial = _int(block.get("serialNumber", 0), "serialNumber", 999999999)
    return struct.pack(
        "<HIIBBHIHHH14s",
        _int(block.get("alignment", image_alignment), "alignment", 0xFFFF),
        _int(block.get("eepromSize", window_size), "eepromSize", 0xFFFFFFFF),
        encode_pair(block.get("partNumber", 0), 10000, "partNumber"),
        variant,
        _int(block.get("hwCode", 0), "hwCode", 0xFF),
        encode_pair(block.get("productIndex", 0), 100, "productIndex"),
        serial,
        encode_date(block.get("productDate", 0)),
        _int(block.get("readCode", 0), "readCode", 0xFFFF),
        encode_pair(block.get("testInstruction", 0), 100, "testInstruction"),
        name.encode("latin-1"),
    )


def modification_data(block):
    codes = block.get("serviceCodes", [])
    if not isinstance(codes, list) or len(codes) > MODIFICATION_COUNT:
        raise DescriptionError("serviceCodes must be a list of at most %d codes" % MODIFICATION_COUNT)
    values = [encode_service_code(c) for c in codes]
    values += [0] * (MODIFICATION_COUNT - len(values))
    return struct.pack("<%dH" % MODIFICATION_COUNT, *values)


def statistics_data(block):
    if "value" in block:
        value = _int(block["value"], "statistics value", 0xFFFFFFFF)
    else:
        hours = _int(block.get("hours", 0), "hours", 0x3FFFF)
        cycles = _int(block.get("cycles", 0), "cycles", 0x3FFF)
        value = hours | (cycles << 18)
    return struct.pack("<I", value)


def raw_data(block):
    data = block.get("data", [])
    if isinstance(data, str):
        text = data.replace(" ", "").replace(":", "")
        try:
            return bytes.fromhex(text)
        except ValueError:
            raise DescriptionError("raw data %r is no hex text" % data)
    if isinstance(data, list):
        return bytes(_int(b, "data byte", 0xFF) for b in data)
    raise DescriptionError("raw data must be hex text or a list of bytes")


# --- system configuration and hardware options -------------------------------

HW_OPTIONS_ID = 12001
HW_OPTION_COUNT = 20
HW_OPTIONS_HEADER = struct.pack("<IHHHB4sB", 0, 100, HW_OPTION_COUNT, 4, 0, bytes([3, 5, 1, 3]), 0)
SYS_SETTINGS_LENGTH = 36
CONNECTION_COUNT = 32
CONNECTION_HEADER_LENGTH = 27
CONNECTION_LENGTH = 26
DEVICE_CONFIG_COUNT = 32
DEVICE_CONFIG_HEADER_LENGTH = 15
GENERATIONS = ["Unknown", "VTA520", "VTx930"]


def _list(block, key, maximum):
    items = block.get(key, [])
    if not isinstance(items, list) or len(items) > maximum:
        raise DescriptionError("%s must be a list of at most %d entries" % (key, maximum))
    return items


def hw_option_entry(option):
    if option is None:
        return bytes(10)
    if not isinstance(option, dict):
        raise DescriptionError("a hardware option must be an object or null")
    number = _int(option.get("optionNr", 0), "optionNr", 0xFFFF)
    if "partNr" in option:
        text = option["partNr"]
        m = re.fullmatch(r"(\d{4}\.\d{4}).(\d{2})", text) if isinstance(text, str) else None
        if not m:
            raise DescriptionError("partNr %r is not of the form 1234.5678.02" % (text,))
        part, variant = encode_pair(m.group(1), 10000, "partNr"), int(m.group(2))
    else:
        part = _int(option.get("partNumber", 0), "partNumber", 0xFFFFFFFF) \
            if not isinstance(option.get("partNumber"), str) else encode_pair(option["partNumber"], 10000, "partNumber")
        variant = _int(option.get("variant", 0), "variant", 0xFF)
    return struct.pack("<HIBHB", number, part, variant, encode_date(option.get("date", 0)), 0)


def hw_options_data(block):
    entries = [hw_option_entry(o) for o in _list(block, "options", HW_OPTION_COUNT)]
    entries += [bytes(10)] * (HW_OPTION_COUNT - len(entries))
    return HW_OPTIONS_HEADER + b"".join(entries)


def sys_settings_data(block):
    version = _int(block.get("version", 1), "version", 0xFF)
    order = _int(block.get("orderNumber", 0), "orderNumber", 0xFFFFFFFF)
    return struct.pack("<BI", version, order) + bytes(SYS_SETTINGS_LENGTH - 5)


def encode_generation(value):
    if isinstance(value, str):
        if value not in GENERATIONS:
            raise DescriptionError("generation %r is none of %s" % (value, ", ".join(GENERATIONS)))
        return GENERATIONS.index(value)
    return _int(value, "generation", 0xFF)


def encode_address(text, generation):
    """Network-order bytes of the address, 16 in all; zeros where the
    generation has no address or the text is none of its kind."""
    try:
        if generation == 1:
            return ipaddress.IPv4Address(text).packed + bytes(12)
        if generation == 2:
            return ipaddress.IPv6Address(text).packed
    except (ipaddress.AddressValueError, ValueError):
        pass
    return bytes(16)


def connection_entry(connection):
    if not isinstance(connection, dict):
        raise DescriptionError("a connection must be an object")
    generation = encode_generation(connection.get("generation", 0))
    serial = connection.get("serialNumber", 0)
    if isinstance(serial, str):
        if not re.fullmatch(r"\d*", serial):
            raise DescriptionError("serialNumber %r is not a number" % serial)
        serial = int(serial) if serial else 0
    serial = _int(serial, "serialNumber", 0xFFFFFFFF)
    if "ipBytes" in connection:
        address = raw_data({"data": connection["ipBytes"]})
        if len(address) != 16:
            raise DescriptionError("ipBytes must be 16 bytes")
    else:
        address = encode_address(connection.get("ipAddress", ""), generation)
    return address + struct.pack("<IB", serial, generation) + bytes(5)


def connections_data(block):
    entries = [connection_entry(c) for c in _list(block, "connections", CONNECTION_COUNT)]
    count = _int(block.get("count", len(entries)), "count", 0xFFFF)
    header = struct.pack("<IHHHB15sB", 0, 100, count, 15, 0, bytes([3] * 8 + [5] + [1] * 6), 0)
    entries += [bytes(CONNECTION_LENGTH)] * (CONNECTION_COUNT - len(entries))
    return header + b"".join(entries) + bytes(1)


def device_configs_data(block):
    entries = []
    for config in _list(block, "configs", DEVICE_CONFIG_COUNT):
        if not isinstance(config, dict):
            raise DescriptionError("a device configuration must be an object")
        entries.append(struct.pack("<BBBB", _int(config.get("rfPaths", 1), "rfPaths", 0xFF),
                                   _int(config.get("rfPathGroups", 1), "rfPathGroups", 0xFF),
                                   1 if config.get("enabled", True) else 0, 0))
    count = _int(block.get("count", len(entries)), "count", 0xFFFF)
    header = struct.pack("<IHHHB3sB", 0, 100, count, 3, 0, bytes([1, 1, 1]), 0)
    entries += [bytes([1, 1, 1, 0])] * (DEVICE_CONFIG_COUNT - len(entries))
    return header + b"".join(entries) + bytes(1)


def vta520_addrs_data(block):
    addresses = [_int(a, "address", 0xFF) for a in _list(block, "addresses", 32)]
    return bytes(addresses) + bytes(32 - len(addresses))


PCB_IDS = range(10000, 10005)
AMP_PCB_LENGTH = 56
PD_PCB_LENGTH = 24
PCB_FORMAT = "<IBHI"


def _pcb_number(value, step, what, maximum):
    # Texts must be well-formed; raw numbers only have to fit their field,
    # so that a test can store a record the firmware refuses.
    if isinstance(value, str):
        return encode_pair(value, step, what)
    return _int(value, what, maximum)


def pcb_bytes(pcb):
    if not isinstance(pcb, dict):
        raise DescriptionError("a PCB must be an object")
    return struct.pack(
        PCB_FORMAT,
        _pcb_number(pcb.get("partNumber", 0), 10000, "partNumber", 0xFFFFFFFF),
        _int(pcb.get("variant", 0), "variant", 0xFF),
        _pcb_number(pcb.get("productIndex", 0), 100, "productIndex", 0xFFFF),
        _int(pcb.get("serialNumber", 0), "serialNumber", 0xFFFFFFFF),
    )


def _pcb_version(block):
    return _int(block.get("version", 1), "version", 0xFFFFFFFF) & 0xFF


def amp_pcb_data(block):
    data = bytes([_pcb_version(block)]) + pcb_bytes(block)
    return data + bytes(AMP_PCB_LENGTH - len(data))


def pd_pcb_data(block):
    return bytes([_pcb_version(block)]) + pcb_bytes(block.get("mc", {})) + pcb_bytes(block.get("pd", {})) + bytes(1)


def decode_pcb(data, offset):
    part, variant, index, serial = struct.unpack_from(PCB_FORMAT, data, offset)
    return {"partNumber": decode_pair(part, 10000), "partNumberRaw": part, "variant": "%02d" % variant,
            "productIndex": decode_pair(index, 100), "serialNumber": decode_serial(serial), "serialRaw": serial}


def decode_amp_pcb(data):
    decoded = {"form": "ampPcb", "version": data[0]}
    decoded.update(decode_pcb(data, 1))
    decoded["reservedZero"] = not any(data[12:AMP_PCB_LENGTH])
    return decoded


def decode_pd_pcb(data):
    return {"form": "pdPcb", "version": data[0], "mc": decode_pcb(data, 1), "pd": decode_pcb(data, 12),
            "reservedZero": data[23] == 0}


DEFAULT_IDS = {"ident": 2, "modification": 110, "statistics": 300, "hwOptions": HW_OPTIONS_ID,
               "sysSettings": 13000, "deviceConfigs": 13003, "vta520Addrs": 13004}
DEFAULT_TYPES = {2: "ident", 110: "modification", 300: "statistics", HW_OPTIONS_ID: "hwOptions",
                 13000: "sysSettings", 13001: "connections", 13002: "connections", 13003: "deviceConfigs",
                 13004: "vta520Addrs", **{pcb_id: "ampPcb" for pcb_id in PCB_IDS}}
TYPED_DATA = {"hwOptions": hw_options_data, "sysSettings": sys_settings_data, "connections": connections_data,
              "deviceConfigs": device_configs_data, "vta520Addrs": vta520_addrs_data,
              "ampPcb": amp_pcb_data, "pdPcb": pd_pcb_data}


# --- calibration blocks of the modules ---------------------------------------
# Packed field by field with struct at the stored offsets, independently of
# the firmware's records.

ADJ_VALUES_ID = 16000
PD_CAL_ID = 16001
PREAMP_CAL_ID = 16002
PREAMP_FG_CAL_ID = 16003
CAL_LENGTHS = {"adjValues": 56, "pdCal": 66, "preAmpCdeCal": 58, "preAmpFgAssemblyCal": 26, "preAmpFgCal": 56}
ASSEMBLY_SETTINGS = ["vGateCha3024", "vGateHmc998", "vGateHmc994", "scalePwrInC", "odrRef", "tempRef", "vRef"]
PREAMP_BOARDS = {"preAmpCde": "preAmpCdeCal", "preAmpFg": "preAmpFgAssemblyCal"}


def _float(value, what):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise DescriptionError("%s must be a number, not %r" % (what, value))
    try:
        return struct.pack("<f", value)
    except OverflowError:
        raise DescriptionError("%s %r does not fit single precision" % (what, value))


def _object(block, key):
    value = block.get(key, {})
    if not isinstance(value, dict):
        raise DescriptionError("%s must be an object" % key)
    return value


def _cal_version(block):
    return bytes([_int(block.get("version", 1), "version", 0xFF)])


def _padded(data, form):
    return data + bytes(CAL_LENGTHS[form] - len(data))


def adj_values_data(block):
    data = _cal_version(block) + struct.pack("<H", _int(block.get("detBias", 0), "detBias", 0xFFFF))
    for key in ("detSensitivity", "gainPreAmpSection", "gainSplitterSection"):
        data += _float(block.get(key, 0), key)
    return _padded(data, "adjValues")


def _cal_line(block, key):
    line = _object(block, key)
    return b"".join(_float(line.get(field, 0), key + "." + field) for field in ("slope", "dBm", "mVolt"))


def pd_cal_data(block):
    return _padded(_cal_version(block) + _cal_line(block, "calFwd") + _cal_line(block, "calRfl"), "pdCal")


def _rf_in(block):
    point = _object(block, "rfIn")
    return _float(point.get("volt", 0), "rfIn.volt") + _float(point.get("dBm", 0), "rfIn.dBm")


def preamp_cde_cal_data(block):
    data = _cal_version(block) + struct.pack("<HH", _int(block.get("detBias", 0), "detBias", 0xFFFF),
                                             _int(block.get("rfAttFor0dBGain", 0), "rfAttFor0dBGain", 0xFFFF))
    return _padded(data + _rf_in(block), "preAmpCdeCal")


def preamp_fg_assembly_cal_data(block):
    values = [_int(block.get(name, 0), name, 0xFFFF) for name in ASSEMBLY_SETTINGS]
    return _padded(_cal_version(block) + struct.pack("<7H", *values), "preAmpFgAssemblyCal")


def preamp_fg_cal_data(block):
    return _padded(_cal_version(block) + _rf_in(block) + _float(block.get("gain0dB", 0), "gain0dB"), "preAmpFgCal")


def preamp_cal_without_type(block):
    raise DescriptionError('block 16002 needs "type": preAmpCdeCal or preAmpFgAssemblyCal (the board decides)')


def _floats(data, offset, names):
    return dict(zip(names, struct.unpack_from("<%df" % len(names), data, offset)))


def _reserved_zero(data, start, form):
    return not any(data[start:CAL_LENGTHS[form]])


def decode_adj_values(data):
    decoded = {"form": "adjValues", "version": data[0], "detBias": struct.unpack_from("<H", data, 1)[0]}
    decoded.update(_floats(data, 3, ["detSensitivity", "gainPreAmpSection", "gainSplitterSection"]))
    decoded["reservedZero"] = _reserved_zero(data, 15, "adjValues")
    return decoded


def decode_pd_cal(data):
    return {"form": "pdCal", "version": data[0], "calFwd": _floats(data, 1, ["slope", "dBm", "mVolt"]),
            "calRfl": _floats(data, 13, ["slope", "dBm", "mVolt"]), "reservedZero": _reserved_zero(data, 25, "pdCal")}


def decode_preamp_cde_cal(data):
    det_bias, attenuation = struct.unpack_from("<HH", data, 1)
    return {"form": "preAmpCdeCal", "version": data[0], "detBias": det_bias, "rfAttFor0dBGain": attenuation,
            "rfIn": _floats(data, 5, ["volt", "dBm"]), "reservedZero": _reserved_zero(data, 13, "preAmpCdeCal")}


def decode_preamp_fg_assembly_cal(data):
    decoded = {"form": "preAmpFgAssemblyCal", "version": data[0]}
    decoded.update(zip(ASSEMBLY_SETTINGS, struct.unpack_from("<7H", data, 1)))
    decoded["reservedZero"] = _reserved_zero(data, 15, "preAmpFgAssemblyCal")
    return decoded


def decode_preamp_fg_cal(data):
    decoded = {"form": "preAmpFgCal", "version": data[0], "rfIn": _floats(data, 1, ["volt", "dBm"])}
    decoded["gain0dB"] = struct.unpack_from("<f", data, 9)[0]
    decoded["reservedZero"] = _reserved_zero(data, 13, "preAmpFgCal")
    return decoded


CAL_DECODERS = {"adjValues": decode_adj_values, "pdCal": decode_pd_cal, "preAmpCdeCal": decode_preamp_cde_cal,
                "preAmpFgAssemblyCal": decode_preamp_fg_assembly_cal, "preAmpFgCal": decode_preamp_fg_cal}


def decode_calibration(block_id, data, board):
    """The calibration record of the block when its data hold a whole one;
    block 16002 only when the board (preAmpCde, preAmpFg) is known."""
    form = {ADJ_VALUES_ID: "adjValues", PD_CAL_ID: "pdCal", PREAMP_FG_CAL_ID: "preAmpFgCal",
            PREAMP_CAL_ID: PREAMP_BOARDS.get(board)}.get(block_id)
    if form is None or len(data) < CAL_LENGTHS[form]:
        return None
    return CAL_DECODERS[form](data)


DEFAULT_TYPES.update({ADJ_VALUES_ID: "adjValues", PD_CAL_ID: "pdCal", PREAMP_CAL_ID: "preAmpCalWithoutType",
                      PREAMP_FG_CAL_ID: "preAmpFgCal"})
TYPED_DATA.update({"adjValues": adj_values_data, "pdCal": pd_cal_data, "preAmpCdeCal": preamp_cde_cal_data,
                   "preAmpFgAssemblyCal": preamp_fg_assembly_cal_data, "preAmpFgCal": preamp_fg_cal_data,
                   "preAmpCalWithoutType": preamp_cal_without_type})


def block_bytes(block, alignment, window_size):
    """The block's bytes with checksum 0, and its size field."""
    if not isinstance(block, dict):
        raise DescriptionError("every block must be an object")
    block_type = block.get("type")
    block_id = block.get("id", DEFAULT_IDS.get(block_type))
    if block_id is None:
        raise DescriptionError("a block needs an id")
    block_id = _int(block_id, "block id", 0xFFFE)
    if block_type is None:
        # A block given as bytes stays raw whatever its id.
        block_type = "raw" if "data" in block else DEFAULT_TYPES.get(block_id, "raw")
    if block_type == "ident":
        data = ident_data(block, alignment, window_size)
    elif block_type == "modification":
        data = modification_data(block)
    elif block_type == "statistics":
        data = statistics_data(block)
    elif block_type == "raw":
        data = raw_data(block)
    elif block_type in TYPED_DATA:
        data = TYPED_DATA[block_type](block)
    else:
        raise DescriptionError("unknown block type %r" % block_type)
    if "dataLength" in block and block_type != "raw":
        length = _int(block["dataLength"], "dataLength", 0xFFFF)
        data = data[:length] + bytes(max(0, length - len(data)))

    header_length = block.get("headerLength", data_offset(block_id, alignment))
    if header_length not in (6, 8):
        raise DescriptionError("headerLength must be 6 or 8")
    length = header_length + len(data)
    size = block.get("size", length)
    _int(size, "size", 0xFFFF)
    if length > 0xFFFF:
        raise DescriptionError("block %d is too long for the 16-bit size field" % block_id)
    header = struct.pack("<HHH", block_id, size, 0) + bytes(header_length - HEADER)
    return block_id, bytearray(header + data), size


def build(description):
    if not isinstance(description, dict):
        raise DescriptionError("the description must be a JSON object")
    window_size = _int(description.get("windowSize"), "windowSize", 0xFFFFFFFF) \
        if "windowSize" in description else None
    if window_size is None:
        raise DescriptionError("windowSize is required")
    alignment = description.get("alignment", 16)
    if alignment not in (16, 32):
        raise DescriptionError("alignment must be 16 or 32")
    fill = _int(description.get("fill", 0xFF), "fill", 0xFF)
    end_marker = description.get("endMarker", True)
    blocks = description.get("blocks", [])
    if not isinstance(blocks, list):
        raise DescriptionError("blocks must be a list")

    image = bytearray()
    placed = []  # (offset, size field, checksum request)
    for index, block in enumerate(blocks):
        block_id, raw, size = block_bytes(block, alignment, window_size)
        cut = block.get("cutHeader")
        if cut is not None:
            _int(cut, "cutHeader", 5)
            if cut < 1 or index != len(blocks) - 1:
                raise DescriptionError("cutHeader needs 1..5 bytes and the last block")
            image += raw[:cut]
            break
        placed.append((len(image), size, block.get("checksum")))
        image += raw
    else:
        cut = None

    # Checksums are taken as a reader sees the block: over the size field's
    # length, whatever that is.
    for offset, size, request in placed:
        covered = bytes(image[offset:offset + size])
        value = checksum_of(covered)
        if request == "bad":
            value = (value + 0x1111) & 0xFFFF
        elif request is not None:
            value = _int(request, "checksum", 0xFFFF)
        struct.pack_into("<H", image, offset + 4, value)

    if cut is None:
        if end_marker:
            image += b"\xff\xff"
        if len(image) > window_size:
            raise DescriptionError("the chain needs %d bytes, the window has %d" % (len(image), window_size))
        image += bytes([fill]) * (window_size - len(image))
    return bytes(image)


# --- ACB configuration blocks --------------------------------------------------
# Packed field by field with struct at the offsets of the stored layouts, so
# that the firmware's records are checked against an independent packing.

UNIT_CONF_ID = 12002
DEVICE_MASTER_CONF_ID = 12003
RF_PATH_GROUPS_ID = 12004
RF_PATHS_ID = 12005
LIMITS_IDS = (12100, 12101)
UNIT_CONF_LENGTH = 152
DEVICE_MASTER_CONF_LENGTH = 128
RF_PATH_GROUP_COUNT = 32
RF_PATH_GROUP_LENGTH = 62
RF_PATH_GROUPS_LENGTH = 2018
RF_PATH_COUNT = 32
RF_PATH_LENGTH = 594
RF_PATHS_LENGTH = 19310
LIMITS_LENGTH = 54
FREQ_RANGES = ["undefined", "A", "AB", "BC", "CDE", "DE", "F", "FG"]
PRODUCT_TYPES = ["VTA930", "VTL930"]
# Slot layouts of an RF path: offset, slot count, slot length.
RF_PATH_SLOTS = {"pds": (42, 4, 15), "amps": (102, 16, 17), "pabs": (374, 2, 8), "switchCtrl": (412, 10, 7),
                 "switchPort": (482, 10, 8)}
RF_PATH_LISTS = ["pds", "amps", "pabs", "switchCtrl", "switchPort"]


def _text_field(text, length, what):
    if not isinstance(text, str):
        raise DescriptionError("%s must be a text" % what)
    raw = text.encode("latin-1")
    if len(raw) > length:
        raise DescriptionError("%s %r has more than %d characters" % (what, text, length))
    return raw + bytes(length - len(raw))


def _named_code(value, names, what):
    if isinstance(value, str):
        if value not in names:
            raise DescriptionError("%s %r is none of %s" % (what, value, ", ".join(names)))
        return names.index(value)
    return _int(value, what, 0xFF)


def _numbers(block, key, count, maximum):
    values = _list(block, key, count)
    return [_int(v, key, maximum) for v in values] + [0] * (count - len(values))


def unit_conf_data(block):
    data = bytearray(UNIT_CONF_LENGTH)
    data[0] = _int(block.get("leadByte", 1), "leadByte", 0xFF)
    data[2] = _int(block.get("unitType", 0), "unitType", 0xFF)
    data[27:51] = _text_field(block.get("name", ""), 24, "unit name")
    return bytes(data)


def device_master_conf_data(block):
    data = bytearray(DEVICE_MASTER_CONF_LENGTH)
    data[0] = _int(block.get("leadByte", 1), "leadByte", 0xFF)
    data[1] = _named_code(block.get("productType", 0), PRODUCT_TYPES, "productType")
    data[16:28] = _text_field(block.get("name", ""), 12, "device name")
    return bytes(data)


def rf_path_groups_data(block):
    data = bytearray(RF_PATH_GROUPS_LENGTH)
    data[0] = _int(block.get("leadByte", 1), "leadByte", 0xFF)
    for index, group in enumerate(_list(block, "groups", RF_PATH_GROUP_COUNT)):
        if not isinstance(group, dict):
            raise DescriptionError("an RF path group must be an object")
        paths = _list(group, "rfPaths", 32)
        offset = 1 + RF_PATH_GROUP_LENGTH * index
        data[offset:offset + 21] = _text_field(group.get("name", ""), 21, "group name")
        data[offset + 21] = _int(group.get("noOfRfPaths", len(paths)), "noOfRfPaths", 0xFF)
        data[offset + 22:offset + 54] = bytes(_numbers(group, "rfPaths", 32, 0xFF))
    return bytes(data)


def _slot(kind, entry, values):
    if not isinstance(entry, dict):
        raise DescriptionError("a %s entry must be an object" % kind)
    if kind in ("pds", "amps"):
        head = struct.pack("<BBB", _int(entry.get("bus", 0), "bus", 0xFF), _int(entry.get("module", 0), "module", 0xFF),
                           _int(entry.get("unitOfDevice", 0), "unitOfDevice", 0xFF))
        return head + struct.pack("<%dH" % values, *_numbers(entry, "values", values, 0xFFFF))
    if kind == "pabs":
        return struct.pack("<BBH4x", _int(entry.get("bus", 0), "bus", 0xFF),
                           _int(entry.get("unitOfDevice", 0), "unitOfDevice", 0xFF),
                           _int(entry.get("poti", 0), "poti", 0xFFFF))
    if kind == "switchCtrl":
        return struct.pack("<BBB4x", _int(entry.get("switchControlNo", 0), "switchControlNo", 0xFF),
                           _int(entry.get("switchNo", 0), "switchNo", 0xFF),
                           _int(entry.get("switchPosition", 0), "switchPosition", 0xFF))
    return struct.pack("<BBB5x", _int(entry.get("unitNo", 0), "unitNo", 0xFF),
                       _int(entry.get("switchPortNo", 0), "switchPortNo", 0xFF),
                       _int(entry.get("switchPosition", 0), "switchPosition", 0xFF))


def rf_path_bytes(path):
    if not isinstance(path, dict):
        raise DescriptionError("an RF path must be an object")
    data = bytearray(RF_PATH_LENGTH)
    data[0:21] = _text_field(path.get("name", ""), 21, "RF path name")
    struct.pack_into("<ffII", data, 21, float(path.get("gainMin", 0.0)), float(path.get("gainMax", 0.0)),
                     _int(path.get("nomPowerWatt", 0), "nomPowerWatt", 0xFFFFFFFF),
                     _int(path.get("nomPowerWattWithHighPower", 0), "nomPowerWattWithHighPower", 0xFFFFFFFF))
    counts = path.get("counts", {})
    if not isinstance(counts, dict):
        raise DescriptionError("counts must be an object")
    for number, kind in enumerate(RF_PATH_LISTS):
        offset, slots, length = RF_PATH_SLOTS[kind]
        entries = _list(path, kind, slots)
        data[37 + number] = _int(counts.get(kind, len(entries)), "count of " + kind, 0xFF)
        for index, entry in enumerate(entries):
            data[offset + length * index:offset + length * (index + 1)] = _slot(kind, entry, 6 if kind == "pds" else 7)
    freq = path.get("freqRange", {})
    if not isinstance(freq, dict):
        raise DescriptionError("freqRange must be an object")
    struct.pack_into("<II", data, 390, _int(freq.get("start", 0), "start", 0xFFFFFFFF),
                     _int(freq.get("stop", 0), "stop", 0xFFFFFFFF))
    data[398:407] = _text_field(freq.get("string", ""), 9, "freqRange string")
    data[407] = _named_code(freq.get("type", 0), FREQ_RANGES, "freqRange type")
    return bytes(data)


def rf_paths_data(block):
    paths = [rf_path_bytes(p) for p in _list(block, "paths", RF_PATH_COUNT)]
    paths += [bytes(RF_PATH_LENGTH)] * (RF_PATH_COUNT - len(paths))
    data = bytes([_int(block.get("leadByte", 1), "leadByte", 0xFF)]) + b"".join(paths)
    return data + bytes(RF_PATHS_LENGTH - len(data))


def limits_data(block):
    data = bytearray(LIMITS_LENGTH)
    data[0] = _int(block.get("leadByte", 1), "leadByte", 0xFF)
    data[1] = _named_code(block.get("freqRange", 0), FREQ_RANGES, "freqRange")
    struct.pack_into("<16H", data, 2, *_numbers(block, "currents", 16, 0xFFFF))
    data[42:50] = bytes(_numbers(block, "tempsMax", 8, 0xFF))
    return bytes(data)


def _text_of(raw):
    return bytes(raw).split(b"\0", 1)[0].decode("latin-1")


def _code_name(code, names):
    return names[code] if code < len(names) else code


def decode_unit_conf(data):
    return {"leadByte": data[0], "unitType": data[2], "name": _text_of(data[27:51]),
            "reservedZero": not any(data[1:2]) and not any(data[3:27]) and not any(data[51:UNIT_CONF_LENGTH])}


def decode_device_master_conf(data):
    return {"leadByte": data[0], "productType": _code_name(data[1], PRODUCT_TYPES), "name": _text_of(data[16:28]),
            "reservedZero": not any(data[2:16]) and not any(data[28:DEVICE_MASTER_CONF_LENGTH])}


def decode_rf_path_groups(data):
    groups = []
    for index in range(RF_PATH_GROUP_COUNT):
        offset = 1 + RF_PATH_GROUP_LENGTH * index
        groups.append({"name": _text_of(data[offset:offset + 21]), "noOfRfPaths": data[offset + 21],
                       "rfPaths": list(data[offset + 22:offset + 54])})
    reserved = [data[1 + RF_PATH_GROUP_LENGTH * i + 54:1 + RF_PATH_GROUP_LENGTH * (i + 1)]
                for i in range(RF_PATH_GROUP_COUNT)] + [data[1985:RF_PATH_GROUPS_LENGTH]]
    return {"leadByte": data[0], "groups": groups, "reservedZero": not any(b"".join(bytes(r) for r in reserved))}


def decode_rf_path(data):
    gain_min, gain_max, power, power_high = struct.unpack_from("<ffII", data, 21)
    path = {"name": _text_of(data[0:21]), "gainMin": gain_min, "gainMax": gain_max, "nomPowerWatt": power,
            "nomPowerWattWithHighPower": power_high, "counts": {}}
    for number, kind in enumerate(RF_PATH_LISTS):
        offset, slots, length = RF_PATH_SLOTS[kind]
        count = data[37 + number]
        path["counts"][kind] = count
        entries = []
        for index in range(min(count, slots)):
            slot = bytes(data[offset + length * index:offset + length * (index + 1)])
            if kind in ("pds", "amps"):
                entries.append({"bus": slot[0], "module": slot[1], "unitOfDevice": slot[2],
                                "values": list(struct.unpack_from("<%dH" % (6 if kind == "pds" else 7), slot, 3))})
            elif kind == "pabs":
                entries.append({"bus": slot[0], "unitOfDevice": slot[1], "poti": struct.unpack_from("<H", slot, 2)[0]})
            elif kind == "switchCtrl":
                entries.append({"switchControlNo": slot[0], "switchNo": slot[1], "switchPosition": slot[2]})
            else:
                entries.append({"unitNo": slot[0], "switchPortNo": slot[1], "switchPosition": slot[2]})
        path[kind] = entries
    start, stop = struct.unpack_from("<II", data, 390)
    path["freqRange"] = {"type": _code_name(data[407], FREQ_RANGES), "string": bytes(data[398:407]).decode("latin-1"),
                         "start": start, "stop": stop}
    return path


def decode_rf_paths(data):
    return {"leadByte": data[0],
            "paths": [decode_rf_path(data[1 + RF_PATH_LENGTH * i:1 + RF_PATH_LENGTH * (i + 1)])
                      for i in range(RF_PATH_COUNT)]}


def decode_limits(data):
    return {"leadByte": data[0], "freqRange": _code_name(data[1], FREQ_RANGES),
            "currents": list(struct.unpack_from("<16H", data, 2)), "tempsMax": list(data[42:50]),
            "reservedZero": not any(data[34:42]) and not any(data[50:LIMITS_LENGTH])}


ACB_CONF_LENGTHS = {UNIT_CONF_ID: UNIT_CONF_LENGTH, DEVICE_MASTER_CONF_ID: DEVICE_MASTER_CONF_LENGTH,
                    RF_PATH_GROUPS_ID: RF_PATH_GROUPS_LENGTH, RF_PATHS_ID: RF_PATHS_LENGTH,
                    LIMITS_IDS[0]: LIMITS_LENGTH, LIMITS_IDS[1]: LIMITS_LENGTH}
ACB_CONF_DECODERS = {UNIT_CONF_ID: decode_unit_conf, DEVICE_MASTER_CONF_ID: decode_device_master_conf,
                     RF_PATH_GROUPS_ID: decode_rf_path_groups, RF_PATHS_ID: decode_rf_paths,
                     LIMITS_IDS[0]: decode_limits, LIMITS_IDS[1]: decode_limits}


def decode_acb_conf(block_id, data):
    """The block's record when the data hold a whole one; None otherwise."""
    if block_id in ACB_CONF_DECODERS and len(data) >= ACB_CONF_LENGTHS[block_id]:
        return ACB_CONF_DECODERS[block_id](data)
    return None


DEFAULT_IDS.update({"unitConf": UNIT_CONF_ID, "deviceMasterConf": DEVICE_MASTER_CONF_ID,
                    "rfPathGroups": RF_PATH_GROUPS_ID, "rfPaths": RF_PATHS_ID, "limits": LIMITS_IDS[0]})
DEFAULT_TYPES.update({UNIT_CONF_ID: "unitConf", DEVICE_MASTER_CONF_ID: "deviceMasterConf",
                      RF_PATH_GROUPS_ID: "rfPathGroups", RF_PATHS_ID: "rfPaths", LIMITS_IDS[0]: "limits",
                      LIMITS_IDS[1]: "limits"})
TYPED_DATA.update({"unitConf": unit_conf_data, "deviceMasterConf": device_master_conf_data,
                   "rfPathGroups": rf_path_groups_data, "rfPaths": rf_paths_data, "limits": limits_data})


# --- parsing ---------------------------------------------------------------------

def _word(image, offset):
    return image[offset] | (image[offset + 1] << 8)


def walk(image):
    """The blocks of the chain and what is wrong with it."""
    blocks, problems, end = [], [], None
    broken = False
    offset = 0
    while offset + 2 <= len(image):
        block_id = _word(image, offset)
        if block_id == END_ID:
            end = offset
            break
        if len(image) - offset < HEADER:
            problems.append("header of block %d at offset %d is cut off by the end of the image" % (block_id, offset))
            broken = True
            break
        size = _word(image, offset + 2)
        stored = _word(image, offset + 4)
        entry = {"offset": offset, "id": block_id, "kind": kind_of(block_id), "size": size, "checksum": stored}
        blocks.append(entry)
        if size == 0:
            problems.append("block %d at offset %d has size 0" % (block_id, offset))
            broken = True
            break
        if size < HEADER:
            problems.append("block %d at offset %d has size %d, less than a header" % (block_id, offset, size))
            broken = True
            break
        if offset + size > len(image):
            problems.append("block %d at offset %d (size %d) exceeds the image" % (block_id, offset, size))
            broken = True
            break
        entry["expectedChecksum"] = checksum_of(image[offset:offset + size])
        entry["checksumValid"] = entry["expectedChecksum"] == stored
        if not entry["checksumValid"]:
            problems.append("block %d at offset %d has a bad checksum" % (block_id, offset))
        offset += size
    if end is None and not broken:
        problems.append("no end marker")
    return blocks, end, problems


def decode(block_id, data):
    if block_id in ACB_CONF_DECODERS:
        return decode_acb_conf(block_id, data)
    if block_id == 2 and len(data) >= IDENT_LENGTH:
        (align, eeprom_size, part, variant, hw, index, serial, date, read, test,
         name) = struct.unpack_from("<HIIBBHIHHH14s", data)
        name = name[:13].split(b"\0", 1)[0].decode("latin-1")
        return {"alignment": align, "eepromSize": eeprom_size, "partNumber": decode_pair(part, 10000),
                "variant": "%02d" % variant, "hwCode": hw, "productIndex": decode_pair(index, 100),
                "serialNumber": decode_serial(serial), "productDate": decode_date(date), "readCode": read,
                "testInstruction": decode_pair(test, 100), "name": name}
    if 100 <= block_id < 200 and len(data) >= 2 * MODIFICATION_COUNT:
        codes = struct.unpack_from("<%dH" % MODIFICATION_COUNT, data)
        return {"serviceCodes": [decode_service_code(c) for c in codes]}
    if 300 <= block_id < 400 and len(data) >= 4:
        (value,) = struct.unpack_from("<I", data)
        return {"hours": value & 0x3FFFF, "cycles": value >> 18}
    if block_id == HW_OPTIONS_ID and len(data) >= len(HW_OPTIONS_HEADER):
        return decode_hw_options(data)
    if block_id == 13000 and len(data) >= 5:
        version, order = struct.unpack_from("<BI", data)
        return {"version": version, "orderNumber": order}
    if block_id in (13001, 13002) and len(data) >= CONNECTION_HEADER_LENGTH:
        return decode_connections(data)
    if block_id == 13003 and len(data) >= DEVICE_CONFIG_HEADER_LENGTH:
        return decode_device_configs(data)
    if block_id == 13004:
        return {"addresses": list(data[:32])}
    # The two PCB forms differ in length only: an amplifier module's record
    # is 56 bytes, a power detector's 24.
    if block_id in PCB_IDS and len(data) >= AMP_PCB_LENGTH:
        return decode_amp_pcb(data)
    if block_id == 10000 and len(data) == PD_PCB_LENGTH:
        return decode_pd_pcb(data)
    return None


def _whole_entries(data, header, length, maximum):
    return min(maximum, max(0, (len(data) - header) // length))


def decode_hw_options(data):
    header = data[:len(HW_OPTIONS_HEADER)]
    options = []
    for i in range(_whole_entries(data, len(HW_OPTIONS_HEADER), 10, HW_OPTION_COUNT)):
        number, part, variant, date, _ = struct.unpack_from("<HIBHB", data, len(HW_OPTIONS_HEADER) + 10 * i)
        if number == 0:
            continue
        entry = {"position": i, "optionNr": number, "partNumber": part, "variant": variant, "date": decode_date(date)}
        if part <= 99999999 and variant <= 99:
            entry["partNr"] = "%s.%02d" % (decode_pair(part, 10000), variant)
        options.append(entry)
    return {"headerValid": header == HW_OPTIONS_HEADER, "options": options}


def decode_connections(data):
    count = struct.unpack_from("<H", data, 6)[0]
    connections = []
    for i in range(min(count, _whole_entries(data, CONNECTION_HEADER_LENGTH, CONNECTION_LENGTH, CONNECTION_COUNT))):
        offset = CONNECTION_HEADER_LENGTH + CONNECTION_LENGTH * i
        address = bytes(data[offset:offset + 16])
        serial, generation = struct.unpack_from("<IB", data, offset + 16)
        if generation == 1 and any(address[:4]):
            text = str(ipaddress.IPv4Address(address[:4]))
        elif generation == 2 and any(address):
            text = str(ipaddress.IPv6Address(address))
        else:
            text = ""
        connections.append({"serialNumber": decode_serial(serial), "serialValue": serial,
                            "generation": GENERATIONS[generation] if generation < len(GENERATIONS) else generation,
                            "ipAddress": text, "ipBytes": address.hex()})
    return {"count": count, "connections": connections}


def decode_device_configs(data):
    count = struct.unpack_from("<H", data, 6)[0]
    configs = []
    for i in range(_whole_entries(data, DEVICE_CONFIG_HEADER_LENGTH, 4, DEVICE_CONFIG_COUNT)):
        paths, groups, enabled, _ = struct.unpack_from("<BBBB", data, DEVICE_CONFIG_HEADER_LENGTH + 4 * i)
        configs.append({"rfPaths": paths, "rfPathGroups": groups, "enabled": enabled})
    return {"count": count, "configs": configs}


def parse(image, board=None):
    blocks, end, problems = walk(image)
    alignment, eeprom_size = None, None
    for entry in blocks:
        if entry["id"] == 2 and entry.get("checksumValid"):
            if entry["size"] >= HEADER + 6:
                alignment = 32 if _word(image, entry["offset"] + 6) == 32 else 16
                eeprom_size = struct.unpack_from("<I", image, entry["offset"] + 8)[0]
            break
    read_alignment = alignment if alignment is not None else 16
    for entry in blocks:
        if "checksumValid" not in entry:
            continue
        start = entry["offset"] + data_offset(entry["id"], read_alignment)
        entry["headerLength"] = data_offset(entry["id"], read_alignment)
        data = image[start:start + entry["size"] - HEADER]
        entry["data"] = data.hex()
        decoded = decode(entry["id"], data)
        if decoded is None:
            decoded = decode_calibration(entry["id"], data, board)
        if decoded is not None:
            entry["decoded"] = decoded
    return {"length": len(image), "alignment": alignment, "eepromSize": eeprom_size, "blocks": blocks,
            "end": end, "problems": problems}


def print_text(result, out):
    out.write("image: %d bytes\n" % result["length"])
    if result["alignment"] is None:
        out.write("ident: none (16-bit reading rule)\n")
    else:
        out.write("ident: %d-bit image, eeprom size %d\n" % (result["alignment"], result["eepromSize"]))
    out.write("%-7s %-6s %-13s %-6s %-7s %-9s %s\n" % ("offset", "id", "kind", "size", "header", "checksum", "verdict"))
    for entry in result["blocks"]:
        if "checksumValid" in entry:
            verdict = "ok" if entry["checksumValid"] else "BAD (expected 0x%04x)" % entry["expectedChecksum"]
            header = str(entry["headerLength"])
        else:
            verdict, header = "broken", "-"
        out.write("%-7d %-6d %-13s %-6d %-7s 0x%04x    %s\n"
                  % (entry["offset"], entry["id"], entry["kind"], entry["size"], header, entry["checksum"], verdict))
        if "decoded" in entry:
            out.write("        %s\n" % ", ".join("%s=%s" % item for item in entry["decoded"].items()))
    if result["end"] is not None:
        out.write("%-7d %-6d end\n" % (result["end"], END_ID))
    for problem in result["problems"]:
        out.write("problem: %s\n" % problem)


def main(argv):
    parser = argparse.ArgumentParser(description="Build and parse block-structured EEPROM images.")
    commands = parser.add_subparsers(dest="command", required=True)
    build_command = commands.add_parser("build", help="build an image from a JSON description")
    build_command.add_argument("description")
    build_command.add_argument("image")
    parse_command = commands.add_parser("parse", help="print the block chain of an image")
    parse_command.add_argument("--json", action="store_true", help="print the result as JSON")
    parse_command.add_argument("--board", choices=sorted(PREAMP_BOARDS),
                               help="the preamplifier whose layout block 16002 has")
    parse_command.add_argument("image")
    args = parser.parse_args(argv)

    try:
        if args.command == "build":
            with open(args.description, encoding="utf-8") as f:
                description = json.load(f)
            image = build(description)
            with open(args.image, "wb") as f:
                f.write(image)
            return 0
        with open(args.image, "rb") as f:
            image = f.read()
        result = parse(image, args.board)
        if args.json:
            json.dump(result, sys.stdout, sort_keys=True)
            sys.stdout.write("\n")
        else:
            print_text(result, sys.stdout)
        return 0
    except (OSError, ValueError, DescriptionError) as e:
        sys.stderr.write("eepimage: %s\n" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
