"""What the generator's tests share: paths, table loading, the landed golden
tables of the interface package read from their C++ headers."""

from __future__ import annotations

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
VOPGEN = HERE.parent
REPO = VOPGEN.parents[1]
sys.path.insert(0, str(VOPGEN))

import importlib.util  # noqa: E402

from vopgen.describe import Describer  # noqa: E402
from vopgen.loader import load, read_sources  # noqa: E402

# The command-line program, importable as `vopgen_cli` (its file name is
# taken by the package).
_cli_spec = importlib.util.spec_from_file_location("vopgen_cli", VOPGEN / "vopgen.py")
vopgen_cli = importlib.util.module_from_spec(_cli_spec)
sys.modules["vopgen_cli"] = vopgen_cli
_cli_spec.loader.exec_module(vopgen_cli)

TABLES = REPO / "interfaces" / "vop" / "tables"
# Rows of interfaces whose own issues have not entered them yet; the texts
# they give are pinned by the typed golden table.
TEST_TABLES = HERE / "tables"
PACKAGE_INCLUDE = REPO / "interfaces" / "vop" / "include"
GOLDEN_HEADERS = REPO / "interfaces" / "vop" / "test" / "include" / "TarvelVop" / "test"

ROLES = '["reader", "operator", "expert", "service", "systemConfigurator", "networkAdmin"]'


def package_sources() -> list[tuple[str, str]]:
    return read_sources([TABLES])


def all_sources() -> list[tuple[str, str]]:
    return read_sources([TABLES, TEST_TABLES])


def load_all(extra: list[tuple[str, str]] = ()):
    return load(all_sources() + list(extra))


def describer(tables) -> Describer:
    return Describer(tables)


_RAW_PAIR = re.compile(r'\{\s*"([^"]+)",\s*R"\((.*?)\)"\s*\}', re.S)
_ARRAY = re.compile(r"inline constexpr \w+ (\w+)\[\] = \{(.*?)\n\};", re.S)


def _pairs(block: str) -> list[tuple[str, str]]:
    pairs = _RAW_PAIR.findall(block)
    # Every raw-string literal must belong to a pair the pattern saw.
    assert len(pairs) == block.count('R"('), "a golden entry the reader does not understand"
    return pairs


def golden_arrays(header: str) -> dict[str, list[tuple[str, str]]]:
    """The arrays of (name, raw text) pairs of a golden header, by array name."""
    source = (GOLDEN_HEADERS / header).read_text(encoding="utf-8")
    arrays = {name: _pairs(block) for name, block in _ARRAY.findall(source)}
    assert sum(len(pairs) for pairs in arrays.values()) == source.count('R"('), header
    return arrays
