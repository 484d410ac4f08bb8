"""The assembled texts against golden texts written out in full: the landed
golden tables of the interface package (read from their C++ headers) and the
texts typed by hand from the interface descriptions."""

from __future__ import annotations

import unittest

import support
import typed_texts
from vopgen import metadata, schema
from vopgen.describe import Describer
from vopgen.loader import load

# Golden names that are not the short name of one type of the tables.
LANDED_TYPE_NAMES = {"logbook::Entry": "vtx::logbook::Entry", "logbook::Entries": "vtx::logbook::Entries"}
IDENTITY_DEFINITIONS = {
    "identMetadata": "common::typeplate::Ident",
    "identSetMetadata": "common::typeplate::IdentSet",
    "statisticsMetadata": "common::typeplate::Statistics",
    "modificationMetadata": "common::typeplate::Modification",
}
FORM_EXAMPLES = ("form-examples/vtx-business.json", typed_texts.FORM_EXAMPLES_TABLE)


def _node(tables, definition: str, name: str):
    return next(node for node in tables.interface(definition).nodes if node.name == name)


def landed_cases(tables) -> list[tuple[str, object, str]]:
    """(label, producer, expected) for every text of the landed golden tables."""
    cases = []
    for name, text in support.golden_arrays("GoldenSchemaTexts.h")["goldenSchemaTexts"]:
        entity = tables.type(LANDED_TYPE_NAMES.get(name, name))
        cases.append((f"schema {name}", lambda d, entity=entity: d.type_schema(entity), text))
    for array, pairs in support.golden_arrays("IdentityMetadataTable.h").items():
        definition = tables.interface(IDENTITY_DEFINITIONS[array])
        for (name, text), node in zip(pairs, definition.nodes):
            cases.append((f"{array} {name}", lambda d, node=node: d.node_metadata(node), text))
    return cases


def typed_cases(tables) -> list[tuple[str, object, str]]:
    cases = []
    for label, what, reference, expected in typed_texts.CASES:
        if what == "type":
            entity = tables.type(reference)
            produce = lambda d, entity=entity: d.type_schema(entity)  # noqa: E731
        elif what == "function":
            function = tables.function(reference)
            produce = lambda d, function=function: d.function_fragment(function)  # noqa: E731
        elif what == "node":
            node = _node(tables, *reference)
            produce = lambda d, node=node: d.node_metadata(node)  # noqa: E731
        else:
            node = _node(tables, *reference)
            produce = lambda d, node=node: d.spec_schema(node.spec, node.description)  # noqa: E731
        cases.append((label, produce, expected))
    return cases


def load_golden_tables():
    return support.load_all([FORM_EXAMPLES])


class LandedGoldenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())

    def test_schema_texts_of_the_landed_types_come_out_byte_for_byte(self):
        describer = Describer(self.tables)
        cases = landed_cases(self.tables)
        self.assertEqual(len([label for label, _, _ in cases if label.startswith("schema ")]), 20)
        for label, produce, expected in cases:
            with self.subTest(label):
                self.assertEqual(produce(describer), expected)

    def test_identity_interfaces_have_the_landed_nodes_in_order(self):
        for array, pairs in support.golden_arrays("IdentityMetadataTable.h").items():
            with self.subTest(array):
                definition = self.tables.interface(IDENTITY_DEFINITIONS[array])
                self.assertEqual([node.name for node in definition.nodes], [name for name, _ in pairs])


class TypedGoldenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = load_golden_tables()

    def test_every_typed_text_comes_out_byte_for_byte(self):
        describer = Describer(self.tables)
        for label, produce, expected in typed_cases(self.tables):
            with self.subTest(label):
                self.assertEqual(produce(describer), expected)

    def test_the_limit_table_schema_is_1106_bytes(self):
        text = Describer(self.tables).type_schema(self.tables.type("Limits"))
        self.assertEqual(len(typed_texts.LIMITS.encode()), typed_texts.LIMITS_BYTES)
        self.assertEqual(len(text.encode()), typed_texts.LIMITS_BYTES)

    def test_role_lists_keep_order_and_emptiness(self):
        self.assertEqual(metadata.roles(["reader", "service"]), typed_texts.ROLE_LIST)
        self.assertEqual(metadata.roles([]), typed_texts.EMPTY_ROLE_LIST)
        self.assertEqual(metadata.roles(["service", "reader"]), '["service", "reader"]')


class FragmentTest(unittest.TestCase):
    """Every blank of every fragment is pinned by some golden text."""

    def test_deleting_any_blank_of_any_fragment_breaks_a_golden_text(self):
        tables = load_golden_tables()
        cases = landed_cases(tables) + typed_cases(tables)

        def broken() -> int:
            describer = Describer(tables)
            return sum(1 for _, produce, expected in cases if produce(describer) != expected)

        self.assertEqual(broken(), 0)
        unpinned = []
        checked = 0
        for module in (schema, metadata):
            for name, value in list(vars(module).items()):
                if not name.isupper() or not isinstance(value, str):
                    continue
                for index, character in enumerate(value):
                    if character != " ":
                        continue
                    checked += 1
                    setattr(module, name, value[:index] + value[index + 1 :])
                    try:
                        if broken() == 0:
                            unpinned.append(f"{module.__name__}.{name} blank {index}")
                    finally:
                        setattr(module, name, value)
        self.assertGreater(checked, 40)
        self.assertEqual(unpinned, [])


class TextSurvivalTest(unittest.TestCase):
    """Texts and bounds go from the table to the output as written."""

    SNIPPET = """{
      "area": "vtx-types",
      "types": [
        {"kind": "enum", "name": "Switch", "ns": "test", "texts": ["on", "off", "no"]},
        {"kind": "struct", "name": "Bounds", "ns": "test", "fields": [
          {"key": "slope", "type": "decimal", "min": "-9999.999", "max": "9999.999", "step": "0.001"},
          {"key": "gain", "type": "decimal", "min": "-31.75", "max": "31.75", "step": "0.01"},
          {"key": "power", "type": "uint", "max": "160000"}
        ]}
      ]
    }"""

    def test_on_off_no_and_decimal_bounds_survive_loading_and_assembly(self):
        tables = load([("vtx-types.json", self.SNIPPET)])
        describer = Describer(tables)
        switch = tables.type("Switch")
        self.assertEqual(switch.texts, ["on", "off", "no"])
        self.assertEqual(switch.enumerators, ["on", "off", "no"])
        self.assertEqual(describer.type_schema(switch), '{"enum" : ["on", "off", "no"]}')
        bounds = tables.type("Bounds")
        self.assertEqual([(row.spec.min, row.spec.max) for row in bounds.fields],
                         [("-9999.999", "9999.999"), ("-31.75", "31.75"), (None, "160000")])
        self.assertEqual(
            describer.type_schema(bounds),
            '{ "type": "object","properties" : {'
            '"slope": {"maximum": 9999.999, "minimum": -9999.999, "multipleOf": 0.001, "type": "number"}, '
            '"gain": {"maximum": 31.75, "minimum": -31.75, "multipleOf": 0.01, "type": "number"}, '
            '"power": {"maximum": 160000, "minimum": 0, "multipleOf": 1, "type": "number"}'
            '},"required": ["slope", "gain", "power"], "maxProperties" : 3}',
        )

    def test_plain_variants_keep_their_key_order(self):
        cases = [
            (schema.unsigned(), '{"minimum": 0, "multipleOf": 1, "type": "number"}'),
            (schema.signed(), '{"multipleOf": 1, "type": "number"}'),
            (schema.signed("-5", "5"), '{"maximum": 5, "minimum": -5, "multipleOf": 1, "type": "number"}'),
            (schema.decimal(step="0.1"), '{"multipleOf": 0.1, "type": "number"}'),
            (schema.decimal("-1.5", "1.5"), '{"maximum": 1.5, "minimum": -1.5, "type": "number"}'),
            (schema.decimal(), '{"type": "number"}'),
            (schema.untyped(), "{}"),
            (schema.text(6, "eeprom stored"), '{"description": "eeprom stored", "maxLength": 6, "type": "string"}'),
            (schema.fixed_array(schema.flag(), [2, 3]),
             '{"type": "array","items": {"type": "array","items": {"type": "boolean"},"minItems": 3,"maxItems": 3}'
             ',"minItems": 2,"maxItems": 2}'),
        ]
        for produced, expected in cases:
            with self.subTest(expected):
                self.assertEqual(produced, expected)


if __name__ == "__main__":
    unittest.main()
