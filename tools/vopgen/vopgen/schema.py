"""JSON-schema texts, assembled from fixed fragments.

Peers and tools compare these texts character for character, blanks
included, and the C++ runtime of the interface package
(TarvelVop/detail/SchemaText.h) assembles the same ones from the same
fragments. Never build them with a JSON writer: it would order the keys
and change the spacing. Every text given to these functions (bounds,
texts, keys) is written as it stands in the table.

The fragments are looked up when a function runs, so a test can change
one and see which texts it breaks.
"""

from __future__ import annotations

from typing import Iterable, Optional, Sequence

ENUM_HEAD = '{"enum" : ['
ENUM_TAIL = "]}"
LIST_SEPARATOR = ", "
QUOTE = '"'

OBJECT_HEAD = '{ "type": "object","properties" : {'
KEY_SEPARATOR = ": "
OBJECT_REQUIRED = '},"required": ['
OBJECT_MAX_PROPERTIES = '], "maxProperties" : '
CLOSE = "}"

ARRAY_HEAD = '{"type": "array","items": '
ARRAY_MIN_ITEMS = ',"minItems": '
ARRAY_MAX_ITEMS = ',"maxItems": '

NO_ARGUMENT = '{"type": "object", "properties": {}, "additionalProperties": false}'
NO_RESULT = '{"type": "null"}'
FUNCTION_TYPE_HEAD = '"functionNodeType": {"argumentType": '
FUNCTION_TYPE_RESULT = ',"resultType": '

# Plain values: `{` + members in the order description, maxLength, maximum,
# minimum, multipleOf, type, separated by ", " + `}`.
PLAIN_OPEN = "{"
PLAIN_SEPARATOR = ", "
PLAIN_CLOSE = "}"
DESCRIPTION = '"description": '
MAX_LENGTH = '"maxLength": '
MAXIMUM = '"maximum": '
MINIMUM = '"minimum": '
MULTIPLE_OF = '"multipleOf": '
INTEGER_STEP = "1"
TYPE_NUMBER = '"type": "number"'
TYPE_STRING = '"type": "string"'
TYPE_BOOLEAN = '"type": "boolean"'


def _quoted(text: str) -> str:
    return QUOTE + text + QUOTE


def _plain(description: Optional[str], members: Iterable[str]) -> str:
    parts = []
    if description is not None:
        parts.append(DESCRIPTION + _quoted(description))
    parts.extend(members)
    return PLAIN_OPEN + PLAIN_SEPARATOR.join(parts) + PLAIN_CLOSE


def _bounds(maximum: Optional[str], minimum: Optional[str]) -> list[str]:
    members = []
    if maximum is not None:
        members.append(MAXIMUM + maximum)
    if minimum is not None:
        members.append(MINIMUM + minimum)
    return members


def flag(description: Optional[str] = None) -> str:
    """`{"type": "boolean"}`"""
    return _plain(description, [TYPE_BOOLEAN])


def unsigned(minimum: Optional[str] = None, maximum: Optional[str] = None, description: Optional[str] = None) -> str:
    """`{"maximum": MAX, "minimum": MIN, "multipleOf": 1, "type": "number"}`; without a
    maximum `{"minimum": 0, "multipleOf": 1, "type": "number"}`."""
    bounds = _bounds(maximum, minimum if minimum is not None else "0")
    return _plain(description, bounds + [MULTIPLE_OF + INTEGER_STEP, TYPE_NUMBER])


def signed(minimum: Optional[str] = None, maximum: Optional[str] = None, description: Optional[str] = None) -> str:
    """`{"multipleOf": 1, "type": "number"}`, with the bounds that are given before it."""
    return _plain(description, _bounds(maximum, minimum) + [MULTIPLE_OF + INTEGER_STEP, TYPE_NUMBER])


def decimal(
    minimum: Optional[str] = None,
    maximum: Optional[str] = None,
    step: Optional[str] = None,
    description: Optional[str] = None,
) -> str:
    """`{"type": "number"}`, with the bounds and the step that are given before it."""
    members = _bounds(maximum, minimum)
    if step is not None:
        members.append(MULTIPLE_OF + step)
    return _plain(description, members + [TYPE_NUMBER])


def text(max_length: int, description: Optional[str] = None) -> str:
    """`{"maxLength": N, "type": "string"}`"""
    return _plain(description, [MAX_LENGTH + str(max_length), TYPE_STRING])


def untyped(description: Optional[str] = None) -> str:
    """`{}`: any JSON value."""
    return _plain(description, [])


def enumeration(texts: Sequence[str]) -> str:
    """`{"enum" : ["t0", "t1", ...]}` with the texts in number order."""
    return ENUM_HEAD + LIST_SEPARATOR.join(_quoted(entry) for entry in texts) + ENUM_TAIL


def structure(fields: Sequence[tuple[str, str]]) -> str:
    """A structure or argument object: every key required, "maxProperties" their number.

    `fields` are (key, schema) pairs in declaration order.
    """
    properties = LIST_SEPARATOR.join(_quoted(key) + KEY_SEPARATOR + schema for key, schema in fields)
    required = LIST_SEPARATOR.join(_quoted(key) for key, _ in fields)
    return OBJECT_HEAD + properties + OBJECT_REQUIRED + required + OBJECT_MAX_PROPERTIES + str(len(fields)) + CLOSE


def vector(items: str) -> str:
    """`{"type": "array","items": ITEMS}`: any number of elements."""
    return ARRAY_HEAD + items + CLOSE


def fixed_array(items: str, dims: Sequence[int]) -> str:
    """Exactly N elements; for [outer, inner] the inner level sits inside "items"."""
    text_ = items
    for count in reversed(dims):
        text_ = ARRAY_HEAD + text_ + ARRAY_MIN_ITEMS + str(count) + ARRAY_MAX_ITEMS + str(count) + CLOSE
    return text_


def no_argument() -> str:
    return NO_ARGUMENT


def no_result() -> str:
    return NO_RESULT


def argument(params: Sequence[tuple[str, str]]) -> str:
    """The argument object of a function: the no-argument schema for no parameters."""
    return structure(params) if params else no_argument()


def function_type(argument_schema: str, result_schema: str) -> str:
    """`"functionNodeType": {"argumentType": ARG,"resultType": RESULT}`: a key and its
    object, which the function node's metadata embeds."""
    return FUNCTION_TYPE_HEAD + argument_schema + FUNCTION_TYPE_RESULT + result_schema + CLOSE
