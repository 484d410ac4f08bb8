"""Putting a generated tree on disk.

Only files whose text changed are rewritten, so make tools see unchanged
headers as unchanged and rebuild only what includes a changed one; files
the run did not produce are deleted, so a removed entity leaves no header
behind that an include could still find. Each file is replaced in one step.
"""

from __future__ import annotations

import os
from dataclasses import dataclass, field
from pathlib import Path

from .fmt import write_atomically

# Marks a folder as the generator's. A folder without it that holds files is
# refused, so that a mistyped --out never deletes someone else's files.
MARKER = ".vopgen-output"
MARKER_TEXT = "Written by tools/vopgen/vopgen.py generate; every other file here is deleted by the next run.\n"


class OutputFolderError(Exception):
    pass


@dataclass
class WriteReport:
    written: list[str] = field(default_factory=list)
    unchanged: list[str] = field(default_factory=list)
    deleted: list[str] = field(default_factory=list)


def write_tree(out: Path, files: dict[str, str]) -> WriteReport:
    out = Path(out)
    if out.exists() and not out.is_dir():
        raise OutputFolderError(f"{out}: not a folder")
    if out.is_dir() and not (out / MARKER).is_file() and any(out.iterdir()):
        raise OutputFolderError(f"{out}: holds files but no {MARKER}; refusing to write or delete there")
    out.mkdir(parents=True, exist_ok=True)
    report = WriteReport()
    wanted = dict(files)
    wanted[MARKER] = MARKER_TEXT
    for relative, text in sorted(wanted.items()):
        path = out / relative
        if path.is_file() and _read(path) == text:
            report.unchanged.append(relative)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        write_atomically(path, text)
        report.written.append(relative)
    for directory, folders, names in os.walk(out, topdown=False):
        for name in names:
            path = Path(directory) / name
            relative = path.relative_to(out).as_posix()
            if relative not in wanted:
                path.unlink()
                report.deleted.append(relative)
        for name in folders:
            folder = Path(directory) / name
            if not any(folder.iterdir()):
                folder.rmdir()
    report.deleted.sort()
    return report


def _read(path: Path) -> str | None:
    try:
        return path.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError):
        return None
