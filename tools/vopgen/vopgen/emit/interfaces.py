"""Interface definitions: the classes `Provided<Def>Interface` and
`Required<Def>Interface`.

Per definition and side a header (TarvelVop/interface/<ns path>/...) that
declares the class with one public `std::shared_ptr` member per node, in row
order, and includes the headers of its node classes; and one source
(src/<area>/<ns path>/...) with the constructor, the move constructor and
the destructor, compiled into the area library, so that a static link pulls
in only the classes a deliverable uses. The metadata texts of a definition
are one table of `constexpr std::string_view` in an internal header beside
the two sources: both sides read the same text of a node.

Construction: the base with the alias flag (false provided, true required);
per node in row order the transport context fetched anew, the full name
`Interface::name()` + ":" + node, the node made by
`detail::makeSharedNode` (std::make_shared, compiled once per node class in
an area library, emit/nodes.py)
(provided values with the persistent flag from "store", required functions
with the call time-out from "timeoutMs", provided functions switched to the
argument check and the waiting unpublish where the row says so); only when
every node exists, `add_node` for each in row order, so a node constructor
that throws leaves nothing in the interface's directory. The destructor
takes each node out of the directory and releases it, the last first.

A node called `name` hides `Interface::name()`: the generated code always
spells it `tarvel::zol::Interface::name()`.

A header with a value node over a package converter includes its area's
`TarvelVop/nodes/<area>.h` (emit/nodes.py) before the class: the node
templates over the package's converters are built in the area libraries,
never by an includer.
"""

from __future__ import annotations

from pathlib import Path

from ..model import ROOT_NAMESPACE, InterfaceDef, Node, ns_path
from . import cxx
from .context import EmitContext
from .cxxtypes import EmitRefused

_ZOL_CONVERTERS = {
    "bool": "BoolConverter",
    "uint": "UIntConverter",
    "int": "IntConverter",
    "decimal": "DecimalConverter",
    "string": "StringConverter",
    "any": "JsonValueConverter",
}

BASE = "tarvel::zol::Interface"


def _root(ns: str, name: str) -> str:
    return f"::{ROOT_NAMESPACE}::{ns}::{name}"


def metadata_table(definition: InterfaceDef) -> str:
    """The variable of the internal header."""
    return f"{definition.stem}Metadata"


def metadata_header_name(definition: InterfaceDef) -> str:
    return f"{definition.stem}Metadata.h"


def source_dir(area: str, definition: InterfaceDef) -> str:
    return f"src/{area}/{ns_path(definition.ns)}"


def source_paths(area: str, definition: InterfaceDef) -> dict[str, str]:
    """Below gen/: the internal header and the two sources."""
    folder = source_dir(area, definition)
    return {
        "metadata": f"{folder}/{metadata_header_name(definition)}",
        "provided": f"{folder}/{definition.provided_class}.cpp",
        "required": f"{folder}/{definition.required_class}.cpp",
    }


# --- node classes -------------------------------------------------------------


def _nodes_header(definition: InterfaceDef) -> str:
    from .nodes import header_path  # nodes reads the node classes from here

    return header_path(Path(definition.file).stem)


def _converter(node: Node) -> tuple[str, str]:
    """(C++ converter, header) of a value node."""
    assert node.spec is not None
    spec = node.spec
    if spec.dims is not None or spec.vector:
        raise EmitRefused(f'node "{node.name}": an unnamed array or vector needs a named type')
    if spec.is_primitive:
        return f"tarvel::zol::{_ZOL_CONVERTERS[spec.type]}", "tarvel/zol/Converters.h"
    target = spec.target
    assert target is not None
    if not target.converter:
        raise EmitRefused(f'node "{node.name}": type {target.qualified} has no converter')
    return _root(target.ns, target.converter_name), target.converter_header


def node_class(node: Node, provided: bool) -> tuple[str, str]:
    """(C++ class, header) of a node's member."""
    if node.is_function:
        function = node.function
        assert function is not None
        if provided:
            return _root(function.ns, function.provided_class), function.provided_header
        return _root(function.ns, function.required_class), function.required_header
    converter, _ = _converter(node)
    side = "Provided" if provided else "Required"
    template = f"{side}ReadOnlyValueNode" if node.read_only else f"{side}ValueNode"
    return f"tarvel::zol::{template}<{converter}>", "tarvel/zol/ValueNode.h"


# --- the internal metadata table ---------------------------------------------


def metadata_header(definition: InterfaceDef, context: EmitContext) -> str:
    i = cxx.INDENT
    rows = "".join(
        f"{i}// {index}: {node.name}\n{i}{cxx.string_literal(context.describer.node_metadata(node))},\n"
        for index, node in enumerate(definition.nodes)
    )
    body = cxx.namespace(
        definition.ns,
        f'/// The metadata texts of "{definition.stem}", one per node in row order;\n'
        f"/// the provided and the required class read the same text of a node.\n"
        f"inline constexpr std::string_view {metadata_table(definition)}[] = {{\n{rows}}};\n",
    )
    return cxx.header(context.source(definition.file), [[cxx.system_include("string_view")]], body)


# --- the class header -----------------------------------------------------------


def _about(definition: InterfaceDef, provided: bool) -> str:
    values = sum(1 for node in definition.nodes if not node.is_function)
    functions = len(definition.nodes) - values
    side = (
        "its provider's side: the nodes are served here"
        if provided
        else "a user's side: the interface name goes through alias resolution"
    )
    counts = []
    if values:
        counts.append(f"{values} value node{'s' if values != 1 else ''}")
    if functions:
        counts.append(f"{functions} function node{'s' if functions != 1 else ''}")
    text = f'/// "{definition.stem}" on {side};\n/// {" then ".join(counts)}, one public member each, in row order.\n'
    if any(node.name == "name" for node in definition.nodes):
        text += (
            "///\n/// The member `name` hides Interface::name(): reach the interface's name\n"
            "/// as tarvel::zol::Interface::name() or through a reference to the base.\n"
        )
    return text


def class_header(definition: InterfaceDef, context: EmitContext, provided: bool) -> str:
    i = cxx.INDENT
    name = definition.provided_class if provided else definition.required_class
    own: set[str] = set()
    third: set[str] = {"tarvel/zol/Interface.h"}
    members = []
    for node in definition.nodes:
        cls, header = node_class(node, provided)
        (third if header.startswith("tarvel/") else own).add(header)
        if not node.is_function:
            _, converter_header = _converter(node)
            if converter_header.startswith("tarvel/"):
                third.add(converter_header)
            else:
                # The node templates over the package's converters are built in
                # the area libraries; the declarations must precede any use.
                own |= {converter_header, _nodes_header(definition)}
        members.append(f"{i}std::shared_ptr<{cls}> {node.name};\n")
    body = cxx.namespace(
        definition.ns,
        f"{_about(definition, provided)}class {name} : public {BASE}\n{{\npublic:\n"
        f'{i}/// Creates every node as "<interfaceName>:<node>" in member order, then\n'
        f"{i}/// registers them; publishes nothing and writes no value. A failing node\n"
        f"{i}/// constructor releases the nodes made so far and registers none.\n"
        f"{i}{name}(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& interfaceName);\n\n"
        f"{i}/// Takes over the base and the nodes; the source keeps empty pointers.\n"
        f"{i}{name}({name}&& other) noexcept;\n\n"
        f"{i}/// Takes each node out of the directory and releases it, the last first;\n"
        f"{i}/// a node somebody else still holds lives on.\n"
        f"{i}~{name}() override;\n\n"
        + "".join(members)
        + "};\n",
    )
    return cxx.header(
        context.source(definition.file),
        [
            [cxx.system_include("memory"), cxx.system_include("string")],
            map(cxx.own_include, own),
            map(cxx.own_include, third),
        ],
        body,
    )


# --- the class source ----------------------------------------------------------


def _create(node: Node, index: int, provided: bool, table: str) -> str:
    i = cxx.INDENT
    cls, _ = node_class(node, provided)
    full = f'{BASE}::name() + ":{node.name}"'
    text = f"std::string({table}[{index}])"
    if node.is_function and not provided:
        assert node.timeout_ms is not None
        arguments = f"transportContext(), {full}, {node.timeout_ms}U, {text}"
    elif not node.is_function and provided:
        arguments = f"transportContext(), {full}, {text}, {'true' if node.persistent else 'false'}"
    else:
        arguments = f"transportContext(), {full}, {text}"
    line = f"{i}{node.name} = ::tarvel::vop::detail::makeSharedNode<{cls}>({arguments});\n"
    if node.is_function and provided:
        if node.check:
            line += f"{i}{node.name}->enableArgumentCheck();\n"
        if node.wait_on_unpublish:
            line += f"{i}{node.name}->enableUnpublishWait();\n"
    return line


def _register(node: Node, provided: bool) -> str:
    if not provided:
        view = "tarvel::zol::AccessNode"
    elif node.is_function:
        view = "tarvel::zol::GenericProvidedFunctionNode"
    else:
        view = "tarvel::zol::GenericProvidedValueNode"
    return f"{cxx.INDENT}add_node(static_cast<{view}&>(*{node.name}));\n"


def class_source(definition: InterfaceDef, context: EmitContext, provided: bool) -> str:
    i = cxx.INDENT
    name = definition.provided_class if provided else definition.required_class
    header = definition.provided_header if provided else definition.required_header
    table = metadata_table(definition)
    nodes = definition.nodes
    alias = "false" if provided else "true"
    creations = "".join(_create(node, index, provided, table) for index, node in enumerate(nodes))
    registrations = "".join(_register(node, provided) for node in nodes)
    moves = "".join(f"\n{i}, {node.name}(std::move(other.{node.name}))" for node in nodes)
    releases = "".join(f"{i}::tarvel::vop::detail::releaseNode(*this, {node.name});\n" for node in reversed(nodes))
    definitions = (
        f"{name}::{name}(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& interfaceName)\n"
        f"{i}: {BASE}(std::move(transport), interfaceName, {alias})\n{{\n"
        f"{creations}\n{registrations}}}\n\n"
        f"{name}::{name}({name}&& other) noexcept\n{i}: {BASE}(std::move(other)){moves}\n{{\n}}\n\n"
        f"{name}::~{name}()\n{{\n{releases}}}\n"
    )
    text = cxx.banner(context.source(definition.file)) + "\n"
    text += f"#include {cxx.own_include(header)}\n\n"
    text += "".join(f"#include {cxx.system_include(n)}\n" for n in ("memory", "string", "utility"))
    text += f'\n#include "TarvelVop/detail/InterfaceNodes.h"\n\n#include "{metadata_header_name(definition)}"\n\n'
    text += cxx.namespace(definition.ns, definitions)
    return text


def emit(definition: InterfaceDef, context: EmitContext) -> dict[str, str]:
    """The two headers, below include/."""
    return {
        definition.provided_header: class_header(definition, context, provided=True),
        definition.required_header: class_header(definition, context, provided=False),
    }


def sources(area: str, definition: InterfaceDef, context: EmitContext) -> dict[str, str]:
    """The internal header and the two sources, below gen/."""
    paths = source_paths(area, definition)
    return {
        paths["metadata"]: metadata_header(definition, context),
        paths["provided"]: class_source(definition, context, provided=True),
        paths["required"]: class_source(definition, context, provided=False),
    }


__all__ = ["emit", "sources", "source_paths", "node_class", "metadata_table"]
