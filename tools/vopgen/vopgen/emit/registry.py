"""A test-only header naming every type that has a converter, with its
schema text and its decoding and encoding, so that a test can walk all types
by name (the schema cross-check feeds it samples per type name), and every
function type with its description.

It is no part of the interface package: CMake writes it into the test
folder's build tree.
"""

from __future__ import annotations

from ..model import TableSet, TypeDef
from . import cxx

HEADER = "TarvelVop/test/TypeRegistry.h"


def _has_converter(entity: TypeDef) -> bool:
    return entity.kind != "struct" or entity.converter


def emit(tables: TableSet, source: str) -> str:
    i = cxx.INDENT
    entities = sorted((entity for entity in tables.types if _has_converter(entity)), key=lambda e: e.qualified)
    rows = "".join(
        f"{i}{{{cxx.quoted(entity.qualified)}, &::{entity.cxx_qualified}Converter::getTypeDesc,\n"
        f"{i} [](const Json::Value& json) {{ return ::{entity.cxx_qualified}Converter::fromValToJsonValue("
        f"::{entity.cxx_qualified}Converter::fromJsonToVal(json)); }}}},\n"
        for entity in entities
    )
    functions = sorted(tables.functions, key=lambda function: function.qualified)
    function_rows = "".join(
        f"{i}{{{cxx.quoted(function.qualified)}, &::{function.cxx_qualified}Converter::getTypeDesc}},\n"
        for function in functions
    )
    body = cxx.namespace(
        "test",
        "/// One type: its name below tarvel::vop, its schema text, and a JSON value\n"
        "/// decoded by its converter and encoded again.\n"
        "struct RegisteredType\n{\n"
        f"{i}std::string_view name;\n"
        f"{i}std::string (*schema)();\n"
        f"{i}Json::Value (*roundTrip)(const Json::Value&);\n"
        "};\n\n"
        f"inline const RegisteredType registeredTypes[] = {{\n{rows}}};\n\n"
        "/// One function type: its name below tarvel::vop and its description.\n"
        "struct RegisteredFunction\n{\n"
        f"{i}std::string_view name;\n"
        f"{i}std::string (*fragment)();\n"
        "};\n\n"
        f"inline const RegisteredFunction registeredFunctions[] = {{\n{function_rows}}};\n",
    )
    return cxx.header(
        source,
        [
            [cxx.system_include("string"), cxx.system_include("string_view")],
            [cxx.system_include("json/value.h")],
            [cxx.own_include(entity.converter_header) for entity in entities]
            + [cxx.own_include(function.converter_header) for function in functions],
        ],
        body,
    )
