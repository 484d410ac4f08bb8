#!/usr/bin/env python3
"""The interface generator: definition tables in, texts and code out.

    vopgen.py check [PATH ...]        read and check a set of tables
    vopgen.py fmt [--check] [PATH ...]
                                      rewrite tables in their canonical layout;
                                      with --check only report the ones that
                                      are not (exit status 1)
    vopgen.py generate --tables PATH ... --out DIR
                                      write the generated tree (headers and
                                      vop_outputs.cmake) into DIR, rewriting
                                      only changed files and deleting every
                                      file the run did not produce
    vopgen.py registry --tables PATH ... --out FILE [--interfaces-out FILE]
                                      write the test-only header that names
                                      every type with a converter (and the
                                      one that visits every interface class)
    vopgen.py snapshot (--update | --check) [--tables PATH ...] [--snapshot FILE]
                                      rewrite the wire snapshot (every node's
                                      metadata, every schema and function
                                      fragment), or compare it with the
                                      tables and show the difference

PATH is a table file or a folder of them (its *.json files); the default is
the package's tables, interfaces/vop/tables. Refusals name file, entity and
row, one per line, and end the run with exit status 1.
"""

from __future__ import annotations

import argparse
import difflib
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vopgen.errors import TableError  # noqa: E402
from vopgen.fmt import canonical, write_atomically  # noqa: E402
from vopgen.loader import load, read_sources  # noqa: E402

TOOL = Path(__file__).resolve().parent
REPO = TOOL.parents[1]
DEFAULT_TABLES = REPO / "interfaces" / "vop" / "tables"
DEFAULT_SNAPSHOT = REPO / "interfaces" / "vop" / "test" / "wire-snapshot.json"


def _sources(paths: list[str]) -> list[tuple[str, str]]:
    try:
        sources = read_sources(paths or [DEFAULT_TABLES])
    except OSError as error:
        raise SystemExit(f"vopgen: {error}")
    if not sources:
        raise SystemExit(f"vopgen: no table files in {' '.join(paths) or DEFAULT_TABLES}")
    return sources


def _report(error: TableError) -> int:
    for message in error.messages:
        print(message, file=sys.stderr)
    return 1


def command_check(arguments: argparse.Namespace) -> int:
    try:
        tables = load(_sources(arguments.paths))
    except TableError as error:
        return _report(error)
    print(
        f"{len(tables.files)} files: {len(tables.types)} types, {len(tables.functions)} function types, "
        f"{len(tables.interfaces)} interface definitions, {len(tables.components)} components"
    )
    return 0


def command_fmt(arguments: argparse.Namespace) -> int:
    results = []
    problems = []
    for name, text in _sources(arguments.paths):
        try:
            results.append((name, text, canonical(name, text)))
        except TableError as error:
            problems.extend(error.problems)
    if problems:
        # Nothing is rewritten while any file fails to read.
        return _report(TableError(problems))
    differing = [(name, text, wanted) for name, text, wanted in results if text != wanted]
    if arguments.check:
        for name, text, wanted in differing:
            print(f"{name}: not in canonical layout (run vopgen.py fmt)", file=sys.stderr)
            diff = difflib.unified_diff(
                text.splitlines(keepends=True), wanted.splitlines(keepends=True), name, name + " (canonical)"
            )
            sys.stderr.writelines(list(diff)[:40])
        return 1 if differing else 0
    for name, _, wanted in differing:
        write_atomically(Path(name), wanted)
        print(f"rewrote {name}")
    return 0


def generator_files() -> list[str]:
    """This program and the modules of its package that are loaded, relative
    to the source tree: the files whose change can change the output."""
    files = {Path(__file__).resolve()}
    for module in list(sys.modules.values()):
        name = getattr(module, "__file__", None)
        if name and Path(name).resolve().is_relative_to(TOOL / "vopgen"):
            files.add(Path(name).resolve())
    return sorted(file.relative_to(REPO).as_posix() for file in files)


def command_generate(arguments: argparse.Namespace) -> int:
    from vopgen.generate import generate
    from vopgen.outtree import OutputFolderError, write_tree

    try:
        tables = load(_sources(arguments.tables))
        files = generate(tables, REPO, generator_files())
    except TableError as error:
        return _report(error)
    try:
        report = write_tree(Path(arguments.out), files)
    except (OutputFolderError, OSError) as error:
        print(f"vopgen: {error}", file=sys.stderr)
        return 1
    print(
        f"vopgen: {len(files)} files in {arguments.out}: {len(report.written)} written, "
        f"{len(report.deleted)} deleted"
    )
    return 0


def command_registry(arguments: argparse.Namespace) -> int:
    from vopgen.emit import registry

    try:
        tables = load(_sources(arguments.tables))
    except TableError as error:
        return _report(error)
    out = Path(arguments.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    # Written every time: the build runs this only when an input changed.
    write_atomically(out, registry.emit(tables, "the interface tables"))
    if arguments.interfaces_out:
        interfaces = Path(arguments.interfaces_out)
        interfaces.parent.mkdir(parents=True, exist_ok=True)
        write_atomically(interfaces, registry.emit_interfaces(tables, "the interface tables"))
    return 0


def command_snapshot(arguments: argparse.Namespace) -> int:
    from vopgen import snapshot

    try:
        tables = load(_sources(arguments.tables or []))
    except TableError as error:
        return _report(error)
    path = Path(arguments.snapshot)
    wanted = snapshot.text(tables)
    try:
        current = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        current = ""
    if arguments.update:
        if current != wanted:
            write_atomically(path, wanted)
            print(f"rewrote {path}")
        return 0
    if current == wanted:
        return 0
    print(f"{path}: the wire differs from the snapshot (review, then run vopgen.py snapshot --update)", file=sys.stderr)
    diff = difflib.unified_diff(
        current.splitlines(keepends=True), wanted.splitlines(keepends=True), f"{path} (committed)", f"{path} (tables)"
    )
    sys.stderr.writelines(diff)
    return 1


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="vopgen.py", description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    check = commands.add_parser("check", help="read and check a set of tables")
    check.add_argument("paths", nargs="*", metavar="PATH")
    check.set_defaults(run=command_check)
    fmt = commands.add_parser("fmt", help="rewrite tables in their canonical layout")
    fmt.add_argument("--check", action="store_true", help="only report tables that are not canonical")
    fmt.add_argument("paths", nargs="*", metavar="PATH")
    fmt.set_defaults(run=command_fmt)
    gen = commands.add_parser("generate", help="write the generated tree")
    gen.add_argument("--tables", nargs="+", required=True, metavar="PATH", help="table files or folders")
    gen.add_argument("--out", required=True, metavar="DIR", help="the generated tree, owned by the generator")
    gen.set_defaults(run=command_generate)
    reg = commands.add_parser("registry", help="write the test-only type registry header")
    reg.add_argument("--tables", nargs="+", required=True, metavar="PATH", help="table files or folders")
    reg.add_argument("--out", required=True, metavar="FILE", help="the header to write")
    reg.add_argument("--interfaces-out", metavar="FILE", help="also write the test-only interface registry")
    reg.set_defaults(run=command_registry)

    snap = commands.add_parser("snapshot", help="rewrite or check the wire snapshot")
    mode = snap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--update", action="store_true", help="rewrite the snapshot from the tables")
    mode.add_argument("--check", action="store_true", help="exit 1 and show the difference when it is not current")
    snap.add_argument("--tables", nargs="+", metavar="PATH", help="table files or folders")
    snap.add_argument("--snapshot", default=str(DEFAULT_SNAPSHOT), metavar="FILE", help="the snapshot file")
    snap.set_defaults(run=command_snapshot)

    arguments = parser.parse_args(argv)
    return arguments.run(arguments)


if __name__ == "__main__":
    sys.exit(main())
