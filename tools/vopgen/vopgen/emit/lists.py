"""Fixed arrays and vectors: the value header (a `std::array`, nested for an
array of arrays, or a `std::vector`; no JSON) and the converter header,
which hands decoding and encoding to the runtime's `ArrayConverter` and
`VectorConverter` (TarvelVop/detail/Converter.h) and gives the schema as
one literal.
"""

from __future__ import annotations

from ..model import TypeDef
from . import cxx, cxxtypes
from .context import EmitContext


def emit(entity: TypeDef, context: EmitContext) -> dict[str, str]:
    assert entity.kind in ("array", "vector")
    return {
        entity.value_header: value_header(entity, context),
        entity.converter_header: converter_header(entity, context),
    }


def _dims(entity: TypeDef):
    return entity.dims if entity.kind == "array" else None


def _about(entity: TypeDef) -> str:
    if entity.kind == "vector":
        return "/// Travels as a JSON array of any length.\n"
    if len(entity.dims) == 1:
        return f"/// Travels as a JSON array of exactly {entity.dims[0]} elements.\n"
    outer, inner = entity.dims
    return f"/// Travels as a JSON array of {outer} arrays of {inner} elements, outer index first.\n"


def value_header(entity: TypeDef, context: EmitContext) -> str:
    element = entity.element
    cxx_type = cxxtypes.shaped(
        cxxtypes.base_type(element, entity.cxx_element), _dims(entity), entity.kind == "vector"
    )
    system, own = cxxtypes.value_includes(element)
    system.add("array" if entity.kind == "array" else "vector")
    body = cxx.namespace(entity.ns, f"{_about(entity)}using {entity.name} = {cxx_type};\n")
    return cxx.header(
        context.source(entity.file),
        [map(cxx.system_include, system), map(cxx.own_include, own)],
        body,
    )


def converter_header(entity: TypeDef, context: EmitContext) -> str:
    i = cxx.INDENT
    element = entity.element
    codec = cxxtypes.shaped_converter(
        cxxtypes.base_converter(element, entity.cxx_element), _dims(entity), entity.kind == "vector"
    )
    if entity.kind == "vector":
        about = (
            f"/// {entity.name} as a JSON array. Decoding takes every element of the\n"
            f"/// value (the elements of an array, the member values of an object,\n"
            f"/// nothing for null); encoding writes `[]` for an empty one.\n"
        )
    else:
        about = (
            f"/// {entity.name} as a JSON array. Decoding fills the positions by index\n"
            f"/// and ignores surplus elements; missing ones keep the zero value.\n"
            f"/// Encoding always writes every position.\n"
        )
    own = {entity.value_header} | cxxtypes.converter_includes(element)
    schema = cxx.string_literal(context.describer.type_schema(entity))
    operations = (
        f"{i}static type fromJsonToVal(const Json::Value& json)\n{i}{{\n"
        f"{i}{i}return Codec::fromJsonToVal(json);\n{i}}}\n\n"
        f"{i}static Json::Value fromValToJsonValue(const type& value)\n{i}{{\n"
        f"{i}{i}return Codec::fromValToJsonValue(value);\n{i}}}\n\n"
    )
    private = f"{i}using Codec = {codec};\n"
    body = cxx.namespace(
        entity.ns, cxx.converter_class(entity.name, entity.converter_name, about, operations, schema, private)
    )
    return cxx.converter_header(context.source(entity.file), own, body)
