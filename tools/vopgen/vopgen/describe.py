"""The texts of a checked table set: type schemas, function-type fragments and
node metadata, assembled by `schema` and `metadata` from the rows.
"""

from __future__ import annotations

from typing import Optional

from . import metadata, schema
from .model import FunctionType, Node, Spec, TableSet, TypeDef


class Describer:
    """Texts of one table set; a type's schema is assembled once and reused."""

    def __init__(self, tables: TableSet):
        self.tables = tables
        self._type_schemas: dict[int, str] = {}

    def type_schema(self, entity: TypeDef) -> str:
        cached = self._type_schemas.get(id(entity))
        if cached is not None:
            return cached
        if entity.kind == "enum":
            text = schema.enumeration(entity.texts)
        elif entity.kind == "struct":
            text = schema.structure([(row.key, self.spec_schema(row.spec)) for row in entity.fields])
        elif entity.kind == "array":
            assert entity.element is not None and entity.dims is not None
            text = schema.fixed_array(self.spec_schema(entity.element), entity.dims)
        else:
            assert entity.element is not None
            text = schema.vector(self.spec_schema(entity.element))
        self._type_schemas[id(entity)] = text
        return text

    def spec_schema(self, spec: Spec, description: Optional[str] = None) -> str:
        """The schema of a field, parameter, element, result or value node.

        `description` goes inside the schema of a plain value (metadata form 1).
        """
        text = self._base_schema(spec, description)
        if spec.dims is not None:
            text = schema.fixed_array(text, spec.dims)
        elif spec.vector:
            text = schema.vector(text)
        return text

    def _base_schema(self, spec: Spec, description: Optional[str]) -> str:
        kind = spec.type
        if kind == "bool":
            return schema.flag(description)
        if kind == "uint":
            return schema.unsigned(spec.min, spec.max, description)
        if kind == "int":
            return schema.signed(spec.min, spec.max, description)
        if kind == "decimal":
            return schema.decimal(spec.min, spec.max, spec.step, description)
        if kind == "string":
            assert spec.max_length is not None
            return schema.text(spec.max_length, description)
        if kind == "any":
            return schema.untyped(description)
        if spec.is_none:
            return schema.no_result()
        assert spec.target is not None, f"unresolved type {kind}"
        return self.type_schema(spec.target)

    def argument_schema(self, function: FunctionType) -> str:
        return schema.argument([(row.key, self.spec_schema(row.spec)) for row in function.params])

    def result_schema(self, function: FunctionType) -> str:
        return self.spec_schema(function.result)

    def function_fragment(self, function: FunctionType) -> str:
        """`"functionNodeType": {"argumentType": ...,"resultType": ...}`"""
        return schema.function_type(self.argument_schema(function), self.result_schema(function))

    def node_metadata(self, node: Node) -> str:
        if node.is_function:
            assert node.function is not None and node.timeout_ms is not None
            return metadata.function(node.read, node.write, self.function_fragment(node.function), node.timeout_ms)
        assert node.spec is not None
        if node.metadata_form == 1:
            return metadata.plain_value(
                self.spec_schema(node.spec, node.description), node.read, node.write, node.read_only, node.store
            )
        return metadata.typed_value(
            self.spec_schema(node.spec), node.read, node.write, node.read_only, node.store, node.description
        )
