#!/usr/bin/env python3
"""The plant of the simulator process through its control socket.

    run_plant.py --build BUILD [--root DIR] [--scenario unit-cde.json]

Starts mbsim with the scenario (from BUILD/tools/mbsim/scenarios) on the
sandbox root (default: a fresh temporary folder), and checks through
mbsimctl what a user does by hand: "help" lists the plant's commands,
"plantDump" lists the signals with their values, a value set with
"plantSet" and a fault set with "plantFault" show in the next dump, and
"plantClear" takes the fault away. Exit code 1 on a failed check.
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "product", "hwdriver", "test", "demo"))
from run_demo import CheckFailed, control, expect, start_simulator, terminate  # noqa: E402


def signal(dump, board, name):
    for entry in dump["signals"]:
        if entry["board"] == board and entry["name"] == name:
            return entry
    raise CheckFailed("plantDump lists no %s %s: %s" % (board, name, dump))


def check(build, root, scenario):
    sim, _ = start_simulator(build, root, scenario)
    try:
        commands = control(build, root, "help")["commands"]
        for name in ("plantSet", "plantFault", "plantClear", "plantEvent", "plantDump"):
            expect(any(c.split(" ")[0] == name for c in commands), "help lists %s: %s" % (name, commands))

        dump = control(build, root, "plantDump")
        expect(dump["ok"], "plantDump answers: %s" % dump)
        expect(signal(dump, "acb", "INTERLOCK_GR0_CNTR")["value"] == 1.0, "interlock input 0 closed at start")
        expect(signal(dump, "acb", "VDD_NT0")["value"] == 0.0, "the supply is off while its relay is")
        print("plantDump: %d signals at %d ms" % (len(dump["signals"]), dump["timeMs"]))

        control(build, root, "plantSet", "board=acb", "table=gpio", "channel=INTERLOCK_GR0_CNTR", "value:=0")
        expect(signal(control(build, root, "plantDump"), "acb", "INTERLOCK_GR0_CNTR")["value"] == 0.0,
               "plantSet opened interlock input 0")

        control(build, root, "plantFault", "board=amp 0.0", "table=adc", "channel=M5V_ADC_MESS", "kind=stuck",
                "value:=-3.0")
        entry = signal(control(build, root, "plantDump"), "amp 0.0", "M5V_ADC_MESS")
        expect(entry["value"] == -3.0 and entry["faults"] == [{"kind": "stuck", "value": -3.0}],
               "the stuck fault shows: %s" % entry)
        control(build, root, "plantClear")
        expect(signal(control(build, root, "plantDump"), "amp 0.0", "M5V_ADC_MESS")["faults"] == [],
               "plantClear took the fault away")

        try:
            control(build, root, "plantSet", "board=acb", "table=adc", "channel=VDD_NT9", "value:=1")
            raise CheckFailed("an unknown channel was taken")
        except CheckFailed as refused:
            expect('has no channel \\"VDD_NT9\\"' in str(refused), "an unknown channel is refused: %s" % refused)
        expect(control(build, root, "state")["ok"], "the simulator still serves")
    finally:
        terminate(sim, 20)
    expect(sim.returncode == 0, "mbsim ended with %s" % sim.returncode)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--root")
    parser.add_argument("--scenario", default="unit-cde.json")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    root = os.path.abspath(args.root) if args.root else tempfile.mkdtemp(prefix="kx-plant-")
    try:
        check(build, root, args.scenario)
    except CheckFailed as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if not args.root:
            shutil.rmtree(root, ignore_errors=True)
    print("plant checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
