"""Components, the node instantiations of the area libraries and the test
manifest gen/instances.json."""

from __future__ import annotations

import json
import re
import unittest

import support
from vopgen.emit import components, nodes
from vopgen.errors import TableError
from vopgen.fmt import canonical
from vopgen.generate import area_of, generate

TEMPLATES = ["ValueNodeSignal", "ValueNode", *nodes.CONVERTER_TEMPLATES]

# An area with list types of one value type and an interface over them.
SHARED_TYPE = """{{"area": "{area}", "types": [
  {types}
], "interfaces": [
  {{"def": "Lists", "ns": "{ns}", "nodes": [
    {nodes}
  ]}}
]}}"""


def _lists(area: str, ns: str, *names: str) -> str:
    types = ",\n  ".join(f'{{"kind": "vector", "name": "{name}", "ns": "{ns}", "element": {{"type": "int"}}}}' for name in names)
    rows = ",\n    ".join(
        f'{{"name": "n{name}", "kind": "ro", "type": "{name}", "read": [], "write": [], "store": false}}' for name in names
    )
    return SHARED_TYPE.format(area=area, ns=ns, types=types, nodes=rows)


def _generate(*extra: tuple[str, str]) -> dict[str, str]:
    return generate(support.load(support.package_sources() + list(extra)), support.REPO)


class ComponentEmitterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())
        cls.files = generate(cls.tables, support.REPO)
        cls.component = cls.tables.component("BusinessComponent")
        cls.header = cls.files["include/TarvelVop/component/vtx/BusinessComponent.h"]
        cls.source = cls.files[components.source_path("vtx-business", cls.component)]

    def test_members_are_declared_and_built_in_table_order_each_binding_looked_up_right_before_its_member(self):
        names = [member.member for member in self.component.members]
        self.assertEqual(len(names), 26)
        # Construction follows declaration order, not the initialiser list.
        declared = re.findall(r"^    ::tarvel::vop::\S+ (\w+);$", self.header, re.M)
        self.assertEqual(declared, names)
        initialisers = re.findall(r"^    [:,] (\S+?)\((.*)\)$", self.source, re.M)
        self.assertEqual([name for name, _ in initialisers], ["tarvel::zol::Component", *names])
        self.assertEqual(initialisers[0][1], "transport, componentName")
        for (name, arguments), member in zip(initialisers[1:], self.component.members):
            if member.alias:
                self.assertEqual(arguments, f'transport, bindings.getBindingForInterface("{member.binding}")')
            else:
                self.assertEqual(arguments, f'transport, componentName + "{member.suffix}"')
        self.assertEqual(self.source.count("getBindingForInterface"), 5)

    def test_every_member_is_added_after_all_exist_and_removed_the_last_first(self):
        names = [member.member for member in self.component.members]
        constructor, destructor = self.source.split("BusinessComponent::~BusinessComponent()")
        body = constructor.split("\n{\n", 1)[1]
        self.assertEqual(re.findall(r"tarvel::zol::Component::add\((\w+)\);", body), names)
        self.assertEqual(re.findall(r"tarvel::zol::Component::remove\((\w+)\);", destructor), names[::-1])
        self.assertNotIn("add(", destructor)

    def test_the_header_includes_the_framework_component_and_each_members_interface_once(self):
        includes = re.findall(r'^#include "(.*)"$', self.header, re.M)
        self.assertIn("tarvel/zol/Component.h", includes)
        self.assertIn("TarvelVop/interface/vtx/logbook/RequiredProducerInterface.h", includes)
        self.assertIn("TarvelVop/interface/common/typeplate/ProvidedIdentInterface.h", includes)
        self.assertEqual(len(includes), len(set(includes)))
        self.assertEqual(len(includes), 2 + 25)  # two members share the producer interface

    def test_a_component_that_requires_nothing_takes_the_bindings_unnamed(self):
        component = self.tables.component("TypeplateComponent")
        self.assertEqual([member.alias for member in component.members], [False] * 21)
        source = self.files[components.source_path("typeplate", component)]
        self.assertIn("const std::string& componentName, const tarvel::zol::BindingInfo&)\n", source)
        self.assertNotIn("bindings", source)
        self.assertIn("const std::string& componentName, const tarvel::zol::BindingInfo& bindings)\n", self.source)

    def test_run_time_interfaces_are_checked_and_written_one_per_line(self):
        table = """{"area": "unit", "interfaces": [{"def": "conf", "ns": "t", "nodes": []}], "components": [
  {"name": "C", "ns": "t", "members": [{"member": "m", "def": "conf", "side": "provided", "suffix": ":m"}],
   "runtime": [{"def": "conf", "side": "provided"}, {"def": "conf", "side": "required", "note": "peers"}]}]}"""
        text = canonical("unit.json", table)
        self.assertIn(
            '    {"name": "C", "ns": "t", "members": [\n'
            '      {"member": "m", "def": "conf", "side": "provided", "suffix": ":m"}\n'
            '    ], "runtime": [\n'
            '      {"def": "conf", "side": "provided"},\n'
            '      {"def": "conf", "side": "required", "note": "peers"}\n'
            "    ]}",
            text,
        )
        self.assertEqual(canonical("unit.json", text), text)
        refusals = [
            ('{"def": "conf", "side": "both"}', 'runtime interface "conf": "side" must be provided or required, found "both"'),
            ('{"def": "conf", "side": "provided"}', 'runtime interface "conf": provided conf twice'),
            ('{"def": "gone", "side": "required"}', 'runtime interface gone: unresolved interface definition "gone"'),
        ]
        for row, message in refusals:
            with self.subTest(row), self.assertRaises(TableError) as raised:
                support.load([("unit.json", table.replace('{"def": "conf", "side": "required", "note": "peers"}', row))])
            self.assertEqual(raised.exception.messages, [f"unit.json: component t::C: {message}"])


class NodeInstancesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())
        cls.files = generate(cls.tables, support.REPO)
        cls.manifest = json.loads(cls.files["instances.json"])

    def _outputs(self) -> dict[str, list[str]]:
        text = self.files["vop_outputs.cmake"]
        return {
            name: ([] if body.strip() == '""' else body.split())
            for name, body in re.findall(r"^set\((\S+)(.*?)\)$", text, re.S | re.M)
        }

    def _used(self) -> dict[str, set[str]]:
        """Converter -> the areas whose definitions have value nodes over it."""
        used: dict[str, set[str]] = {}
        for definition in self.tables.interfaces:
            for node in definition.nodes:
                if not node.is_function and node.spec.is_reference:
                    used.setdefault(f"::{node.spec.target.cxx_qualified}Converter", set()).add(area_of(definition.file))
        return used

    def test_each_converter_is_defined_once_in_its_own_area_and_declared_wherever_it_is_used(self):
        used = self._used()
        self.assertEqual(len(used), 85)
        sources = {path: text for path, text in self.files.items() if "/NodeInstances" in path}
        for converter, areas in used.items():
            with self.subTest(converter):
                owner = area_of(self.tables.type(converter[len("::tarvel::vop::") : -len("Converter")]).file)
                defined = [
                    path for path, text in sources.items() for template in nodes.CONVERTER_TEMPLATES
                    if f"\ntemplate class ::tarvel::zol::{template}<{converter}>;\n" in text
                ]
                self.assertEqual(len(defined), 4)
                self.assertEqual({area_of(path.split("/")[1] + ".json") for path in defined}, {owner})
                self.assertEqual(len(set(defined)), 1)
                for area in areas | {owner}:
                    header = self.files[f"include/{nodes.header_path(area)}"]
                    for template in nodes.CONVERTER_TEMPLATES:
                        self.assertIn(f"extern template class ::tarvel::zol::{template}<{converter}>;", header)
        everything = "".join(self.files[path] for path in self.files if path.startswith(("include/TarvelVop/nodes/", "src/")))
        self.assertNotIn("<::tarvel::zol::BoolConverter>", everything)
        self.assertNotIn("template class ::tarvel::zol::ProvidedValueNode<tarvel::zol::", everything)

    def test_sources_are_small_compiled_alone_and_hold_only_what_they_instantiate(self):
        outputs = self._outputs()
        for area in outputs["KX_VOP_AREAS"]:
            solo = outputs[f"KX_VOP_AREA_SOLO_SOURCES_{area}"]
            self.assertEqual(
                solo,
                [path for path in outputs[f"KX_VOP_AREA_SOURCES_{area}"]
                 if re.fullmatch(r"src/[^/]+/NodeInstances\d+\.cpp", path)],
            )
            self.assertEqual(solo, self.manifest["areas"].get(area, {}).get("sources", []))
            for number, path in enumerate(solo, start=1):
                text = self.files[path]
                self.assertNotIn("extern", text)
                includes = re.findall(r'^#include "(.*)"$', text, re.M)
                self.assertIn("TarvelVop/detail/MakeSharedNode.h", includes)
                converters = re.findall(r"template class ::tarvel::zol::ProvidedValueNode<(\S+)>;", text)
                functions = re.findall(r"makeSharedNode<::tarvel::vop::\S+::Provided\w+Node>", text)
                framework = "<tarvel::zol::BoolConverter>" in text
                self.assertLessEqual(len(converters), nodes.CONVERTERS_PER_SOURCE)
                self.assertEqual(len(includes), (1 if converters or framework else 0) + 1 + len(converters) + 2 * len(functions))
                # Function-node and framework factories only in the last source.
                if number < len(solo):
                    self.assertEqual((functions, framework), ([], False), path)
        self.assertEqual(len(outputs["KX_VOP_AREA_SOLO_SOURCES_vtx-functions"]), 1)

    def test_every_node_class_an_interface_makes_has_one_factory_in_the_area_that_owns_it(self):
        made: set[str] = set()
        for path, text in self.files.items():
            if re.fullmatch(r"src/.*/(Provided|Required)\w+Interface\.cpp", path):
                self.assertNotIn("make_shared", text, path)
                made |= set(re.findall(r"makeSharedNode<(.+?)>\(transportContext\(\)", text))
        factories: dict[str, list[str]] = {}
        for path, text in self.files.items():
            for cls in re.findall(r"^template std::shared_ptr<(.+?)> tarvel::vop::detail::makeSharedNode<", text, re.M):
                factories.setdefault(cls.removeprefix("::"), []).append(path)
        self.assertEqual({cls.removeprefix("::") for cls in made}, set(factories))
        for cls, paths in factories.items():
            with self.subTest(cls):
                self.assertEqual(len(paths), 1)
                (path,) = paths
                if cls.startswith("tarvel::zol::") and "<tarvel::zol::" in cls:
                    self.assertEqual(path, "src/common/NodeInstances1.cpp")
                elif cls.startswith("tarvel::zol::"):
                    converter = cls.split("<", 1)[1][len("::tarvel::vop::"):-len("Converter>")]
                    self.assertEqual(path.split("/")[1], area_of(self.tables.type(converter).file))
                else:
                    function = re.sub(r"::(Provided|Required)(\w+)Node$", r"::\2", cls[len("tarvel::vop::"):])
                    self.assertEqual(path.split("/")[1], area_of(self.tables.function(function).file))
        # Every area whose definitions make framework nodes links the one that builds their factories.
        outputs = self._outputs()
        for area in ("vtx-business", "vtx-hwdriver", "typeplate", "systemconf"):
            self.assertIn("common", outputs[f"KX_VOP_AREA_DEPENDS_{area}"])

    def test_interface_headers_declare_before_their_class_and_only_where_a_package_converter_is_used(self):
        for definition in self.tables.interfaces:
            header = self.files[f"include/{definition.provided_header}"]
            include = f'#include "{nodes.header_path(area_of(definition.file))}"'
            own = any(not node.is_function and node.spec.is_reference for node in definition.nodes)
            with self.subTest(definition.qualified):
                self.assertEqual(include in header, own)
                if own:
                    self.assertLess(header.index(include), header.index("class "))

    def test_two_converters_of_one_value_type_share_the_signal_in_one_area_and_are_refused_across_two(self):
        one_area = _lists("unit", "t", "B", "C")
        files = _generate(("unit.json", one_area))
        text = files["src/unit/NodeInstances1.cpp"]
        self.assertEqual(text.count("template class ::tarvel::zol::ValueNodeSignal<"), 1)
        self.assertEqual(text.count("template class ::tarvel::zol::ValueNode<"), 1)
        self.assertEqual(text.count("template class ::tarvel::zol::ProvidedValueNode<"), 2)
        entries = {entry["converter"]: entry["templates"] for entry in json.loads(files["instances.json"])["areas"]["unit"]["converters"]}
        self.assertEqual(entries["tarvel::vop::t::BConverter"], TEMPLATES)
        self.assertEqual(entries["tarvel::vop::t::CConverter"], list(nodes.CONVERTER_TEMPLATES))

        with self.assertRaises(TableError) as raised:
            _generate(
                ("unit.json", _lists("unit", "t", "B")),
                ("frontpanel.json", _lists("frontpanel", "u", "C")),
            )
        self.assertEqual(
            raised.exception.messages,
            ["frontpanel.json: type u::C: has the value type of t::B (std::vector<std::int64_t>) in another area or "
             "spelling: its value-node templates would be built twice"],
        )

    def test_a_vector_of_uint_can_fix_its_element_type(self):
        # Used by no node: nothing to instantiate, so no clash with VectorRfPath.
        files = _generate(("unit.json", '{"area": "unit", "types": [{"kind": "vector", "name": "B", "ns": "t", '
                                        '"element": {"type": "uint"}, "cxxElement": "unsigned long long"}]}'))
        self.assertIn("using B = std::vector<unsigned long long>;", files["include/TarvelVop/converter/t/B.h"])
        self.assertIn("VectorConverter<::tarvel::vop::detail::UnsignedElement<unsigned long long>>",
                      files["include/TarvelVop/converter/t/BConverter.h"])
        path_numbers = self.files["include/TarvelVop/converter/vtx/arrays/VectorRfPath.h"]
        self.assertIn("using VectorRfPath = std::vector<unsigned long long>;", path_numbers)


class ManifestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())
        cls.manifest = json.loads(generate(cls.tables, support.REPO)["instances.json"])

    def test_a_component_lists_its_members_and_what_its_interfaces_instantiate_by_side(self):
        business = self.manifest["components"]["tarvel::vop::vtx::BusinessComponent"]
        self.assertEqual(business["area"], "vtx-business")
        self.assertEqual(business["members"][0], {
            "member": "systemMaster", "class": "tarvel::vop::vtx::business::ProvidedSystemMasterInterface",
            "suffix": ":systemMaster"})
        self.assertEqual(business["members"][21], {
            "member": "lgbCustomer", "class": "tarvel::vop::vtx::logbook::RequiredProducerInterface",
            "binding": "lgbCustomer"})
        # Members and run-time interfaces, each class once.
        self.assertIn("tarvel::vop::vtx::business::ProvidedDeviceRfPathInterface", business["interfaces"]["provided"])
        self.assertIn("tarvel::vop::vtx::business::RequiredDeviceRfPathInterface", business["interfaces"]["required"])
        self.assertEqual(len(business["interfaces"]["required"]), len(set(business["interfaces"]["required"])))
        pairs = {entry["converter"]: entry["templates"] for entry in business["instances"]}
        self.assertEqual(pairs["tarvel::zol::BoolConverter"],
                         ["ProvidedReadOnlyValueNode", "ProvidedValueNode", "RequiredReadOnlyValueNode", "RequiredValueNode"])
        self.assertEqual(pairs["tarvel::vop::vtx::enums::TypeUnitConverter"], ["ProvidedValueNode", "RequiredValueNode"])
        self.assertIn("tarvel::vop::vtx::logbook::RequiredAddNode", business["functionNodes"]["required"])
        self.assertNotIn("tarvel::vop::vtx::logbook::ProvidedAddNode", business["functionNodes"]["provided"])

    def test_every_area_lists_the_function_node_classes_of_its_function_types(self):
        classes = [name for area in self.manifest["areas"].values() for name in area["functionNodes"]["required"]]
        self.assertEqual(len(classes), len(self.tables.functions))
        self.assertIn("tarvel::vop::vtx::functions::cde::RequiredBoolPotiPdSetNode",
                      self.manifest["areas"]["vtx-functions"]["functionNodes"]["required"])


if __name__ == "__main__":
    unittest.main()
