#!/usr/bin/env python3
"""Cross-check of the package's schema texts against the interface tables.

    schema_crosscheck.py TABLES SCHEMAS SAMPLES

TABLES is the folder of table files, SCHEMAS a file of lines
"<type name>\\t<schema text>" as the converters give them, SAMPLES the file
this writes: a JSON array of {"type", "text", "valid", "exactRefuses",
"case"}.

Every schema must parse as JSON without a repeated key and pass
Draft4Validator.check_schema. Then samples are derived from the table rows
(never from the schema texts): minimum and maximum valid, one step beyond
invalid; values on a decimal grid valid and off it invalid; "maxLength"
characters valid and one more invalid; N items valid and N-1, N+1 invalid;
a missing key, an extra key and a wrong-case enumeration text invalid.
jsonschema must give each sample the verdict the table implies. Numbers are
read and compared as decimal.Decimal, so the verdict on a decimal step is
exact; "exactRefuses" marks valid samples that an exact binary
floating-point "multipleOf" would refuse.

Exit status 0 when all agree, 1 with one line per disagreement, 2 when
python3-jsonschema is missing.
"""

from __future__ import annotations

import copy
import decimal
import json
import sys
from decimal import Decimal
from pathlib import Path

try:
    import jsonschema
except ImportError:
    print("the schema cross-check needs Debian's python3-jsonschema (apt-get install python3-jsonschema)")
    sys.exit(2)

ON_GRID = [Decimal("0.3"), Decimal("-31.58"), Decimal("9999.999"), Decimal("23.3"), Decimal("-0.7")]
EXTRA_KEY = "extraKeyNotInTable"


def no_duplicates(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"repeated key in {keys}")
    return dict(pairs)


class Tables:
    """The type rows of all table files, found by qualified or short name."""

    def __init__(self, folder: Path):
        self.types: dict[str, dict] = {}
        for path in sorted(folder.glob("*.json")):
            for row in json.loads(path.read_text(encoding="utf-8")).get("types", []):
                self.types[f'{row["ns"]}::{row["name"]}'] = row

    def find(self, name: str) -> tuple[str, dict]:
        if name in self.types:
            return name, self.types[name]
        matches = [qualified for qualified in self.types if qualified.rsplit("::", 1)[1] == name]
        if len(matches) != 1:
            raise KeyError(name)
        return matches[0], self.types[matches[0]]


PRIMITIVES = {"bool", "uint", "int", "decimal", "string"}


class Samples:
    """Derives the samples of one type from its table row."""

    def __init__(self, tables: Tables):
        self.tables = tables

    # -- the zero-risk valid value -------------------------------------------

    def base_plain(self, spec: dict):
        kind = spec["type"]
        if kind == "bool":
            return False
        if kind == "string":
            return ""
        if kind == "uint":
            return int(spec.get("min", "0"))
        if kind == "int":
            return int(spec.get("min", "0"))
        low = Decimal(spec.get("min", "0"))
        return low if low > 0 else max(Decimal(0), low)

    def base_spec(self, spec: dict):
        """A valid value of a row (with its dims or vector)."""
        if "dims" in spec:
            return self.filled(spec, spec["dims"])
        if spec.get("vector"):
            return [self.base_one(spec)]
        return self.base_one(spec)

    def filled(self, spec: dict, dims: list[int]):
        if not dims:
            return self.base_one(spec)
        return [self.filled(spec, dims[1:]) for _ in range(dims[0])]

    def base_one(self, spec: dict):
        if spec["type"] in PRIMITIVES:
            return self.base_plain(spec)
        return self.base_type(self.tables.find(spec["type"])[1])

    def base_type(self, row: dict):
        kind = row["kind"]
        if kind == "enum":
            return row["texts"][0]
        if kind == "struct":
            return {field["key"]: self.base_spec(field) for field in row["fields"]}
        element = dict(row["element"])
        if kind == "array":
            element["dims"] = row["dims"]
        else:
            element["vector"] = True
        return self.base_spec(element)

    # -- variations ------------------------------------------------------------

    def plain_cases(self, spec: dict):
        """(case, value, valid, exactRefuses) for one plain value."""
        kind = spec["type"]
        if kind == "string":
            if "maxLength" in spec:
                length = int(spec["maxLength"])
                yield "maxLength", "x" * length, True, False
                yield "maxLength + 1", "x" * (length + 1), False, False
            yield "number for text", 1, False, False
            return
        if kind == "bool":
            yield "true", True, True, False
            yield "text for flag", "true", False, False
            return
        if kind in ("uint", "int"):
            low = int(spec["min"]) if "min" in spec else (0 if kind == "uint" else None)
            high = int(spec["max"]) if "max" in spec else None
            if low is not None:
                yield "minimum", low, True, False
                yield "minimum - 1", low - 1, False, False
            else:
                yield "negative", -1, True, False
            if high is not None:
                yield "maximum", high, True, False
                yield "maximum + 1", high + 1, False, False
            else:
                yield "beyond 32 bits", 4294967296 + 7, True, False
            yield "not whole", (Decimal(low) if low is not None else Decimal(0)) + Decimal("0.5"), False, False
            return
        low = Decimal(spec["min"]) if "min" in spec else None
        high = Decimal(spec["max"]) if "max" in spec else None
        step = Decimal(spec["step"]) if "step" in spec else None
        beyond = step if step is not None else Decimal(1)
        if low is not None:
            yield "minimum", low, True, self.exact_refuses(low, step)
            yield "minimum - step", low - beyond, False, False
        if high is not None:
            yield "maximum", high, True, self.exact_refuses(high, step)
            yield "maximum + step", high + beyond, False, False
        if step is None:
            yield "fraction", Decimal("-12.345"), low is None or low <= Decimal("-12.345"), False
            return
        for value in ON_GRID:
            inside = (low is None or value >= low) and (high is None or value <= high)
            if not inside or value % step != 0:
                continue
            yield f"on the grid {value}", value, True, self.exact_refuses(value, step)
            off = value - step / 2 if low is None or value - step / 2 >= low else value + step / 2
            yield f"off the grid {off}", off, False, False

    @staticmethod
    def exact_refuses(value: Decimal, step) -> bool:
        if step is None:
            return False
        quotient = float(value) / float(step)
        return int(quotient) != quotient

    def spec_cases(self, spec: dict, base):
        """(case, value, valid, exactRefuses) of a row: its shape, then the
        variations of its first element or its single value."""
        if "dims" in spec:
            yield from self.array_cases(spec, spec["dims"], base)
            return
        if spec.get("vector"):
            yield "empty list", [], True, False
            for case, value, valid, exact in self.one_cases(spec, base[0]):
                yield f"[0] {case}", [value], valid, exact
            return
        yield from self.one_cases(spec, base)

    def array_cases(self, spec: dict, dims: list[int], base):
        count = dims[0]
        yield f"{count} - 1 items", base[:-1], False, False
        yield f"{count} + 1 items", base + [copy.deepcopy(base[0])], False, False
        inner = (lambda value: self.array_cases(spec, dims[1:], value)) if len(dims) > 1 else (
            lambda value: self.one_cases(spec, value)
        )
        for case, value, valid, exact in inner(base[0]):
            changed = copy.deepcopy(base)
            changed[0] = value
            yield f"[0] {case}", changed, valid, exact

    def one_cases(self, spec: dict, base):
        if spec["type"] in PRIMITIVES:
            yield from self.plain_cases(spec)
            return
        yield from self.type_cases(self.tables.find(spec["type"])[1], base)

    def type_cases(self, row: dict, base):
        kind = row["kind"]
        if kind == "enum":
            texts = row["texts"]
            yield "last text", texts[-1], True, False
            wrong = next((text.swapcase() for text in texts if text.swapcase() not in texts), None)
            if wrong is not None:
                yield f"wrong case {wrong}", wrong, False, False
            return
        if kind == "struct":
            keys = [field["key"] for field in row["fields"]]
            missing = {key: value for key, value in base.items() if key != keys[-1]}
            yield f'without "{keys[-1]}"', missing, False, False
            yield "extra key", {**base, EXTRA_KEY: 1}, False, False
            for field in row["fields"]:
                for case, value, valid, exact in self.spec_cases(field, base[field["key"]]):
                    yield f'"{field["key"]}" {case}', {**base, field["key"]: value}, valid, exact
            return
        element = dict(row["element"])
        if kind == "array":
            element["dims"] = row["dims"]
        else:
            element["vector"] = True
        yield from self.spec_cases(element, base)

    def of(self, name: str):
        _, row = self.tables.find(name)
        base = self.base_type(row)
        yield "table value", base, True, False
        yield from self.type_cases(row, base)


def to_text(value) -> str:
    """JSON text of a sample; decimals always with a point, so that the C++
    side reads them as reals and can tell them from integers."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, Decimal):
        text = format(value, "f")
        return text if "." in text else text + ".0"
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, list):
        return "[" + ",".join(to_text(item) for item in value) + "]"
    return "{" + ",".join(json.dumps(key) + ":" + to_text(item) for key, item in value.items()) + "}"


def main(arguments: list[str]) -> int:
    decimal.getcontext().prec = 50
    tables, schemas_path, samples_path = Tables(Path(arguments[0])), Path(arguments[1]), Path(arguments[2])
    failures: list[str] = []
    samples: list[dict] = []
    deriving = Samples(tables)
    schema_count = 0
    for line in schemas_path.read_text(encoding="utf-8").splitlines():
        name, text = line.split("\t", 1)
        schema_count += 1
        try:
            schema = json.loads(text, object_pairs_hook=no_duplicates, parse_float=Decimal)
            jsonschema.Draft4Validator.check_schema(schema)
        except (ValueError, jsonschema.SchemaError) as error:
            failures.append(f"{name}: schema refused: {error}")
            continue
        validator = jsonschema.Draft4Validator(schema)
        for case, value, valid, exact in deriving.of(name):
            sample = to_text(value)
            # Read back as the C++ side will read it.
            parsed = json.loads(sample, parse_float=Decimal)
            verdict = validator.is_valid(parsed)
            if verdict != valid:
                failures.append(f"{name}: {case}: jsonschema says {'valid' if verdict else 'invalid'}: {sample[:200]}")
            samples.append({"type": name, "case": case, "text": sample, "valid": verdict, "exactRefuses": exact})
    samples_path.write_text(json.dumps(samples, indent=0), encoding="utf-8")
    for failure in failures:
        print(failure)
    print(f"{schema_count} schemas, {len(samples)} samples")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
