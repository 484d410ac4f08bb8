#!/usr/bin/env python3
"""Every node metadata key of the provided interfaces, as a reader on the
framework's Redis server finds it, against the wire snapshot.

    wire_scan.py --host H --port P --prefix PREFIX SNAPSHOT
    wire_scan.py --host H --port P --interface NAME=DEFINITION ... SNAPSHOT

The test program has built one provided instance of every definition of the
snapshot under PREFIX + the definition with its namespace dotted
("scan:vtx.business.Unit"), or one instance of each DEFINITION under its
run-time NAME ("vtxBusiness:ampPre.0.1.Cal=vtx::hwdriver::cde::AmpPreCal").
Every "<prefix>*.meta" value must equal the snapshot's metadata of its node,
byte for byte, and the set of keys must equal the set of nodes. Exit status
0, one line "NAME: K keys" per named interface and "checked N" when all
hold, 1 with one line per failure.
"""

from __future__ import annotations

import argparse
import json
import sys

import redis


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--prefix", default="")
    parser.add_argument("--interface", action="append", default=[], metavar="NAME=DEFINITION")
    parser.add_argument("snapshot")
    arguments = parser.parse_args()
    with open(arguments.snapshot, encoding="utf-8") as file:
        snapshot = json.load(file)
    if arguments.interface:
        named = [pair.split("=", 1) for pair in arguments.interface]
    else:
        named = [(arguments.prefix + definition.replace("::", "."), definition) for definition in snapshot["interfaces"]]
    wanted = {}
    for interface, definition in named:
        for row in snapshot["interfaces"][definition]:
            wanted[f'{interface}:{row["node"]}.meta'] = row["metadata"]
    client = redis.Redis(host=arguments.host, port=arguments.port)
    found = {}
    for key in client.scan_iter(match=arguments.prefix + "*.meta", count=1000):
        found[key.decode("utf-8")] = client.get(key).decode("utf-8")
    failures = []
    for key in sorted(set(wanted) - set(found)):
        failures.append(f"missing: {key}")
    for key in sorted(set(found) - set(wanted)):
        failures.append(f"not a node: {key}")
    for key in sorted(set(wanted) & set(found)):
        if found[key] != wanted[key]:
            failures.append(f"{key}:\n  found  {found[key]}\n  wanted {wanted[key]}")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    if arguments.interface:
        for interface, _ in named:
            keys = [key for key in found if key.startswith(interface + ":") and ":" not in key[len(interface) + 1 :]]
            print(f"{interface}: {len(keys)} keys")
    print(f"checked {len(found)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
