"""Reads the definition tables and runs every check.

Two stages:
1. `parse_file` reads one file: JSON syntax, no repeated names, no numbers
   with fractions, known and required keys, value kinds, names, bounds,
   counts and duplicates inside one entity. The formatter needs only this.
2. `load` reads a whole set: entities unique across files, references
   resolved (short name where unique, else the name below tarvel::vop::),
   no cycles among types, roles from the one roles list, components naming
   existing definitions.
Each stage reports all its refusals at once (TableError).
"""

from __future__ import annotations

import json
import os
from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterable, Optional

from . import jsonread, names
from .errors import Problems, TableError, Where
from .jsonread import JsonObject
from .model import (
    NO_RESULT,
    NODE_KINDS,
    PRIMITIVES,
    SIDES,
    TYPE_KINDS,
    Component,
    FunctionType,
    InterfaceDef,
    Member,
    Node,
    Row,
    RuntimeInterface,
    Spec,
    TableSet,
    TypeDef,
)

# One file per area; the file is named after its area and says so.
AREAS = (
    "common",
    "vtx-types",
    "vtx-functions",
    "vtx-business",
    "vtx-hwdriver",
    "typeplate",
    "logbook",
    "unit",
    "systemconf",
    "networking",
    "aliasserver",
    "frontpanel",
    "vta520",
)

FILE_KEYS = ("area", "note", "roles", "types", "functions", "interfaces", "components")

TYPE_KEYS = {
    "enum": (("texts",), ("ids", "stream")),
    "struct": (("fields",), ("converter",)),
    "array": (("element", "dims"), ("cxxElement",)),
    "vector": (("element",), ("cxxElement",)),
}
TYPE_COMMON_KEYS = (("kind", "name", "ns"), ("note",))

BOUND_KEYS = ("min", "max", "step", "maxLength")
ROW_KEYS = (("key", "type"), ("member",) + BOUND_KEYS + ("dims", "vector", "note"))
PARAM_KEYS = (ROW_KEYS[0], ROW_KEYS[1] + ("exact",))
NOT_A_PARAM = {"exact": '"exact" is for parameters of a function type only'}
ELEMENT_KEYS = (("type",), BOUND_KEYS)
RESULT_KEYS = (("type",), BOUND_KEYS + ("dims", "vector"))
FUNCTION_KEYS = (("name", "ns", "params", "result"), ("note",))
INTERFACE_KEYS = (("def", "ns", "nodes"), ("note",))
VALUE_NODE_KEYS = (("name", "kind", "type", "read", "write", "store"), BOUND_KEYS + ("description", "note"))
FUNCTION_NODE_KEYS = (("name", "kind", "fn", "read", "write", "timeoutMs"), ("check", "waitOnUnpublish", "note"))
COMPONENT_KEYS = (("name", "ns", "members"), ("runtime", "note"))
MEMBER_KEYS = {
    "provided": (("member", "def", "side", "suffix"), ("note",)),
    "required": (("member", "def", "side", "binding"), ("note",)),
}
RUNTIME_KEYS = (("def", "side"), ("note",))

CXX_ELEMENT = "unsigned long long"

# Which plain types take which bounds; a string must have "maxLength".
_PLAIN_BOUNDS = {
    "bool": (),
    "any": (),
    "uint": ("min", "max"),
    "int": ("min", "max"),
    "decimal": ("min", "max", "step"),
    "string": ("maxLength",),
}


@dataclass
class FileContent:
    """One parsed table file (stage 1)."""

    name: str
    area: str
    raw: JsonObject
    roles: Optional[list[str]] = None
    types: list[TypeDef] = field(default_factory=list)
    functions: list[FunctionType] = field(default_factory=list)
    interfaces: list[InterfaceDef] = field(default_factory=list)
    components: list[Component] = field(default_factory=list)


def _a(word: str) -> str:
    return ("an " if word[0] in "aeio" else "a ") + word  # "a uint"


def _exact_refusal(found: str) -> str:
    return f'"exact" needs a fixed array ("dims" or an array type): only it has a length to hold; found {found}'


def _kind_of(value: object) -> str:
    if isinstance(value, bool):
        return "a boolean"
    if isinstance(value, int):
        return "a number"
    if isinstance(value, str):
        return "a text"
    if isinstance(value, list):
        return "a list"
    if isinstance(value, dict):
        return "an object"
    return "null"


def _row_where(where: Where, label: str, entry: object, name_key: str, index: int) -> Where:
    """A row by its name where it has one, else by its position."""
    if isinstance(entry, JsonObject) and isinstance(entry.get(name_key), str):
        return where.at(f'{label} "{entry[name_key]}"')
    return where.at(f"{label} #{index + 1}")


class _FileReader:
    """Stage 1 over one file; every refusal goes to `problems`."""

    def __init__(self, name: str, problems: Problems):
        self.name = name
        self.problems = problems
        self.visited: set[int] = set()

    # -- shape helpers ------------------------------------------------------

    def object(self, value: object, where: Where, required, optional, foreign=None) -> bool:
        """Checks that `value` is an object with the given keys.

        `foreign` maps keys that belong elsewhere to the reason they are
        refused here, so that a key on the wrong kind says so.
        """
        if not isinstance(value, JsonObject):
            self.problems.add(where, f"expected an object, found {_kind_of(value)}")
            return False
        self.visited.add(id(value))
        for repeated in value.duplicates:
            self.problems.add(where, f'duplicate key "{repeated}"')
        for key in value:
            if key in required or key in optional:
                continue
            if foreign and key in foreign:
                self.problems.add(where, foreign[key])
            else:
                self.problems.add(where, f'unknown key "{key}"')
        for key in required:
            if key not in value:
                self.problems.add(where, f'missing key "{key}"')
        return True

    def text(self, obj: JsonObject, key: str, where: Where) -> Optional[str]:
        if key not in obj:
            return None
        value = obj[key]
        if not isinstance(value, str):
            self.problems.add(where, f'"{key}" must be a text, found {_kind_of(value)}')
            return None
        return value

    def flag(self, obj: JsonObject, key: str, where: Where, default: bool = False) -> bool:
        if key not in obj:
            return default
        value = obj[key]
        if not isinstance(value, bool):
            self.problems.add(where, f'"{key}" must be true or false, found {_kind_of(value)}')
            return default
        return value

    def count(self, value: object, key: str, where: Where) -> Optional[int]:
        # JSON true is an int to Python; a count must be a real number.
        if type(value) is not int:
            self.problems.add(where, f'"{key}" must be a whole number, found {_kind_of(value)}')
            return None
        if value < 1:
            self.problems.add(where, f'"{key}" must be at least 1, found {value}')
            return None
        return value

    def identifier(self, obj: JsonObject, key: str, where: Where) -> Optional[str]:
        value = self.text(obj, key, where)
        if value is None:
            return None
        problem = names.identifier_problem(value)
        if problem:
            self.problems.add(where, f'"{key}": {problem}')
            return None
        return value

    def namespace(self, obj: JsonObject, where: Where) -> Optional[str]:
        value = self.text(obj, "ns", where)
        if value is None:
            return None
        problem = names.path_problem(value)
        if problem:
            self.problems.add(where, f'"ns": {problem}')
            return None
        return value

    def safe_text(self, value: str, key: str, where: Where) -> bool:
        problem = names.text_problem(value)
        if problem:
            self.problems.add(where, f'"{key}": {problem}')
            return False
        return True

    def list_of(self, obj: JsonObject, key: str, where: Where) -> Optional[list]:
        if key not in obj:
            return None
        value = obj[key]
        if not isinstance(value, list):
            self.problems.add(where, f'"{key}" must be a list, found {_kind_of(value)}')
            return None
        return value

    def texts(self, obj: JsonObject, key: str, where: Where) -> Optional[list[str]]:
        values = self.list_of(obj, key, where)
        if values is None:
            return None
        good = True
        for index, value in enumerate(values):
            if not isinstance(value, str):
                self.problems.add(where, f'"{key}" entry {index + 1} must be a text, found {_kind_of(value)}')
                good = False
        return values if good else None

    # -- value types ----------------------------------------------------------

    def bounds(self, obj: JsonObject, plain: str, where: Where, lengths: bool = True) -> dict:
        """Bounds of a plain type: decimal text, whole for integers, min <= max, step > 0.

        `lengths` False: a string may go without "maxLength" (a record that
        has no converter and so no schema)."""
        allowed = _PLAIN_BOUNDS[plain]
        found: dict = {}
        for key in BOUND_KEYS:
            if key not in obj:
                continue
            if key not in allowed:
                if key == "step" and plain in ("uint", "int"):
                    self.problems.add(where, f'"step" on {_a(plain)}: its "multipleOf" is always 1')
                else:
                    self.problems.add(where, f'"{key}" does not apply to {_a(plain)}')
                continue
            value = obj[key]
            if key == "maxLength":
                found[key] = self.count(value, key, where)
                continue
            if not isinstance(value, str) or not names.is_decimal_text(value):
                shown = json.dumps(value) if not isinstance(value, JsonObject) else "an object"
                self.problems.add(where, f'"{key}" must be decimal text such as "31" or "-0.5", found {shown}')
                continue
            if plain in ("uint", "int") and "." in value:
                self.problems.add(where, f'"{key}" of {_a(plain)} must be a whole number, found "{value}"')
                continue
            if plain == "uint" and value.startswith("-"):
                self.problems.add(where, f'"{key}" of a uint must not be negative, found "{value}"')
                continue
            found[key] = value
        if plain == "string" and "maxLength" not in obj and lengths:
            self.problems.add(where, 'a string needs "maxLength"')
        low, high = found.get("min"), found.get("max")
        if low is not None and high is not None and names.decimal(low) > names.decimal(high):
            self.problems.add(where, f'"min" {low} is above "max" {high}')
        step = found.get("step")
        if step is not None and names.decimal(step) <= 0:
            self.problems.add(where, f'"step" must be above 0, found "{step}"')
        return found

    def dims(self, value: object, where: Where) -> Optional[tuple[int, ...]]:
        if not isinstance(value, list) or len(value) not in (1, 2):
            self.problems.add(where, '"dims" must be [n] or [outer, inner]')
            return None
        counts = [self.count(entry, "dims", where) for entry in value]
        if any(entry is None for entry in counts):
            return None
        return tuple(counts)

    def spec(
        self, obj: JsonObject, where: Where, shapes: bool, none_allowed: bool = False, lengths: bool = True
    ) -> Optional[Spec]:
        """The type part of a row: `type`, its bounds and, where allowed, dims/vector."""
        type_name = self.text(obj, "type", where)
        if type_name is None:
            return None
        spec = Spec(type=type_name)
        if type_name == NO_RESULT:
            if not none_allowed:
                self.problems.add(where, '"none" is only a function result')
                return None
            for key in BOUND_KEYS + ("dims", "vector"):
                if key in obj:
                    self.problems.add(where, f'"{key}" does not apply to "none"')
            return spec
        if type_name in PRIMITIVES:
            found = self.bounds(obj, type_name, where, lengths)
            spec.min = found.get("min")
            spec.max = found.get("max")
            spec.step = found.get("step")
            spec.max_length = found.get("maxLength")
        else:
            problem = names.path_problem(type_name)
            if problem:
                self.problems.add(where, f'"type": {problem}')
                return None
            for key in BOUND_KEYS:
                if key in obj:
                    self.problems.add(where, f'"{key}" does not apply to {type_name}: a named type brings its own schema')
        if shapes:
            if "dims" in obj:
                spec.dims = self.dims(obj["dims"], where)
            if "vector" in obj:
                if obj["vector"] is not True:
                    self.problems.add(where, '"vector" must be true where given')
                spec.vector = True
            if spec.dims is not None and spec.vector:
                self.problems.add(where, '"dims" and "vector" together: name the inner type')
        return spec

    def rows(
        self, obj: JsonObject, key: str, label: str, where: Where, require_some: bool, lengths: bool = True
    ) -> list[Row]:
        entries = self.list_of(obj, key, where)
        if entries is None:
            return []
        if require_some and not entries:
            self.problems.add(where, f'"{key}" is empty')
        rows: list[Row] = []
        keys_seen: set[str] = set()
        members_seen: set[str] = set()
        params = label == "param"
        for index, entry in enumerate(entries):
            row_where = _row_where(where, label, entry, "key", index)
            if not self.object(entry, row_where, *(PARAM_KEYS if params else ROW_KEYS), None if params else NOT_A_PARAM):
                continue
            json_key = self.text(entry, "key", row_where)
            member = self.text(entry, "member", row_where)
            note = self.text(entry, "note", row_where)
            spec = self.spec(entry, row_where, shapes=True, lengths=lengths)
            if json_key is None or spec is None:
                continue
            if not self.safe_text(json_key, "key", row_where):
                continue
            if json_key in keys_seen:
                self.problems.add(row_where, f'duplicate {label} "{json_key}"')
                continue
            keys_seen.add(json_key)
            cxx_name = member if member is not None else json_key
            problem = names.identifier_problem(cxx_name)
            if problem:
                hint = "" if member is not None else '; give "member"'
                self.problems.add(row_where, f"C++ name {problem}{hint}")
                continue
            if cxx_name in members_seen:
                self.problems.add(row_where, f'duplicate member name "{cxx_name}"')
                continue
            members_seen.add(cxx_name)
            rows.append(Row(key=json_key, member=member, spec=spec, note=note, exact=self.exact(entry, spec, row_where)))
        return rows

    def exact(self, entry: JsonObject, spec: Spec, where: Where) -> bool:
        """`exact` of a parameter; what needs the named types resolved is
        checked with the set."""
        if "exact" not in entry:
            return False
        if entry["exact"] is not True:
            self.problems.add(where, '"exact" must be true where given')
            return False
        if spec.dims is None and (spec.vector or spec.is_primitive):
            self.problems.add(where, _exact_refusal("a vector" if spec.vector else _a(spec.type)))
            return False
        return True

    def roles(self, obj: JsonObject, key: str, where: Where) -> list[str]:
        values = self.texts(obj, key, where)
        if values is None:
            return []
        seen: set[str] = set()
        for value in values:
            if value in seen:
                self.problems.add(where, f'role "{value}" twice in "{key}"')
            seen.add(value)
        return values

    # -- entities -------------------------------------------------------------

    def entity_where(self, obj: object, label: str, name_key: str, index: int) -> Where:
        if isinstance(obj, JsonObject):
            ns, name = obj.get("ns"), obj.get(name_key)
            if isinstance(ns, str) and isinstance(name, str):
                return Where(self.name, f"{label} {ns}::{name}")
            if isinstance(name, str):
                return Where(self.name, f"{label} {name}")
        return Where(self.name, f"{label} #{index + 1}")

    def type_def(self, obj: object, index: int) -> Optional[TypeDef]:
        where = self.entity_where(obj, "type", "name", index)
        kind = obj.get("kind") if isinstance(obj, JsonObject) else None
        if isinstance(obj, JsonObject) and kind not in TYPE_KEYS:
            self.object(obj, where, ("kind", "name", "ns"), tuple(obj.keys()))
            if "kind" in obj:
                self.problems.add(where, f'"kind" must be one of {", ".join(TYPE_KINDS)}, found {json.dumps(kind)}')
            return None
        own_required, own_optional = TYPE_KEYS.get(kind, ((), ()))
        foreign = {
            key: f'"{key}" does not belong to {_a(kind)}'
            for other, (required, optional) in TYPE_KEYS.items()
            if other != kind
            for key in required + optional
            if key not in own_required + own_optional
        }
        if not self.object(
            obj, where, TYPE_COMMON_KEYS[0] + own_required, TYPE_COMMON_KEYS[1] + own_optional, foreign
        ):
            return None
        name = self.identifier(obj, "name", where)
        ns = self.namespace(obj, where)
        note = self.text(obj, "note", where)
        if name is None or ns is None:
            return None
        result = TypeDef(kind=kind, name=name, ns=ns, file=self.name, note=note)
        if kind == "enum":
            self.enumeration(obj, where, result)
        elif kind == "struct":
            result.converter = self.flag(obj, "converter", where, default=True)
            result.fields = self.rows(obj, "fields", "field", where, require_some=True, lengths=result.converter)
        else:
            element = obj.get("element")
            element_where = where.at("element")
            if self.object(element, element_where, *ELEMENT_KEYS):
                result.element = self.spec(element, element_where, shapes=False)
            if kind == "array" and "dims" in obj:
                result.dims = self.dims(obj["dims"], where)
            if "cxxElement" in obj:
                cxx = obj["cxxElement"]
                if cxx != CXX_ELEMENT or result.element is None or result.element.type != "uint":
                    self.problems.add(
                        where, f'"cxxElement" may only be "{CXX_ELEMENT}", on an array or vector of uint'
                    )
                else:
                    result.cxx_element = cxx
        return result

    def enumeration(self, obj: JsonObject, where: Where, result: TypeDef) -> None:
        texts = self.texts(obj, "texts", where)
        if texts is None:
            return
        if not texts:
            self.problems.add(where, '"texts" is empty')
        seen: set[str] = set()
        for number, text in enumerate(texts):
            text_where = where.at(f'text {number} "{text}"')
            if not self.safe_text(text, "texts", text_where):
                continue
            if text in seen:
                self.problems.add(text_where, "duplicate text")
            seen.add(text)
        result.texts = texts
        result.stream = self.flag(obj, "stream", where)
        if "ids" not in obj:
            for number, text in enumerate(texts):
                problem = names.identifier_problem(text) if not names.text_problem(text) else None
                if problem:
                    self.problems.add(where.at(f'text {number} "{text}"'), f'enumerator {problem}; give "ids"')
            return
        ids = self.texts(obj, "ids", where)
        if ids is None:
            return
        if len(ids) != len(texts):
            self.problems.add(where, f'"ids" has {len(ids)} entries for {len(texts)} texts')
            return
        seen_ids: set[str] = set()
        for number, identifier in enumerate(ids):
            id_where = where.at(f'id {number} "{identifier}"')
            problem = names.identifier_problem(identifier)
            if problem:
                self.problems.add(id_where, f"enumerator {problem}")
            elif identifier in seen_ids:
                self.problems.add(id_where, "duplicate enumerator")
            seen_ids.add(identifier)
        result.ids = ids

    def function_type(self, obj: object, index: int) -> Optional[FunctionType]:
        where = self.entity_where(obj, "function", "name", index)
        if not self.object(obj, where, *FUNCTION_KEYS):
            return None
        name = self.identifier(obj, "name", where)
        ns = self.namespace(obj, where)
        note = self.text(obj, "note", where)
        params = self.rows(obj, "params", "param", where, require_some=False)
        result_obj = obj.get("result")
        result_where = where.at("result")
        result = None
        if "result" in obj and self.object(result_obj, result_where, *RESULT_KEYS):
            result = self.spec(result_obj, result_where, shapes=True, none_allowed=True)
        if name is None or ns is None or result is None:
            return None
        boolean = result.type == "bool" and result.dims is None and not result.vector
        for row in params:
            if row.exact and not boolean:
                shown = "a vector or array" if result.dims is not None or result.vector else f'"{result.type}"'
                self.problems.add(
                    where.at(f'param "{row.key}"'),
                    f'"exact" needs a bool result, the answer to a refused call; found {shown}',
                )
        return FunctionType(name=name, ns=ns, file=self.name, params=params, result=result, note=note)

    def node(self, obj: object, where: Where, seen: set[str], after_function: bool) -> Optional[Node]:
        kind = obj.get("kind") if isinstance(obj, JsonObject) else None
        if kind == "fn":
            required, optional = FUNCTION_NODE_KEYS
            foreign = {key: f'"{key}" is for value nodes only' for key in ("type", "store", "description") + BOUND_KEYS}
        else:
            required, optional = VALUE_NODE_KEYS
            foreign = {key: f'"{key}" is for function nodes only' for key in ("fn", "timeoutMs", "check", "waitOnUnpublish")}
        foreign.update(NOT_A_PARAM)
        if not self.object(obj, where, required, optional, foreign):
            return None
        if kind not in NODE_KINDS:
            if "kind" in obj:
                self.problems.add(where, f'"kind" must be one of {", ".join(NODE_KINDS)}, found {json.dumps(kind)}')
            return None
        name = self.identifier(obj, "name", where)
        read = self.roles(obj, "read", where)
        write = self.roles(obj, "write", where)
        note = self.text(obj, "note", where)
        if name is not None:
            if name in seen:
                self.problems.add(where, "duplicate node")
            seen.add(name)
        if kind == "fn":
            fn = self.text(obj, "fn", where)
            if fn is not None and names.path_problem(fn):
                self.problems.add(where, f'"fn": {names.path_problem(fn)}')
                fn = None
            timeout = self.count(obj["timeoutMs"], "timeoutMs", where) if "timeoutMs" in obj else None
            if name is None or fn is None or timeout is None:
                return None
            return Node(
                name=name,
                kind=kind,
                read=read,
                write=write,
                fn=fn,
                timeout_ms=timeout,
                check=self.flag(obj, "check", where),
                wait_on_unpublish=self.flag(obj, "waitOnUnpublish", where),
                note=note,
            )
        if after_function:
            self.problems.add(where, "a value node after the first function node: values come first")
        spec = self.spec(obj, where, shapes=False)
        description = self.text(obj, "description", where)
        if description is not None and not self.safe_text(description, "description", where):
            description = None
        store = obj.get("store")
        if not isinstance(store, bool):
            if "store" in obj:
                self.problems.add(where, f'"store" must be true or false, found {_kind_of(store)}')
            return None
        if name is None or spec is None:
            return None
        return Node(
            name=name,
            kind=kind,
            read=read,
            write=write,
            spec=spec,
            store=store,
            description=description,
            note=note,
        )

    def interface(self, obj: object, index: int) -> Optional[InterfaceDef]:
        where = self.entity_where(obj, "interface", "def", index)
        if not self.object(obj, where, *INTERFACE_KEYS):
            return None
        stem = self.identifier(obj, "def", where)
        ns = self.namespace(obj, where)
        note = self.text(obj, "note", where)
        entries = self.list_of(obj, "nodes", where) or []
        nodes: list[Node] = []
        seen: set[str] = set()
        after_function = False
        for number, entry in enumerate(entries):
            node = self.node(entry, _row_where(where, "node", entry, "name", number), seen, after_function)
            if isinstance(entry, JsonObject) and entry.get("kind") == "fn":
                after_function = True
            if node is not None:
                nodes.append(node)
        if stem is None or ns is None:
            return None
        return InterfaceDef(stem=stem, ns=ns, file=self.name, nodes=nodes, note=note)

    def component(self, obj: object, index: int) -> Optional[Component]:
        where = self.entity_where(obj, "component", "name", index)
        if not self.object(obj, where, *COMPONENT_KEYS):
            return None
        name = self.identifier(obj, "name", where)
        ns = self.namespace(obj, where)
        note = self.text(obj, "note", where)
        members: list[Member] = []
        seen: set[str] = set()
        suffixes: set[str] = set()
        for number, entry in enumerate(self.list_of(obj, "members", where) or []):
            row_where = _row_where(where, "member", entry, "member", number)
            side = entry.get("side") if isinstance(entry, JsonObject) else None
            if side not in SIDES:
                if isinstance(entry, JsonObject):
                    self.object(entry, row_where, ("member", "def", "side"), ("suffix", "binding", "note"))
                    if "side" in entry:
                        self.problems.add(row_where, f'"side" must be provided or required, found {json.dumps(side)}')
                else:
                    self.object(entry, row_where, (), ())
                continue
            other = "binding" if side == "provided" else "suffix"
            foreign = {other: f'"{other}" does not belong to a {side} member'}
            if not self.object(entry, row_where, *MEMBER_KEYS[side], foreign):
                continue
            member = self.identifier(entry, "member", row_where)
            definition = self.text(entry, "def", row_where)
            if definition is not None and names.path_problem(definition):
                self.problems.add(row_where, f'"def": {names.path_problem(definition)}')
                definition = None
            suffix = self.text(entry, "suffix", row_where)
            binding = self.text(entry, "binding", row_where)
            if suffix is not None:
                if not suffix.startswith(":") or names.text_problem(suffix[1:]):
                    self.problems.add(row_where, f'"suffix" must be ":" and a name, found "{suffix}"')
                    suffix = None
                elif suffix in suffixes:
                    self.problems.add(row_where, f'suffix "{suffix}" twice: two interfaces of one name')
                else:
                    suffixes.add(suffix)
            if binding is not None and not self.safe_text(binding, "binding", row_where):
                binding = None
            if member is None or definition is None or (suffix if side == "provided" else binding) is None:
                continue
            if member in seen:
                self.problems.add(row_where, "duplicate member")
                continue
            seen.add(member)
            members.append(
                Member(
                    member=member,
                    definition=definition,
                    side=side,
                    suffix=suffix,
                    binding=binding,
                    note=self.text(entry, "note", row_where),
                )
            )
        runtime: list[RuntimeInterface] = []
        if "runtime" in obj:
            for number, entry in enumerate(self.list_of(obj, "runtime", where) or []):
                row_where = _row_where(where, "runtime interface", entry, "def", number)
                if not self.object(entry, row_where, *RUNTIME_KEYS):
                    continue
                definition = self.text(entry, "def", row_where)
                if definition is not None and names.path_problem(definition):
                    self.problems.add(row_where, f'"def": {names.path_problem(definition)}')
                    definition = None
                side = entry.get("side")
                if side not in SIDES:
                    self.problems.add(row_where, f'"side" must be provided or required, found {json.dumps(side)}')
                    continue
                if definition is None:
                    continue
                if any(other.definition == definition and other.side == side for other in runtime):
                    self.problems.add(row_where, f"{side} {definition} twice")
                    continue
                runtime.append(
                    RuntimeInterface(definition=definition, side=side, note=self.text(entry, "note", row_where))
                )
        if name is None or ns is None:
            return None
        return Component(name=name, ns=ns, file=self.name, members=members, runtime=runtime, note=note)

    def file(self, raw: object) -> Optional[FileContent]:
        where = Where(self.name)
        if not self.object(raw, where, ("area",), FILE_KEYS[1:]):
            return None
        area = self.text(raw, "area", where)
        stem = os.path.basename(self.name)
        stem = stem[: -len(".json")] if stem.endswith(".json") else stem
        if area is not None:
            if area not in AREAS:
                self.problems.add(where, f'unknown area "{area}"; the areas are {", ".join(AREAS)}')
            elif area != stem:
                self.problems.add(where, f'area "{area}" in a file named {os.path.basename(self.name)}: name it {area}.json')
        content = FileContent(name=self.name, area=area or "", raw=raw)
        self.text(raw, "note", where)
        if "roles" in raw:
            roles = self.roles(raw, "roles", where)
            for role in roles:
                self.safe_text(role, "roles", where)
            content.roles = roles
        for key, label, read, target in (
            ("types", "type", self.type_def, content.types),
            ("functions", "function", self.function_type, content.functions),
            ("interfaces", "interface", self.interface, content.interfaces),
            ("components", "component", self.component, content.components),
        ):
            for index, entry in enumerate(self.list_of(raw, key, where) or []):
                entity = read(entry, index)
                if entity is not None:
                    target.append(entity)
        self._sweep(raw)
        return content

    def _sweep(self, value: object) -> None:
        """Refuses repeated names in objects that no check above looked at."""
        if isinstance(value, JsonObject):
            if id(value) not in self.visited and value.duplicates:
                for repeated in value.duplicates:
                    self.problems.add(Where(self.name), f'duplicate key "{repeated}"')
            for item in value.values():
                self._sweep(item)
        elif isinstance(value, list):
            for item in value:
                self._sweep(item)


def parse_file(name: str, text: str, problems: Problems) -> Optional[FileContent]:
    """Stage 1 for one file; refusals go to `problems`, None if unreadable."""
    try:
        raw = jsonread.parse(text)
    except jsonread.NumberRefused as refused:
        line = jsonread.line_of(text, refused.literal)
        where = Where(f"{name}:{line}" if line else name)
        problems.add(where, f'number {refused.literal}: write bounds as decimal text ("{refused.literal}"), counts as whole numbers')
        return None
    except json.JSONDecodeError as error:
        problems.add(Where(f"{name}:{error.lineno}"), f"not JSON: {error.msg} (column {error.colno})")
        return None
    return _FileReader(name, problems).file(raw)


def read_sources(paths: Iterable[str | Path]) -> list[tuple[str, str]]:
    """(name, text) of each table file; a folder stands for its *.json files, sorted."""
    sources: list[tuple[str, str]] = []
    for path in paths:
        path = Path(path)
        files = sorted(path.glob("*.json")) if path.is_dir() else [path]
        for file in files:
            sources.append((str(file), file.read_text(encoding="utf-8")))
    return sources


class _SetChecker:
    """Stage 2 over all files of a set."""

    def __init__(self, contents: list[FileContent], problems: Problems):
        self.contents = contents
        self.problems = problems
        self.types = [entity for content in contents for entity in content.types]
        self.functions = [entity for content in contents for entity in content.functions]
        self.interfaces = [entity for content in contents for entity in content.interfaces]
        self.components = [entity for content in contents for entity in content.components]
        self.roles: list[str] = []

    def run(self) -> TableSet:
        self.find_roles()
        # A type and a function type of one name would share a converter.
        self.unique("type", self.types + self.functions)
        self.unique("interface", self.interfaces)
        self.unique("component", self.components)
        for entity in self.types:
            where = Where(entity.file, f"type {entity.qualified}")
            for row in entity.fields:
                self.resolve_spec(row.spec, where.at(f'field "{row.key}"'))
            if entity.element is not None:
                self.resolve_spec(entity.element, where.at("element"))
        for function in self.functions:
            where = Where(function.file, f"function {function.qualified}")
            for row in function.params:
                self.resolve_spec(row.spec, where.at(f'param "{row.key}"'))
                target = row.spec.target
                if row.exact and target is not None and row.spec.fixed_length is None:
                    self.problems.add(where.at(f'param "{row.key}"'), _exact_refusal(f"{target.kind} {target.qualified}"))
            self.resolve_spec(function.result, where.at("result"))
        for definition in self.interfaces:
            where = Where(definition.file, f"interface {definition.qualified}")
            for node in definition.nodes:
                node_where = where.at(f'node "{node.name}"')
                if node.spec is not None:
                    self.resolve_spec(node.spec, node_where)
                if node.fn is not None:
                    node.function = self.resolve(self.functions, node.fn, "function type", node_where)
                for key, roles in (("read", node.read), ("write", node.write)):
                    for role in roles:
                        if role not in self.roles:
                            self.problems.add(node_where, f'role "{role}" in "{key}" is not in the roles list')
        for component in self.components:
            where = Where(component.file, f"component {component.qualified}")
            for member in component.members:
                member.target = self.resolve(
                    self.interfaces, member.definition, "interface definition", where.at(f'member "{member.member}"')
                )
            for used in component.runtime:
                used.target = self.resolve(
                    self.interfaces, used.definition, "interface definition", where.at(f"runtime interface {used.definition}")
                )
        self.cycles()
        return TableSet(
            files=[content.name for content in self.contents],
            roles=self.roles,
            types=self.types,
            functions=self.functions,
            interfaces=self.interfaces,
            components=self.components,
        )

    def find_roles(self) -> None:
        holders = [content for content in self.contents if content.roles is not None]
        if len(holders) > 1:
            for content in holders[1:]:
                self.problems.add(Where(content.name), f"a second roles list; the one list is in {holders[0].name}")
        if holders:
            self.roles = holders[0].roles
        elif any(definition.nodes for definition in self.interfaces):
            first = next(definition for definition in self.interfaces if definition.nodes)
            self.problems.add(Where(first.file), 'no roles list in the set (common.json holds "roles")')

    def unique(self, label: str, entities: list) -> None:
        first: dict[str, object] = {}
        for entity in entities:
            qualified = entity.qualified
            if qualified in first:
                earlier = first[qualified]
                what = "function" if isinstance(entity, FunctionType) else label
                self.problems.add(
                    Where(entity.file, f"{what} {qualified}"), f"defined twice: first in {earlier.file}"
                )
            else:
                first[qualified] = entity

    def resolve(self, entities: list, reference: str, what: str, where: Where):
        if "::" in reference:
            matches = [entity for entity in entities if entity.qualified == reference]
        else:
            matches = [entity for entity in entities if entity.qualified.rsplit("::", 1)[1] == reference]
        if not matches:
            self.problems.add(where, f'unresolved {what} "{reference}"')
            return None
        if len(matches) > 1:
            candidates = ", ".join(entity.qualified for entity in matches)
            self.problems.add(
                where, f'ambiguous {what} "{reference}" ({candidates}): name it below tarvel::vop::'
            )
            return None
        return matches[0]

    def resolve_spec(self, spec: Spec, where: Where) -> None:
        if spec.is_reference:
            spec.target = self.resolve(self.types, spec.type, "type", where)
            if spec.target is not None and not spec.target.has_schema:
                self.problems.add(
                    where, f'type {spec.target.qualified} has no schema: a text field of it has no "maxLength"'
                )

    def cycles(self) -> None:
        """Refuses types that contain themselves through fields or elements."""
        state: dict[int, int] = {}  # 1: on the current path, 2: done
        reported: set[frozenset] = set()

        def targets(entity: TypeDef) -> list[tuple[str, TypeDef]]:
            edges = [(f'field "{row.key}"', row.spec.target) for row in entity.fields]
            if entity.element is not None:
                edges.append(("element", entity.element.target))
            return [(row, target) for row, target in edges if target is not None]

        def visit(entity: TypeDef, path: list[tuple[TypeDef, str]]) -> None:
            state[id(entity)] = 1
            for row, target in targets(entity):
                if state.get(id(target)) == 1:
                    start = next(index for index, (step, _) in enumerate(path + [(entity, row)]) if step is target)
                    loop = (path + [(entity, row)])[start:]
                    members = frozenset(id(step) for step, _ in loop)
                    if members not in reported:
                        reported.add(members)
                        chain = " -> ".join([step.qualified for step, _ in loop] + [target.qualified])
                        first, first_row = loop[0]
                        self.problems.add(
                            Where(first.file, f"type {first.qualified}", first_row), f"cyclic reference: {chain}"
                        )
                elif id(target) not in state:
                    visit(target, path + [(entity, row)])
            state[id(entity)] = 2

        for entity in self.types:
            if id(entity) not in state:
                visit(entity, [])


def load(sources: Iterable[tuple[str, str]]) -> TableSet:
    """Reads and checks a whole set of tables given as (name, text) pairs."""
    problems = Problems()
    contents = []
    for name, text in sources:
        content = parse_file(name, text, problems)
        if content is not None:
            contents.append(content)
    problems.raise_if_any()
    table_set = _SetChecker(contents, problems).run()
    problems.raise_if_any()
    return table_set


def load_paths(paths: Iterable[str | Path]) -> TableSet:
    return load(read_sources(paths))


__all__ = ["AREAS", "FileContent", "TableError", "load", "load_paths", "parse_file", "read_sources"]
