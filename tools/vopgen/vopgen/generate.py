"""The generated tree of a table set: every file below gen/, as texts.

    include/TarvelVop/...   headers, from the emitters (vopgen.emit)
    vop_outputs.cmake       what CMake needs to know of the tree: the areas
                            with their out-of-line sources and dependencies,
                            the generated headers

Nothing is written here; `outtree.write_tree` puts the texts on disk.
"""

from __future__ import annotations

from pathlib import Path
from typing import Iterable, Iterator, Optional

from .emit import EmitContext, EmitRefused, components, emit_type, functions, interfaces, manifest, nodes
from .errors import Problems, Where
from .loader import AREAS
from .model import Component, FunctionType, InterfaceDef, Spec, TableSet, TypeDef

INCLUDE = "include"
OUTPUTS_CMAKE = "vop_outputs.cmake"


def area_of(file: str) -> str:
    """The area of a table file; the loader has checked that it is its name."""
    return Path(file).stem


def generate(tables: TableSet, root: Optional[Path] = None, generator_files: Iterable[str] = ()) -> dict[str, str]:
    """{path below gen/: text}. `root` is the folder table names are shown
    relative to; `generator_files` go into vop_outputs.cmake as they are.
    Raises TableError when two entities would write one file."""
    context = EmitContext.of(tables, root)
    files: dict[str, str] = {}
    writers: dict[str, TypeDef | FunctionType | InterfaceDef] = {}
    headers_by_area: dict[str, list[str]] = {}
    problems = Problems()

    def claimed(entity, where: Where, emitted: dict[str, str]) -> Iterator[tuple[str, str]]:
        """The files of `emitted` that no other entity writes; a clash (type
        "X" and type "XConverter" of one namespace, say) is a problem."""
        for path, text in emitted.items():
            other = writers.setdefault(path, entity)
            if other is not entity:
                problems.add(where, f"writes {path}, which {_what(other)} writes too")
                continue
            yield path, text

    def emit_headers(entity, where: Where, emit) -> bool:
        try:
            emitted = emit(entity, context)
        except EmitRefused as refused:
            problems.add(where, str(refused))
            return False
        for path, text in claimed(entity, where, emitted):
            files[f"{INCLUDE}/{path}"] = text
            headers_by_area.setdefault(area_of(entity.file), []).append(path)
        return True

    for entity in tables.types:
        emit_headers(entity, Where(entity.file, f"type {entity.qualified}"), emit_type)
    by_namespace: dict[tuple[str, str], list[FunctionType]] = {}
    for function in tables.functions:
        if emit_headers(function, Where(function.file, f"function type {function.qualified}"), functions.emit):
            by_namespace.setdefault((area_of(function.file), function.ns), []).append(function)
    interface_sources: dict[str, str] = {}
    interface_sources_by_area: dict[str, list[str]] = {}
    for definition in tables.interfaces:
        where = Where(definition.file, f"interface {definition.qualified}")
        area = area_of(definition.file)
        if not emit_headers(definition, where, interfaces.emit):
            continue
        for path, text in claimed(definition, where, interfaces.sources(area, definition, context)):
            interface_sources[path] = text
            if path.endswith(".cpp"):
                interface_sources_by_area.setdefault(area, []).append(path)
    problems.raise_if_any()
    files.update(interface_sources)
    sources_by_area: dict[str, list[str]] = {}
    for (area, ns), group in sorted(by_namespace.items()):
        path = functions.source_path(area, ns)
        files[path] = functions.source(group, context)
        sources_by_area.setdefault(area, []).append(path)
    for area, paths in interface_sources_by_area.items():
        sources_by_area.setdefault(area, []).extend(paths)
    for component in tables.components:
        where = Where(component.file, f"component {component.qualified}")
        if emit_headers(component, where, components.emit):
            area = area_of(component.file)
            path = components.source_path(area, component)
            files[path] = components.source(component, context)
            sources_by_area.setdefault(area, []).append(path)
    instances = nodes.NodeInstances(tables, dependency_order(area_dependencies(tables)))
    for entity, message in instances.problems:
        problems.add(Where(entity.file, f"type {entity.qualified}"), message)
    problems.raise_if_any()
    tables_of_area = {area_of(file): context.source(file) for file in tables.files}
    solo_by_area: dict[str, list[str]] = {}

    def solo(area: str, path: str, text: str) -> None:
        files[path] = text
        sources_by_area.setdefault(area, []).append(path)
        solo_by_area.setdefault(area, []).append(path)

    for area in instances.area_order:
        table = tables_of_area.get(area, f"the {area} table")
        if instances.declared(area):
            files[f"{INCLUDE}/{nodes.header_path(area)}"] = nodes.header(area, instances, table)
            headers_by_area.setdefault(area, []).append(nodes.header_path(area))
        for index, chunk in enumerate(instances.sources(area), start=1):
            solo(area, nodes.source_path(area, index), nodes.source(chunk, table))
    files[manifest.PATH] = manifest.text(tables, instances, solo_by_area)
    files[OUTPUTS_CMAKE] = outputs_cmake(
        tables, headers_by_area, sources_by_area, solo_by_area, instances.extra_dependencies(), generator_files
    )
    return files


def _what(entity) -> str:
    if isinstance(entity, InterfaceDef):
        return f"interface {entity.qualified}"
    if isinstance(entity, Component):
        return f"component {entity.qualified}"
    kind = "function type" if isinstance(entity, FunctionType) else "type"
    return f"{kind} {entity.qualified}"


def _spec_targets(specs: Iterable[Optional[Spec]]) -> Iterator[str]:
    for spec in specs:
        if spec is not None and spec.target is not None:
            yield spec.target.file


def _references(entity) -> Iterator[str]:
    """Table files of the entities that `entity` names."""
    if isinstance(entity, TypeDef):
        yield from _spec_targets([row.spec for row in entity.fields] + [entity.element])
    elif isinstance(entity, FunctionType):
        yield from _spec_targets([row.spec for row in entity.params] + [entity.result])
    elif isinstance(entity, InterfaceDef):
        for node in entity.nodes:
            yield from _spec_targets([node.spec])
            if node.function is not None:
                yield node.function.file
    elif isinstance(entity, Component):
        for member in entity.members:
            if member.target is not None:
                yield member.target.file


def area_dependencies(tables: TableSet) -> dict[str, list[str]]:
    """Area -> the other areas whose entities it names, in area order."""
    depends: dict[str, set[str]] = {area_of(file): set() for file in tables.files}
    for entity in [*tables.types, *tables.functions, *tables.interfaces, *tables.components]:
        own = area_of(entity.file)
        for file in _references(entity):
            if area_of(file) != own:
                depends[own].add(area_of(file))
    return {area: _in_area_order(others) for area, others in depends.items()}


def _in_area_order(areas: Iterable[str]) -> list[str]:
    return sorted(areas, key=lambda area: (AREAS.index(area) if area in AREAS else len(AREAS), area))


def dependency_order(depends: dict[str, list[str]]) -> list[str]:
    """Areas with each after the ones it depends on (static link order reads
    it backwards); ties and a cycle, should one arise, keep area order."""
    done: list[str] = []
    pending = _in_area_order(depends)
    while pending:
        ready = [area for area in pending if all(other in done for other in depends[area] if other != area)]
        chosen = ready[0] if ready else pending[0]
        done.append(chosen)
        pending.remove(chosen)
    return done


def _cmake_set(name: str, values: Iterable[str]) -> str:
    values = list(values)
    if not values:
        return f'set({name} "")'
    return f"set({name}\n" + "".join(f"  {value}\n" for value in values) + ")"


def outputs_cmake(
    tables: TableSet,
    headers_by_area: dict[str, list[str]],
    sources_by_area: dict[str, list[str]],
    solo_by_area: dict[str, list[str]],
    extra_depends: dict[str, list[str]],
    generator_files: Iterable[str],
) -> str:
    """`extra_depends`: dependencies beyond the entities' references (the
    home of the framework converters' node factories)."""
    depends = area_dependencies(tables)
    for area, others in extra_depends.items():
        depends[area] = _in_area_order(set(depends.get(area, [])) | set(others))
    order = dependency_order(depends)
    lines = [
        "# Generated by tools/vopgen/vopgen.py from the interface tables; edit the tables, not this file.",
        "",
        "# The areas, each after the areas it depends on.",
        _cmake_set("KX_VOP_AREAS", order),
        "",
        "# Per area: out-of-line sources (below this folder), those of them that",
        "# are compiled alone rather than in a unity batch, the areas it depends",
        "# on and its headers (below include/).",
    ]
    for area in order:
        lines.append(_cmake_set(f"KX_VOP_AREA_SOURCES_{area}", sources_by_area.get(area, [])))
        lines.append(_cmake_set(f"KX_VOP_AREA_SOLO_SOURCES_{area}", solo_by_area.get(area, [])))
        lines.append(_cmake_set(f"KX_VOP_AREA_DEPENDS_{area}", depends[area]))
        lines.append(_cmake_set(f"KX_VOP_AREA_HEADERS_{area}", sorted(headers_by_area.get(area, []))))
    lines += [
        "",
        "# The generator's own files that this run read (below the source tree):",
        "# each must be a configure dependency.",
        _cmake_set("KX_VOP_GENERATOR_FILES", sorted(generator_files)),
        "",
    ]
    return "\n".join(lines)
