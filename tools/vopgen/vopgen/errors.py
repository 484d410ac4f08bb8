"""Refusals of the table reader and its checks.

Every refusal names where it was found: the table file, the entity in it
(a type, function type, interface definition or component) and the row
inside the entity (a text, field, parameter, node or member). The reader
collects all refusals of a run so that one run reports every fault.
"""

from __future__ import annotations

from dataclasses import dataclass


@dataclass(frozen=True)
class Where:
    """A place in the tables; entity and row are empty where they do not apply."""

    file: str
    entity: str = ""
    row: str = ""

    def at(self, row: str) -> "Where":
        return Where(self.file, self.entity, row)

    def __str__(self) -> str:
        return ": ".join(part for part in (self.file, self.entity, self.row) if part)


@dataclass(frozen=True)
class Problem:
    where: Where
    message: str

    def __str__(self) -> str:
        return f"{self.where}: {self.message}"


class TableError(Exception):
    """The tables were refused; `problems` lists every refusal in the order found."""

    def __init__(self, problems: list[Problem]):
        self.problems = list(problems)
        super().__init__("\n".join(str(problem) for problem in self.problems))

    @property
    def messages(self) -> list[str]:
        return [str(problem) for problem in self.problems]


class Problems:
    """Collects refusals; `raise_if_any` ends a stage that found some."""

    def __init__(self) -> None:
        self.items: list[Problem] = []

    def add(self, where: Where, message: str) -> None:
        self.items.append(Problem(where, message))

    def __bool__(self) -> bool:
        return bool(self.items)

    def raise_if_any(self) -> None:
        if self.items:
            raise TableError(self.items)
