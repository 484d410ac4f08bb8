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


INTERFACES_HEADER = "TarvelVop/test/InterfaceRegistry.h"


def emit_interfaces(tables: TableSet, source: str) -> str:
    """`forEachInterface(f)`: for every interface definition, in table order,
    `f.template operator()<Provided, Required>(name, members)`, where
    `members(interface, g)` calls `g(node, interface.<node>)` for each node in
    row order (the members of both classes have the same names)."""
    i = cxx.INDENT
    calls = []
    for definition in tables.interfaces:
        provided = f"::tarvel::vop::{definition.ns}::{definition.provided_class}"
        required = f"::tarvel::vop::{definition.ns}::{definition.required_class}"
        visits = "".join(f"{i}{i}{i}g({cxx.quoted(node.name)}, iface.{node.name});\n" for node in definition.nodes)
        calls.append(
            f"{i}f.template operator()<{provided}, {required}>(\n"
            f"{i}{i}{cxx.quoted(definition.qualified)}, [](auto& iface, auto&& g) {{\n{visits}{i}{i}}});\n"
        )
    body = cxx.namespace(
        "test",
        "/// Every interface definition with both classes and a visitor of its\n"
        "/// node members in row order.\n"
        f"template <class F>\nvoid forEachInterface(F&& f)\n{{\n{''.join(calls)}}}\n",
    )
    headers = sorted(
        path for definition in tables.interfaces for path in (definition.provided_header, definition.required_header)
    )
    return cxx.header(source, [[cxx.own_include(path) for path in headers]], body)
