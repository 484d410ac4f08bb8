#!/usr/bin/env python3
"""Runs KxUnitDemo against the simulator process, by hand or as a test.

    run_unit_demo.py --build BUILD [--root DIR] [--gen old|new] [--scenario unit-cde.json]
                     [--rf on,off] [--pab-fault] [--check]
    run_unit_demo.py --build BUILD --system [--scenario unit-fg.json] [--rf on,off] [--check]
    run_unit_demo.py --build BUILD --suite

Starts mbsim with the scenario on the root ('temp', the default, for a fresh
temporary one), with --pab-fault makes every hardware access of PAB 0 answer
with its result bit cleared (mbsimctl addFault kind=resultBitZero, persistent)
before the demo starts, runs KxUnitDemo --gen ... --rf ... with KxRootDir and
KxShmSimIrq set, prints its output and the simulator's command log size and
stops the simulator.

With --check it also checks what no real-time window decides. A clean run:
RF on's commands up to its first time-limited check in order, RF off's up to
the supplies switched off, both sequences run to their ends and the unit off
at last. A PAB-fault run: the PAB relay command sent and refused, the
power-supply step failed, the whole off sequence run after it with the unit
off at last. The old generation's commands are read from the simulator's
command log, the new generation's from the demo's output, which prints the
simulator's command log in readable form step by step. Whether a time-limited check passed in real time is printed by
the demo, not checked here. --suite runs every scenario of the test, each on
a fresh root, with its checks. Exit code 1 on a failed check.

--system runs KxUnitDemo --system instead: the business object's system
master on the in-process simulator (the test clock, so RF on's and off's
verdicts are its own, not a real-time window's), without a simulator
process. Its checks: each request reached its state (SetRfOn true: the unit
on and I229 written; false: off and I230), the unit in the last request's
state at the end (off after on,off). --suite
runs it on both scenarios too.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "hwdriver", "test", "demo"))
from run_demo import CheckFailed, control, expect, simulator  # noqa: E402

MAJOR_ACB, MAJOR_PAB, MAJOR_AMP = 1, 2, 3
# GPIO outputs of the boards, each hardware access sets (flag, value) pairs
# from the start of its body. Counts bound the decoding to the GPIO part.
GPIO_COUNTS = {MAJOR_ACB: 188, MAJOR_PAB: 3}
AMP_GPIO_COUNTS = {4: 4, 3: 5}  # CDE main (type 4), CDE preamplifier (type 3)
ACB_POTI_OFFSET, ACB_POTI_ENTRY, ACB_POTIS = 431, 10, 3

# The module ports unmuted: the eight mute outputs of the ACB.
UNMUTE = ["acb gpio %d=0" % output for output in range(14, 22)]
# Aux5 of the ACB signals RF off (1) or on (0).
AUX5_RF_OFF = "acb gpio 8=1"
# RF on up to the PAB supply test of the main amplifiers' step: the ports
# unmuted; -6 V, then +6 V of both main amplifiers, PAB 0's supply
# potentiometer, its relay.
RF_ON_PREFIX = UNMUTE + [
    "amp 0.0 gpio 3=1", "amp 1.0 gpio 3=1",
    "amp 0.0 gpio 2=1", "amp 1.0 gpio 2=1",
    "acb poti 0=895",
    "pab 0 gpio 2=1",
]
# RF off up to the drains-off test after its 2 s: the preamplifier's RF-off
# signal, splitter and attenuator; the eight mute outputs; the main
# amplifiers off and their pre-driver potentiometers at 0; the preamplifier's
# module port off; Vdd0 and Vdd1 of both main amplifiers off; PAB 0's drain
# switch off.
RF_OFF_PREFIX = (
    ["amp 0.1 gpio 4=0", "amp 0.1 gpio 0=0", "amp 0.1 other"]
    + UNMUTE
    + ["amp 0.0 other", "amp 1.0 other", "amp 0.0 other", "amp 1.0 other"]
    + ["acb gpio 0=0"]
    + ["amp 0.0 gpio 0=1", "amp 1.0 gpio 0=1", "amp 0.0 gpio 1=1", "amp 1.0 gpio 1=1"]
    + ["pab 0 gpio 0=0"]
)
# Then, after the refused drain switch's retries if any, +6 V of both main
# amplifiers off and at last Aux5 at RF off; whether -6 V follows is the
# -5 V test's verdict in time.
RF_OFF_END = ["amp 0.0 gpio 2=0", "amp 1.0 gpio 2=0", AUX5_RF_OFF]

def body(command):
    return bytes.fromhex(command.get("body", ""))


def destination(command):
    """The (bus, module) of the first addressed module."""
    matrix = bytes.fromhex(command["header"]["destination"])
    for index, flag in enumerate(matrix):
        if flag:
            return index // 4, index % 4
    return None


def signature(command):
    """A hardware access as "<board> gpio <n>=<v>", "acb poti <n>=<v>" or
    "<board> other"; None for any other command."""
    if command.get("dataType") != 4 or "header" not in command:
        return None
    major = command["header"]["hwMajor"]
    place = destination(command)
    if place is None:
        return None
    if major == MAJOR_ACB:
        board = "acb"
        count = GPIO_COUNTS[MAJOR_ACB]
    elif major == MAJOR_PAB:
        board = "pab %d" % place[0]
        count = GPIO_COUNTS[MAJOR_PAB]
    elif major == MAJOR_AMP:
        board = "amp %d.%d" % place
        count = AMP_GPIO_COUNTS.get(command["header"]["hwMinor"], 0)
    else:
        return None
    data = body(command)
    sets = ["%d=%d" % (i, data[2 * i + 1]) for i in range(count) if 2 * i + 1 < len(data) and data[2 * i]]
    if sets:
        return "%s gpio %s" % (board, ",".join(sets))
    if major == MAJOR_ACB:
        for poti in range(ACB_POTIS):
            at = ACB_POTI_OFFSET + ACB_POTI_ENTRY * poti
            if len(data) >= at + 8 and int.from_bytes(data[at:at + 2], "little"):
                return "acb poti %d=%d" % (poti, int.from_bytes(data[at + 4:at + 8], "little"))
    return board + " other"


def find_run(signatures, expected, start=0):
    """The index at which `expected` follows without anything between among
    the hardware accesses from `start` on, or None."""
    for begin in range(start, len(signatures) - len(expected) + 1):
        if signatures[begin:begin + len(expected)] == expected:
            return begin
    return None


def in_order(signatures, expected, start=0):
    """The index after the last of `expected` found in this order (others
    may lie between) from `start` on, or None."""
    at = start
    for item in expected:
        try:
            at = signatures.index(item, at) + 1
        except ValueError:
            return None
    return at


def hardware_accesses(commands):
    return [s for s in (signature(c) for c in commands) if s is not None]


def check_off(output, signatures, start):
    off = find_run(signatures, RF_OFF_PREFIX, start)
    expect(off is not None, "after it, RF off up to its first time-limited check in order: %s" % RF_OFF_PREFIX)
    expect(in_order(signatures, RF_OFF_END, off + len(RF_OFF_PREFIX)) is not None,
           "then the supplies off and Aux5 at RF off: %s" % RF_OFF_END)
    last = [line for line in output.splitlines() if line.startswith("RF off ran to its end")]
    expect(last and last[-1].endswith("; unit state off"), "the unit is off after RF off: %s" % last)


def check(output, commands):
    expect("RF on ran to its end" in output, "the demo ran RF on to its end")
    expect("RF off ran to its end" in output, "the demo ran RF off to its end")
    signatures = hardware_accesses(commands)
    on = find_run(signatures, RF_ON_PREFIX)
    expect(on is not None, "the command log holds RF on up to its first time-limited check in order: %s"
           % RF_ON_PREFIX)
    check_off(output, signatures, on + len(RF_ON_PREFIX))


def check_pab_fault(output, commands):
    expect("pab 0: relayOn true -> false" in output, "the demo shows PAB 0's relay command refused")
    expect("step RfOnPowerSupplies: false" in output, "the power-supply step failed")
    expect("RF on failed: the whole off sequence" in output, "the demo switches off after the failed step")
    after = output.split("RF on failed: the whole off sequence", 1)[-1]
    for step in ("RfOffPreAmps", "RfOffMainAmps", "RfOffPowerSupplies"):
        expect("step %s:" % step in after, "the off sequence runs %s" % step)
    signatures = hardware_accesses(commands)
    on = find_run(signatures, RF_ON_PREFIX)
    expect(on is not None, "the command log holds RF on up to the refused PAB relay: %s" % RF_ON_PREFIX)
    check_off(output, signatures, on + len(RF_ON_PREFIX))


def run(build, root, gen, scenario, rf, pab_fault, checked):
    """One demo against a simulator of its own; 0, or 1 on a failed check."""
    with simulator(build, root, scenario) as (root, printed):
        if pab_fault:
            control(build, root, "addFault", "kind=resultBitZero", "board=pab 0", "persistent=true")
        env = dict(os.environ, KxRootDir=root, KxShmSimIrq=printed["KxShmSimIrq"])
        demo = subprocess.run([os.path.join(build, "tests", "KxUnitDemo"), "--gen", gen, "--rf", rf],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        print(demo.stdout, end="")
        commands = control(build, root, "commandLog")["commands"]
        print("simulator command log: %d commands" % len(commands))
        if not checked:
            return demo.returncode
        try:
            expect(demo.returncode == 0, "the demo exits with 0, not %s" % demo.returncode)
            CHECKS[(gen, pab_fault)](demo.stdout, commands)
        except CheckFailed as failure:
            if gen == "old":
                print("hardware accesses:", hardware_accesses(commands))
            print("CHECK FAILED:", failure)
            return 1
    print("checks passed")
    return 0


# The new generation's commands as the demo prints them. RF on up to the
# supplies' drain-voltage test of the main amplifiers' step: the ports
# unmuted, the main amplifier's gate voltage for RF control, PAB 0's supply
# potentiometer and its relay.
FG_UNMUTE = ["acb: gpio %d=0" % output for output in range(14, 22)]
FG_ON_PREFIX = FG_UNMUTE + ["amp 3.0: zeroGate=0", "acb: poti NT0=895", "pab 0: relay=1"]
# RF off: the main amplifiers' step begins with the ports unmuted; the
# supplies' step switches PAB 0's relay off, the gate voltage off and Aux5
# to RF off.
FG_OFF_SUPPLIES = ["pab 0: relay=0", "amp 3.0: zeroGate=1", "acb: gpio 8=1"]


def sequences(output):
    """The demo's sequences in order: (name, [(step, result, [lines])])."""
    runs = []
    for line in output.splitlines():
        if line in ("RF on", "RF off"):
            runs.append((line[3:], []))
        elif runs and line.startswith("  step "):
            name, rest = line[len("  step "):].split(": ", 1)
            runs[-1][1].append((name, rest.startswith("true"), []))
        elif runs and runs[-1][1] and line.startswith("    "):
            runs[-1][1][-1][2].append(line.strip())
    return runs


def ordered(lines, expected):
    return in_order(lines, expected) is not None


def check_new_off(output, runs):
    off = [steps for name, steps in runs if name == "off"]
    expect(off, "the demo ran RF off")
    steps = dict((step, lines) for step, _, lines in off[0])
    expect(list(steps) == ["offStep1", "offStep2", "offStep3"], "RF off ran every step: %s" % list(steps))
    expect(steps["offStep2"][:len(FG_UNMUTE)] == FG_UNMUTE, "the main amplifiers' off step unmutes the ports first")
    expect(ordered(steps["offStep3"], FG_OFF_SUPPLIES), "the supplies' off step: %s" % FG_OFF_SUPPLIES)
    last = [line for line in output.splitlines() if line.startswith("RF off ran to its end")]
    expect(last and last[-1].endswith("; unit state off"), "the unit is off after RF off: %s" % last)


def check_new(output, commands):
    expect(commands, "the simulator logged the demo's commands")
    runs = sequences(output)
    expect(runs and runs[0][0] == "on" and runs[0][1], "the demo ran RF on")
    step, _, lines = runs[0][1][0]
    expect(step == "onStep1" and lines[:len(FG_ON_PREFIX)] == FG_ON_PREFIX,
           "RF on up to its first time-limited check in order: %s, not %s" % (FG_ON_PREFIX, lines))
    expect("RF on ran to its end" in output, "the demo ran RF on to its end")
    check_new_off(output, runs)


def check_new_pab_fault(output, commands):
    expect(commands, "the simulator logged the demo's commands")
    runs = sequences(output)
    expect(runs and runs[0][0] == "on" and runs[0][1], "the demo ran RF on")
    expect([(step, ok) for step, ok, _ in runs[0][1]] == [("onStep1", False)], "the power-supply step failed")
    expect(runs[0][1][0][2][:len(FG_ON_PREFIX)] == FG_ON_PREFIX, "the PAB relay command was sent: %s" % FG_ON_PREFIX)
    expect("E82 unit=0" in output, "the refused relay is the PAB's entry")
    expect("RF on failed: the whole off sequence" in output, "the demo switches off after the failed step")
    check_new_off(output, runs)


CHECKS = {("old", False): check, ("old", True): check_pab_fault,
          ("new", False): check_new, ("new", True): check_new_pab_fault}

def system_requests(output):
    """The demo's requests in order: (request line, [entry texts])."""
    requests = []
    for line in output.splitlines():
        if line.startswith("SetRfOn "):
            requests.append((line, []))
        elif requests and line.startswith("  ") and " logbook: " in line:
            requests[-1][1].append(line.split(" logbook: ", 1)[1])
    return requests


def check_system(output, rf):
    requests = system_requests(output)
    expect(len(requests) == len(rf), "the demo sent every request: %s" % [line for line, _ in requests])
    for want, (line, entries) in zip(rf, requests):
        on = want == "on"
        expect(line.startswith("SetRfOn %s: done" % ("true" if on else "false"))
               and (", unit state %s," % want) in line, "the unit is %s after the request: %s" % (want, line))
        entry = "I229" if on else "I230"
        expect(any(text.startswith(entry) for text in entries), "%s written after it: %s" % (entry, entries))
    last = [line for line in output.splitlines() if line.startswith("system run ended")]
    final = rf[-1] if rf else "off"
    expect(last and last[-1].startswith("system run ended: unit state %s," % final),
           "the unit is %s at last: %s" % (final, last))


def run_system(build, scenario, rf, checked):
    """The demo through the system master in process; 0, or 1 on a failed
    check."""
    env = dict(os.environ)
    for name in ("KxRootDir", "KxShmSimIrq"):
        env.pop(name, None)
    demo = subprocess.run([os.path.join(build, "tests", "KxUnitDemo"), "--system", "--scenario",
                           scenario[:-len(".json")] if scenario.endswith(".json") else scenario, "--rf", rf],
                          cwd=build, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=120)
    print(demo.stdout, end="")
    if not checked:
        return demo.returncode
    try:
        expect(demo.returncode == 0, "the demo exits with 0, not %s" % demo.returncode)
        check_system(demo.stdout, rf.split(","))
    except CheckFailed as failure:
        print("CHECK FAILED:", failure)
        return 1
    print("checks passed")
    return 0


# The runs of the test: generation, scenario, PAB fault.
SUITE = [
    ("new", "unit-fg.json", False),
    ("old", "unit-cde.json", False),
    ("new", "unit-fg.json", True),
    ("old", "unit-cde.json", True),
]
# The runs through the system master, in process.
SYSTEM_SUITE = ["unit-fg.json", "unit-cde.json"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", default="temp")
    parser.add_argument("--gen", default="old", choices=["old", "new"])
    parser.add_argument("--scenario", default="unit-cde.json")
    parser.add_argument("--rf", default="on,off")
    parser.add_argument("--pab-fault", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--system", action="store_true")
    parser.add_argument("--suite", action="store_true")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    if args.system and not args.suite:
        return run_system(build, args.scenario, args.rf, args.check)
    if not args.suite:
        return run(build, args.root, args.gen, args.scenario, args.rf, args.pab_fault, args.check)
    failed = []
    for gen, scenario, pab_fault in SUITE:
        name = "%s %s%s" % (gen, scenario, " with the PAB fault" if pab_fault else "")
        print("=== %s" % name)
        if run(build, "temp", gen, scenario, "on,off", pab_fault, True) != 0:
            failed.append(name)
    for scenario in SYSTEM_SUITE:
        name = "system %s" % scenario
        print("=== %s" % name)
        if run_system(build, scenario, "on,off", True) != 0:
            failed.append(name)
    if failed:
        print("FAILED:", failed)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
