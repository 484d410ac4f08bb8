"""Node metadata texts in their three forms, from fixed fragments.

Consumers and tools compare them character for character; the C++ runtime
(TarvelVop/detail/Metadata.h) holds the same fragments. Each form keeps its
own spacing:
1. plain value: `{"accessNodeType": ` SCHEMA `, "permissions": {...}, "readOnly": B, "store": B}`,
   a description inside the schema;
2. enumeration, structure, array or vector value: `{"accessNodeType" : `
   SCHEMA `, "readOnly": B, "store": B, "permissions": {...}` and a
   description last;
3. function: `{"permissions" : {...}, ` FRAGMENT `, "timeoutInMs" : N }`.
Role lists are kept as written, order and empty lists included.
"""

from __future__ import annotations

from typing import Optional, Sequence

PLAIN_HEAD = '{"accessNodeType": '
PLAIN_PERMISSIONS = ', "permissions": {"read": '
WRITE_ROLES = ', "write": '
PLAIN_READ_ONLY = '}, "readOnly": '
STORE = ', "store": '

TYPED_HEAD = '{"accessNodeType" : '
TYPED_READ_ONLY = ', "readOnly": '
TYPED_PERMISSIONS = ', "permissions": {"read": '
DESCRIPTION_HEAD = ', "description": "'
DESCRIPTION_TAIL = '"'

FUNCTION_HEAD = '{"permissions" : {"read": '
FUNCTION_PERMISSIONS_END = "}, "
TIMEOUT_HEAD = ', "timeoutInMs" : '
TIMEOUT_TAIL = " }"

CLOSE = "}"
ROLES_OPEN = "["
ROLES_SEPARATOR = ", "
ROLES_CLOSE = "]"
QUOTE = '"'
TRUE = "true"
FALSE = "false"


def roles(names: Sequence[str]) -> str:
    """`["reader", "service"]`; `[]` for none."""
    return ROLES_OPEN + ROLES_SEPARATOR.join(QUOTE + name + QUOTE for name in names) + ROLES_CLOSE


def _flag(value: bool) -> str:
    return TRUE if value else FALSE


def plain_value(schema: str, read: Sequence[str], write: Sequence[str], read_only: bool, store: bool) -> str:
    """Form 1; a description is already inside `schema`."""
    return (
        PLAIN_HEAD
        + schema
        + PLAIN_PERMISSIONS
        + roles(read)
        + WRITE_ROLES
        + roles(write)
        + PLAIN_READ_ONLY
        + _flag(read_only)
        + STORE
        + _flag(store)
        + CLOSE
    )


def typed_value(
    schema: str,
    read: Sequence[str],
    write: Sequence[str],
    read_only: bool,
    store: bool,
    description: Optional[str] = None,
) -> str:
    """Form 2; a description goes last, before the closing brace."""
    text = (
        TYPED_HEAD
        + schema
        + TYPED_READ_ONLY
        + _flag(read_only)
        + STORE
        + _flag(store)
        + TYPED_PERMISSIONS
        + roles(read)
        + WRITE_ROLES
        + roles(write)
        + CLOSE
    )
    if description is not None:
        text += DESCRIPTION_HEAD + description + DESCRIPTION_TAIL
    return text + CLOSE


def function(read: Sequence[str], write: Sequence[str], function_type: str, timeout_ms: int) -> str:
    """Form 3 around a function-type fragment."""
    return (
        FUNCTION_HEAD
        + roles(read)
        + WRITE_ROLES
        + roles(write)
        + FUNCTION_PERMISSIONS_END
        + function_type
        + TIMEOUT_HEAD
        + str(timeout_ms)
        + TIMEOUT_TAIL
    )
