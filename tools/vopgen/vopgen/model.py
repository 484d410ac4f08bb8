"""The data model of the definition tables.

Entities: types (enumerations, structures, fixed arrays, vectors), function
types, interface definitions and components, plus the one list of roles.
Namespaces are written below `tarvel::vop::` ("vtx::enums::limits").

Everything that follows from a row is derived here and never stored in a
table, so it cannot contradict the row: "readOnly" from the node kind, the
metadata form from the class of the value's type, the persistent flag from
"store", a required node's call time-out from "timeoutMs", the alias flag
from the side of a component member, class, converter and header names
from names and namespaces, creation and registration order from row order.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Optional

# Plain value types of fields, parameters, nodes and elements; `any` is the
# untyped `{}` schema. "none" exists only as a function result.
PRIMITIVES = ("bool", "uint", "int", "decimal", "string", "any")
NO_RESULT = "none"

TYPE_KINDS = ("enum", "struct", "array", "vector")
NODE_KINDS = ("value", "ro", "fn")
SIDES = ("provided", "required")

ROOT_NAMESPACE = "tarvel::vop"


def ns_path(ns: str) -> str:
    """"vtx::enums::limits" -> "vtx/enums/limits"."""
    return ns.replace("::", "/")


def qualify(ns: str, name: str) -> str:
    return f"{ns}::{name}"


@dataclass
class Spec:
    """A value's type as a field, parameter, element, result or node gives it."""

    type: str
    min: Optional[str] = None
    max: Optional[str] = None
    step: Optional[str] = None
    max_length: Optional[int] = None
    # [n] or [outer, inner]: an unnamed fixed array (of arrays) of this type.
    dims: Optional[tuple[int, ...]] = None
    # An unnamed vector of this type.
    vector: bool = False
    # The referenced type, once the set is resolved; None for primitives.
    target: Optional["TypeDef"] = None

    @property
    def is_primitive(self) -> bool:
        return self.type in PRIMITIVES

    @property
    def is_none(self) -> bool:
        return self.type == NO_RESULT

    @property
    def is_reference(self) -> bool:
        return not self.is_primitive and not self.is_none

    @property
    def fixed_length(self) -> Optional[int]:
        """The number of entries of a fixed array (the outer one of an array
        of arrays), unnamed or a named array type; None for anything else."""
        if self.dims is not None:
            return self.dims[0]
        if self.vector or self.target is None or self.target.kind != "array":
            return None
        assert self.target.dims is not None
        return self.target.dims[0]


@dataclass
class Row:
    """A structure field or a function parameter: JSON key, C++ name, type."""

    key: str
    spec: Spec
    member: Optional[str] = None
    note: Optional[str] = None
    # Parameters only: a member that is not a JSON array of exactly the
    # array's length refuses the call (the answer false, no handler call).
    exact: bool = False

    @property
    def cxx_name(self) -> str:
        return self.member if self.member is not None else self.key


@dataclass
class TypeDef:
    kind: str
    name: str
    ns: str
    file: str
    note: Optional[str] = None
    # enum
    texts: list[str] = field(default_factory=list)
    ids: Optional[list[str]] = None
    stream: bool = False
    # struct
    fields: list[Row] = field(default_factory=list)
    converter: bool = True
    # array and vector
    element: Optional[Spec] = None
    dims: Optional[tuple[int, ...]] = None
    cxx_element: Optional[str] = None

    @property
    def qualified(self) -> str:
        return qualify(self.ns, self.name)

    @property
    def cxx_qualified(self) -> str:
        return f"{ROOT_NAMESPACE}::{self.qualified}"

    @property
    def enumerators(self) -> list[str]:
        """C++ enumerator names; the number of each is its position."""
        return list(self.ids) if self.ids is not None else list(self.texts)

    @property
    def converter_name(self) -> str:
        return f"{self.name}Converter"

    @property
    def has_schema(self) -> bool:
        """False for a record without converter whose texts have no "maxLength"."""
        return all(row.spec.type != "string" or row.spec.max_length is not None for row in self.fields)

    @property
    def value_header(self) -> str:
        """The value type alone, without JSON."""
        return f"TarvelVop/converter/{ns_path(self.ns)}/{self.name}.h"

    @property
    def converter_header(self) -> str:
        return f"TarvelVop/converter/{ns_path(self.ns)}/{self.converter_name}.h"


@dataclass
class FunctionType:
    name: str
    ns: str
    file: str
    params: list[Row]
    result: Spec
    note: Optional[str] = None

    @property
    def qualified(self) -> str:
        return qualify(self.ns, self.name)

    @property
    def cxx_qualified(self) -> str:
        return f"{ROOT_NAMESPACE}::{self.qualified}"

    @property
    def converter_name(self) -> str:
        return f"{self.name}Converter"

    @property
    def converter_header(self) -> str:
        return f"TarvelVop/converter/{ns_path(self.ns)}/{self.converter_name}.h"

    @property
    def exact_params(self) -> list[Row]:
        """The parameters whose length the codec checks; its `call` then
        takes the node's name for the record of a refusal."""
        return [row for row in self.params if row.exact]

    @property
    def sig_name(self) -> str:
        return f"{self.name}Sig"

    @property
    def sig_header(self) -> str:
        """The call codec of the function type (TarvelVop/function/...)."""
        return f"TarvelVop/function/{ns_path(self.ns)}/{self.sig_name}.h"

    @property
    def provided_class(self) -> str:
        return f"Provided{self.name}Node"

    @property
    def required_class(self) -> str:
        return f"Required{self.name}Node"

    @property
    def provided_header(self) -> str:
        return f"TarvelVop/function/{ns_path(self.ns)}/{self.provided_class}.h"

    @property
    def required_header(self) -> str:
        return f"TarvelVop/function/{ns_path(self.ns)}/{self.required_class}.h"


@dataclass
class Node:
    """One node of an interface definition, in creation and registration order."""

    name: str
    kind: str
    read: list[str]
    write: list[str]
    spec: Optional[Spec] = None  # values
    fn: Optional[str] = None  # functions: the function type as written
    store: bool = False
    description: Optional[str] = None
    timeout_ms: Optional[int] = None
    check: bool = False
    wait_on_unpublish: bool = False
    note: Optional[str] = None
    function: Optional[FunctionType] = None  # resolved `fn`

    @property
    def is_function(self) -> bool:
        return self.kind == "fn"

    @property
    def read_only(self) -> bool:
        return self.kind == "ro"

    @property
    def persistent(self) -> bool:
        return self.store

    @property
    def required_timeout_ms(self) -> Optional[int]:
        return self.timeout_ms

    @property
    def metadata_form(self) -> int:
        """1: plain value, 2: enumeration/structure/array/vector value, 3: function."""
        if self.is_function:
            return 3
        assert self.spec is not None
        return 1 if self.spec.is_primitive else 2


@dataclass
class InterfaceDef:
    stem: str  # the class stem, case kept: "storage" gives ProvidedstorageInterface
    ns: str
    file: str
    nodes: list[Node]
    note: Optional[str] = None

    @property
    def qualified(self) -> str:
        return qualify(self.ns, self.stem)

    @property
    def provided_class(self) -> str:
        return f"Provided{self.stem}Interface"

    @property
    def required_class(self) -> str:
        return f"Required{self.stem}Interface"

    @property
    def provided_header(self) -> str:
        return f"TarvelVop/interface/{ns_path(self.ns)}/{self.provided_class}.h"

    @property
    def required_header(self) -> str:
        return f"TarvelVop/interface/{ns_path(self.ns)}/{self.required_class}.h"


@dataclass
class Member:
    """An interface of a component, in construction order."""

    member: str
    definition: str  # as written
    side: str
    suffix: Optional[str] = None  # provided: appended to the component name
    binding: Optional[str] = None  # required: the binding key
    note: Optional[str] = None
    target: Optional[InterfaceDef] = None

    @property
    def alias(self) -> bool:
        return self.side == "required"

    @property
    def interface_class(self) -> str:
        assert self.target is not None
        return self.target.required_class if self.alias else self.target.provided_class


@dataclass
class RuntimeInterface:
    """An interface the component's process builds at run time beside the
    members (one per RF path, per board, per peer unit ...). Not a member:
    it only says which node instances and function-node classes the process
    uses (gen/instances.json)."""

    definition: str  # as written
    side: str
    note: Optional[str] = None
    target: Optional[InterfaceDef] = None

    @property
    def interface_class(self) -> str:
        assert self.target is not None
        return self.target.required_class if self.side == "required" else self.target.provided_class


@dataclass
class Component:
    name: str
    ns: str
    file: str
    members: list[Member]
    runtime: list[RuntimeInterface] = field(default_factory=list)
    note: Optional[str] = None

    @property
    def qualified(self) -> str:
        return qualify(self.ns, self.name)

    @property
    def cxx_qualified(self) -> str:
        return f"{ROOT_NAMESPACE}::{self.qualified}"

    @property
    def header(self) -> str:
        return f"TarvelVop/component/{ns_path(self.ns)}/{self.name}.h"


@dataclass
class TableSet:
    """A complete, checked set of tables, entities in file and row order."""

    files: list[str]
    roles: list[str]
    types: list[TypeDef]
    functions: list[FunctionType]
    interfaces: list[InterfaceDef]
    components: list[Component]

    def _find(self, entities, reference: str):
        if "::" in reference:
            matches = [entity for entity in entities if entity.qualified == reference]
        else:
            matches = [entity for entity in entities if entity.qualified.rsplit("::", 1)[1] == reference]
        if len(matches) != 1:
            raise KeyError(reference)
        return matches[0]

    def type(self, reference: str) -> TypeDef:
        """A type by short name (where unique) or by name below tarvel::vop::."""
        return self._find(self.types, reference)

    def function(self, reference: str) -> FunctionType:
        return self._find(self.functions, reference)

    def interface(self, reference: str) -> InterfaceDef:
        return self._find(self.interfaces, reference)

    def component(self, reference: str) -> Component:
        return self._find(self.components, reference)
