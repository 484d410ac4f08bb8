#!/usr/bin/env python3
"""Runs KxHwDriverDemo against the simulator process, by hand or as a test.

    run_demo.py --build BUILD [--root DIR] [--scenario unit-full.json]
                [--run-seconds N | --sigterm | --corrupt] [--switch BUS.MODULE]
                [--check full|damaged|corrupt]

Starts mbsim on the sandbox root (default /tmp/kx) with the scenario from
BUILD/tools/mbsim/scenarios, runs the demo with KxRootDir and KxShmSimIrq
set, prints its output and the simulator's command log (mbsimctl
commandLog), and stops the simulator. With --check it also checks what the
demo printed and the order of the start-up traffic; exit code 1 on a
failed check.

--corrupt writes one corrupt ring state after the other into the region
through mbsimctl while the demo runs (with a debug "ping" every 200 ms):
the demo must log each, keep running and get both rings back once the
simulator's faults are cleared; SIGTERM ends it.
"""

import argparse
import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

MAJOR_ACB, MAJOR_PAB, MAJOR_AMP, MAJOR_PD = 1, 2, 3, 4
HEADER = 37
WATCHDOG_OUTPUT = 181


class CheckFailed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise CheckFailed(what)


def start_simulator(build, root, scenario):
    argv = [os.path.join(build, "bin", "mbsim"), "--root", root, "--scenario",
            os.path.join(build, "tools", "mbsim", "scenarios", scenario),
            "--control", os.path.join(root, "run", "mbsim.ctl")]
    sim = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    printed = {}
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        line = sim.stdout.readline()
        if not line:
            break
        if "=" in line:
            key, value = line.strip().split("=", 1)
            printed[key] = value
        if "control socket" in line:
            return sim, printed
    sim.kill()
    raise CheckFailed("mbsim did not start: " + sim.stderr.read())


def terminate(process, timeout):
    """SIGTERM, and SIGKILL when it is not gone within `timeout` seconds."""
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


@contextlib.contextmanager
def simulator(build, root, scenario):
    """mbsim with `scenario` on `root` ('temp' for a fresh temporary one,
    removed afterwards); yields the root and what the simulator printed."""
    temporary = root == "temp"
    root = tempfile.mkdtemp(prefix="kxdemo-") if temporary else os.path.abspath(root)
    os.makedirs(root, exist_ok=True)
    sim, printed = start_simulator(build, root, scenario)
    try:
        yield root, printed
    finally:
        terminate(sim, 30)
        if temporary:
            shutil.rmtree(root, ignore_errors=True)


def control(build, root, *request):
    out = subprocess.run([os.path.join(build, "bin", "mbsimctl"), "--control",
                          os.path.join(root, "run", "mbsim.ctl")] + list(request),
                         capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise CheckFailed("mbsimctl %s failed: %s%s" % (request, out.stdout, out.stderr))
    return json.loads(out.stdout)


def run_demo(build, root, irq, args):
    env = dict(os.environ, KxRootDir=root, KxShmSimIrq=irq)
    argv = [os.path.join(build, "tests", "KxHwDriverDemo")]
    if args.switch:
        argv += ["--switch", args.switch]
    if args.sigterm:
        # Runs until told to stop: SIGTERM once the values were printed.
        demo = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = demo.stdout.readline()
            if not line:
                break
            lines.append(line)
            if line.startswith("mainamp") and "state:" in line and not args.switch or \
                    args.switch and " operate: " in line:
                break
        demo.send_signal(signal.SIGTERM)
        rest, _ = demo.communicate(timeout=60)
        return demo.returncode, "".join(lines) + rest
    argv += ["--run-seconds", str(args.run_seconds)]
    out = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         timeout=args.run_seconds + 60)
    return out.returncode, out.stdout


# Corrupt ring states: the mbsimctl request, the ring that goes wrong and the
# line the Linux side logs for it.
CORRUPT_CASES = [
    (["addFault", "kind=writeIndexBeyond", "ring=status"], "status",
     "status ring: write index 10001 lies outside the ring of 10000 buffers"),
    (["addFault", "kind=writeIndexBeyond", "ring=ack", "value=4294967295"], "ack",
     "ack ring: write index 4294967295 lies outside the ring of 500 buffers"),
    (["addFault", "kind=writeIndexToZero", "ring=status"], "status", "status ring: write index went back to 0"),
    (["addFault", "kind=writeIndexToZero", "ring=ack"], "ack", "ack ring: write index went back to 0"),
    (["addFault", "kind=corruptAddress", "ring=status"], "status", "status ring: address entry of buffer"),
    (["addFault", "kind=corruptAddress", "ring=cmd"], "cmd", "cmd ring: address entry of buffer"),
    (["addFault", "kind=endlessLogText"], "status", "Log text without its last part grew beyond 65536 bytes"),
]


class Output:
    """The demo's output lines, read on a thread of their own."""

    def __init__(self, stream):
        self.lines = []
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            with self.changed:
                self.lines.append(line)
                self.changed.notify_all()

    def mark(self):
        with self.changed:
            return len(self.lines)

    def wait_for(self, test, since=0, timeout=15):
        """The first line from `since` on for which `test` holds, or None."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines[since:]:
                    if test(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def text(self):
        with self.changed:
            return "".join(self.lines)


def run_corrupt(build, root, irq):
    """The demo while the corrupt states go in; its exit code and output."""
    control(build, root, "setDebugScript", "text=ping", 'answer:=["pong"]')
    env = dict(os.environ, KxRootDir=root, KxShmSimIrq=irq)
    argv = [os.path.join(build, "tests", "KxHwDriverDemo"), "--debug-every", "200"]
    demo = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    out = Output(demo.stdout)
    try:
        expect(out.wait_for(lambda l: l.startswith("mainamp") and "state:" in l, timeout=60),
               "the demo started and printed its values")
        for number, (request, ring, logged) in enumerate(CORRUPT_CASES):
            name = " ".join(request[1:])
            since = out.mark()
            control(build, root, *request)
            # Traffic on the faulty ring; the debug pings are the ack and
            # command rings' traffic.
            control(build, root, "logText", "text=during-%d" % number)
            expect(out.wait_for(lambda l: logged in l, since), "%s: the demo logs \"%s\"" % (name, logged))
            expect(demo.poll() is None, "%s: the demo keeps running" % name)
            cleared = out.mark()
            control(build, root, "clearFaults")
            control(build, root, "logText", "text=after-%d" % number)
            expect(out.wait_for(lambda l: "UBLAZE: after-%d" % number in l, cleared),
                   "%s: the status ring delivers again" % name)
            expect(out.wait_for(lambda l: l.startswith("ublaze debug:") and "pong" in l, cleared),
                   "%s: the debug ping is answered again" % name)
            print("corrupt state %s (%s ring): logged, survived, recovered" % (name, ring))
    except CheckFailed:
        print(out.text(), end="")
        raise
    finally:
        terminate(demo, 60)
        out.thread.join(timeout=10)
    return demo.returncode, out.text()


def body_bytes(command):
    return bytes.fromhex(command.get("body", ""))


def output_set(command, output):
    """A hardware access to the ACB that sets `output` on."""
    if command["dataType"] != 4 or command.get("header", {}).get("hwMajor") != MAJOR_ACB:
        return False
    body = body_bytes(command)
    return len(body) >= 2 * output + 2 and body[2 * output] != 0 and body[2 * output + 1] == 1


def eeprom_major(command):
    return bytes.fromhex(command["data"])[0] if command["dataType"] == 1 else None


def check_startup_traffic(commands):
    """The order of what the driver sends from create to start."""
    expect(commands and commands[0]["dataType"] == 3, "first the hardware state")
    acb_reads = commands[1:13]
    expect(len(acb_reads) == 12 and all(eeprom_major(c) == MAJOR_ACB for c in acb_reads),
           "then the ACB EEPROM in 12 reads")
    expect(commands[13]["dataType"] == 4 and commands[13]["header"]["hwMajor"] == MAJOR_ACB,
           "then the exception registers of the ACB")
    texts = [(i, c.get("text", "")) for i, c in enumerate(commands) if c["dataType"] == 0]
    init = next((i for i, t in texts if t == "#6"), None)
    expect(init is not None, "the ACB Init reads the version (#6)")
    board_reads = {eeprom_major(c) for c in commands[14:init]}
    expect({MAJOR_PD, MAJOR_PAB, MAJOR_AMP} <= board_reads,
           "detector, PAB and amplifier EEPROMs read before the ACB Init")
    after = [t for i, t in texts if i > init]
    expect(after and after[0].startswith("#13 "), "the clock set (#13) follows #6")
    expect(after[1:7] == ["#28 0", "#32 0", "#28 1", "#32 1", "#28 2", "#32 2"],
           "six potentiometer reads follow: %s" % after[1:7])
    last_poti = [i for i, t in texts if t == "#32 2"][-1]
    watchdog = next((i for i, c in enumerate(commands) if output_set(c, WATCHDOG_OUTPUT)), None)
    expect(watchdog is not None and watchdog > last_poti, "output 181 set after the ACB Init")
    expect(any(c["dataType"] == 4 and c.get("header", {}).get("hwMajor") == MAJOR_PD
               for c in commands[last_poti:watchdog]), "detector init commands between the two")


def check(kind, switch, code, out, commands, state):
    expect(code == 0, "the demo exits with 0, not %s" % code)
    if kind == "corrupt":
        expect("stopped" in out, "SIGTERM ended the demo cleanly")
        expect("KxHwDriverDemo failed" not in out, "no exception ended the demo")
        expect(state["rings"]["resets"] >= 1 and not state["rings"]["attached"],
               "the simulator saw the link reset: %s" % state["rings"])
        return
    boards = "Hardware 2pds 8amps 1pabs" if kind == "full" else "Hardware 2pds 6amps 1pabs"
    expect(boards in out, "the log names the fitted boards")
    expect("init true" in out, "init is true")
    expect("stopped" in out, "the demo stopped cleanly")
    expect("KxHwDriverDemo failed" not in out, "no exception ended the demo")
    expect(state["rings"]["resets"] >= 1 and not state["rings"]["attached"],
           "the simulator saw the link reset: %s" % state["rings"])
    if kind == "full":
        check_startup_traffic(commands)
        expect("acb temperature: board=" in out, "an ACB temperature that the simulator emitted")
        expect("forward: none" not in out and " dBm)" in out, "a detector's forward power")
        expect(" voltages received" in out, "a main amplifier's values")
        expect("error=true" not in out, "no board with an error")
        expect("invalid reponse" not in out, "every answer of the simulator was understood")
        if switch:
            expect("standby: true" in out and "operate: true" in out, "the main amplifier switched")
    else:
        expect("mainamp 0.1 error=true" in out, "the damaged CDE main amplifier shows its error")
        expect("pd 0.0 error=true" in out, "the detector with the short EEPROM reply shows its error")
        expect(" 0.3=0" in out, "the slot with the unknown code is not present in the amplifier collection")
        expect("mainamp 0.3" not in out, "no board for the unknown code")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", default="/tmp/kx", help="sandbox root; 'temp' for a fresh temporary one")
    parser.add_argument("--scenario", default="unit-full.json")
    parser.add_argument("--run-seconds", type=int, default=5)
    parser.add_argument("--sigterm", action="store_true", help="stop the demo with SIGTERM instead of a time")
    parser.add_argument("--corrupt", action="store_true",
                        help="write corrupt ring states while the demo runs, then stop it with SIGTERM")
    parser.add_argument("--switch", help="BUS.MODULE of a main amplifier to switch to standby and operate")
    parser.add_argument("--check", choices=["full", "damaged", "corrupt"])
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    with simulator(build, args.root, args.scenario) as (root, printed):
        return run_checked(build, root, printed, args)


def run_checked(build, root, printed, args):
    """The demo on the running simulator; 1 on a failed check."""
    try:
        if args.corrupt:
            code, out = run_corrupt(build, root, printed["KxShmSimIrq"])
        else:
            code, out = run_demo(build, root, printed["KxShmSimIrq"], args)
        print(out, end="")
        print("demo exit code", code)
        commands = control(build, root, "commandLog")["commands"]
        state = control(build, root, "state")
        print("simulator command log: %d commands" % len(commands))
        for c in commands:
            print("  #%d type %d %s" % (c["index"], c["dataType"],
                                        c.get("text") or c.get("header", {}).get("hwMajor", "") or
                                        c["data"][:12]))
        if args.check:
            check(args.check, args.switch, code, out, commands, state)
            print("checks passed")
    except CheckFailed as failure:
        print("CHECK FAILED:", failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
