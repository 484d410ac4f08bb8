"""Components: the class `<Name>` on `tarvel::zol::Component` holding its
interfaces by value, in member order.

The header (TarvelVop/component/<ns path>/<Name>.h) includes the members'
interface headers and Component.h (Boost.Signals2): only process sources
include it. The source (src/<area>/<ns path>/<Name>.cpp) is compiled into
the area library.

Construction: the base `tarvel::zol::Component(transport, name)` first;
then each member in order, a provided one named the component name and
its suffix, a required one named what the bindings give for its key; the
key is looked up right before that member is built, so a missing key is
reported after the members before it were built (and they are destroyed
again). Only when every member exists, `Component::add` for each in order.
The destructor calls `Component::remove` for each member, the last first,
before the members go: the component's directory and a running data
distribution must never hold a destroyed interface.
"""

from __future__ import annotations

from ..model import ROOT_NAMESPACE, Component, Member, ns_path
from . import cxx
from .context import EmitContext

BASE = "tarvel::zol::Component"


def source_path(area: str, component: Component) -> str:
    """Below gen/."""
    return f"src/{area}/{ns_path(component.ns)}/{component.name}.cpp"


def _member_class(member: Member) -> str:
    target = member.target
    assert target is not None
    return f"::{ROOT_NAMESPACE}::{target.ns}::{member.interface_class}"


def _member_header(member: Member) -> str:
    target = member.target
    assert target is not None
    return target.required_header if member.alias else target.provided_header


def header(component: Component, context: EmitContext) -> str:
    i = cxx.INDENT
    provided = [member for member in component.members if not member.alias]
    required = [member for member in component.members if member.alias]
    lines = []
    for member in component.members:
        where = f'"<component>{member.suffix}"' if not member.alias else f'what "{member.binding}" is bound to'
        lines.append(f"{i}/// {where}\n{i}{_member_class(member)} {member.member};\n")
    if required:
        members = (
            f"/// The component {component.name}: {len(provided)} provided interfaces named after\n"
            f"/// the component, then {len(required)} required ones named by the bindings;\n"
        )
    else:
        members = (
            f"/// The component {component.name}: {len(provided)} provided interfaces named after\n"
            f"/// the component; it requires nothing, so the bindings are not used;\n"
        )
    about = (
        members + f"/// held by value and registered in member order.\n"
        f"///\n"
        f"/// Threads: built and destroyed on one thread; everything else is the\n"
        f"/// base's and the interfaces'.\n"
    )
    body = cxx.namespace(
        component.ns,
        f"{about}class {component.name} : public {BASE}\n{{\npublic:\n"
        f"{i}/// Builds the members in order, each required member's binding looked up\n"
        f"{i}/// right before it is built, then adds them all to the component in\n"
        f"{i}/// order. tarvel::system::LogicError \"binding not found for interface\n"
        f"{i}/// '<key>'\" for a missing key: the members built so far are destroyed\n"
        f"{i}/// again, the last first, and nothing was added. The back end's failures\n"
        f"{i}/// propagate the same way.\n"
        f"{i}{component.name}(std::shared_ptr<tarvel::commframework::ITransport> transport,\n"
        f"{i}{' ' * (len(component.name) + 1)}const std::string& componentName, const tarvel::zol::BindingInfo& bindings);\n\n"
        f"{i}/// Removes every member from the component, the last first; then the\n"
        f"{i}/// members go, the last first, then the base.\n"
        f"{i}~{component.name}() override;\n\n"
        + "\n".join(lines)
        + "};\n",
    )
    return cxx.header(
        context.source(component.file),
        [
            [cxx.system_include("memory"), cxx.system_include("string")],
            [cxx.own_include("tarvel/zol/BindingInfo.h"), cxx.own_include("tarvel/zol/Component.h")],
            [cxx.own_include(_member_header(member)) for member in component.members],
        ],
        body,
    )


def source(component: Component, context: EmitContext) -> str:
    i = cxx.INDENT
    name = component.name
    inits = [f"{BASE}(transport, componentName)"]
    for member in component.members:
        if member.alias:
            inits.append(f'{member.member}(transport, bindings.getBindingForInterface("{member.binding}"))')
        else:
            inits.append(f'{member.member}(transport, componentName + "{member.suffix}")')
    adds = "".join(f"{i}{BASE}::add({member.member});\n" for member in component.members)
    removes = "".join(f"{i}{BASE}::remove({member.member});\n" for member in reversed(component.members))
    head = f"{name}::{name}("
    # A component that requires nothing takes the bindings and leaves them.
    bindings = " bindings" if any(member.alias for member in component.members) else ""
    definitions = (
        f"{head}std::shared_ptr<tarvel::commframework::ITransport> transport,\n"
        f"{' ' * len(head)}const std::string& componentName, const tarvel::zol::BindingInfo&{bindings})\n"
        f"{i}: " + f"\n{i}, ".join(inits) + "\n{\n" + adds + "}\n\n"
        f"{name}::~{name}()\n{{\n{removes}}}\n"
    )
    text = cxx.banner(context.source(component.file)) + "\n"
    text += f"#include {cxx.own_include(component.header)}\n\n"
    text += cxx.namespace(component.ns, definitions)
    return text


def emit(component: Component, context: EmitContext) -> dict[str, str]:
    """The header, below include/."""
    return {component.header: header(component, context)}


__all__ = ["emit", "source", "source_path"]
