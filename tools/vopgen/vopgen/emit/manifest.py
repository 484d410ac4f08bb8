"""gen/instances.json: what each area library builds and what each
component's process uses, for the tests that hold the build against lists
of their own.

    {"areas": {"<area>": {
         "converters": [{"converter", "valueType", "templates", "usedBy"}],
         "sources": [its instantiation and factory sources below gen/],
         "functionNodes": {"provided": [...], "required": [...]}}},
     "components": {"<component>": {
         "area", "members": [{"member", "class", "suffix" | "binding"}],
         "interfaces": {"provided": [...], "required": [...]},
         "instances": [{"converter", "templates"}],
         "functionNodes": {"provided": [...], "required": [...]}}}}

Names are written from the root without the leading "::"; the framework's
converters are `tarvel::zol::...Converter`. An area's "templates" are the
explicit instantiations it defines (ValueNode and ValueNodeSignal only with
the converter that carries its value type); a component's are the node
classes its interfaces create (members and run-time interfaces), by side.
Lists are sorted, so the file changes only when the tables do.
"""

from __future__ import annotations

import json
from pathlib import Path

from ..model import ROOT_NAMESPACE, Component, InterfaceDef, TableSet
from .interfaces import node_class
from .nodes import CONVERTER_TEMPLATES, VALUE_TEMPLATES, NodeInstances

PATH = "instances.json"


def _plain(name: str) -> str:
    return name[2:] if name.startswith("::") else name


def _node_template(node, provided: bool) -> tuple[str, str]:
    """(template, converter) of a value node's class."""
    cls, _ = node_class(node, provided)
    template, converter = cls.split("<", 1)
    return template.rsplit("::", 1)[1], _plain(converter[:-1])


def _function_classes(definitions: list[tuple[InterfaceDef, bool]]) -> dict[str, list[str]]:
    found: dict[str, set[str]] = {"provided": set(), "required": set()}
    for definition, provided in definitions:
        for node in definition.nodes:
            if node.is_function:
                cls, _ = node_class(node, provided)
                found["provided" if provided else "required"].add(_plain(cls))
    return {side: sorted(names) for side, names in found.items()}


def _component(component: Component) -> dict:
    members = []
    for member in component.members:
        target = member.target
        assert target is not None
        entry = {"member": member.member, "class": f"{ROOT_NAMESPACE}::{target.ns}::{member.interface_class}"}
        entry["binding" if member.alias else "suffix"] = member.binding if member.alias else member.suffix
        members.append(entry)
    definitions: list[tuple[InterfaceDef, bool]] = []
    for used in [*component.members, *component.runtime]:
        target = used.target
        assert target is not None
        pair = (target, used.side == "provided")
        if not any(other is target and side == pair[1] for other, side in definitions):
            definitions.append(pair)
    interfaces: dict[str, set[str]] = {"provided": set(), "required": set()}
    templates: dict[str, set[str]] = {}
    for definition, provided in definitions:
        side = "provided" if provided else "required"
        interfaces[side].add(f"{ROOT_NAMESPACE}::{definition.ns}::{definition.provided_class if provided else definition.required_class}")
        for node in definition.nodes:
            if not node.is_function:
                template, converter = _node_template(node, provided)
                templates.setdefault(converter, set()).add(template)
    return {
        "area": Path(component.file).stem,
        "members": members,
        "interfaces": {side: sorted(names) for side, names in interfaces.items()},
        "instances": [{"converter": converter, "templates": sorted(templates[converter])} for converter in sorted(templates)],
        "functionNodes": _function_classes(definitions),
    }


def text(tables: TableSet, instances: NodeInstances, solo_by_area: dict[str, list[str]]) -> str:
    """`solo_by_area`: the instantiation and factory sources of each area."""
    areas = {}
    for area in instances.area_order:
        converters = [
            {
                "converter": _plain(use.converter),
                "valueType": use.value_type,
                "templates": (list(VALUE_TEMPLATES) if use.carries_value_templates else []) + list(CONVERTER_TEMPLATES),
                "usedBy": use.areas,
            }
            for use in instances.owned(area)
        ]
        functions = [function for function in tables.functions if Path(function.file).stem == area]
        function_nodes = {
            "provided": sorted(f"{function.cxx_qualified.rsplit('::', 1)[0]}::{function.provided_class}" for function in functions),
            "required": sorted(f"{function.cxx_qualified.rsplit('::', 1)[0]}::{function.required_class}" for function in functions),
        }
        if not converters and not functions and not solo_by_area.get(area):
            continue
        areas[area] = {
            "converters": sorted(converters, key=lambda entry: entry["converter"]),
            "sources": solo_by_area.get(area, []),
            "functionNodes": function_nodes,
        }
    components = {component.cxx_qualified: _component(component) for component in tables.components}
    return json.dumps({"areas": areas, "components": components}, indent=1, sort_keys=True) + "\n"


__all__ = ["PATH", "text"]
