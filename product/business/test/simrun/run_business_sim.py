#!/usr/bin/env python3
"""Runs KxBusinessSimRun against the simulator process, by hand or as a test.

    run_business_sim.py --build BUILD [--root DIR] [--scenario unit-fg.json]

Starts mbsim with the scenario on the root ('temp', the default, for a fresh
temporary one), runs KxBusinessSimRun with KxRootDir and KxShmSimIrq set and
checks that the business object found the unit's boards valid and that its
checks of the measured values follow the simulator's measurement cycles:
the running stream's are checked, and with the stream paused (mbsimctl pause), five emitProcessValues raise the
count by exactly five. Exit code 1 on a failed check.
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "hwdriver", "test", "demo"))
from run_demo import CheckFailed, control, expect, simulator, terminate  # noqa: E402

EMISSIONS = 5


class SimRun:
    """KxBusinessSimRun and its request lines."""

    def __init__(self, build, root, irq):
        env = dict(os.environ, KxRootDir=root, KxShmSimIrq=irq)
        self.process = subprocess.Popen([os.path.join(build, "tests", "KxBusinessSimRun")], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)

    def line_starting(self, prefix):
        """The value after `prefix` of the first output line with it."""
        for line in self.process.stdout:
            print(line, end="")
            if line.startswith(prefix):
                return line[len(prefix):].strip()
        raise CheckFailed("KxBusinessSimRun ended without a line \"%s...\" (exit code %s)"
                          % (prefix, self.process.wait(timeout=30)))

    def count(self):
        self.process.stdin.write("count\n")
        self.process.stdin.flush()
        return int(self.line_starting("checks="))

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        rest, _ = self.process.communicate(timeout=60)
        print(rest, end="")
        return self.process.returncode


def wait_for_count(run, test, timeout):
    """The first count for which `test` holds, or the last one after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    count = run.count()
    while not test(count) and time.monotonic() < deadline:
        time.sleep(0.05)
        count = run.count()
    return count


def steady_count(run, timeout=10):
    """The count once it stayed the same for half a second (the records already
    under way are checked)."""
    deadline = time.monotonic() + timeout
    count = run.count()
    while time.monotonic() < deadline:
        time.sleep(0.5)
        again = run.count()
        if again == count:
            return count
        count = again
    raise CheckFailed("the count did not settle within %d s" % timeout)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", default="temp")
    parser.add_argument("--scenario", default="unit-fg.json")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    with simulator(build, args.root, args.scenario) as (root, printed):
        run = SimRun(build, root, printed["KxShmSimIrq"])
        try:
            valid = run.line_starting("hwConfigValid=")
            expect(valid == "true", "hwConfigValid is true, not %s" % valid)
            streamed = wait_for_count(run, lambda count: count > 0, 10)
            expect(streamed > 0, "the running stream's measurement cycles are checked")
            control(build, root, "pause")
            before = steady_count(run)
            print("checks with the stream paused: %d" % before)
            for _ in range(EMISSIONS):
                control(build, root, "emitProcessValues")
            after = wait_for_count(run, lambda count: count >= before + EMISSIONS, 10)
            # More would show late: give them the time to arrive.
            time.sleep(0.5)
            after = run.count()
            print("checks after %d emissions: %d" % (EMISSIONS, after))
            expect(after == before + EMISSIONS,
                   "%d emissions raise the count by %d, not %d" % (EMISSIONS, EMISSIONS, after - before))
            expect(run.quit() == 0, "KxBusinessSimRun exits with 0")
        except CheckFailed as failure:
            print("CHECK FAILED:", failure)
            return 1
        finally:
            if run.process.poll() is None:
                terminate(run.process, 30)
    print("checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
