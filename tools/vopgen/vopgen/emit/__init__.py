"""C++ emitters: one module per kind of entity, each giving the files of one
entity as {path below gen/include: text}.

`emit_type` is the one dispatch. A kind without an emitter yet gives no
files: its headers are still written by hand under interfaces/vop/include.
Function types have one emitter (`functions`), which also gives the
out-of-line sources. An emitter raises `EmitRefused` for a row it cannot
express.
"""

from __future__ import annotations

from typing import Callable

from ..model import TypeDef
from . import enums, functions, lists, structs
from .context import EmitContext
from .cxxtypes import EmitRefused

Files = dict[str, str]

TYPE_EMITTERS: dict[str, Callable[[TypeDef, EmitContext], Files]] = {
    "enum": enums.emit,
    "struct": structs.emit,
    "array": lists.emit,
    "vector": lists.emit,
}


def emit_type(entity: TypeDef, context: EmitContext) -> Files:
    emitter = TYPE_EMITTERS.get(entity.kind)
    return emitter(entity, context) if emitter is not None else {}


__all__ = ["EmitContext", "EmitRefused", "Files", "TYPE_EMITTERS", "emit_type", "functions"]
