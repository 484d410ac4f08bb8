"""Rules for names that end up in C++ code and texts that end up in JSON."""

from __future__ import annotations

import re
from decimal import Decimal
from typing import Optional

_IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
_DECIMAL = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]+)?\Z")

# C++20 keywords and alternative tokens: none may name an enumerator, member,
# class or namespace.
CXX_KEYWORDS = frozenset(
    """
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char
    char8_t char16_t char32_t class compl concept const consteval constexpr
    constinit const_cast continue co_await co_return co_yield decltype default
    delete do double dynamic_cast else enum explicit export extern false float
    for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register reinterpret_cast
    requires return short signed sizeof static static_assert static_cast struct
    switch template this thread_local throw true try typedef typeid typename
    union unsigned using virtual void volatile wchar_t while xor xor_eq
    """.split()
)


def identifier_problem(name: str) -> Optional[str]:
    """Why `name` cannot be a C++ identifier, or None."""
    if not _IDENTIFIER.match(name):
        return f'"{name}" is no C++ identifier'
    if name in CXX_KEYWORDS:
        return f'"{name}" is a C++ keyword'
    return None


def path_problem(path: str) -> Optional[str]:
    """Why `path` ("vtx::enums", "vtx::enums::FreqRange") is no name path, or None."""
    for part in path.split("::"):
        problem = identifier_problem(part)
        if problem is not None:
            return f'"{path}": {problem}'
    return None


def text_problem(text: str) -> Optional[str]:
    """Why `text` cannot stand between double quotes in a schema or metadata text.

    Texts go to the output as written, without escaping, as the C++ runtime
    does; a quote, backslash or control character would break the JSON.
    """
    if text == "":
        return "an empty text"
    for character in text:
        if character in '"\\' or ord(character) < 0x20:
            return f"{text!r} holds {character!r}, which would need escaping in JSON"
    return None


def is_decimal_text(text: str) -> bool:
    return bool(_DECIMAL.match(text))


def decimal(text: str) -> Decimal:
    return Decimal(text)
