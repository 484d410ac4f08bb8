"""The generated tree: what `generate` writes, rewrites and deletes, and the
enumeration tables it is made from."""

from __future__ import annotations

import io
import os
import re
import shutil
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout
from pathlib import Path

import support
from support import vopgen_cli
from vopgen.describe import Describer
from vopgen.errors import TableError
from vopgen.generate import dependency_order, generate
from vopgen.loader import AREAS, load
from vopgen.outtree import MARKER

OLD = 1_000_000_000_000_000_000  # an mtime in ns that no run produces


class GeneratedTree:
    """A copy of the package tables and a generated tree, both in a temporary folder."""

    def __init__(self, folder: str):
        self.tables = Path(folder, "tables")
        shutil.copytree(support.TABLES, self.tables)
        self.out = Path(folder, "gen")

    def run(self) -> tuple[int, str, str]:
        out, err = io.StringIO(), io.StringIO()
        with redirect_stdout(out), redirect_stderr(err):
            status = vopgen_cli.main(["generate", "--tables", str(self.tables), "--out", str(self.out)])
        return status, out.getvalue(), err.getvalue()

    def files(self) -> dict[str, str]:
        return {
            path.relative_to(self.out).as_posix(): path.read_text(encoding="utf-8")
            for path in self.out.rglob("*")
            if path.is_file()
        }

    def age(self) -> None:
        """Sets every file's mtime to OLD, so any rewrite shows."""
        for path in self.out.rglob("*"):
            if path.is_file():
                os.utime(path, ns=(OLD, OLD))

    def rewritten(self) -> set[str]:
        return {
            path.relative_to(self.out).as_posix()
            for path in self.out.rglob("*")
            if path.is_file() and path.stat().st_mtime_ns != OLD
        }

    def edit(self, area: str, old: str, new: str) -> None:
        path = self.tables / f"{area}.json"
        text = path.read_text(encoding="utf-8")
        assert text.count(old) == 1, f"{old!r} is not once in {path}"
        path.write_text(text.replace(old, new), encoding="utf-8")


class GenerateCommandTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.tree = GeneratedTree(self.folder.name)
        status, _, err = self.tree.run()
        self.assertEqual(status, 0, err)
        self.tree.age()

    def tearDown(self):
        self.folder.cleanup()

    def test_a_second_run_with_unchanged_tables_rewrites_nothing(self):
        before = self.tree.files()
        status, out, _ = self.tree.run()
        self.assertEqual(status, 0)
        self.assertEqual(self.tree.rewritten(), set())
        self.assertEqual(self.tree.files(), before)
        self.assertIn("0 written, 0 deleted", out)

    def test_a_changed_text_rewrites_exactly_the_files_that_contain_it(self):
        self.tree.edit("vtx-types", '"texts": ["Unknown", "VTA520", "VTx930"]', '"texts": ["Unknown", "VTA520", "VTx931"]')
        status, _, err = self.tree.run()
        self.assertEqual(status, 0, err)
        holding = {name for name, text in self.tree.files().items() if "VTx931" in text}
        self.assertEqual(
            holding,
            {
                "include/TarvelVop/converter/vtx/enums/Generation.h",
                "include/TarvelVop/converter/vtx/enums/GenerationConverter.h",
                # The converters whose schema text embeds Generation's.
                "include/TarvelVop/converter/vtx/structs/UnitConnectionConverter.h",
                "include/TarvelVop/converter/vtx/arrays/VectorUnitConnectionConverter.h",
                "include/TarvelVop/converter/vtx/structs/LogbookEntryDetailsConverter.h",
                "include/TarvelVop/converter/vtx/structs/LogbookEntryConverter.h",
                "include/TarvelVop/converter/vtx/logbook/EntryConverter.h",
                "include/TarvelVop/converter/vtx/logbook/EntriesConverter.h",
                # The descriptions of the function types with a connection
                # list: the logbook's Add, Fetch and FetchAll, the type plate's getter and store.
                "include/TarvelVop/converter/vtx/logbook/AddConverter.h",
                "include/TarvelVop/converter/vtx/logbook/FetchConverter.h",
                "include/TarvelVop/converter/vtx/logbook/FetchAllConverter.h",
                "include/TarvelVop/converter/vtx/functions/VectorUnitConnectionVoidConverter.h",
                "include/TarvelVop/converter/vtx/functions/StoreSystemConfigConverter.h",
                # The metadata tables of the definitions with a node over one
                # of these (their class headers and sources hold no text).
                "src/logbook/vtx/logbook/ProducerMetadata.h",
                "src/logbook/vtx/logbook/ConsumerMetadata.h",
                "src/typeplate/vtx/typeplate/systemConfigsMetadata.h",
                "src/systemconf/vtx/systemconf/configMetadata.h",
                "src/vtx-business/vtx/business/UnitMetadata.h",
                "src/vtx-business/vtx/business/DeviceMasterMetadata.h",
            },
        )
        self.assertEqual(self.tree.rewritten(), holding)

    def test_a_removed_enumeration_leaves_no_header_behind(self):
        self.tree.edit(
            "vtx-types",
            '    {"kind": "enum", "name": "AcbType", "ns": "vtx::enums", "note": "One ACB type exists; 0 stays the value of a field '
            'that nothing has read yet.", "texts": ["undefined", "acbx"]},\n',
            "",
        )
        status, out, err = self.tree.run()
        self.assertEqual(status, 0, err)
        files = self.tree.files()
        self.assertNotIn("include/TarvelVop/converter/vtx/enums/AcbType.h", files)
        self.assertNotIn("include/TarvelVop/converter/vtx/enums/AcbTypeConverter.h", files)
        # Only the list of headers changes besides.
        self.assertEqual(self.tree.rewritten(), {"vop_outputs.cmake"})
        self.assertIn("2 deleted", out)

    def test_a_stray_file_in_the_tree_is_deleted(self):
        stray = self.tree.out / "include" / "TarvelVop" / "converter" / "vtx" / "enums" / "Old.h"
        stray.write_text("#pragma once\n", encoding="utf-8")
        self.assertEqual(self.tree.run()[0], 0)
        self.assertFalse(stray.exists())

    def test_a_refused_table_exits_non_zero_naming_file_entity_and_row_and_writes_nothing(self):
        self.tree.edit("vtx-types", '"texts": ["undefined", "switcher", "rfsps"]', '"texts": ["undefined", "switcher", "switcher"]')
        before = self.tree.files()
        status, _, err = self.tree.run()
        self.assertEqual(status, 1)
        self.assertEqual(
            err, f'{self.tree.tables / "vtx-types.json"}: type vtx::enums::SwitchUse: text 2 "switcher": duplicate text\n'
        )
        self.assertEqual(self.tree.rewritten(), set())
        self.assertEqual(self.tree.files(), before)

    def test_a_folder_the_generator_did_not_make_is_left_alone(self):
        foreign = Path(self.folder.name, "foreign")
        foreign.mkdir()
        (foreign / "keep.txt").write_text("mine\n", encoding="utf-8")
        err = io.StringIO()
        with redirect_stderr(err), redirect_stdout(io.StringIO()):
            status = vopgen_cli.main(["generate", "--tables", str(self.tree.tables), "--out", str(foreign)])
        self.assertEqual(status, 1)
        self.assertIn(f"no {MARKER}", err.getvalue())
        self.assertEqual([path.name for path in foreign.iterdir()], ["keep.txt"])

    def test_generated_texts_hold_no_path_of_the_checkout(self):
        for name, text in self.tree.files().items():
            with self.subTest(name):
                self.assertNotIn(self.folder.name, text)
                self.assertNotIn(str(support.REPO), text)


class OutputsCmakeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())
        cls.files = generate(cls.tables, support.REPO, ["tools/vopgen/vopgen.py"])

    def _sets(self) -> dict[str, list[str]]:
        text = self.files["vop_outputs.cmake"]
        sets = {}
        for name, body in re.findall(r"^set\((\S+)(.*?)\)$", text, re.S | re.M):
            body = body.strip()
            sets[name] = [] if body == '""' else body.split()
        return sets

    def test_areas_come_after_the_areas_they_name(self):
        sets = self._sets()
        order = sets["KX_VOP_AREAS"]
        self.assertEqual(sorted(order), sorted(AREAS))
        self.assertEqual(sets["KX_VOP_AREA_DEPENDS_logbook"], ["common", "vtx-types"])
        for area in order:
            for other in sets[f"KX_VOP_AREA_DEPENDS_{area}"]:
                self.assertLess(order.index(other), order.index(area), f"{area} needs {other}")

    def test_each_area_with_function_types_has_one_source_per_namespace(self):
        sets = self._sets()
        sources = {area: sets[f"KX_VOP_AREA_SOURCES_{area}"] for area in sets["KX_VOP_AREAS"]}
        # The node factories and instantiations (emit/nodes.py) are compiled alone.
        solo = {area: sets[f"KX_VOP_AREA_SOLO_SOURCES_{area}"] for area in sets["KX_VOP_AREAS"]}
        unity = {area: [path for path in paths if path not in solo[area]] for area, paths in sources.items()}
        self.assertEqual(
            unity["vtx-functions"],
            [
                "src/vtx-functions/vtx/functions/Codecs.cpp",
                "src/vtx-functions/vtx/functions/cde/Codecs.cpp",
                "src/vtx-functions/vtx/functions/fg/Codecs.cpp",
            ],
        )
        self.assertEqual(
            unity["logbook"],
            [
                "src/logbook/vtx/logbook/Codecs.cpp",
                "src/logbook/vtx/logbook/ProvidedProducerInterface.cpp",
                "src/logbook/vtx/logbook/RequiredProducerInterface.cpp",
                "src/logbook/vtx/logbook/ProvidedConsumerInterface.cpp",
                "src/logbook/vtx/logbook/RequiredConsumerInterface.cpp",
                "src/logbook/vtx/logbook/ProvidedconfInterface.cpp",
                "src/logbook/vtx/logbook/RequiredconfInterface.cpp",
                "src/logbook/vtx/LogbookComponent.cpp",
            ],
        )
        # Types alone: only the node instantiations over its converters.
        self.assertEqual(unity["vtx-types"], [])
        self.assertTrue(all(re.fullmatch(r"src/vtx-types/NodeInstances\d+\.cpp", path) for path in sources["vtx-types"]))
        listed = [path for paths in sources.values() for path in paths]
        self.assertEqual(sorted(listed), sorted(name for name in self.files if name.startswith("src/") and name.endswith(".cpp")))

    def test_every_generated_header_is_listed_once_under_its_area(self):
        sets = self._sets()
        listed = [header for name, values in sets.items() if name.startswith("KX_VOP_AREA_HEADERS_") for header in values]
        self.assertEqual(sorted(listed), sorted(name[len("include/"):] for name in self.files if name.startswith("include/")))
        self.assertIn("TarvelVop/converter/common/typeplate/ActionServiceCode.h", sets["KX_VOP_AREA_HEADERS_typeplate"])
        self.assertEqual(sets["KX_VOP_GENERATOR_FILES"], ["tools/vopgen/vopgen.py"])

    def test_two_types_writing_one_header_are_refused(self):
        snippet = """{
          "area": "vtx-types",
          "types": [
            {"kind": "enum", "name": "Mode", "ns": "test", "texts": ["a"]},
            {"kind": "enum", "name": "ModeConverter", "ns": "test", "texts": ["b"]}
          ]
        }"""
        with self.assertRaises(TableError) as raised:
            generate(support.load([("vtx-types.json", snippet)]))
        self.assertEqual(
            raised.exception.messages,
            ["vtx-types.json: type test::ModeConverter: writes TarvelVop/converter/test/ModeConverter.h, "
             "which type test::Mode writes too"],
        )

    def test_a_cycle_between_areas_still_gives_every_area_once(self):
        order = dependency_order({"common": ["unit"], "unit": ["common"], "logbook": ["common"]})
        self.assertEqual(sorted(order), ["common", "logbook", "unit"])
        self.assertLess(order.index("common"), order.index("logbook"))

    def test_the_cmake_list_of_generator_files_names_every_module(self):
        cmake = (support.REPO / "interfaces" / "vop" / "CMakeLists.txt").read_text(encoding="utf-8")
        listed = set(re.search(r"set\(_kxVopGeneratorFiles\s+(.*?)\)", cmake, re.S).group(1).split())
        modules = {
            path.relative_to(support.REPO).as_posix() for path in (support.VOPGEN / "vopgen").rglob("*.py")
        } | {"tools/vopgen/vopgen.py"}
        self.assertEqual(listed, modules)


class FunctionEmitterTest(unittest.TestCase):
    """What the function-type emitter writes: the description header, the
    codec's declaration and its out-of-line definition."""

    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())
        cls.files = generate(cls.tables, support.REPO)
        cls.describer = Describer(cls.tables)

    def _function(self, qualified: str):
        return next(function for function in self.tables.functions if function.qualified == qualified)

    def _definition(self, qualified: str, member: str) -> str:
        """The text of one out-of-line member of a codec."""
        function = self._function(qualified)
        source = next(text for path, text in self.files.items() if path.startswith("src/") and f"{function.sig_name}::" in text)
        start = source.index(f" {function.sig_name}::{member}(")
        return source[start : source.index("\n}\n", start)]

    def test_a_description_is_one_literal_in_a_header_of_the_standard_library_alone(self):
        for function in self.tables.functions:
            with self.subTest(function.qualified):
                text = self.files[f"include/{function.converter_header}"]
                self.assertEqual(re.findall(r"#include (.*)", text), ["<string>"])
                self.assertIn(f'return R"({self.describer.function_fragment(function)})";', text)

    def test_the_provider_decodes_every_member_before_it_looks_at_the_handler(self):
        call = self._definition("vtx::functions::RfPathAmpValueSet", "call")
        order = [call.index(f'args["{key}"]') for key in ("addr", "valueName", "value")]
        self.assertEqual(order, sorted(order))
        self.assertLess(order[-1], call.index("throw std::bad_function_call();"))
        self.assertIn("UnitBusModuleConverter::fromJsonToVal(args[\"addr\"])", call)
        self.assertIn('args["value"].asUInt64()', call)
        signed = self._definition("vtx::functions::BoolSelectPathGroupDevice", "call")
        self.assertIn('args["deviceRfGroupIndex"].asInt64()', signed)

    def test_an_exact_parameter_of_another_length_is_refused_where_the_decoding_reaches_it(self):
        store = self._function("vtx::functions::StoreSystemConfig")
        call = self._definition(store.qualified, "call")
        self.assertTrue(call.startswith(" StoreSystemConfigSig::call(const Handler& handler, Json::Value& args, const std::string& node)"))
        guard = call.index('    if (!args["vta520Addrs"].isArray() || args["vta520Addrs"].size() != 32) {\n')
        self.assertLess(call.index('fromJsonToVal(args["deviceConfs"])'), guard)
        self.assertLess(guard, call.index('fromJsonToVal(args["vta520Addrs"])'))
        self.assertIn(
            '{\n        TARVEL_LOG(error, KX_LOG_TAG, node << " refused: vta520Addrs must hold exactly 32 entries");\n'
            "        return Json::Value(false);\n    }\n",
            call,
        )
        self.assertIn(
            "static Json::Value call(const Handler& handler, Json::Value& args, const std::string& node);",
            self.files[f"include/{store.sig_header}"],
        )
        source = next(text for path, text in self.files.items() if path.startswith("src/") and "StoreSystemConfigSig::" in text)
        self.assertIn('#include "tarvel/system/Log.h"', source)
        self.assertIn('#include "TarvelVop/detail/LogTag.h"', source)
        # Without an exact parameter, call takes no name and checks no length.
        for other in self.tables.functions:
            if other is not store:
                with self.subTest(other.qualified):
                    self.assertFalse(other.exact_params)
                    self.assertIn("call(const Handler& handler, Json::Value& args)", self._definition(other.qualified, "call"))

    def test_results_go_out_with_their_own_json_kind_and_a_void_answer_is_never_read(self):
        self.assertIn(
            "result = ::tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessageConverter::fromValToJsonValue(handler(",
            self._definition("vtx::functions::LimitCurrGet", "call"),
        )
        self.assertIn("result = Json::Value(handler(", self._definition("vtx::functions::PdProbeMvGetUnit", "call"))
        self.assertIn("handler();", self._definition("common::VoidToVoidFunction", "call"))
        self.assertNotIn("toJsonValue", self._definition("common::VoidToVoidFunction", "decodeResult"))
        self.assertIn(
            'args["deviceRfGroupIndex"] = Json::Value(Json::Int64(deviceRfGroupIndex));',
            self._definition("vtx::functions::BoolSelectPathGroupDevice", "encodeArgs"),
        )

    def test_every_function_type_has_one_line_provided_and_required_classes_in_its_namespace(self):
        for function in self.tables.functions:
            with self.subTest(function.qualified):
                sig = function.sig_name
                for header, name, family, arguments in [
                    (function.provided_header, function.provided_class, "ProvidedFunctionNode", f"{sig}::Handler, {sig}"),
                    (function.required_header, function.required_class, "RequiredFunctionNode", sig),
                ]:
                    text = self.files[f"include/{header}"]
                    base = f"::tarvel::vop::detail::{family}<{arguments}>"
                    self.assertIn(f"namespace {function.cxx_qualified.rsplit('::', 1)[0]} {{", text)
                    self.assertIn(f"class {name} : public {base}\n{{\npublic:\n    using {family}::{family};\n}};", text)
                    self.assertEqual(
                        re.findall(r"#include (.*)", text),
                        [f'"TarvelVop/detail/{family}.h"', f'"{function.sig_header}"'],
                    )

    def test_function_types_of_one_shape_stay_separate_types(self):
        for first, second in [
            ("common::FunctionBoolVoid", "common::VoidToBoolFunction"),
            ("vtx::functions::UnitAmpPotiSet", "vtx::functions::UnitPotiVoltPreDrvSet"),
        ]:
            with self.subTest(first):
                one, other = self._function(first), self._function(second)
                self.assertEqual(self.describer.function_fragment(one), self.describer.function_fragment(other))
                self.assertIn(f"struct {one.sig_name}\n", self.files[f"include/{one.sig_header}"])
                self.assertIn(f"struct {other.sig_name}\n", self.files[f"include/{other.sig_header}"])
                self.assertNotEqual(one.sig_header, other.sig_header)


class EnumerationTableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = support.load(support.package_sources())

    def test_every_enumeration_has_a_golden_schema_text(self):
        golden = dict(support.golden_arrays("GoldenEnumerationSchemas.h")["goldenEnumerationSchemas"])
        landed = dict(support.golden_arrays("GoldenSchemaTexts.h")["goldenSchemaTexts"])
        describer = Describer(self.tables)
        enumerations = [entity for entity in self.tables.types if entity.kind == "enum"]
        # AcbType has no schema text anywhere: no interface carries it yet.
        without = {entity.qualified for entity in enumerations} - set(golden) - {"vtx::enums::SystemConfigRole"}
        self.assertEqual(without, {"vtx::enums::AcbType"})
        for entity in enumerations:
            expected = golden.get(entity.qualified) or landed.get(entity.name)
            if expected is None:
                continue
            with self.subTest(entity.qualified):
                self.assertEqual(describer.type_schema(entity), expected)

    def test_device_types_are_the_unit_types_without_the_four_extension_units(self):
        unit = self.tables.type("TypeUnit").texts
        device = self.tables.type("TypeDevice").texts
        self.assertEqual(len(unit), 45)
        self.assertEqual(len(device), 41)
        self.assertEqual(device, [text for number, text in enumerate(unit) if number not in (5, 6, 21, 22)])
        self.assertIn("5, 6, 21 and 22", self.tables.type("TypeUnit").note)

    def test_landed_enumerator_names_stay(self):
        entry = self.tables.type("LogbookEntryType")
        self.assertEqual(entry.enumerators, ["info", "warning", "error"])
        for name, first in (("ActionServiceCode", "ServiceCircular"), ("vtx::enums::FreqRange", "undefined"), ("AmpType", "undefined")):
            self.assertEqual(self.tables.type(name).enumerators[0], first)
        streamed = {entity.name for entity in self.tables.types if entity.kind == "enum" and entity.stream}
        self.assertEqual(streamed, {"TypeProduct", "AmpType", "PabType", "TypeUnit", "TypeDevice"})



class StructureEmitterTest(unittest.TestCase):
    """What the structure, array and vector emitters write and refuse."""

    @staticmethod
    def _generate(*entities: str) -> dict[str, str]:
        common = f'{{"area": "common", "roles": {support.ROLES}}}'
        types = '{"area": "vtx-types", "types": [' + ", ".join(entities) + "]}"
        return generate(load([("common.json", common), ("vtx-types.json", types)]))

    def test_rows_the_emitters_cannot_express_are_refused_naming_the_type(self):
        cases = [
            ('{"kind": "struct", "name": "S", "ns": "t", "fields": [{"key": "a", "type": "any"}]}',
             'vtx-types.json: type t::S: "any" has no C++ value type in a structure, array or vector'),
            ('{"kind": "struct", "name": "R", "ns": "t", "converter": false, "fields": [{"key": "a", "type": "bool"}]}, '
             '{"kind": "vector", "name": "V", "ns": "t", "element": {"type": "R"}}',
             'vtx-types.json: type t::V: type t::R has no converter ("converter": false)'),
        ]
        for snippet, message in cases:
            with self.subTest(message):
                with self.assertRaises(TableError) as caught:
                    self._generate(snippet)
                self.assertEqual(caught.exception.messages, [message])

    def test_a_record_without_converter_gets_its_value_header_only(self):
        files = self._generate(
            '{"kind": "struct", "name": "R", "ns": "t", "converter": false, "fields": [{"key": "a", "type": "string"}]}'
        )
        self.assertIn("include/TarvelVop/converter/t/R.h", files)
        self.assertNotIn("include/TarvelVop/converter/t/RConverter.h", files)
        self.assertIn("bool operator==(const R&) const = default;", files["include/TarvelVop/converter/t/R.h"])

    def test_an_array_of_arrays_nests_outer_first_and_an_element_type_can_be_fixed(self):
        files = self._generate(
            '{"kind": "array", "name": "A", "ns": "t", "element": {"type": "bool"}, "dims": [2, 3]}',
            '{"kind": "array", "name": "L", "ns": "t", "element": {"type": "uint"}, "dims": [4], '
            '"cxxElement": "unsigned long long"}',
        )
        self.assertIn("using A = std::array<std::array<bool, 3>, 2>;", files["include/TarvelVop/converter/t/A.h"])
        self.assertIn("using L = std::array<unsigned long long, 4>;", files["include/TarvelVop/converter/t/L.h"])
        self.assertIn(
            "ArrayConverter<::tarvel::vop::detail::UnsignedElement<unsigned long long>, 4>",
            files["include/TarvelVop/converter/t/LConverter.h"],
        )

if __name__ == "__main__":
    unittest.main()
