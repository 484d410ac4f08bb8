#!/usr/bin/env python3
"""A front end and an entry writer of the logbook service, written against
the wire protocol only: a call is {"args": ..., "callID": <id>} published on
the node's channel, the answer is the value published on the channel <id>.
Published values may come wrapped as {"origin": ..., "payload": ...}.

usage: logbook_peer.py HOST PORT COMPONENT SCENARIO
Exits 0 when every check of the scenario holds, else prints the failed check
and exits 1.
"""

import json
import sys
import time
import uuid

import redis


def unwrap(text):
    value = json.loads(text)
    if isinstance(value, dict) and set(value) == {"origin", "payload"}:
        return value["payload"]
    return value


class Peer:
    def __init__(self, host, port, component):
        self.r = redis.Redis(host=host, port=int(port), decode_responses=True)
        self.c = component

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


class Watch:
    """Every message of the given channels, in arrival order."""

    def __init__(self, peer, channels):
        self.sub = peer.r.pubsub(ignore_subscribe_messages=True)
        self.sub.subscribe(*channels)
        self.seen = {c: [] for c in channels}

    def pump(self, until, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not until() and time.monotonic() < deadline:
            message = self.sub.get_message(timeout=0.05)
            if message is not None:
                self.seen[message["channel"]].append(unwrap(message["data"]))
        return until()


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


def entry(code, kind, unit, device=0, generation="VTx930", params="", stamp=1):
    return {
        "value": {"type": kind, "code": code, "description": "",
                  "details": {"unit": unit, "device": device, "params": params, "generation": generation}},
        "timestamp": {"sinceEpochInNs": stamp, "sinceStartUpInNs": stamp, "localTimeOffset": "+0100"},
    }


def scenario_calls(peer):
    c = peer.c
    watch = Watch(peer, [c + ":service:updated", c + ":customer:updated"])
    service, customer = watch.seen[c + ":service:updated"], watch.seen[c + ":customer:updated"]

    for side in (":service", ":customer"):
        ok, value = peer.call(side + ":clear", {})
        check(ok and value is None, side + ":clear answers null, got %r" % (value,))
    check(watch.pump(lambda: len(service) >= 2 and len(customer) >= 2), "both clears pulse :updated")

    ok, value = peer.call(":serviceProducer:add", {"entry": entry(20, "I", 1, stamp=11)})
    check(ok and value is None, ":add answers null, got %r" % (value,))
    ok, _ = peer.call(":serviceProducer:add", {"entry": entry(67, "E", -1, device=-1, params='{"bus":2,"module":5}', stamp=12)})
    check(ok, "second :add answers")
    check(watch.pump(lambda: len(service) >= 6), "each add pulses the service's :updated")
    watch.pump(lambda: False, timeout=0.3)  # anything else would arrive now
    check(service == [True, False] * 3, "service :updated pulses true then false, got %r" % (service,))
    check(customer == [True, False], "customer :updated untouched by service adds, got %r" % (customer,))

    ok, value = peer.call(":service:fetch", {"from": 0, "until": 9})
    check(ok and isinstance(value, list) and len(value) == 2, ":fetch 0..9 gives both entries, got %r" % (value,))
    if ok and isinstance(value, list) and len(value) == 2:
        newest, oldest = value
        check(newest["value"]["description"] == "Invalid device cfg! Wrong amplifier 5 on bus 2!",
              "newest description, got %r" % newest["value"]["description"])
        check(oldest["value"]["description"] == "Device 0, Unit 1: System restarted.",
              "oldest description, got %r" % oldest["value"]["description"])
        check(oldest["timestamp"] == {"sinceEpochInNs": 11, "sinceStartUpInNs": 11, "localTimeOffset": "+0100"},
              "timestamp kept, got %r" % (oldest["timestamp"],))
        check(newest["value"]["type"] == "E" and newest["value"]["details"]["generation"] == "VTx930",
              "entry members, got %r" % (newest,))

    ok, value = peer.call(":service:fetch", {"from": 0, "until": 4294967296})
    check(ok and isinstance(value, list) and len(value) == 1, "until 2^32 reads as 0, got %r" % (value,))

    ok, value = peer.call(":customer:fetchAll", {})
    check(ok and value == [], "customer :fetchAll of an empty logbook is [], got %r" % (value,))
    ok, value = peer.call(":service:fetchAll", {})
    check(ok and isinstance(value, list) and len(value) == 2, "service :fetchAll, got %r" % (value,))

    # An entry the converters refuse gets no answer and stores nothing.
    ok, _ = peer.call(":serviceProducer:add", {"entry": entry(20, "I", 1, generation="VTx999")}, timeout=1.5)
    check(not ok, "an unknown generation is refused")
    ok, value = peer.call(":service:fetchAll", {})
    check(ok and isinstance(value, list) and len(value) == 2, "nothing stored for the refused entry")

    # The argument schema holds also for a caller that writes the call
    # message itself.
    long_text = entry(20, "I", 1)
    long_text["value"]["description"] = "x" * 257
    for name, bad in (("description of 257 characters", {"entry": long_text}),
                      ("unknown member", {"entry": entry(20, "I", 1), "more": 1}),
                      ("missing entry", {})):
        ok, _ = peer.call(":serviceProducer:add", bad, timeout=1.0)
        check(not ok, "refused: " + name)
    ok, value = peer.call(":service:fetch", {"from": "0", "until": 9}, timeout=1.0)
    check(not ok, "refused: a text for from")
    ok, value = peer.call(":service:fetchAll", {})
    check(ok and isinstance(value, list) and len(value) == 2, "nothing stored for the refused entries")

    ok, value = peer.call(":service:clear", {})
    check(ok and value is None, "service :clear")
    ok, value = peer.call(":service:fetchAll", {})
    check(ok and value == [], "service empty after :clear, got %r" % (value,))


def scenario_fetchall(peer):
    ok, value = peer.call(":service:fetchAll", {})
    check(ok and isinstance(value, list), ":fetchAll answers a list, got %r" % (value,))


def scenario_hammer(peer):
    """Adds and reads until the service stops answering."""
    answered = 0
    while True:
        ok, _ = peer.call(":serviceProducer:add", {"entry": entry(20, "I", 1)}, timeout=2.0)
        if not ok:
            break
        ok, _ = peer.call(":service:fetchAll", {}, timeout=2.0)
        if not ok:
            break
        answered += 1
    print("answered %d" % answered, flush=True)
    check(answered > 0, "the service answered before it stopped")


def main():
    host, port, component, scenario = sys.argv[1:5]
    peer = Peer(host, port, component)
    {"calls": scenario_calls, "fetchall": scenario_fetchall, "hammer": scenario_hammer}[scenario](peer)
    if failures:
        sys.exit(1)
    print("OK", flush=True)


if __name__ == "__main__":
    main()
