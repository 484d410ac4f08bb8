"""C++ spellings of value types and of their converters, for the structure,
array and vector emitters.

Every referenced type is written fully qualified (`::tarvel::vop::...`):
inside `tarvel::vop::vtx::structs` a bare `FreqRange` would name the
structure, not the enumeration, and a member named like a type would
change what a later bare name means.
"""

from __future__ import annotations

from ..model import ROOT_NAMESPACE, Spec, TypeDef

DETAIL = f"::{ROOT_NAMESPACE}::detail"

_PLAIN_TYPES = {
    "bool": "bool",
    "uint": "std::uint64_t",
    "int": "std::int64_t",
    "decimal": "double",
    "string": "std::string",
}
_PLAIN_INCLUDES = {"uint": "cstdint", "int": "cstdint", "string": "string"}
_PLAIN_ELEMENTS = {
    "bool": f"{DETAIL}::FlagElement",
    "int": f"{DETAIL}::SignedElement",
    "decimal": f"{DETAIL}::DecimalElement",
    "string": f"{DETAIL}::TextElement",
}


class EmitRefused(Exception):
    """A row the C++ emitters cannot express; generate reports it with its place."""


def qualified(entity: TypeDef) -> str:
    return f"::{entity.cxx_qualified}"


def _check(spec: Spec) -> None:
    if spec.type == "any":
        raise EmitRefused('"any" has no C++ value type in a structure, array or vector')
    if spec.is_reference and spec.target is None:
        raise EmitRefused(f'unresolved type "{spec.type}"')


def base_type(spec: Spec, cxx_element: str | None = None) -> str:
    """The C++ type of one value of `spec`, ignoring dims and vector."""
    _check(spec)
    if spec.is_reference:
        return qualified(spec.target)
    if spec.type == "uint" and cxx_element is not None:
        return cxx_element
    return _PLAIN_TYPES[spec.type]


def _shape(inner: str, dims, vector: bool, array: str, vector_of: str) -> str:
    """`inner` wrapped by the `array` template once per level of `dims` (the
    inner level innermost) or by the `vector_of` template."""
    if dims is not None:
        for count in reversed(dims):
            inner = f"{array}<{inner}, {count}>"
        return inner
    if vector:
        return f"{vector_of}<{inner}>"
    return inner


def shaped(inner: str, dims, vector: bool) -> str:
    """`inner` as a fixed array ([n] or [outer, inner]) or a vector."""
    return _shape(inner, dims, vector, "std::array", "std::vector")


def value_type(spec: Spec) -> str:
    return shaped(base_type(spec), spec.dims, spec.vector)


def base_converter(spec: Spec, cxx_element: str | None = None) -> str:
    """The converter class of one value of `spec` (an element conversion for
    plain types). A referenced type must have a converter of its own."""
    _check(spec)
    if spec.is_reference:
        if not spec.target.converter:
            raise EmitRefused(f'type {spec.target.qualified} has no converter ("converter": false)')
        return f"::{spec.target.cxx_qualified}Converter"
    if spec.type == "uint":
        return f"{DETAIL}::UnsignedElement<{cxx_element or 'std::uint64_t'}>"
    return _PLAIN_ELEMENTS[spec.type]


def shaped_converter(inner: str, dims, vector: bool) -> str:
    """The converter of `shaped` over the element converter `inner`."""
    return _shape(inner, dims, vector, f"{DETAIL}::ArrayConverter", f"{DETAIL}::VectorConverter")


def value_includes(spec: Spec) -> tuple[set[str], set[str]]:
    """(standard headers, own headers) that the value type of `spec` needs."""
    _check(spec)
    system: set[str] = set()
    own: set[str] = set()
    if spec.is_reference:
        own.add(spec.target.value_header)
    elif spec.type in _PLAIN_INCLUDES:
        system.add(_PLAIN_INCLUDES[spec.type])
    if spec.dims is not None:
        system.add("array")
    if spec.vector:
        system.add("vector")
    return system, own


def converter_includes(spec: Spec) -> set[str]:
    """Own headers that converting `spec` needs beyond detail/Converter.h."""
    return {spec.target.converter_header} if spec.is_reference else set()
