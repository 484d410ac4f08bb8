#!/usr/bin/env python3
"""The node templates over the package's converters in the object code, by
`nm`: each explicit instantiation is defined in exactly one object of the
area libraries (an instantiation source of the area that owns the
converter), none of the framework's own is, and a consumer's object holds no
copy of a member function the node templates declare.

    instance_symbols.py --manifest instances.json --consumer OBJECT [--nm NM] ARCHIVE...
"""

from __future__ import annotations

import argparse
import json
import re
import subprocess
import sys
import unittest
from collections import defaultdict
from pathlib import Path

ARGS = None

TEMPLATES = r"(?:ValueNode|ProvidedReadOnlyValueNode|ProvidedValueNode|RequiredValueNode|RequiredReadOnlyValueNode|ValueNodeSignal)"
# The defaulted constructors and destructors are implicitly inline and are
# emitted wherever they are used; an explicit instantiation declaration
# leaves them alone.
SPECIAL_MEMBER = re.compile(r"^tarvel::zol::(ValueNodeSignal|ValueNode)<.*>::~?\1\(\)$")


def _defined(nm: str, path: str) -> list[tuple[str, str]]:
    """(object, demangled symbol) of every symbol defined in `path`, an
    archive or an object."""
    output = subprocess.run(
        [nm, "-A", "-C", "--defined-only", path], check=True, capture_output=True, text=True
    ).stdout
    result = []
    for line in output.splitlines():
        # "<archive>:<member>:<address> <kind> <name>" or "<object>:<address> ..."
        found = re.match(r"^(.*):[0-9a-f]+ \S (.*)$", line)
        if found:
            result.append((found.group(1), found.group(2)))
    return result


def _undefined(nm: str, path: str) -> list[str]:
    output = subprocess.run([nm, "-C", "--undefined-only", path], check=True, capture_output=True, text=True).stdout
    return [line.split(" U ", 1)[1] for line in output.splitlines() if " U " in line]


class NodeInstanceSymbols(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS.manifest, encoding="utf-8") as manifest:
            cls.manifest = json.load(manifest)
        cls.definitions: dict[str, set[str]] = defaultdict(set)
        for archive in ARGS.archives:
            for where, symbol in _defined(ARGS.nm, archive):
                cls.definitions[symbol].add(where)

    def _where(self, symbol: str) -> set[str]:
        return self.definitions.get(symbol, set())

    def test_each_instantiation_over_a_package_converter_is_defined_once_in_its_areas_instantiation_source(self):
        checked = 0
        for area, entry in self.manifest["areas"].items():
            library = "libTarvelVop" + "".join(word.capitalize() for word in area.split("-")) + ".a"
            for converter in entry["converters"]:
                for template in converter["templates"]:
                    if template in ("ValueNode", "ValueNodeSignal"):
                        continue
                    vtable = f"vtable for tarvel::zol::{template}<{converter['converter']}>"
                    with self.subTest(vtable):
                        where = self._where(vtable)
                        self.assertEqual(len(where), 1, sorted(where))
                        (place,) = where
                        self.assertIn(f"{library}:NodeInstances", place)
                        checked += 1
        self.assertGreater(checked, 4 * 80)

    def test_each_typed_view_and_change_signal_is_defined_once(self):
        carriers = sum(
            1 for entry in self.manifest["areas"].values() for converter in entry["converters"]
            if "ValueNodeSignal" in converter["templates"]
        )
        views = {symbol: where for symbol, where in self.definitions.items() if symbol.startswith("vtable for tarvel::zol::ValueNode<")}
        connects = {
            symbol: where for symbol, where in self.definitions.items()
            if re.fullmatch(r"tarvel::zol::ValueNodeSignal<.*>::connect\(.*\) const", symbol) and "{lambda" not in symbol
        }
        self.assertEqual(len(views), carriers)
        self.assertEqual(len(connects), carriers)
        for symbol, where in [*views.items(), *connects.items()]:
            self.assertEqual(len(where), 1, symbol)
            self.assertIn(":NodeInstances", next(iter(where)), symbol)

    def test_no_area_library_builds_the_frameworks_own_instantiations(self):
        own = [
            symbol for symbol in self.definitions
            if re.match(rf"vtable for tarvel::zol::{TEMPLATES}<tarvel::zol::", symbol)
            or re.match(r"vtable for tarvel::zol::ValueNode<(bool|long|unsigned long|double|std::__cxx11::basic_string)", symbol)
        ]
        self.assertEqual(own, [])

    def test_a_consumer_object_holds_no_copy_of_a_node_template_member(self):
        # Closures of the node members the consumer inlined (a constructor's
        # hooks) are not members of the templates; their wrappers may stay.
        copies = [
            symbol for _, symbol in _defined(ARGS.nm, ARGS.consumer)
            if re.match(rf"(vtable for |typeinfo for |typeinfo name for )?tarvel::zol::{TEMPLATES}<", symbol)
            and "{lambda" not in symbol and not SPECIAL_MEMBER.match(symbol)
        ]
        self.assertEqual(copies, [])
        # It does use them: the calls go to the area libraries.
        used = _undefined(ARGS.nm, ARGS.consumer)
        for template in ("ProvidedReadOnlyValueNode", "ProvidedValueNode", "RequiredValueNode", "RequiredReadOnlyValueNode"):
            self.assertTrue(
                any(re.match(rf"(vtable for )?tarvel::zol::{template}<tarvel::vop::", symbol) for symbol in used), template
            )


def main() -> int:
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--consumer", required=True)
    parser.add_argument("--nm", default="nm")
    parser.add_argument("archives", nargs="+")
    ARGS, rest = parser.parse_known_args()
    for path in [ARGS.manifest, ARGS.consumer, *ARGS.archives]:
        if not Path(path).is_file():
            print(f"{path}: missing", file=sys.stderr)
            return 1
    return 0 if unittest.main(argv=[sys.argv[0], *rest], exit=False).result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
