"""Structures: the value header (a plain aggregate with defaulted equality,
no JSON) and, unless the row says `"converter": false`, the converter
header.

The value header is what the hardware driver includes and fills with
designated initialisers, so the members stand in table order and the
header needs the standard library and the value headers of its field
types only. The converter reads and writes straight-line, field by field
in table order: one reading stops at its first failing key, so it writes
at most one error record.
"""

from __future__ import annotations

from ..model import Row, TypeDef
from . import cxx, cxxtypes
from .context import EmitContext

# Members of these types start empty without an initialiser; all others get
# `{}`, so a default-made value is the zero value.
_CLASS_TYPES = ("std::string", "std::vector<")

_SHORT_KEY_LIST = 4


def emit(entity: TypeDef, context: EmitContext) -> dict[str, str]:
    assert entity.kind == "struct"
    files = {entity.value_header: value_header(entity, context)}
    if entity.converter:
        files[entity.converter_header] = converter_header(entity, context)
    return files


def _keys(entity: TypeDef) -> str:
    keys = [f'"{row.key}"' for row in entity.fields]
    if len(keys) <= _SHORT_KEY_LIST:
        return "{" + ", ".join(keys) + "}"
    return f"with its {len(keys)} keys"


def _member(row: Row) -> str:
    cxx_type = cxxtypes.value_type(row.spec)
    start = "" if cxx_type.startswith(_CLASS_TYPES) else "{}"
    key = f' // JSON key "{row.key}"' if row.member is not None and row.member != row.key else ""
    return f"{cxx.INDENT}{cxx_type} {row.cxx_name}{start};{key}\n"


def value_header(entity: TypeDef, context: EmitContext) -> str:
    system: set[str] = set()
    own: set[str] = set()
    for row in entity.fields:
        more_system, more_own = cxxtypes.value_includes(row.spec)
        system |= more_system
        own |= more_own
    i = cxx.INDENT
    if entity.converter:
        about = f"/// Travels as the JSON object {_keys(entity)}, one member per field.\n"
    else:
        about = "/// A record of C++ code only: it has no JSON form.\n"
    members = "".join(_member(row) for row in entity.fields)
    body = cxx.namespace(
        entity.ns,
        f"{about}struct {entity.name}\n{{\n{members}\n"
        f"{i}bool operator==(const {entity.name}&) const = default;\n}};\n",
    )
    return cxx.header(
        context.source(entity.file),
        [map(cxx.system_include, system), map(cxx.own_include, own)],
        body,
    )


def _decode(row: Row) -> str:
    spec = row.spec
    read = f'json["{row.key}"]'
    if spec.is_primitive and spec.dims is None and not spec.vector:
        conversion = {
            "bool": "asBool",
            "uint": "asUInt64",
            "int": "asInt64",
            "decimal": "asDouble",
            "string": "asString",
        }[spec.type]
        return f"{read}.{conversion}()"
    converter = cxxtypes.shaped_converter(cxxtypes.base_converter(spec), spec.dims, spec.vector)
    return f"{converter}::fromJsonToVal({read})"


def _encode(row: Row) -> str:
    spec = row.spec
    member = f"value.{row.cxx_name}"
    if spec.is_primitive and spec.dims is None and not spec.vector:
        if spec.type == "uint":
            return f"Json::UInt64({member})"
        if spec.type == "int":
            return f"Json::Int64({member})"
        return member
    converter = cxxtypes.shaped_converter(cxxtypes.base_converter(spec), spec.dims, spec.vector)
    return f"{converter}::fromValToJsonValue({member})"


def converter_header(entity: TypeDef, context: EmitContext) -> str:
    i = cxx.INDENT
    own = {entity.value_header}
    for row in entity.fields:
        own |= cxxtypes.converter_includes(row.spec)
    decode = "".join(f"{i}{i}value.{row.cxx_name} = {_decode(row)};\n" for row in entity.fields)
    encode = "".join(f'{i}{i}json["{row.key}"] = {_encode(row)};\n' for row in entity.fields)
    schema = cxx.string_literal(context.describer.type_schema(entity))
    about = (
        f"/// {entity.name} as its JSON object. Decoding reads each key in table order\n"
        f"/// with read-only access: a missing key gives the zero value, unknown keys\n"
        f"/// are ignored, no bound is checked, and jsoncpp's conversion exceptions\n"
        f"/// and the refusals of nested converters pass unchanged, ending the\n"
        f"/// reading at the first failing key. Encoding writes every field.\n"
    )
    operations = (
        f"{i}static type fromJsonToVal(const Json::Value& json)\n{i}{{\n"
        f"{i}{i}type value{{}};\n{decode}{i}{i}return value;\n{i}}}\n\n"
        f"{i}static Json::Value fromValToJsonValue(const type& value)\n{i}{{\n"
        f"{i}{i}Json::Value json(Json::objectValue);\n{encode}{i}{i}return json;\n{i}}}\n\n"
    )
    body = cxx.namespace(entity.ns, cxx.converter_class(entity.name, entity.converter_name, about, operations, schema))
    return cxx.converter_header(context.source(entity.file), own, body)
