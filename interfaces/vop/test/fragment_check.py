#!/usr/bin/env python3
"""Check of the function types' descriptions as a consumer reads them.

    fragment_check.py TABLES FRAGMENTS

TABLES is the folder of table files, FRAGMENTS a file of lines
"<function type>\\t<fragment>" as the function converters give them.

Each fragment, put between braces, must parse as JSON without a repeated
key and hold exactly "functionNodeType" with exactly "argumentType" and
"resultType", both passing Draft4Validator.check_schema. A description
without "argumentType" would silently switch off the caller's check of the
argument object, so its absence is a failure. The argument schema must list
the parameters of the function type's row, in order, all required, with
"maxProperties" their number, or be the no-argument schema; every function
type of the tables must be there.

Exit status 0 when all hold, 1 with one line per failure, 2 when
python3-jsonschema is missing.
"""

from __future__ import annotations

import json
import sys
from pathlib import Path

from schema_crosscheck import jsonschema, no_duplicates

NO_ARGUMENT = {"type": "object", "properties": {}, "additionalProperties": False}


def table_functions(folder: Path) -> dict[str, list[str]]:
    """Function type below tarvel::vop -> its parameter keys in order."""
    functions = {}
    for path in sorted(folder.glob("*.json")):
        for row in json.loads(path.read_text(encoding="utf-8")).get("functions", []):
            functions[f'{row["ns"]}::{row["name"]}'] = [param["key"] for param in row["params"]]
    return functions


def check(name: str, fragment: str, keys: list[str]) -> list[str]:
    try:
        document = json.loads("{" + fragment + "}", object_pairs_hook=no_duplicates)
    except ValueError as error:
        return [f"{name}: not JSON: {error}"]
    if list(document) != ["functionNodeType"]:
        return [f"{name}: members {list(document)}, not only functionNodeType"]
    description = document["functionNodeType"]
    if not isinstance(description, dict) or sorted(description) != ["argumentType", "resultType"]:
        return [f"{name}: functionNodeType is not exactly argumentType and resultType: {description}"]
    failures = []
    for part in ("argumentType", "resultType"):
        try:
            jsonschema.Draft4Validator.check_schema(description[part])
        except jsonschema.exceptions.SchemaError as error:
            failures.append(f"{name}: {part} is no schema: {error.message}")
    argument = description["argumentType"]
    if not keys:
        if argument != NO_ARGUMENT:
            failures.append(f"{name}: argumentType of a function without parameters: {argument}")
    elif (
        argument.get("type") != "object"
        or list(argument.get("properties", {})) != keys
        or argument.get("required") != keys
        or argument.get("maxProperties") != len(keys)
    ):
        failures.append(f"{name}: argumentType does not list {keys}: {argument}")
    return failures


def main(argv: list[str]) -> int:
    tables, fragments_path = Path(argv[1]), Path(argv[2])
    expected = table_functions(tables)
    failures = []
    seen = set()
    for line in fragments_path.read_text(encoding="utf-8").splitlines():
        name, _, fragment = line.partition("\t")
        seen.add(name)
        if name not in expected:
            failures.append(f"{name}: no such function type in the tables")
            continue
        failures += check(name, fragment, expected[name])
    failures += [f"{name}: no fragment" for name in sorted(set(expected) - seen)]
    for failure in failures:
        print(failure)
    print(f"{len(seen)} fragments checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
