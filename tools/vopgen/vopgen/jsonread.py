"""Strict JSON reading of table files.

Standard JSON through the `json` module, with two refusals on top:
- a name given twice in one object (the `json` module would keep the last
  silently); the object remembers the repeated names and the checks refuse
  them naming entity and row;
- every number with a fraction or an exponent, and NaN/Infinity: bounds are
  decimal text ("0.001"), passed to the output as written, and a float
  would round them; counts are whole numbers.
"""

from __future__ import annotations

import json


class JsonObject(dict):
    """A JSON object that remembers the names it was given more than once."""

    duplicates: tuple[str, ...] = ()


class NumberRefused(ValueError):
    def __init__(self, literal: str):
        self.literal = literal
        super().__init__(literal)


def _object(pairs: list[tuple[str, object]]) -> JsonObject:
    obj = JsonObject()
    repeated: list[str] = []
    for name, value in pairs:
        if name in obj:
            repeated.append(name)
            continue
        obj[name] = value
    if repeated:
        obj.duplicates = tuple(repeated)
    return obj


def _refuse_number(literal: str) -> object:
    raise NumberRefused(literal)


def parse(text: str) -> object:
    """Parses one table file; raises json.JSONDecodeError or NumberRefused."""
    return json.loads(
        text,
        object_pairs_hook=_object,
        parse_float=_refuse_number,
        parse_constant=_refuse_number,
    )


def line_of(text: str, literal: str) -> int:
    """The line of the first place where `literal` stands as a JSON number."""
    position = 0
    while True:
        position = text.find(literal, position)
        if position < 0:
            return 0
        before = text[position - 1] if position > 0 else " "
        after_index = position + len(literal)
        after = text[after_index] if after_index < len(text) else " "
        if before in " \t\r\n:[," and after in " \t\r\n,]}":
            return text.count("\n", 0, position) + 1
        position += 1
