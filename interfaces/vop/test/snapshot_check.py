#!/usr/bin/env python3
"""The wire snapshot as a consumer reads its texts.

    snapshot_check.py SNAPSHOT

Every text of the snapshot must parse as JSON without a repeated key. A
node's metadata keeps the key order of its form: a plain value
accessNodeType, permissions, readOnly, store; a typed value accessNodeType,
readOnly, store, permissions and perhaps description; a function
permissions, functionNodeType, timeoutInMs. "readOnly", "store" and
"timeoutInMs" agree with the snapshot's own columns. Every function has an
"argumentType" and a "resultType"; every schema (value schemas, argument
and result schemas, type schemas) passes Draft4Validator.check_schema.

Exit status 0 when all hold, 1 with one line per failure, 2 when
python3-jsonschema is missing.
"""

from __future__ import annotations

import json
import sys

from schema_crosscheck import jsonschema, no_duplicates

PLAIN = ["accessNodeType", "permissions", "readOnly", "store"]
TYPED = ["accessNodeType", "readOnly", "store", "permissions"]
FUNCTION = ["permissions", "functionNodeType", "timeoutInMs"]


def parse(text: str):
    return json.loads(text, object_pairs_hook=no_duplicates)


def check_schema(schema, where: str, failures: list[str]) -> None:
    try:
        jsonschema.Draft4Validator.check_schema(schema)
    except jsonschema.exceptions.SchemaError as error:
        failures.append(f"{where}: not a draft-4 schema: {error.message}")


def check_fragment(fragment: dict, where: str, failures: list[str]) -> None:
    if list(fragment) != ["argumentType", "resultType"]:
        failures.append(f"{where}: functionNodeType holds {list(fragment)}")
        return
    check_schema(fragment["argumentType"], f"{where}: argumentType", failures)
    check_schema(fragment["resultType"], f"{where}: resultType", failures)


def check_node(definition: str, row: dict, failures: list[str]) -> None:
    where = f'{definition}:{row["node"]}'
    try:
        metadata = parse(row["metadata"])
    except ValueError as error:
        failures.append(f"{where}: metadata is no JSON: {error}")
        return
    keys = list(metadata)
    if row["timeoutInMs"] is not None:
        if keys != FUNCTION:
            failures.append(f"{where}: function keys {keys}")
            return
        if metadata["timeoutInMs"] != row["timeoutInMs"]:
            failures.append(f'{where}: timeoutInMs {metadata["timeoutInMs"]} against {row["timeoutInMs"]}')
        check_fragment(metadata["functionNodeType"], where, failures)
    else:
        schema = metadata.get("accessNodeType")
        plain = isinstance(schema, dict) and "type" in schema and schema["type"] != "array" and schema["type"] != "object" or schema == {}
        wanted = PLAIN if plain else TYPED
        if keys != wanted and not (not plain and keys == TYPED + ["description"]):
            failures.append(f"{where}: value keys {keys}")
            return
        for key in ("readOnly", "store"):
            if metadata[key] is not row[key]:
                failures.append(f"{where}: {key} {metadata[key]} against {row[key]}")
        check_schema(schema, f"{where}: accessNodeType", failures)
    permissions = metadata["permissions"]
    if list(permissions) != ["read", "write"] or not all(isinstance(permissions[k], list) for k in permissions):
        failures.append(f"{where}: permissions {permissions}")


def main(arguments: list[str]) -> int:
    if len(arguments) != 1:
        print(__doc__)
        return 1
    with open(arguments[0], encoding="utf-8") as file:
        snapshot = json.load(file, object_pairs_hook=no_duplicates)
    failures: list[str] = []
    nodes = 0
    for definition, rows in snapshot["interfaces"].items():
        for row in rows:
            check_node(definition, row, failures)
            nodes += 1
    for name, text in snapshot["types"].items():
        try:
            check_schema(parse(text), f"type {name}", failures)
        except ValueError as error:
            failures.append(f"type {name}: no JSON: {error}")
    for name, text in snapshot["functions"].items():
        try:
            document = parse("{" + text + "}")
        except ValueError as error:
            failures.append(f"function {name}: no JSON: {error}")
            continue
        if list(document) != ["functionNodeType"]:
            failures.append(f"function {name}: holds {list(document)}")
            continue
        check_fragment(document["functionNodeType"], f"function {name}", failures)
    for failure in failures:
        print(failure)
    print(f"{nodes} nodes, {len(snapshot['types'])} types, {len(snapshot['functions'])} functions")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
