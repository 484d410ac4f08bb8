"""What every emitter reads besides its entity."""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

from ..describe import Describer
from ..model import TableSet


@dataclass
class EmitContext:
    tables: TableSet
    describer: Describer
    # Table file as read -> the name the banner shows. The banner must not
    # carry an absolute path: the text of a header would then depend on the
    # checkout, and every worktree would compile its own copy.
    sources: dict[str, str] = field(default_factory=dict)

    @classmethod
    def of(cls, tables: TableSet, root: Path | None = None) -> "EmitContext":
        sources = {}
        for name in tables.files:
            path = Path(name).resolve()
            try:
                sources[name] = path.relative_to(root.resolve()).as_posix() if root else path.name
            except ValueError:
                sources[name] = path.name
        return cls(tables, Describer(tables), sources)

    def source(self, file: str) -> str:
        return self.sources.get(file, Path(file).name)
