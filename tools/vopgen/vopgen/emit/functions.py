"""Function types: the function converter (the "functionNodeType" fragment,
header-inline) and the call codec `<F>Sig`, declared in a header and
defined out of line.

`<F>Converter.h` holds one literal and needs <string> alone, so a program
that links the header-only TarvelVop can read every description.

`<F>Sig.h` declares the codec over the value headers of its parameter and
result types (jsoncpp only forward-declared): `Result`, `Handler` and

- `call(handler, args)`: the provider side. Each parameter in table order
  from its member of `args`, fetched with the mutating `operator[]` (a
  missing member is added as null and reads as the zero value; a structure's
  own members are read by its converter with read-only access); then an
  empty handler throws std::bad_function_call, so a decoding failure is
  never hidden behind it; then the handler runs and its result is encoded
  (null for a void handler). Nothing is caught and nothing is checked
  against the schema, except the length of an `exact` parameter: where the
  decoding reaches it, a member that is not a JSON array of exactly the
  array's entries ends the call with the error record "<node> refused:
  <key> must hold exactly N entries" and the answer false, without the
  handler. Such a codec's `call` takes the node's full name third.
- `encodeArgs(params...)`: the caller side's argument object, one member
  per parameter in order (`{}` for none).
- `decodeResult(text)`: the caller side's result; a void function never
  parses the text.

The definitions of one namespace of one area go into one source file
(src/<area>/<ns path>/Codecs.cpp), compiled into the area library: one
translation unit per namespace keeps the build short, and the converters
inlined there log under `::tarvel::vop::logTag()`.
"""

from __future__ import annotations

from typing import Iterable

from ..model import ROOT_NAMESPACE, Row, Spec, FunctionType, ns_path
from . import cxx, cxxtypes
from .context import EmitContext

SOURCE_NAME = "Codecs.cpp"

# Names the generated functions use themselves; a parameter called so gets a
# trailing underscore in C++.
_RESERVED = {"handler", "args", "result", "text", "json"}

_READ = {"bool": "asBool", "uint": "asUInt64", "int": "asInt64", "decimal": "asDouble", "string": "asString"}


def emit(function: FunctionType, context: EmitContext) -> dict[str, str]:
    return {
        function.converter_header: converter_header(function, context),
        function.sig_header: sig_header(function, context),
        function.provided_header: node_header(function, context, provided=True),
        function.required_header: node_header(function, context, provided=False),
    }


def source_path(area: str, ns: str) -> str:
    """Below gen/: the out-of-line codecs of one namespace of one area."""
    return f"src/{area}/{ns_path(ns)}/{SOURCE_NAME}"


# --- the function converter -------------------------------------------------


def converter_header(function: FunctionType, context: EmitContext) -> str:
    i = cxx.INDENT
    fragment = cxx.string_literal(context.describer.function_fragment(function))
    about = (
        f"/// The description of function type {function.name} in node metadata: the\n"
        f'/// "functionNodeType" fragment with its argument and result schemas.\n'
    )
    body = cxx.namespace(
        function.ns,
        f"{about}class {function.converter_name}\n{{\npublic:\n"
        f"{i}static std::string getTypeDesc()\n{i}{{\n{i}{i}return {fragment};\n{i}}}\n}};\n",
    )
    return cxx.header(context.source(function.file), [[cxx.system_include("string")]], body)


# --- C++ spellings ----------------------------------------------------------


def _plain(spec: Spec) -> bool:
    return spec.is_primitive and spec.dims is None and not spec.vector


def _value_type(spec: Spec) -> str:
    return cxxtypes.value_type(spec)


def _converter(spec: Spec) -> str:
    return cxxtypes.shaped_converter(cxxtypes.base_converter(spec), spec.dims, spec.vector)


def _is_scalar(spec: Spec) -> bool:
    """Passed by value to encodeArgs: numbers, flags and enumerations."""
    if spec.dims is not None or spec.vector:
        return False
    if spec.is_primitive:
        return spec.type != "string"
    return spec.target is not None and spec.target.kind == "enum"


def _local(row: Row) -> str:
    name = row.cxx_name
    return f"{name}_" if name in _RESERVED else name


def _result_type(function: FunctionType) -> str:
    return "void" if function.result.is_none else _value_type(function.result)


def _handler_params(function: FunctionType) -> str:
    return ", ".join(_value_type(row.spec) for row in function.params)


def _encode_params(function: FunctionType) -> str:
    parts = []
    for row in function.params:
        cxx_type = _value_type(row.spec)
        parts.append(f"{cxx_type} {_local(row)}" if _is_scalar(row.spec) else f"const {cxx_type}& {_local(row)}")
    return ", ".join(parts)


def _call_params(function: FunctionType) -> str:
    """The parameters of `call`: the node's name only where a refusal names it."""
    node = ", const std::string& node" if function.exact_params else ""
    return f"const Handler& handler, Json::Value& args{node}"


def _specs(function: FunctionType) -> list[Spec]:
    specs = [row.spec for row in function.params]
    if not function.result.is_none:
        specs.append(function.result)
    return specs


# --- the codec's header -----------------------------------------------------


def sig_header(function: FunctionType, context: EmitContext) -> str:
    i = cxx.INDENT
    system = {"functional", "string"}
    own: set[str] = set()
    for spec in _specs(function):
        more_system, more_own = cxxtypes.value_includes(spec)
        system |= more_system
        own |= more_own
    keys = ", ".join(f'"{row.key}"' for row in function.params)
    about = (
        f"/// The call codec of function type {function.name}: the argument object\n"
        f"/// in, the handler's result out, and back on the caller side. Stateless;\n"
        f"/// any thread. Argument members: {keys or 'none, {}'}.\n"
    )
    refusal = ""
    for row in function.exact_params:
        refusal += (
            f'{i}/// "{row.key}" must be an array of exactly {row.spec.fixed_length} entries: otherwise an\n'
            f"{i}/// error record naming `node` and the answer false, without the handler.\n"
        )
    body = cxx.namespace(
        function.ns,
        f"{about}struct {function.sig_name}\n{{\n"
        f"{i}using Result = {_result_type(function)};\n"
        f"{i}using Handler = std::function<Result({_handler_params(function)})>;\n\n"
        f"{i}/// Provider side: decodes `args` (adding missing members as null),\n"
        f"{i}/// throws std::bad_function_call for an empty handler, calls it and\n"
        f"{i}/// encodes its result (null for none). Catches nothing.\n"
        f"{refusal}"
        f"{i}static Json::Value call({_call_params(function)});\n\n"
        f"{i}/// Caller side: the argument object, one member per parameter.\n"
        f"{i}static Json::Value encodeArgs({_encode_params(function)});\n\n"
        f"{i}/// Caller side: the result from the provider's answer text.\n"
        f"{i}static Result decodeResult(const std::string& text);\n}};\n",
    )
    return cxx.header(
        context.source(function.file),
        [map(cxx.system_include, system), [cxx.system_include("json/forwards.h")], map(cxx.own_include, own)],
        body,
    )


# --- the node classes ------------------------------------------------------


def node_header(function: FunctionType, context: EmitContext, provided: bool) -> str:
    """`Provided<F>Node` or `Required<F>Node`: the family's base bound to the
    codec, one line; everything else is the base's (TarvelVop/detail)."""
    i = cxx.INDENT
    sig = function.sig_name
    if provided:
        name, family = function.provided_class, "ProvidedFunctionNode"
        base = f"::tarvel::vop::detail::{family}<{sig}::Handler, {sig}>"
        about = (
            f"/// The provider's node of function type {function.name}: publish(handler)\n"
            f"/// serves calls through {sig} (detail/{family}.h).\n"
        )
    else:
        name, family = function.required_class, "RequiredFunctionNode"
        base = f"::tarvel::vop::detail::{family}<{sig}>"
        about = (
            f"/// The caller's node of function type {function.name}: getCall() and\n"
            f"/// getCallAsync() call through {sig} (detail/{family}.h).\n"
        )
    body = cxx.namespace(
        function.ns,
        f"{about}class {name} : public {base}\n{{\npublic:\n{i}using {family}::{family};\n}};\n",
    )
    own = [cxx.own_include(f"TarvelVop/detail/{family}.h"), cxx.own_include(function.sig_header)]
    return cxx.header(context.source(function.file), [own], body)


# --- the codec's definitions ------------------------------------------------


def _exact_guard(row: Row) -> str:
    """Refuses a member of another length before it is decoded: the typed
    array cannot show the handler that entries were missing or cut."""
    i = cxx.INDENT
    member = f'args["{row.key}"]'
    length = row.spec.fixed_length
    message = cxx.quoted(f" refused: {row.key} must hold exactly {length} entries")
    return (
        f"{i}if (!{member}.isArray() || {member}.size() != {length}) {{\n"
        f"{i}{i}TARVEL_LOG(error, KX_LOG_TAG, node << {message});\n"
        f"{i}{i}return Json::Value(false);\n{i}}}\n"
    )


def _decode_param(row: Row) -> str:
    read = f'args["{row.key}"]'
    if _plain(row.spec):
        return f"{read}.{_READ[row.spec.type]}()"
    return f"{_converter(row.spec)}::fromJsonToVal({read})"


def _encode_value(spec: Spec, expression: str) -> str:
    if _plain(spec):
        if spec.type == "uint":
            return f"Json::Value(Json::UInt64({expression}))"
        if spec.type == "int":
            return f"Json::Value(Json::Int64({expression}))"
        return f"Json::Value({expression})"
    return f"{_converter(spec)}::fromValToJsonValue({expression})"


def _call(function: FunctionType) -> str:
    i = cxx.INDENT
    name = function.sig_name
    decode = "".join(
        (_exact_guard(row) if row.exact else "") + f"{i}auto {_local(row)} = {_decode_param(row)};\n"
        for row in function.params
    )
    arguments = ", ".join(f"std::move({_local(row)})" for row in function.params)
    unused = "" if function.params else f"{i}static_cast<void>(args);\n"
    invoke = f"handler({arguments})"
    if function.result.is_none:
        run = f"{i}{invoke};\n"
    else:
        run = f"{i}result = {_encode_value(function.result, invoke)};\n"
    return (
        f"Json::Value {name}::call({_call_params(function)})\n{{\n"
        f"{i}Json::Value result;\n{unused}{decode}"
        f"{i}if (!handler) {{\n{i}{i}throw std::bad_function_call();\n{i}}}\n"
        f"{run}{i}return result;\n}}\n"
    )


def _encode_args(function: FunctionType) -> str:
    i = cxx.INDENT
    stores = "".join(
        f'{i}args["{row.key}"] = {_encode_value(row.spec, _local(row))};\n' for row in function.params
    )
    return (
        f"Json::Value {function.sig_name}::encodeArgs({_encode_params(function)})\n{{\n"
        f"{i}Json::Value args(Json::objectValue);\n{stores}{i}return args;\n}}\n"
    )


def _decode_result(function: FunctionType) -> str:
    i = cxx.INDENT
    name = function.sig_name
    if function.result.is_none:
        return f"void {name}::decodeResult(const std::string&)\n{{\n}}\n"
    spec = function.result
    json = f"::tarvel::system::JsonUtility::toJsonValue(text)"
    if _plain(spec):
        value = f"{json}.{_READ[spec.type]}()"
    else:
        value = f"{_converter(spec)}::fromJsonToVal({json})"
    return f"{name}::Result {name}::decodeResult(const std::string& text)\n{{\n{i}return {value};\n}}\n"


def source(functions: Iterable[FunctionType], context: EmitContext) -> str:
    """The definitions of the codecs of `functions`, all of one namespace
    and one table."""
    functions = list(functions)
    ns = functions[0].ns
    own: set[str] = set()
    for function in functions:
        own.add(function.sig_header)
        for spec in _specs(function):
            own |= cxxtypes.converter_includes(spec)
    definitions = "\n".join(
        f"// {function.name}\n\n{_call(function)}\n{_encode_args(function)}\n{_decode_result(function)}"
        for function in functions
    )
    text = cxx.banner(context.source(functions[0].file)) + "\n"
    text += "".join(f"#include {cxx.system_include(name)}\n" for name in ("functional", "string", "utility"))
    framework = ["tarvel/system/JsonUtility.h"]
    if any(function.exact_params for function in functions):
        framework.append("tarvel/system/Log.h")
        own.add("TarvelVop/detail/LogTag.h")
    text += "\n#include <json/value.h>\n\n"
    text += "".join(f'#include "{path}"\n' for path in framework) + "\n"
    text += "".join(f"#include {cxx.own_include(path)}\n" for path in sorted(own))
    text += "\n" + cxx.namespace(ns, definitions)
    return text


__all__ = ["emit", "source", "source_path", "ROOT_NAMESPACE"]
