"""The checks of the table reader: one refused snippet per check, with the
exact refusal, naming file, entity and row."""

from __future__ import annotations

import io
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout
from pathlib import Path

import support
import vopgen_cli
from vopgen.errors import TableError
from vopgen.loader import load

COMMON = f'{{"area": "common", "roles": {support.ROLES}}}'


def _types(*entities: str) -> str:
    return '{"area": "vtx-types", "types": [' + ", ".join(entities) + "]}"


def _interface(*nodes: str, functions: str = "") -> str:
    extra = f', "functions": [{functions}]' if functions else ""
    return '{"area": "unit"' + extra + ', "interfaces": [{"def": "conf", "ns": "t", "nodes": [' + ", ".join(nodes) + "]}]}"


FN = '{"name": "VoidFn", "ns": "t", "result": {"type": "none"}, "params": []}'
VALUE = '{"name": "v", "kind": "value", "type": "bool", "read": ["reader"], "write": [], "store": false}'
CALL = '{"name": "call", "kind": "fn", "fn": "VoidFn", "read": ["reader"], "write": [], "timeoutMs": 2000}'
ENUM_A = '{"kind": "enum", "name": "A", "ns": "t", "texts": ["x"]}'


def _field(**spec: str) -> str:
    parts = ", ".join(f'"{key}": {value}' for key, value in spec.items())
    return _types('{"kind": "struct", "name": "S", "ns": "t", "fields": [{"key": "f", ' + parts + "}]}")


def _function(result: str, *params: str) -> str:
    return (
        '{"area": "vtx-functions", "functions": [{"name": "F", "ns": "t", "result": {"type": "' + result + '"}, '
        '"params": [' + ", ".join(params) + "]}]}"
    )


def _function_with(types: str, param: str) -> str:
    return (
        '{"area": "vtx-functions", "types": [' + types + '], "functions": [{"name": "F", "ns": "t", '
        '"result": {"type": "bool"}, "params": [' + param + "]}]}"
    )


ADDRS = '{"kind": "array", "name": "Addrs", "ns": "t", "element": {"type": "uint"}, "dims": [32]}'


def _component(*members: str) -> str:
    definition = '{"def": "conf", "ns": "t", "nodes": []}'
    return (
        '{"area": "unit", "interfaces": [' + definition + '], "components": [{"name": "UnitComponent", "ns": "t", '
        '"members": [' + ", ".join(members) + "]}]}"
    )


# (check, file name, snippet, expected refusals)
REFUSED = [
    ("unknown key", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["x"], "colour": "red"}'),
     ['vtx-types.json: type t::A: unknown key "colour"']),
    ("key of another kind", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["x"], "fields": []}'),
     ['vtx-types.json: type t::A: "fields" does not belong to an enum']),
    ("missing key", "vtx-types.json",
     _types('{"kind": "struct", "name": "S", "ns": "t"}'),
     ['vtx-types.json: type t::S: missing key "fields"']),
    ("duplicate key", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["x"], "texts": ["y"]}'),
     ['vtx-types.json: type t::A: duplicate key "texts"']),
    ("duplicate key in a row", "vtx-types.json",
     _field(type='"uint"', max='"3"') .replace('"max": "3"', '"max": "3", "max": "4"'),
     ['vtx-types.json: type t::S: field "f": duplicate key "max"']),
    ("number with a fraction", "vtx-types.json",
     '{"area": "vtx-types",\n "types": [{"kind": "struct", "name": "S", "ns": "t", "fields": [\n'
     '  {"key": "f", "type": "decimal", "step": 0.1}]}]}',
     ['vtx-types.json:3: number 0.1: write bounds as decimal text ("0.1"), counts as whole numbers']),
    ("not JSON", "vtx-types.json", '{"area": "vtx-types",}',
     ["vtx-types.json:1: not JSON: Expecting property name enclosed in double quotes (column 22)"]),
    ("area and file name differ", "unit.json", '{"area": "common"}',
     ['unit.json: area "common" in a file named unit.json: name it common.json']),
    ("unknown area", "tools.json", '{"area": "tools"}',
     ['tools.json: unknown area "tools"; the areas are common, vtx-types, vtx-functions, vtx-business, '
      "vtx-hwdriver, typeplate, logbook, unit, systemconf, networking, aliasserver, frontpanel, vta520"]),
    ("unknown type kind", "vtx-types.json", _types('{"kind": "map", "name": "M", "ns": "t"}'),
     ['vtx-types.json: type t::M: "kind" must be one of enum, struct, array, vector, found "map"']),
    ("unresolved reference", "vtx-types.json", _field(type='"Missing"'),
     ['vtx-types.json: type t::S: field "f": unresolved type "Missing"']),
    ("ambiguous reference", "vtx-types.json",
     _types('{"kind": "enum", "name": "FreqRange", "ns": "t::enums", "texts": ["x"]}',
            '{"kind": "struct", "name": "FreqRange", "ns": "t::structs", "fields": [{"key": "a", "type": "bool"}]}',
            '{"kind": "vector", "name": "V", "ns": "t", "element": {"type": "FreqRange"}}'),
     ['vtx-types.json: type t::V: element: ambiguous type "FreqRange" (t::enums::FreqRange, t::structs::FreqRange): '
      "name it below tarvel::vop::"]),
    ("cyclic reference", "vtx-types.json",
     _types('{"kind": "struct", "name": "A", "ns": "t", "fields": [{"key": "b", "type": "B"}]}',
            '{"kind": "struct", "name": "B", "ns": "t", "fields": [{"key": "a", "type": "A", "vector": true}]}'),
     ['vtx-types.json: type t::A: field "b": cyclic reference: t::A -> t::B -> t::A']),
    ("type containing itself", "vtx-types.json",
     _types('{"kind": "vector", "name": "V", "ns": "t", "element": {"type": "V"}}'),
     ["vtx-types.json: type t::V: element: cyclic reference: t::V -> t::V"]),
    ("type defined twice", "vtx-types.json", _types(ENUM_A, ENUM_A),
     ["vtx-types.json: type t::A: defined twice: first in vtx-types.json"]),
    ("type and function type of one name", "vtx-types.json",
     '{"area": "vtx-types", "types": [' + ENUM_A + '], "functions": [{"name": "A", "ns": "t", '
     '"result": {"type": "bool"}, "params": []}]}',
     ["vtx-types.json: function t::A: defined twice: first in vtx-types.json"]),
    ("role outside the list", "unit.json",
     _interface('{"name": "v", "kind": "value", "type": "bool", "read": ["admin"], "write": [], "store": false}'),
     ['unit.json: interface t::conf: node "v": role "admin" in "read" is not in the roles list']),
    ("role twice in one list", "unit.json",
     _interface('{"name": "v", "kind": "ro", "type": "bool", "read": ["reader", "reader"], "write": [], "store": false}'),
     ['unit.json: interface t::conf: node "v": role "reader" twice in "read"']),
    ("value node after a function node", "unit.json", _interface(CALL, VALUE, functions=FN),
     ['unit.json: interface t::conf: node "v": a value node after the first function node: values come first']),
    ("duplicate node", "unit.json", _interface(VALUE, VALUE),
     ['unit.json: interface t::conf: node "v": duplicate node']),
    ("duplicate field", "vtx-types.json",
     _types('{"kind": "struct", "name": "S", "ns": "t", "fields": [{"key": "a", "type": "bool"}, {"key": "a", "type": "int"}]}'),
     ['vtx-types.json: type t::S: field "a": duplicate field "a"']),
    ("duplicate member name of a field", "vtx-types.json",
     _types('{"kind": "struct", "name": "S", "ns": "t", "fields": [{"key": "a", "member": "m", "type": "bool"}, '
            '{"key": "b", "member": "m", "type": "bool"}]}'),
     ['vtx-types.json: type t::S: field "b": duplicate member name "m"']),
    ("duplicate parameter", "vtx-functions.json",
     '{"area": "vtx-functions", "functions": [{"name": "F", "ns": "t", "result": {"type": "bool"}, "params": ['
     '{"key": "value", "type": "bool"}, {"key": "value", "type": "bool"}]}]}',
     ['vtx-functions.json: function t::F: param "value": duplicate param "value"']),
    ("duplicate text", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["on", "off", "on"]}'),
     ['vtx-types.json: type t::A: text 2 "on": duplicate text']),
    ("duplicate component member", "unit.json",
     _component('{"member": "conf", "def": "conf", "side": "provided", "suffix": ":conf"}',
                '{"member": "conf", "def": "conf", "side": "required", "binding": "peer"}'),
     ['unit.json: component t::UnitComponent: member "conf": duplicate member']),
    ("component naming a missing definition", "unit.json",
     _component('{"member": "state", "def": "state", "side": "provided", "suffix": ":state"}'),
     ['unit.json: component t::UnitComponent: member "state": unresolved interface definition "state"']),
    ("suffix on a required member", "unit.json",
     _component('{"member": "peer", "def": "conf", "side": "required", "suffix": ":conf"}'),
     ['unit.json: component t::UnitComponent: member "peer": "suffix" does not belong to a required member',
      'unit.json: component t::UnitComponent: member "peer": missing key "binding"']),
    ("timeoutMs on a value node", "unit.json",
     _interface('{"name": "v", "kind": "ro", "type": "bool", "read": [], "write": [], "store": false, "timeoutMs": 5}'),
     ['unit.json: interface t::conf: node "v": "timeoutMs" is for function nodes only']),
    ("check on a value node", "unit.json",
     _interface('{"name": "v", "kind": "ro", "type": "bool", "read": [], "write": [], "store": false, "check": true}'),
     ['unit.json: interface t::conf: node "v": "check" is for function nodes only']),
    ("waitOnUnpublish on a value node", "unit.json",
     _interface('{"name": "v", "kind": "value", "type": "bool", "read": [], "write": [], "store": false, '
                '"waitOnUnpublish": true}'),
     ['unit.json: interface t::conf: node "v": "waitOnUnpublish" is for function nodes only']),
    ("store on a function node", "unit.json",
     _interface('{"name": "call", "kind": "fn", "fn": "VoidFn", "read": [], "write": [], "timeoutMs": 5, '
                '"store": false}', functions=FN),
     ['unit.json: interface t::conf: node "call": "store" is for value nodes only']),
    ("description on a function node", "unit.json",
     _interface('{"name": "call", "kind": "fn", "fn": "VoidFn", "read": [], "write": [], "timeoutMs": 5, '
                '"description": "eeprom stored"}', functions=FN),
     ['unit.json: interface t::conf: node "call": "description" is for value nodes only']),
    ("timeoutMs of 0", "unit.json",
     _interface('{"name": "call", "kind": "fn", "fn": "VoidFn", "read": [], "write": [], "timeoutMs": 0}', functions=FN),
     ['unit.json: interface t::conf: node "call": "timeoutMs" must be at least 1, found 0']),
    ("timeoutMs as text", "unit.json",
     _interface('{"name": "call", "kind": "fn", "fn": "VoidFn", "read": [], "write": [], "timeoutMs": "2000"}',
                functions=FN),
     ['unit.json: interface t::conf: node "call": "timeoutMs" must be a whole number, found a text']),
    ("cxxElement other than unsigned long long", "vtx-types.json",
     _types('{"kind": "array", "name": "R", "ns": "t", "element": {"type": "uint"}, "dims": [32], '
            '"cxxElement": "unsigned long"}'),
     ['vtx-types.json: type t::R: "cxxElement" may only be "unsigned long long", on an array or vector of uint']),
    ("cxxElement on an array of int", "vtx-types.json",
     _types('{"kind": "array", "name": "R", "ns": "t", "element": {"type": "int"}, "dims": [32], '
            '"cxxElement": "unsigned long long"}'),
     ['vtx-types.json: type t::R: "cxxElement" may only be "unsigned long long", on an array or vector of uint']),
    ("string without maxLength", "vtx-types.json", _field(type='"string"'),
     ['vtx-types.json: type t::S: field "f": a string needs "maxLength"']),
    ("field of a record whose text has no maxLength", "vtx-types.json", _types(
        '{"kind": "struct", "name": "R", "ns": "t", "converter": false, "fields": [{"key": "s", "type": "string"}]}',
        '{"kind": "struct", "name": "S", "ns": "t", "fields": [{"key": "r", "type": "R"}]}'),
     ['vtx-types.json: type t::S: field "r": type t::R has no schema: a text field of it has no "maxLength"']),
    ("bound as a number", "vtx-types.json", _field(type='"uint"', max="31"),
     ['vtx-types.json: type t::S: field "f": "max" must be decimal text such as "31" or "-0.5", found 31']),
    ("bound with an exponent", "vtx-types.json", _field(type='"decimal"', max='"1e3"'),
     ['vtx-types.json: type t::S: field "f": "max" must be decimal text such as "31" or "-0.5", found "1e3"']),
    ("bound with a leading zero", "vtx-types.json", _field(type='"decimal"', min='"01"'),
     ['vtx-types.json: type t::S: field "f": "min" must be decimal text such as "31" or "-0.5", found "01"']),
    ("fraction on an integer bound", "vtx-types.json", _field(type='"int"', max='"2.5"'),
     ['vtx-types.json: type t::S: field "f": "max" of an int must be a whole number, found "2.5"']),
    ("negative bound on a uint", "vtx-types.json", _field(type='"uint"', min='"-1"'),
     ['vtx-types.json: type t::S: field "f": "min" of a uint must not be negative, found "-1"']),
    ("min above max", "vtx-types.json", _field(type='"uint"', min='"10"', max='"9"'),
     ['vtx-types.json: type t::S: field "f": "min" 10 is above "max" 9']),
    ("min above max by decimal, equal as floats", "vtx-types.json",
     _field(type='"decimal"', min='"0.30000000000000001"', max='"0.3"'),
     ['vtx-types.json: type t::S: field "f": "min" 0.30000000000000001 is above "max" 0.3']),
    ("step of 0", "vtx-types.json", _field(type='"decimal"', step='"0.000"'),
     ['vtx-types.json: type t::S: field "f": "step" must be above 0, found "0.000"']),
    ("negative step", "vtx-types.json", _field(type='"decimal"', step='"-0.1"'),
     ['vtx-types.json: type t::S: field "f": "step" must be above 0, found "-0.1"']),
    ("step on a uint", "vtx-types.json", _field(type='"uint"', step='"2"'),
     ['vtx-types.json: type t::S: field "f": "step" on a uint: its "multipleOf" is always 1']),
    ("bounds on a named type", "vtx-types.json",
     _types(ENUM_A, '{"kind": "struct", "name": "S", "ns": "t", "fields": [{"key": "f", "type": "A", "max": "3"}]}'),
     ['vtx-types.json: type t::S: field "f": "max" does not apply to A: a named type brings its own schema']),
    ("maxLength on a number", "vtx-types.json", _field(type='"decimal"', maxLength="4"),
     ['vtx-types.json: type t::S: field "f": "maxLength" does not apply to a decimal']),
    ("enumerator id that is no identifier", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["7/16"], "ids": ["7div16"]}'),
     ['vtx-types.json: type t::A: id 0 "7div16": enumerator "7div16" is no C++ identifier']),
    ("enumerator id that is a C++ keyword", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["on", "delete"], "ids": ["on", "delete"]}'),
     ['vtx-types.json: type t::A: id 1 "delete": enumerator "delete" is a C++ keyword']),
    ("text that needs an id", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["Spinner_7/16"]}'),
     ['vtx-types.json: type t::A: text 0 "Spinner_7/16": enumerator "Spinner_7/16" is no C++ identifier; give "ids"']),
    ("ids not one per text", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["a", "b"], "ids": ["a"]}'),
     ['vtx-types.json: type t::A: "ids" has 1 entries for 2 texts']),
    ("text that would need escaping", "vtx-types.json",
     _types('{"kind": "enum", "name": "A", "ns": "t", "texts": ["a\\"b"], "ids": ["ab"]}'),
     ['vtx-types.json: type t::A: text 0 "a"b": "texts": \'a"b\' holds \'"\', which would need escaping in JSON']),
    ("dims below 1", "vtx-types.json",
     _types('{"kind": "array", "name": "R", "ns": "t", "element": {"type": "bool"}, "dims": [2, 0]}'),
     ['vtx-types.json: type t::R: "dims" must be at least 1, found 0']),
    ("dims below 1 on a field", "vtx-types.json", _field(type='"bool"', dims="[0]"),
     ['vtx-types.json: type t::S: field "f": "dims" must be at least 1, found 0']),
    ("three dims", "vtx-types.json", _field(type='"bool"', dims="[1, 2, 3]"),
     ['vtx-types.json: type t::S: field "f": "dims" must be [n] or [outer, inner]']),
    ("none as a field type", "vtx-types.json", _field(type='"none"'),
     ['vtx-types.json: type t::S: field "f": "none" is only a function result']),
    ("key that is no C++ name", "vtx-types.json", _field(type='"bool"').replace('"key": "f"', '"key": "dBm-peak"'),
     ['vtx-types.json: type t::S: field "dBm-peak": C++ name "dBm-peak" is no C++ identifier; give "member"']),
    ("node name that is a C++ keyword", "unit.json",
     _interface('{"name": "delete", "kind": "fn", "fn": "VoidFn", "read": [], "write": [], "timeoutMs": 5}',
                functions=FN),
     ['unit.json: interface t::conf: node "delete": "name": "delete" is a C++ keyword']),
    ("unresolved function type", "unit.json", _interface(CALL),
     ['unit.json: interface t::conf: node "call": unresolved function type "VoidFn"']),
    ("a second roles list", "unit.json", f'{{"area": "unit", "roles": {support.ROLES}}}',
     ["unit.json: a second roles list; the one list is in common.json"]),
    ("exact on a vector parameter", "vtx-functions.json",
     _function("bool", '{"key": "addrs", "type": "uint", "vector": true, "exact": true}'),
     ['vtx-functions.json: function t::F: param "addrs": "exact" needs a fixed array ("dims" or an array type): '
      "only it has a length to hold; found a vector"]),
    ("exact on a parameter of a vector type", "vtx-functions.json",
     _function_with('{"kind": "vector", "name": "V", "ns": "t", "element": {"type": "uint"}}',
                    '{"key": "addrs", "type": "V", "exact": true}'),
     ['vtx-functions.json: function t::F: param "addrs": "exact" needs a fixed array ("dims" or an array type): '
      "only it has a length to hold; found vector t::V"]),
    ("exact on a plain parameter", "vtx-functions.json",
     _function("bool", '{"key": "value", "type": "uint", "exact": true}'),
     ['vtx-functions.json: function t::F: param "value": "exact" needs a fixed array ("dims" or an array type): '
      "only it has a length to hold; found a uint"]),
    ("exact on a function type with a non-boolean result", "vtx-functions.json",
     _function("uint", '{"key": "addrs", "type": "uint", "dims": [32], "exact": true}'),
     ['vtx-functions.json: function t::F: param "addrs": "exact" needs a bool result, the answer to a refused call; '
      'found "uint"']),
    ("exact on a function type with a list of flags as result", "vtx-functions.json",
     _function("bool", '{"key": "addrs", "type": "uint", "dims": [32], "exact": true}').replace(
         '"result": {"type": "bool"}', '"result": {"type": "bool", "vector": true}'),
     ['vtx-functions.json: function t::F: param "addrs": "exact" needs a bool result, the answer to a refused call; '
      "found a vector or array"]),
    ("exact on a structure field", "vtx-types.json", _field(type='"uint"', dims="[32]", exact="true"),
     ['vtx-types.json: type t::S: field "f": "exact" is for parameters of a function type only']),
    ("exact on a node", "unit.json",
     _interface('{"name": "v", "kind": "ro", "type": "bool", "read": [], "write": [], "store": false, "exact": true}'),
     ['unit.json: interface t::conf: node "v": "exact" is for parameters of a function type only']),
    ("exact other than true", "vtx-functions.json",
     _function("bool", '{"key": "addrs", "type": "uint", "dims": [32], "exact": false}'),
     ['vtx-functions.json: function t::F: param "addrs": "exact" must be true where given']),
]

# Snippets that look suspicious but are fine.
ACCEPTED = [
    ("bounds compared as decimals, not as text", _field(type='"decimal"', min='"9.5"', max='"10"')),
    ("min equal to max", _field(type='"int"', min='"-3"', max='"-3"')),
    ("a short name unique once qualified elsewhere", _types(
        '{"kind": "enum", "name": "FreqRange", "ns": "t::enums", "texts": ["x"]}',
        '{"kind": "struct", "name": "FreqRange", "ns": "t::structs", "fields": [{"key": "a", "type": "bool"}]}',
        '{"kind": "vector", "name": "V", "ns": "t", "element": {"type": "t::enums::FreqRange"}}')),
    ("types with the same shape stay two types", _types(
        '{"kind": "struct", "name": "P", "ns": "t", "fields": [{"key": "a", "type": "bool"}]}',
        '{"kind": "struct", "name": "Q", "ns": "t", "fields": [{"key": "a", "type": "bool"}]}')),
    ("a record without converter needs no maxLength", _types(
        '{"kind": "struct", "name": "R", "ns": "t", "converter": false, "fields": [{"key": "s", "type": "string"}]}')),
    ("notes everywhere", _types(
        '{"kind": "struct", "name": "S", "ns": "t", "note": "n", "fields": [{"key": "a", "type": "bool", "note": "n"}]}')),
    ("exact on an unnamed fixed array", _function("bool", '{"key": "addrs", "type": "uint", "dims": [4, 2], "exact": true}')),
    ("exact on a parameter of an array type", _function_with(ADDRS, '{"key": "addrs", "type": "Addrs", "exact": true}')),
]


def _load(name: str, snippet: str):
    sources = [("common.json", COMMON)] if name != "common.json" else []
    return load(sources + [(name, snippet)])


class RefusedSnippetTest(unittest.TestCase):
    def test_each_check_refuses_its_snippet_naming_file_entity_and_row(self):
        for check, name, snippet, expected in REFUSED:
            with self.subTest(check):
                with self.assertRaises(TableError) as caught:
                    _load(name, snippet)
                self.assertEqual(caught.exception.messages, expected)

    def test_suspicious_but_valid_snippets_load(self):
        for label, snippet in ACCEPTED:
            with self.subTest(label):
                _load("vtx-functions.json" if '"area": "vtx-functions"' in snippet else "vtx-types.json", snippet)

    def test_exact_marks_the_parameter_and_gives_the_outer_length(self):
        unnamed = _load("vtx-functions.json", ACCEPTED[-2][1]).function("F")
        named = _load("vtx-functions.json", ACCEPTED[-1][1]).function("F")
        for function in (unnamed, named):
            self.assertEqual([row.key for row in function.exact_params], ["addrs"])
        self.assertEqual(unnamed.params[0].spec.fixed_length, 4)
        self.assertEqual(named.params[0].spec.fixed_length, 32)

    def test_one_run_reports_every_refusal(self):
        snippet = _types(
            '{"kind": "enum", "name": "A", "ns": "t", "texts": ["x", "x"]}',
            '{"kind": "struct", "name": "S", "ns": "t", "fields": [{"key": "f", "type": "string"}]}',
        )
        with self.assertRaises(TableError) as caught:
            _load("vtx-types.json", snippet)
        self.assertEqual(len(caught.exception.messages), 2)

    def test_the_package_tables_and_the_test_rows_load(self):
        tables = support.load_all()
        self.assertIn("networkAdmin", tables.roles)


class CheckCommandTest(unittest.TestCase):
    def test_check_exits_non_zero_naming_file_entity_and_row(self):
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "common.json").write_text(COMMON, encoding="utf-8")
            Path(folder, "vtx-types.json").write_text(_field(type='"Missing"'), encoding="utf-8")
            errors = io.StringIO()
            with redirect_stderr(errors):
                status = vopgen_cli.main(["check", folder])
        self.assertEqual(status, 1)
        self.assertEqual(
            errors.getvalue(), f'{Path(folder, "vtx-types.json")}: type t::S: field "f": unresolved type "Missing"\n'
        )

    def test_check_passes_the_package_tables(self):
        output = io.StringIO()
        with redirect_stdout(output):
            self.assertEqual(vopgen_cli.main(["check", str(support.TABLES)]), 0)
        self.assertRegex(output.getvalue(), r"^13 files: \d+ types")


if __name__ == "__main__":
    unittest.main()
