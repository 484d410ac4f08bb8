"""The interface emitter (both classes of a definition, their sources and
the shared metadata table) and the wire snapshot."""

from __future__ import annotations

import difflib
import json
import re
import shutil
import tempfile
import unittest
from pathlib import Path

import support
from support import vopgen_cli
from vopgen.describe import Describer
from vopgen.emit import interfaces
from vopgen.generate import area_of, generate
from vopgen.loader import load
from vopgen.snapshot import text as snapshot_text

OPTIONS = """{"area": "vtx-business", "interfaces": [
  {"def": "Guarded", "ns": "vtx::business", "nodes": [
    {"name": "level", "kind": "value", "type": "uint", "max": "9", "read": ["reader"], "write": ["service"], "store": true},
    {"name": "fire", "kind": "fn", "fn": "FunctionBoolVoid", "read": [], "write": [], "timeoutMs": 1500, "check": true, "waitOnUnpublish": true},
    {"name": "poke", "kind": "fn", "fn": "VoidToVoidFunction", "read": [], "write": [], "timeoutMs": 10}
  ]}
]}"""


class InterfaceEmitterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sources = [(name, text) for name, text in support.package_sources() if not name.endswith("vtx-business.json")]
        business = next(name for name, _ in support.package_sources() if name.endswith("vtx-business.json"))
        cls.options = load(sources + [(business, OPTIONS)])
        cls.tables = support.load(support.package_sources())
        cls.files = generate(cls.tables, support.REPO)
        cls.describer = Describer(cls.tables)

    def _source(self, definition, provided: bool) -> str:
        paths = interfaces.source_paths(area_of(definition.file), definition)
        return self.files[paths["provided" if provided else "required"]]

    def test_every_definition_has_both_classes_and_one_text_per_node_in_a_shared_table(self):
        for definition in self.tables.interfaces:
            with self.subTest(definition.qualified):
                paths = interfaces.source_paths(area_of(definition.file), definition)
                table = self.files[paths["metadata"]]
                texts = re.findall(r'^    (R"\(.*\)"),$', table, re.M)
                self.assertEqual(texts, [f'R"({self.describer.node_metadata(node)})"' for node in definition.nodes])
                for provided in (True, False):
                    name = definition.provided_class if provided else definition.required_class
                    header = self.files[f"include/{definition.provided_header if provided else definition.required_header}"]
                    self.assertIn(f"class {name} : public tarvel::zol::Interface\n", header)
                    members = re.findall(r"^    std::shared_ptr<.*> (\w+);$", header, re.M)
                    self.assertEqual(members, [node.name for node in definition.nodes])
                    source = self._source(definition, provided)
                    self.assertIn(f"interfaceName, {'false' if provided else 'true'})", source)
                    self.assertNotIn("metadata::", source)  # no text of its own

    def test_nodes_are_made_in_row_order_before_any_is_registered_and_released_last_first(self):
        definition = self.tables.interface("vtx::business::Unit")
        for provided in (True, False):
            source = self._source(definition, provided)
            made = [source.index(f"    {node.name} = ::tarvel::vop::detail::makeSharedNode<") for node in definition.nodes]
            registered = [source.index(f"(*{node.name}));") for node in definition.nodes]
            released = [source.index(f"releaseNode(*this, {node.name});") for node in definition.nodes]
            self.assertEqual(made, sorted(made))
            self.assertLess(made[-1], min(registered))
            self.assertEqual(registered, sorted(registered))
            self.assertEqual(released, sorted(released, reverse=True))
            self.assertEqual(source.count("transportContext()"), len(definition.nodes))
            self.assertEqual(source.count('tarvel::zol::Interface::name() + ":'), len(definition.nodes))

    def test_node_classes_flags_and_time_outs_follow_the_rows(self):
        source = self._source(self.tables.interface("vtx::business::SystemMaster"), provided=True)
        self.assertIn(
            'lastRfOn = ::tarvel::vop::detail::makeSharedNode<tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::BoolConverter>>'
            '(transportContext(), tarvel::zol::Interface::name() + ":lastRfOn", std::string(SystemMasterMetadata[2]), true);',
            source,
        )
        self.assertIn("ProvidedValueNode<::tarvel::vop::vtx::arrays::VectorSwitchControlConfigConverter>", source)
        self.assertIn("add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setRfOn));", source)
        required = self._source(self.tables.interface("vtx::business::SystemMaster"), provided=False)
        self.assertIn(
            "biasCurrCalExecute = ::tarvel::vop::detail::makeSharedNode<::tarvel::vop::common::RequiredFunctionBoolVoidNode>"
            '(transportContext(), tarvel::zol::Interface::name() + ":biasCurrCalExecute", 200000U, '
            "std::string(SystemMasterMetadata[12]));",
            required,
        )
        self.assertIn("add_node(static_cast<tarvel::zol::AccessNode&>(*setRfOn));", required)
        self.assertNotIn("enable", source)

    def test_the_options_switch_on_only_the_provided_function_node_that_asks(self):
        definition = self.options.interface("vtx::business::Guarded")
        context_files = generate(self.options, support.REPO)
        paths = interfaces.source_paths("vtx-business", definition)
        provided, required = context_files[paths["provided"]], context_files[paths["required"]]
        self.assertIn("    fire->enableArgumentCheck();\n    fire->enableUnpublishWait();\n", provided)
        self.assertLess(provided.index("fire->enableUnpublishWait();"), provided.index("poke = ::tarvel::vop::detail::makeSharedNode<"))
        self.assertEqual(provided.count("enable"), 2)
        self.assertNotIn("enable", required)
        self.assertIn('":level", std::string(GuardedMetadata[0]), true);', provided)
        self.assertIn('":poke", 10U, std::string(GuardedMetadata[2]));', required)

    def test_a_node_called_name_is_explained_in_the_header(self):
        header = self.files["include/TarvelVop/interface/common/typeplate/RequiredSoftwareInterface.h"]
        self.assertIn("The member `name` hides Interface::name()", header)
        self.assertNotIn("hides", self.files["include/TarvelVop/interface/vtx/business/ProvidedUnitInterface.h"])


class WireSnapshotTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.tables = Path(self.folder.name, "tables")
        shutil.copytree(support.TABLES, self.tables)
        self.snapshot = Path(self.folder.name, "wire-snapshot.json")

    def tearDown(self):
        self.folder.cleanup()

    def _run(self, *arguments: str) -> int:
        import contextlib
        import io

        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()) as err:
            status = vopgen_cli.main(["snapshot", *arguments, "--tables", str(self.tables), "--snapshot", str(self.snapshot)])
        self.err = err.getvalue()
        return status

    def test_the_committed_snapshot_is_what_the_tables_give(self):
        committed = (support.REPO / "interfaces" / "vop" / "test" / "wire-snapshot.json").read_text(encoding="utf-8")
        self.assertEqual(committed, snapshot_text(support.load(support.package_sources())))
        document = json.loads(committed)
        self.assertEqual(len(document["interfaces"]), 47)

    def test_a_one_blank_change_in_a_table_is_a_one_line_diff(self):
        self.assertEqual(self._run("--update"), 0)
        self.assertEqual(self._run("--check"), 0)
        before = self.snapshot.read_text(encoding="utf-8").splitlines()
        path = self.tables / "vtx-business.json"
        text = path.read_text(encoding="utf-8")
        row = '{"name": "nameOfType", "kind": "value", "type": "string", "maxLength": 11'
        start = text.index(row)
        end = text.index("\n", start)
        line = text[start:end]
        path.write_text(text[:start] + line.replace('"eeprom stored"', '"eeprom  stored"') + text[end:], encoding="utf-8")
        self.assertEqual(self._run("--check"), 1)
        self.assertIn("vopgen.py snapshot --update", self.err)
        self.assertEqual(self._run("--update"), 0)
        after = self.snapshot.read_text(encoding="utf-8").splitlines()
        changed = [line for line in difflib.unified_diff(before, after, lineterm="", n=0) if line[:1] in "+-"]
        changed = [line for line in changed if not line.startswith(("+++", "---"))]
        self.assertEqual(len(changed), 2, changed)
        self.assertTrue(changed[0].startswith('-   {"node": "nameOfType"'))
        self.assertIn("eeprom  stored", changed[1])
        self.assertEqual(self._run("--check"), 0)


if __name__ == "__main__":
    unittest.main()
