"""The node classes of the interfaces, built once: the framework's value-node
templates over the package's converters (explicit instantiation
declarations per area, definitions in the area that owns each converter)
and the factories that make every node class the interfaces use.

For every converter that a value node of any definition uses, the five
node templates `tarvel::zol::ValueNode<ConverterValue<C>>`,
`ProvidedReadOnlyValueNode<C>`, `ProvidedValueNode<C>`,
`RequiredValueNode<C>`, `RequiredReadOnlyValueNode<C>` and the change
signal `ValueNodeSignal<ConverterValue<C>>`:

- `TarvelVop/nodes/<area>.h` declares them (`extern template`) for the
  converters the area's definitions use and those it owns; every interface
  header with such a node includes it before its class, so no includer
  instantiates them itself.
- `src/<area>/NodeInstances<k>.cpp` defines them for the converters the
  area owns, a few converters per source: an explicit instantiation
  compiles every member, and one source for a whole area would be the
  slowest translation unit of the build.

The interface constructors make their nodes with `detail::makeSharedNode`
(TarvelVop/detail/InterfaceNodes.h, declared only), so that no interface
source compiles a node's constructor or its `std::make_shared` control
block, which cost more than the rest of an interface source. Its
instantiations, one per node class an interface makes:

- beside the instantiations of the package's converters (NodeInstances);
- for the function-node classes, in the area of the function type;
- for the framework's own converters (whose templates libTarvelZOL builds)
  in the bottom area; every area whose definitions use them depends on
  that one.

An area's function-node and framework factories go into its last
NodeInstances source (or the only one).

All these sources are compiled alone, outside the unity batches (they
include the factories' definitions, which an interface source must never
see), and include only what they instantiate.

Two converters of one C++ value type share the signal and the typed view,
which are templates over the value type: the first converter (in area
order) carries them; in two areas they would be defined twice, and the
generator refuses that.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterable, Optional

from ..model import FunctionType, Node, TableSet, TypeDef
from . import cxx, cxxtypes
from .interfaces import node_class

ZOL = "::tarvel::zol"
# No leading "::": it would read as a member of the return type.
FACTORY = "tarvel::vop::detail::makeSharedNode"
CONTEXT = "std::shared_ptr<::tarvel::commframework::TransportContext>"

# Per converter: the templates over the converter itself.
CONVERTER_TEMPLATES = ("ProvidedReadOnlyValueNode", "ProvidedValueNode", "RequiredValueNode", "RequiredReadOnlyValueNode")
# Per value type: the typed view and its change signal.
VALUE_TEMPLATES = ("ValueNodeSignal", "ValueNode")
# The factory's parameters by what a node's constructor takes.
PROVIDED_VALUE = f"{CONTEXT}, const std::string&, const std::string&, bool"
NAME_AND_METADATA = f"{CONTEXT}, const std::string&, const std::string&"
REQUIRED_FUNCTION = f"{CONTEXT}, const std::string&, unsigned int, const std::string&"
_FACTORY_PARAMETERS = {
    "ProvidedReadOnlyValueNode": PROVIDED_VALUE,
    "ProvidedValueNode": PROVIDED_VALUE,
    "RequiredValueNode": NAME_AND_METADATA,
    "RequiredReadOnlyValueNode": NAME_AND_METADATA,
}

# Converters per source. Measured with gcc -O1: a source of 12 costs about
# 1.4 times the framework's own ValueNode.cpp, of which the headers and
# what all instantiations share take about half. Function-node factories
# cost little beside them (their families keep the typed part small), so an
# area's go into its last source.
CONVERTERS_PER_SOURCE = 12


def area_of(file: str) -> str:
    return Path(file).stem


def header_path(area: str) -> str:
    """Below include/."""
    return f"TarvelVop/nodes/{area}.h"


def source_path(area: str, index: int) -> str:
    """Below gen/; `index` from 1."""
    return f"src/{area}/NodeInstances{index}.cpp"


def converter_class(entity: TypeDef) -> str:
    return f"::{entity.cxx_qualified}Converter"


def value_type(entity: TypeDef) -> str:
    """The C++ value type of a converter, aliases written out (two named
    lists of one shape are one type)."""
    if entity.kind in ("enum", "struct"):
        return entity.cxx_qualified
    element = entity.element
    assert element is not None
    if element.is_reference:
        inner = value_type(element.target)
    else:
        inner = cxxtypes.base_type(element, entity.cxx_element)
    return cxxtypes.shaped(inner, entity.dims if entity.kind == "array" else None, entity.kind == "vector")


def _same_type_key(spelled: str) -> str:
    # std::uint64_t is unsigned long long on the 32-bit target: a table that
    # fixes the element type must not make a second instantiation there.
    return spelled.replace("unsigned long long", "std::uint64_t")


def _factory(node_class_name: str, parameters: str) -> str:
    return f"template std::shared_ptr<{node_class_name}> {FACTORY}<{node_class_name}>({parameters});\n"


@dataclass
class ConverterUse:
    """A package converter that value nodes use, with where it is used."""

    entity: TypeDef
    owner: str
    value_type: str
    # The areas whose definitions use it, in area order.
    areas: list[str] = field(default_factory=list)
    # The converter that carries ValueNode/ValueNodeSignal of this value
    # type (itself unless an earlier converter of the owner has the type).
    carrier: Optional["ConverterUse"] = None
    # The node templates the interfaces make over it (their factories).
    made: set[str] = field(default_factory=set)

    @property
    def converter(self) -> str:
        return converter_class(self.entity)

    @property
    def carries_value_templates(self) -> bool:
        return self.carrier is self


def value_nodes(tables: TableSet) -> Iterable[tuple[str, Node]]:
    """(area, node) of every value node of every definition."""
    for definition in tables.interfaces:
        for node in definition.nodes:
            if not node.is_function:
                yield area_of(definition.file), node


class NodeInstances:
    """Which node class is declared, instantiated and made where."""

    def __init__(self, tables: TableSet, area_order: list[str]):
        self.area_order = area_order
        # The framework converters' node factories live in the bottom area.
        self.home = area_order[0] if area_order else ""
        rank = {area: index for index, area in enumerate(area_order)}
        uses: dict[int, ConverterUse] = {}
        # Node class -> factory parameters, for the framework's converters.
        self.framework: dict[str, str] = {}
        self.framework_users: set[str] = set()
        for area, node in value_nodes(tables):
            spec = node.spec
            assert spec is not None
            if spec.dims is not None or spec.vector:
                continue  # refused by the interface emitter
            if spec.is_primitive:
                for provided in (True, False):
                    cls, _ = node_class(node, provided)
                    self.framework[cls] = _FACTORY_PARAMETERS[cls.split("<", 1)[0].rsplit("::", 1)[1]]
                self.framework_users.add(area)
                continue
            target = spec.target
            assert target is not None
            if not target.converter:
                continue  # refused by the interface emitter
            use = uses.get(id(target))
            if use is None:
                use = uses[id(target)] = ConverterUse(target, area_of(target.file), value_type(target))
            if area not in use.areas:
                use.areas.append(area)
            for provided in (True, False):
                use.made.add(node_class(node, provided)[0].split("<", 1)[0].rsplit("::", 1)[1])
        for use in uses.values():
            use.areas.sort(key=lambda area: rank.get(area, len(rank)))
        # Table order within an area, areas in dependency order.
        order = {id(entity): index for index, entity in enumerate(tables.types)}
        self.uses = sorted(uses.values(), key=lambda use: (rank.get(use.owner, len(rank)), order[id(use.entity)]))
        self.problems: list[tuple[TypeDef, str]] = []
        carriers: dict[str, ConverterUse] = {}
        for use in self.uses:
            key = _same_type_key(use.value_type)
            first = carriers.setdefault(key, use)
            if first is use:
                use.carrier = use
            elif first.value_type != use.value_type or first.owner != use.owner:
                self.problems.append(
                    (
                        use.entity,
                        f"has the value type of {first.entity.qualified} ({first.value_type}) in another area or "
                        f"spelling: its value-node templates would be built twice",
                    )
                )
                use.carrier = use
            else:
                use.carrier = first
        functions: dict[int, FunctionType] = {}
        for definition in tables.interfaces:
            for node in definition.nodes:
                if node.is_function and node.function is not None:
                    functions.setdefault(id(node.function), node.function)
        function_order = {id(function): index for index, function in enumerate(tables.functions)}
        self.functions = sorted(functions.values(), key=lambda function: function_order[id(function)])

    def owned(self, area: str) -> list[ConverterUse]:
        return [use for use in self.uses if use.owner == area]

    def declared(self, area: str) -> list[ConverterUse]:
        """What the area's nodes header declares: the converters its
        definitions use and those it owns."""
        return [use for use in self.uses if use.owner == area or area in use.areas]

    def areas_with_header(self) -> list[str]:
        return [area for area in self.area_order if self.declared(area)]

    def sources(self, area: str) -> list["Source"]:
        """The area's instantiation sources: its converters a few at a time,
        the last one also with the factories of its function types' nodes
        and, in the home area, of the framework converters' nodes."""
        chunks = [Source(chunk) for chunk in _chunks(self.owned(area), CONVERTERS_PER_SOURCE)]
        functions = [function for function in self.functions if area_of(function.file) == area]
        framework = dict(self.framework) if area == self.home else {}
        if (functions or framework) and not chunks:
            chunks.append(Source([]))
        if chunks:
            chunks[-1].functions = functions
            chunks[-1].framework = framework
        return chunks

    def extra_dependencies(self) -> dict[str, list[str]]:
        """Area -> the home of the framework converters' factories, for the
        areas whose definitions use them."""
        return {area: [self.home] for area in sorted(self.framework_users) if area != self.home}


@dataclass
class Source:
    """What one instantiation source builds."""

    converters: list[ConverterUse]
    functions: list[FunctionType] = field(default_factory=list)
    # Node class -> factory parameters, over the framework's converters.
    framework: dict[str, str] = field(default_factory=dict)


def _chunks(items: list, size: int) -> list[list]:
    return [items[start : start + size] for start in range(0, len(items), size)]


def _lines(use: ConverterUse, prefix: str) -> str:
    c = use.converter
    value = f"{ZOL}::ConverterValue<{c}>"
    lines = []
    if use.carries_value_templates:
        lines += [f"{prefix}template class {ZOL}::{template}<{value}>;\n" for template in VALUE_TEMPLATES]
    lines += [f"{prefix}template class {ZOL}::{template}<{c}>;\n" for template in CONVERTER_TEMPLATES]
    return "".join(lines)


def header(area: str, instances: NodeInstances, table: str) -> str:
    """`table`: the area's table as the banner names it."""
    declared = instances.declared(area)
    converters = {use.entity.converter_header for use in declared}
    body = (
        "// The framework's value-node templates over these converters are built\n"
        "// once, in the area library of the area that owns each converter\n"
        "// (NodeInstances*.cpp); an includer instantiates none of them.\n\n"
        + "\n".join(f"// {use.entity.qualified}Converter (area {use.owner})\n{_lines(use, 'extern ')}" for use in declared)
    )
    return cxx.header(table, [[cxx.own_include("tarvel/zol/ValueNode.h")], map(cxx.own_include, converters)], body)


def source(chunk: Source, table: str) -> str:
    """The instantiations of the node templates over the chunk's converters
    and the factories of the node classes it names."""
    includes: list[str] = []
    parts = []
    for use in chunk.converters:
        includes.append(use.entity.converter_header)
        factories = "".join(
            _factory(f"{ZOL}::{template}<{use.converter}>", _FACTORY_PARAMETERS[template])
            for template in CONVERTER_TEMPLATES
            if template in use.made
        )
        parts.append(f"// {use.entity.qualified}Converter\n{_lines(use, '')}{factories}")
    for function in chunk.functions:
        ns = f"::{function.cxx_qualified.rsplit('::', 1)[0]}"
        includes += [function.provided_header, function.required_header]
        parts.append(
            f"// {function.qualified}\n"
            + _factory(f"{ns}::{function.provided_class}", NAME_AND_METADATA)
            + _factory(f"{ns}::{function.required_class}", REQUIRED_FUNCTION)
        )
    if chunk.framework:
        parts.append(
            "// The framework's converters (their node classes are libTarvelZOL's)\n"
            + "".join(_factory(cls if cls.startswith("::") else f"::{cls}", parameters)
                      for cls, parameters in sorted(chunk.framework.items()))
        )
    text = cxx.banner(table) + "\n"
    # Compiled alone: what it instantiates is all it includes.
    text += "#include <memory>\n#include <string>\n\n"
    if chunk.converters or chunk.framework:
        text += '#include "tarvel/zol/ValueNode.h"\n\n'
    text += '#include "TarvelVop/detail/MakeSharedNode.h"\n'
    text += "".join(f"#include {cxx.own_include(path)}\n" for path in sorted(set(includes)))
    return text + "\n" + "\n".join(parts)


__all__ = [
    "NodeInstances",
    "CONVERTER_TEMPLATES",
    "VALUE_TEMPLATES",
    "header",
    "header_path",
    "source",
    "source_path",
]
