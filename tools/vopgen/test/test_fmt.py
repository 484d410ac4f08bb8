"""The canonical table layout and the fmt command."""

from __future__ import annotations

import difflib
import io
import shutil
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout
from pathlib import Path

import support
import vopgen_cli
from vopgen import jsonread
from vopgen.errors import TableError
from vopgen.fmt import canonical

MESSY = """{"types": [{"fields": [{"type": "uint", "max": "31", "key": "unitNo", "min": "0"},
{"maxLength": 256, "type": "string",   "key": "name"}], "ns": "t", "name": "S", "kind": "struct"},
{"texts": ["on", "off", "no"], "name": "Switch", "kind": "enum", "ns": "t"}],
"functions": [{"params": [], "result": {"type": "none"}, "ns": "t", "name": "Trigger"},
{"params": [{"type": "S", "key": "value"}], "result": {"maxLength": 256, "type": "string"}, "name": "Set", "ns": "t"}],
  "area": "vtx-types"}"""

CANONICAL = """{
  "area": "vtx-types",
  "types": [
    {"kind": "struct", "name": "S", "ns": "t", "fields": [
      {"key": "unitNo", "type": "uint", "min": "0", "max": "31"},
      {"key": "name", "type": "string", "maxLength": 256}
    ]},
    {"kind": "enum", "name": "Switch", "ns": "t", "texts": ["on", "off", "no"]}
  ],
  "functions": [
    {"name": "Trigger", "ns": "t", "result": {"type": "none"}, "params": []},
    {"name": "Set", "ns": "t", "result": {"type": "string", "maxLength": 256}, "params": [
      {"key": "value", "type": "S"}
    ]}
  ]
}
"""


def _changed_lines(before: str, after: str) -> list[str]:
    return [line for line in difflib.ndiff(before.splitlines(), after.splitlines()) if line[:1] in "+-"]


class CanonicalLayoutTest(unittest.TestCase):
    def test_a_messy_table_gets_the_fixed_key_order_and_one_row_per_line(self):
        self.assertEqual(canonical("vtx-types.json", MESSY), CANONICAL)

    def test_fmt_is_idempotent_and_keeps_every_value(self):
        once = canonical("vtx-types.json", MESSY)
        self.assertEqual(canonical("vtx-types.json", once), once)
        self.assertEqual(jsonread.parse(once), jsonread.parse(MESSY))

    def test_a_changed_row_shows_as_that_row_alone(self):
        edited = CANONICAL.replace('"max": "31"', '"max": "63"')
        self.assertEqual(
            _changed_lines(CANONICAL, canonical("vtx-types.json", edited)),
            ['-       {"key": "unitNo", "type": "uint", "min": "0", "max": "31"},',
             '+       {"key": "unitNo", "type": "uint", "min": "0", "max": "63"},'],
        )

    def test_the_package_tables_and_the_test_rows_are_canonical(self):
        for name, text in support.all_sources():
            with self.subTest(name):
                self.assertEqual(canonical(name, text), text)

    def test_an_unreadable_table_is_refused(self):
        with self.assertRaises(TableError) as caught:
            canonical("vtx-types.json", MESSY.replace('"kind": "enum"', '"kind": "enum", "colour": "red"'))
        self.assertEqual(caught.exception.messages, ['vtx-types.json: type t::Switch: unknown key "colour"'])


class FmtCommandTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        shutil.copy(support.TABLES / "common.json", self.folder)
        self.table = self.folder / "common.json"
        self.original = self.table.read_text(encoding="utf-8")

    def _run(self, *arguments: str) -> tuple[int, str]:
        errors = io.StringIO()
        with redirect_stderr(errors), redirect_stdout(io.StringIO()):
            status = vopgen_cli.main(["fmt", *arguments, str(self.folder)])
        return status, errors.getvalue()

    def test_check_passes_a_canonical_table(self):
        self.assertEqual(self._run("--check"), (0, ""))

    def test_check_fails_on_a_reordered_key_and_fmt_puts_it_back(self):
        reordered = self.original.replace('"name": "Timestamp", "ns": "common::structs"', '"ns": "common::structs", "name": "Timestamp"')
        self.assertNotEqual(reordered, self.original)
        self.table.write_text(reordered, encoding="utf-8")
        status, errors = self._run("--check")
        self.assertEqual(status, 1)
        self.assertIn(f"{self.table}: not in canonical layout", errors)
        self.assertEqual(self.table.read_text(encoding="utf-8"), reordered)
        self.assertEqual(self._run()[0], 0)
        self.assertEqual(self.table.read_text(encoding="utf-8"), self.original)

    def test_fmt_rewrites_nothing_while_a_table_is_refused(self):
        broken = self.original.replace('"area": "common",', '"area": "common", "area": "common",')
        self.table.write_text(broken, encoding="utf-8")
        shutil.copy(support.TABLES / "vtx-types.json", self.folder)
        other = self.folder / "vtx-types.json"
        messy_other = other.read_text(encoding="utf-8").replace("\n    ", "\n")
        other.write_text(messy_other, encoding="utf-8")
        status, errors = self._run()
        self.assertEqual(status, 1)
        self.assertEqual(errors, f'{self.table}: duplicate key "area"\n')
        self.assertEqual(self.table.read_text(encoding="utf-8"), broken)
        self.assertEqual(other.read_text(encoding="utf-8"), messy_other)


if __name__ == "__main__":
    unittest.main()
