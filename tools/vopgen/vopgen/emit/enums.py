"""Enumerations: the value header (the enumeration and its texts, no JSON)
and the converter header (JSON both ways, the schema text).

The value header is what the hardware driver includes, so it stands on
TarvelVop/detail/Enumeration.h and the standard library alone. The
converter is header-inline and reads KX_LOG_TAG where it is compiled, so an
error record carries the tag of the deliverable that decodes.
"""

from __future__ import annotations

from ..model import ROOT_NAMESPACE, TypeDef
from . import cxx
from .context import EmitContext

ERROR_TEXT = "No valid conversion to enum for value "


def emit(entity: TypeDef, context: EmitContext) -> dict[str, str]:
    assert entity.kind == "enum"
    return {
        entity.value_header: value_header(entity, context),
        entity.converter_header: converter_header(entity, context),
    }


def _text_list(texts: list[str]) -> str:
    return ", ".join(cxx.quoted(text) for text in texts)


def value_header(entity: TypeDef, context: EmitContext) -> str:
    i = cxx.INDENT
    enumerators = "".join(f"{i}{name} = {number},\n" for number, name in enumerate(entity.enumerators))
    body = cxx.namespace(
        entity.ns,
        f"/// Travels as its JSON text; the number of an enumerator is its row in the\n"
        f"/// table and may be stored, so it never changes.\n"
        f"enum class {entity.name} : std::uint32_t\n{{\n{enumerators}}};\n",
    )
    texts = "".join(f"{i}{i}{cxx.quoted(text)},\n" for text in entity.texts)
    body += (
        f"\ntemplate <>\n"
        f"struct {ROOT_NAMESPACE}::detail::EnumTexts<{entity.cxx_qualified}>\n{{\n"
        f"{i}static constexpr std::string_view texts[] = {{\n{texts}{i}}};\n}};\n"
    )
    if entity.stream:
        body += "\n" + cxx.namespace(
            entity.ns,
            f"/// Writes the text; nothing for a value outside the enumerators.\n"
            f"inline std::ostream& operator<<(std::ostream& out, {entity.name} value)\n{{\n"
            f"{i}return ::{ROOT_NAMESPACE}::detail::streamEnumText(out, value);\n}}\n",
        )
    system = ["cstdint", "string_view"] + (["ostream"] if entity.stream else [])
    return cxx.header(
        context.source(entity.file),
        [map(cxx.system_include, system), [cxx.own_include("TarvelVop/detail/Enumeration.h")]],
        body,
    )


def converter_header(entity: TypeDef, context: EmitContext) -> str:
    i = cxx.INDENT
    converter = entity.converter_name
    qualified = f"{entity.cxx_qualified}Converter"
    # The throw location is written out rather than taken from __FILE__ and
    # the compiler's function name: it names the header by its include path
    # and reads the same with every compiler and build folder.
    location = cxx.quoted(entity.converter_header)
    decode_signature = cxx.quoted(f"static {qualified}::type {qualified}::fromJsonToVal(const Json::Value&)")
    encode_signature = cxx.quoted(f"static Json::Value {qualified}::fromValToJsonValue(const type&)")
    schema = cxx.string_literal(context.describer.type_schema(entity))
    about = f"/// {entity.name} as its JSON text ({_text_list(entity.texts[:4])}{', ...' if len(entity.texts) > 4 else ''}).\n"
    operations = (
        f"{i}/// jsoncpp's asString of the value, compared exactly with the texts;\n"
        f"{i}/// the empty text (null, a missing member) gives enumerator 0. Any other\n"
        f"{i}/// text writes an error record and throws tarvel::system::LogicError.\n"
        f"{i}static type fromJsonToVal(const Json::Value& json)\n{i}{{\n"
        f"{i}{i}const std::string text = json.asString();\n"
        f"{i}{i}if (const auto value = ::{ROOT_NAMESPACE}::detail::enumFromText<type>(text)) {{\n"
        f"{i}{i}{i}return *value;\n{i}{i}}}\n"
        f"{i}{i}TARVEL_LOG(error, KX_LOG_TAG, {cxx.quoted(ERROR_TEXT)} << text);\n"
        f"{i}{i}::{ROOT_NAMESPACE}::detail::throwLogicError({location}, __LINE__,\n"
        f"{i}{i}{i}{decode_signature});\n"
        f"{i}}}\n\n"
        f"{i}/// Throws tarvel::system::LogicError, without a record, for a value\n"
        f"{i}/// outside the enumerators.\n"
        f"{i}static Json::Value fromValToJsonValue(const type& value)\n{i}{{\n"
        f"{i}{i}if (const auto text = ::{ROOT_NAMESPACE}::detail::enumText(value)) {{\n"
        f"{i}{i}{i}return Json::Value(std::string(*text));\n{i}{i}}}\n"
        f"{i}{i}::{ROOT_NAMESPACE}::detail::throwLogicError({location}, __LINE__,\n"
        f"{i}{i}{i}{encode_signature});\n"
        f"{i}}}\n\n"
    )
    body = cxx.namespace(entity.ns, cxx.converter_class(entity.name, converter, about, operations, schema))
    return cxx.converter_header(context.source(entity.file), [entity.value_header], body)
