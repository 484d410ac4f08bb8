"""The wire snapshot: every text the tables put on the wire, in one file.

Per interface definition each node with its metadata text, "store",
"readOnly", its provided and required class and its call time-out; every
type schema; every function-type fragment. One entry per line, in table
order, so that a changed text shows in a diff as the lines of the entries
that carry it, also of texts no one has typed out by hand.
"""

from __future__ import annotations

import json

from .describe import Describer
from .emit.interfaces import node_class
from .model import TableSet

# Keys of a node entry, in this order.
NODE_KEYS = ("node", "readOnly", "store", "timeoutInMs", "provided", "required", "metadata")


def _spelled(cxx_class: str) -> str:
    """A class as the snapshot names it: from the root, without the leading "::"."""
    return cxx_class.lstrip(":").replace("<::", "<")


def _line(value) -> str:
    return json.dumps(value, ensure_ascii=False)


def node_entries(tables: TableSet) -> dict[str, list[dict]]:
    describer = Describer(tables)
    entries: dict[str, list[dict]] = {}
    for definition in tables.interfaces:
        rows = []
        for node in definition.nodes:
            rows.append(
                {
                    "node": node.name,
                    "readOnly": node.read_only,
                    "store": node.persistent,
                    "timeoutInMs": node.required_timeout_ms,
                    "provided": _spelled(node_class(node, provided=True)[0]),
                    "required": _spelled(node_class(node, provided=False)[0]),
                    "metadata": describer.node_metadata(node),
                }
            )
        entries[definition.qualified] = rows
    return entries


def text(tables: TableSet) -> str:
    """The snapshot file's text."""
    describer = Describer(tables)
    lines = ["{", ' "interfaces": {']
    interfaces = node_entries(tables)
    for number, (name, rows) in enumerate(interfaces.items()):
        lines.append(f"  {_line(name)}: [")
        lines += [f"   {_line(row)}{',' if index + 1 < len(rows) else ''}" for index, row in enumerate(rows)]
        lines.append(f"  ]{',' if number + 1 < len(interfaces) else ''}")
    lines.append(" },")
    types = [(entity.qualified, describer.type_schema(entity)) for entity in tables.types if entity.has_schema]
    lines.append(' "types": {')
    lines += [f"  {_line(name)}: {_line(schema)}{',' if index + 1 < len(types) else ''}" for index, (name, schema) in enumerate(types)]
    lines.append(" },")
    functions = [(entity.qualified, describer.function_fragment(entity)) for entity in tables.functions]
    lines.append(' "functions": {')
    lines += [
        f"  {_line(name)}: {_line(fragment)}{',' if index + 1 < len(functions) else ''}"
        for index, (name, fragment) in enumerate(functions)
    ]
    lines += [" }", "}", ""]
    return "\n".join(lines)
