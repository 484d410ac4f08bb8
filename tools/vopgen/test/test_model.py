"""What the model derives from the rows: names, header paths, node flags,
metadata forms, component sides."""

from __future__ import annotations

import unittest

import support
from vopgen.generate import generate
from vopgen.loader import load


class HeaderPathTest(unittest.TestCase):
    """Derived paths are where the landed package keeps its headers, written
    by hand or, once their kind is generated, by the generator."""

    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())

    def test_paths_of_landed_headers(self):
        paths = [
            self.tables.type("vtx::logbook::Entry").value_header,
            self.tables.type("vtx::logbook::Entry").converter_header,
            self.tables.type("ServiceCodeVector").converter_header,
            self.tables.type("Timestamp").converter_header,
            self.tables.type("LogbookEntryType").converter_header,
            self.tables.function("FunctionBoolServiceCode").converter_header,
            self.tables.function("FunctionBoolServiceCode").provided_header,
            self.tables.function("FunctionBoolVoid").provided_header,
            self.tables.interface("Ident").provided_header,
            self.tables.interface("Ident").required_header,
            self.tables.interface("Modification").provided_header,
        ]
        self.assertEqual(paths[0], "TarvelVop/converter/vtx/logbook/Entry.h")
        self.assertEqual(paths[6], "TarvelVop/function/common/typeplate/ProvidedFunctionBoolServiceCodeNode.h")
        self.assertEqual(paths[8], "TarvelVop/interface/common/typeplate/ProvidedIdentInterface.h")
        generated = generate(self.tables)
        for path in paths:
            with self.subTest(path):
                self.assertTrue((support.PACKAGE_INCLUDE / path).is_file() or f"include/{path}" in generated)

    def test_names_below_the_package_namespace(self):
        limits = self.tables.type("Limits")
        self.assertEqual(limits.cxx_qualified, "tarvel::vop::vtx::structs::limits::Limits")
        self.assertEqual(limits.converter_name, "LimitsConverter")
        self.assertEqual(self.tables.type("LogbookEntryType").enumerators, ["info", "warning", "error"])
        self.assertEqual(self.tables.function("PabPotiGet").required_class, "RequiredPabPotiGetNode")
        self.assertEqual(self.tables.interface("IdentSet").required_class, "RequiredIdentSetInterface")


class DerivedNodeTest(unittest.TestCase):
    def test_flags_forms_and_timeouts_follow_the_rows(self):
        tables = support.load_all()
        config = {node.name: node for node in tables.interface("vtx::systemconf::config").nodes}
        sync = {node.name: node for node in tables.interface("sync").nodes}
        state = {node.name: node for node in tables.interface("state").nodes}
        cases = [
            # node, read-only, persistent, form, required time-out
            (config["devicesEnabled"], True, True, 2, None),
            (config["devicesConfig"], True, False, 2, None),
            (sync["devicesConfig"], False, False, 2, None),
            (state["isResolving"], True, False, 1, None),
            (config["reResolveAll"], False, False, 3, 500000),
        ]
        for node, read_only, persistent, form, timeout in cases:
            with self.subTest(node.name):
                self.assertEqual(
                    (node.read_only, node.persistent, node.metadata_form, node.required_timeout_ms),
                    (read_only, persistent, form, timeout),
                )
        self.assertEqual([node.name for node in tables.interface("config").nodes][:5],
                         ["devicesConfig", "devicesEnabled", "unitsConnection", "devicesConnection", "addUpdateDevice"])


class ComponentTest(unittest.TestCase):
    TABLE = """{
      "area": "typeplate",
      "components": [
        {"name": "PlateComponent", "ns": "test", "members": [
          {"member": "shared", "def": "Shared", "side": "provided", "suffix": ":shared"},
          {"member": "systemConfigs", "def": "systemConfigs", "side": "provided", "suffix": ":systemConfigs"},
          {"member": "peerConf", "def": "vtx::unit::conf", "side": "required", "binding": "unitConf"}
        ]}
      ]
    }"""

    def test_members_keep_their_order_and_take_the_alias_flag_from_the_side(self):
        tables = support.load_all([("component/typeplate.json", self.TABLE)])
        members = tables.component("PlateComponent").members
        self.assertEqual(
            [(member.member, member.interface_class, member.alias, member.suffix, member.binding) for member in members],
            [
                ("shared", "ProvidedSharedInterface", False, ":shared", None),
                ("systemConfigs", "ProvidedsystemConfigsInterface", False, ":systemConfigs", None),
                ("peerConf", "RequiredconfInterface", True, None, "unitConf"),
            ],
        )

    def test_entities_keep_file_and_row_order(self):
        tables = load([
            ("common.json", f'{{"area": "common", "roles": {support.ROLES}}}'),
            ("vtx-types.json", '{"area": "vtx-types", "types": ['
             '{"kind": "enum", "name": "B", "ns": "t", "texts": ["x"]}, '
             '{"kind": "enum", "name": "A", "ns": "t", "texts": ["y"]}]}'),
        ])
        self.assertEqual([entity.name for entity in tables.types], ["B", "A"])


if __name__ == "__main__":
    unittest.main()
