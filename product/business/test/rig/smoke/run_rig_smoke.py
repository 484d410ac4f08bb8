#!/usr/bin/env python3
"""Runs the unit rig's smoke test against the simulator process.

    run_rig_smoke.py --build BUILD [--root DIR] [--scenario unit-cde.json]

Starts mbsim with the scenario on the root ('temp', the default, for a fresh
temporary one), runs KxUnitRigSmoke with KxRootDir and KxShmSimIrq set and
checks that it succeeded and that the simulator's command log holds the
ACB access that switched both RF inhibit outputs on. Exit code 1 on a failed
check.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "..", "hwdriver", "test", "demo"))
from run_demo import CheckFailed, control, expect, output_set, simulator  # noqa: E402

RF_INHIBIT_OUTPUTS = (47, 48)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", default="temp")
    parser.add_argument("--scenario", default="unit-cde.json")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    with simulator(build, args.root, args.scenario) as (root, printed):
        try:
            env = dict(os.environ, KxRootDir=root, KxShmSimIrq=printed["KxShmSimIrq"])
            smoke = subprocess.run([os.path.join(build, "tests", "KxUnitRigSmoke")], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
            print(smoke.stdout, end="")
            commands = control(build, root, "commandLog")["commands"]
            print("simulator command log: %d commands" % len(commands))
            expect(smoke.returncode == 0, "the smoke test exits with 0, not %s" % smoke.returncode)
            expect("rfInhibit true: true" in smoke.stdout, "the ACB output answered true")
            expect("rails reached the ACB inputs" in smoke.stdout, "the rails reached the ACB inputs")
            expect(any(all(output_set(c, o) for o in RF_INHIBIT_OUTPUTS) for c in commands),
                   "an ACB access switched outputs %s on" % (RF_INHIBIT_OUTPUTS,))
        except CheckFailed as failure:
            print("CHECK FAILED:", failure)
            return 1
    print("checks passed")
    return 0

if __name__ == "__main__":
    sys.exit(main())
