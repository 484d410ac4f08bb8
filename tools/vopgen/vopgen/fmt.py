"""The canonical layout of a table file.

Keys stand in a fixed order; every type, function type, interface
definition and component starts on a line of its own, and so does every
field, parameter, node and component member, so that a change to the
tables shows in a diff as the rows it touched. Values are kept exactly as
read (bounds are text, so nothing is rounded).
"""

from __future__ import annotations

import json
import os
import tempfile
from pathlib import Path

from .errors import Problems
from .jsonread import JsonObject
from .loader import FILE_KEYS, parse_file

_SPEC = ("type", "min", "max", "step", "maxLength", "dims", "vector")

ORDER = {
    "file": FILE_KEYS,
    "type": ("kind", "name", "ns", "note", "texts", "ids", "stream", "converter", "element", "dims", "cxxElement", "fields"),
    "function": ("name", "ns", "note", "result", "params"),
    "interface": ("def", "ns", "note", "nodes"),
    "component": ("name", "ns", "note", "members", "runtime"),
    "row": ("key", "member") + _SPEC + ("exact", "note"),
    "spec": _SPEC,
    "node": (
        "name", "kind", "type", "fn", "min", "max", "step", "maxLength", "read", "write",
        "store", "description", "timeoutMs", "check", "waitOnUnpublish", "note",
    ),
    "member": ("member", "def", "side", "suffix", "binding", "note"),
    "runtime": ("def", "side", "note"),
}

# File key -> entity layout; entity layout -> {key of its rows: row layout}.
_ENTITIES = {"types": "type", "functions": "function", "interfaces": "interface", "components": "component"}
_ROWS = {
    "type": {"fields": "row"},
    "function": {"params": "row"},
    "interface": {"nodes": "node"},
    "component": {"members": "member", "runtime": "runtime"},
}
# Objects written inline inside an entity.
_INLINE = {"element": "spec", "result": "spec"}

INDENT = "  "


def _ordered(obj: JsonObject, layout: str) -> list[str]:
    order = ORDER[layout]
    known = [key for key in order if key in obj]
    # After a successful parse no other key can be present; keep any anyway.
    return known + [key for key in obj if key not in order]


def _inline(value: object, layout: str = "") -> str:
    if isinstance(value, JsonObject):
        keys = _ordered(value, layout) if layout else list(value)
        return "{" + ", ".join(f"{json.dumps(key)}: {_inline(value[key], _INLINE.get(key, ''))}" for key in keys) + "}"
    if isinstance(value, list):
        return "[" + ", ".join(_inline(item) for item in value) + "]"
    return json.dumps(value, ensure_ascii=False)


def _entity(obj: object, layout: str, indent: str) -> str:
    """Plain keys on the first line; each non-empty list of rows after them,
    one row per line (a component has two such lists)."""
    if not isinstance(obj, JsonObject):
        return indent + _inline(obj)
    row_layouts = _ROWS[layout]
    head = []
    lists = []
    for key in _ordered(obj, layout):
        value = obj[key]
        if key in row_layouts and isinstance(value, list) and value:
            lists.append(key)
        else:
            head.append(f"{json.dumps(key)}: {_inline(value, _INLINE.get(key, ''))}")
    if not lists:
        return indent + "{" + ", ".join(head) + "}"
    lines = []
    opening = indent + "{" + "".join(part + ", " for part in head)
    for number, key in enumerate(lists):
        row_lines = [indent + INDENT + _inline(row, row_layouts[key]) for row in obj[key]]
        lines.append((opening if number == 0 else indent + "], ") + json.dumps(key) + ": [")
        lines.append(",\n".join(row_lines))
    lines.append(indent + "]}")
    return "\n".join(lines)


def canonical_text(raw: JsonObject) -> str:
    """The canonical text of a parsed table file, ending with a newline."""
    parts = []
    for key in _ordered(raw, "file"):
        value = raw[key]
        if key in _ENTITIES and isinstance(value, list) and value:
            entities = ",\n".join(_entity(entity, _ENTITIES[key], INDENT * 2) for entity in value)
            parts.append(f"{INDENT}{json.dumps(key)}: [\n{entities}\n{INDENT}]")
        else:
            parts.append(f"{INDENT}{json.dumps(key)}: {_inline(value)}")
    return "{\n" + ",\n".join(parts) + "\n}\n"


def canonical(name: str, text: str) -> str:
    """The canonical form of one table file; raises TableError if it does not read."""
    problems = Problems()
    content = parse_file(name, text, problems)
    problems.raise_if_any()
    assert content is not None
    return canonical_text(content.raw)


def write_atomically(path: Path, text: str) -> None:
    """Replaces the file in one step, so a failed run never leaves half a table."""
    handle, temporary = tempfile.mkstemp(prefix=f".{path.name}.", dir=path.parent)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
        os.chmod(temporary, path.stat().st_mode & 0o777 if path.exists() else 0o644)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise
