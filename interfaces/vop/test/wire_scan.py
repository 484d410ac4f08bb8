#!/usr/bin/env python3
"""Every node metadata key of the provided interfaces, as a reader on the
framework's Redis server finds it, against the wire snapshot.

    wire_scan.py --host H --port P --prefix PREFIX SNAPSHOT

The test program has built one provided instance of every definition of the
snapshot under PREFIX + the definition with its namespace dotted
("scan:vtx.business.Unit"). Every "<prefix>*.meta" value must equal the
snapshot's metadata of its node, byte for byte, and the set of keys must
equal the set of nodes. Exit status 0 and "checked N" when all hold, 1 with
one line per failure.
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
    parser.add_argument("--prefix", required=True)
    parser.add_argument("snapshot")
    arguments = parser.parse_args()
    with open(arguments.snapshot, encoding="utf-8") as file:
        snapshot = json.load(file)
    wanted = {}
    for definition, rows in snapshot["interfaces"].items():
        interface = arguments.prefix + definition.replace("::", ".")
        for row in rows:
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
    print(f"checked {len(found)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
