#!/usr/bin/env python3
"""A client of the type plate service written against the wire protocol only:
a call is {"args": ..., "callID": <id>} published on the node's channel, the
answer is the value published on the channel <id>; a value is the JSON text
under the node's key, and a consumer writes it by setting the key (only if it
exists) and publishing {"payload": ..., "origin": ...} on the node's channel.
The EEPROM file is checked with the independent image tool eepimage.py.

usage: typeplate_peer.py HOST PORT COMPONENT ROOT EEPIMAGE SCENARIO
Exits 0 when every check holds, else prints the failed checks and exits 1.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import uuid

import redis

EEPROM = "/sys/bus/i2c/devices/0-0054/eeprom"
SYSTEM_REGION = (9216, 7168)
DEVICE_REGION = (2048, 7168)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def wait_until(condition, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def unwrap(text):
    value = json.loads(text)
    if isinstance(value, dict) and set(value) == {"origin", "payload"}:
        return value["payload"]
    return value


class Peer:
    def __init__(self, host, port, component, root, eepimage):
        self.r = redis.Redis(host=host, port=int(port), decode_responses=True)
        self.c = component
        self.eeprom = root + EEPROM
        self.eepimage = eepimage
        self.origin = str(uuid.uuid4())

    def call(self, node, args, timeout=10.0):
        name = self.c + node
        call_id = name + "_" + uuid.uuid4().hex
        sub = self.r.pubsub(ignore_subscribe_messages=True)
        sub.subscribe(call_id)
        try:
            self.r.publish(name, json.dumps({"args": args, "callID": call_id}))
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                message = sub.get_message(timeout=0.1)
                if message is not None:
                    return True, unwrap(message["data"])
            return False, None
        finally:
            sub.close()

    def read(self, node):
        text = self.r.get(self.c + node)
        return None if text is None else json.loads(text)

    def wait_value(self, node, expected, timeout=10.0):
        deadline = time.monotonic() + timeout
        value = self.read(node)
        while value != expected and time.monotonic() < deadline:
            time.sleep(0.05)
            value = self.read(node)
        return value

    def write_and_watch(self, node, value, timeout=10.0):
        """Writes as a consumer; returns the values published on the node's
        channel afterwards by others, until one differs from `value` or the
        time is up."""
        name = self.c + node
        sub = self.r.pubsub(ignore_subscribe_messages=True)
        sub.subscribe(name)
        seen = []
        try:
            # Wait for the subscription before writing.
            while sub.get_message(timeout=0.05) is not None:
                pass
            if not self.r.set(name, json.dumps(value), xx=True):
                return None
            self.r.publish(name, json.dumps({"payload": value, "origin": self.origin}))
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                message = sub.get_message(timeout=0.1)
                if message is None:
                    continue
                envelope = json.loads(message["data"])
                if envelope.get("origin") == self.origin:
                    continue
                seen.append(envelope["payload"])
                if envelope["payload"] != value:
                    break
            return seen
        finally:
            sub.close()

    def region(self, region):
        with open(self.eeprom, "rb") as f:
            data = f.read()
        offset, size = region
        with tempfile.NamedTemporaryFile(suffix=".bin") as image:
            image.write(data[offset:offset + size])
            image.flush()
            out = subprocess.run([sys.executable, self.eepimage, "parse", "--json", image.name],
                                 check=True, capture_output=True, text=True).stdout
        return json.loads(out)

    def block(self, region, block_id):
        for block in self.region(region)["blocks"]:
            if block["id"] == block_id:
                return block
        return None

    def file_bytes(self):
        with open(self.eeprom, "rb") as f:
            return f.read()


def connection(serial, ip, generation="VTA520"):
    return {"serialNumber": serial, "ipAddress": ip, "hostname": "", "generation": generation}


def scenario_calls(p):
    # Start-up values read from the EEPROM.
    check(p.read(":shared:serialNumber") == "111111", ":shared:serialNumber at start, got %r"
          % p.read(":shared:serialNumber"))
    check(p.read(":systemConfigs:orderNumber") == 4711, "orderNumber at start, got %r"
          % p.read(":systemConfigs:orderNumber"))
    device_options = p.read(":deviceHwOptions:options")
    check(isinstance(device_options, list) and [o["optionNr"] for o in device_options] == [3],
          "device options at start, got %r" % (device_options,))
    system_options = p.read(":systemHwOptions:options")
    check(isinstance(system_options, list) and [o["optionNr"] for o in system_options] == [7, 9],
          "system options at start, got %r" % (system_options,))

    # The system's serial number through ":systemSet", into the EEPROM.
    ok, value = p.call(":systemSet:setSerialNumber", {"value": "246810"})
    check(ok and value is True, "setSerialNumber answers true, got %r" % (value,))
    ok, value = p.call(":systemSet:store", {})
    check(ok and value is True, "store answers true, got %r" % (value,))
    ident = p.block(SYSTEM_REGION, 2)
    check(ident is not None and ident["checksumValid"] and ident["decoded"]["serialNumber"] == "246810",
          "block 2 of the system region holds the new serial number, got %r" % (ident,))
    check(p.wait_value(":shared:serialNumber", "246810") == "246810", ":shared:serialNumber follows")
    check(p.read(":system:serialNumber") == "246810", ":system:serialNumber follows")

    # Options: add, then remove by position.
    option = {"optionNr": 5, "partNr": "1234.5678.02", "partName": "", "date": "2024-03-07"}
    ok, value = p.call(":deviceHwOptions:add", {"value": option})
    check(ok and value is True, "add answers true, got %r" % (value,))
    check(wait_until(lambda: [o["optionNr"] for o in p.read(":deviceHwOptions:options")] == [3, 5]),
          "the option is listed, got %r" % (p.read(":deviceHwOptions:options"),))
    options = p.read(":deviceHwOptions:options")
    check(options[-1]["partNr"] == "1234.5678.02" and options[-1]["date"] == "2024-03-07",
          "the option's texts, got %r" % (options[-1],))
    stored = p.block(DEVICE_REGION, 12001)
    check(stored is not None and [o["optionNr"] for o in stored["decoded"]["options"]] == [3, 5],
          "block 12001 of the device region holds both, got %r" % (stored,))
    before = p.file_bytes()
    ok, value = p.call(":deviceHwOptions:remove", {"value": 4294967296})
    check(ok and value is False, "remove of position 2^32 answers false, got %r" % (value,))
    check(p.file_bytes() == before, "a refused remove writes nothing")
    ok, value = p.call(":deviceHwOptions:remove", {"value": 1})
    check(ok and value is True, "remove of position 1 answers true, got %r" % (value,))
    check([o["optionNr"] for o in p.wait_value(":deviceHwOptions:options", device_options)] == [3],
          "the list is back to the start")
    check(p.read(":systemHwOptions:options") == system_options, "the system list is untouched")

    # The order number: an accepted write reaches block 13000.
    seen = p.write_and_watch(":systemConfigs:orderNumber", 42, timeout=3)
    check(seen is not None and 4711 not in seen, "an accepted order number is not reverted, saw %r" % (seen,))
    settings = p.block(SYSTEM_REGION, 13000)
    check(settings is not None and settings["decoded"]["orderNumber"] == 42,
          "block 13000 holds 42, got %r" % (settings,))
    check(p.read(":systemConfigs:orderNumber") == 42, "the node holds 42")
    # Above the schema's maximum: refused, the node gets 42 back.
    seen = p.write_and_watch(":systemConfigs:orderNumber", 1000000000)
    check(seen and seen[-1] == 42, "1000000000 is refused and 42 comes back, saw %r" % (seen,))
    check(p.block(SYSTEM_REGION, 13000)["decoded"]["orderNumber"] == 42, "block 13000 still holds 42")
    # The EEPROM cannot be written: refused, the node gets 42 back.
    os.rename(p.eeprom, p.eeprom + ".away")
    os.mkdir(p.eeprom)
    try:
        seen = p.write_and_watch(":systemConfigs:orderNumber", 77)
        check(seen and seen[-1] == 42, "a failed write gives 42 back, saw %r" % (seen,))
        check(p.read(":systemConfigs:orderNumber") == 42, "the node holds 42 after the failed write")
    finally:
        os.rmdir(p.eeprom)
        os.rename(p.eeprom + ".away", p.eeprom)
    check(p.block(SYSTEM_REGION, 13000)["decoded"]["orderNumber"] == 42, "block 13000 still holds 42")

    # The system configuration.
    ok, value = p.call(":systemConfigs:getUnitConnections", {})
    check(ok and isinstance(value, list) and [c["serialNumber"] for c in value] == ["100001"],
          "unit connections at start, got %r" % (value,))
    units = [connection("123456", "192.168.0.10"), connection("654321", "192.168.0.11")]
    devices = [connection("222222", "192.168.0.20")]
    configs = [{"enabled": True, "noOfRfPaths": 2, "noOfRfPathGroups": 1}]
    addresses = list(range(32))
    ok, value = p.call(":systemConfigs:storeSystemConfig", {"unitConnections": units, "deviceConnections": devices,
                                                           "deviceConfs": configs, "vta520Addrs": addresses})
    check(ok and value is True, "storeSystemConfig answers true, got %r" % (value,))
    ok, value = p.call(":systemConfigs:getUnitConnections", {})
    check(ok and [(c["serialNumber"], c["ipAddress"], c["generation"]) for c in value]
          == [("123456", "192.168.0.10", "VTA520"), ("654321", "192.168.0.11", "VTA520")],
          "unit connections read back, got %r" % (value,))
    ok, value = p.call(":systemConfigs:getDeviceConnections", {})
    check(ok and [c["serialNumber"] for c in value] == ["222222"], "device connections, got %r" % (value,))
    ok, value = p.call(":systemConfigs:getDeviceConfigs", {})
    check(ok and value == configs, "device configurations, got %r" % (value,))
    ok, value = p.call(":systemConfigs:getVta520Addrs", {})
    check(ok and value == addresses, "addresses, got %r" % (value,))

    before = p.file_bytes()
    ok, value = p.call(":systemConfigs:storeSystemConfig", {"unitConnections": units, "deviceConnections": devices,
                                                           "deviceConfs": configs, "vta520Addrs": addresses[:31]})
    check(ok and value is False, "31 addresses answer false, got %r" % (value,))
    many = [connection("%06d" % (100000 + i), "192.168.1.%d" % i) for i in range(33)]
    ok, value = p.call(":systemConfigs:storeSystemConfig", {"unitConnections": many, "deviceConnections": devices,
                                                           "deviceConfs": configs, "vta520Addrs": addresses},
                       timeout=5.0)
    check(not ok, "33 connections get no result within 5000 ms, got %r" % (value,))
    check(p.file_bytes() == before, "the EEPROM file is byte-identical after the refused calls")
    ok, value = p.call(":systemConfigs:getUnitConnections", {})
    check(ok and len(value) == 2, "the service still answers, got %r" % (value,))


def scenario_ping(p):
    ok, value = p.call(":systemConfigs:getVta520Addrs", {})
    check(ok and isinstance(value, list) and len(value) == 32, "getVta520Addrs answers, got %r" % (value,))


def main():
    host, port, component, root, eepimage, scenario = sys.argv[1:7]
    peer = Peer(host, port, component, root, eepimage)
    {"calls": scenario_calls, "ping": scenario_ping}[scenario](peer)
    if failures:
        sys.exit(1)
    print("OK", flush=True)


if __name__ == "__main__":
    main()
