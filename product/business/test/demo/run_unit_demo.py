#!/usr/bin/env python3
"""Runs KxUnitDemo against the simulator process, by hand or as a test.

    run_unit_demo.py --build BUILD [--root DIR] [--scenario unit-cde.json]
                     [--rf on,off] [--check]

Starts mbsim with the scenario on the root ('temp', the default, for a fresh
temporary one), runs KxUnitDemo --gen old --rf ... with KxRootDir and
KxShmSimIrq set, prints its output and stops the simulator. With --check it
also checks what no real-time window decides: that the demo ran both
sequences to their ends, and that the simulator's command log holds the
commands of RF on and of RF off up to their first time-limited check, in
order. Whether a time-limited check passed in real time is printed by the
demo, not checked here. Exit code 1 on a failed check.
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

# RF on up to the PAB supply test of step 2: -6 V, then +6 V of both main
# amplifiers, PAB 0's supply potentiometer, its relay.
RF_ON_PREFIX = [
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
    + ["acb gpio %d=0" % output for output in range(14, 22)]
    + ["amp 0.0 other", "amp 1.0 other", "amp 0.0 other", "amp 1.0 other"]
    + ["acb gpio 0=0"]
    + ["amp 0.0 gpio 0=1", "amp 1.0 gpio 0=1", "amp 0.0 gpio 1=1", "amp 1.0 gpio 1=1"]
    + ["pab 0 gpio 0=0"]
)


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


def check(output, commands):
    expect("RF on ran to its end" in output, "the demo ran RF on to its end")
    expect("RF off ran to its end" in output, "the demo ran RF off to its end")
    signatures = [s for s in (signature(c) for c in commands) if s is not None]
    on = find_run(signatures, RF_ON_PREFIX)
    expect(on is not None, "the command log holds RF on up to its first time-limited check in order: %s"
           % RF_ON_PREFIX)
    off = find_run(signatures, RF_OFF_PREFIX, on + len(RF_ON_PREFIX))
    expect(off is not None, "after it, RF off up to its first time-limited check in order: %s" % RF_OFF_PREFIX)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", default="temp")
    parser.add_argument("--scenario", default="unit-cde.json")
    parser.add_argument("--rf", default="on,off")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    with simulator(build, args.root, args.scenario) as (root, printed):
        env = dict(os.environ, KxRootDir=root, KxShmSimIrq=printed["KxShmSimIrq"])
        demo = subprocess.run([os.path.join(build, "tests", "KxUnitDemo"), "--gen", "old", "--rf", args.rf],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        print(demo.stdout, end="")
        commands = control(build, root, "commandLog")["commands"]
        print("simulator command log: %d commands" % len(commands))
        if not args.check:
            return demo.returncode
        try:
            expect(demo.returncode == 0, "the demo exits with 0, not %s" % demo.returncode)
            check(demo.stdout, commands)
        except CheckFailed as failure:
            print("hardware accesses:", [s for s in (signature(c) for c in commands) if s is not None])
            print("CHECK FAILED:", failure)
            return 1
    print("checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
