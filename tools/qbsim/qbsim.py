#!/usr/bin/env python3
"""QuickBooks company simulator behind the request processor's calls.

  qbsim.py serve [--state S] [--port N] [--port-file F] [--pid-file F]
                 [--save-to F] [--journal F] [--owner PID]
  qbsim.py start --dir D [--state S] [--port N] [--save-to F] [--owner PID]   run in the background
  qbsim.py stop --dir D
  qbsim.py control --dir D COMMAND ['<json args>']   (or one '{"command": .., "args": ..}')

--owner PID stops the simulator once process PID has ended: a test that
starts one names itself, so that a crash before its stop leaves none.

Port 0 picks a free port. See README.md for the wire protocol, the state
file, the control calls and the faults.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from server import QBSimulator, send  # noqa: E402


def write_file(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def serve(args):
    sim = QBSimulator(state_path=args.state, port=args.port, save_to=args.save_to,
                      journal_file=args.journal)
    sim.start()
    if args.pid_file:
        write_file(args.pid_file, "%d\n" % os.getpid())
    if args.port_file:
        write_file(args.port_file, "%d\n" % sim.port)
    print("QuickBooks company simulator on %s (pid %d)" % (sim.address, os.getpid()), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sim.stop())
    try:
        while not sim.stopped.wait(0.5):
            # A test that crashed before its stop leaves no simulator behind.
            if args.owner and not _alive(args.owner):
                sim.stop()
    except KeyboardInterrupt:
        sim.stop()
    return 0


def _paths(directory):
    # Absolute: the serving process's command line names its folder, which
    # stop() checks before it talks to a port from the folder's files.
    directory = os.path.abspath(directory)
    return {name: os.path.join(directory, name)
            for name in ("port", "pid", "address", "qbsim.log", "journal.jsonl", "state.json")}


def start(args):
    os.makedirs(args.dir, exist_ok=True)
    paths = _paths(args.dir)
    stop(args, quiet=True)
    for name in ("port", "pid", "address", "journal.jsonl"):
        if os.path.exists(paths[name]):
            os.remove(paths[name])
    command = [sys.executable, os.path.abspath(__file__), "serve", "--port", str(args.port),
               "--port-file", paths["port"], "--pid-file", paths["pid"],
               "--save-to", os.path.abspath(args.save_to or paths["state.json"]),
               "--journal", paths["journal.jsonl"]]
    if args.state:
        command += ["--state", os.path.abspath(args.state)]
    if args.owner:
        command += ["--owner", str(args.owner)]
    with open(paths["qbsim.log"], "ab") as log:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True)
    deadline = time.time() + 15
    while time.time() < deadline:
        if os.path.exists(paths["port"]):
            with open(paths["port"], encoding="utf-8") as f:
                port = int(f.read())
            write_file(paths["address"], "127.0.0.1:%d\n" % port)
            print(port)
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.05)
    sys.stderr.write("the simulator did not start; see %s\n" % paths["qbsim.log"])
    return 1


def _address(directory):
    with open(_paths(directory)["port"], encoding="utf-8") as f:
        return "127.0.0.1:%d" % int(f.read())


def stop(args, quiet=False):
    paths = _paths(args.dir)
    if not os.path.exists(paths["pid"]):
        if not quiet:
            print("not running")
        return 0
    try:
        with open(paths["pid"], encoding="utf-8") as f:
            pid = int(f.read())
    except (OSError, ValueError):
        pid = 0
    # Files left by a simulator that ended without stop() (its test was
    # killed) name a pid and a port that other processes, other tests'
    # simulators among them, may hold by now: only this folder's own
    # simulator is asked to shut down.
    if pid and _alive(pid) and _serves(pid, paths["pid"]):
        try:
            send(_address(args.dir), {"op": "Control", "command": "shutdown"}, timeout=5)
        except (OSError, ValueError):
            pass
        deadline = time.time() + 5
        while time.time() < deadline and _alive(pid):
            time.sleep(0.05)
        if _alive(pid) and _serves(pid, paths["pid"]):
            os.kill(pid, signal.SIGTERM)
    for name in ("pid", "port", "address"):
        if os.path.exists(paths[name]):
            os.remove(paths[name])
    if not quiet:
        print("stopped")
    return 0


def control(args):
    command, rest = args.command, args.args
    try:
        whole = json.loads(command)
    except ValueError:
        whole = None
    if isinstance(whole, dict):
        command, payload = whole.get("command"), whole.get("args") or {}
    else:
        payload = json.loads(rest) if rest else {}
    answer = send(_address(args.dir), {"op": "Control", "command": command, "args": payload})
    print(json.dumps(answer, indent=1, ensure_ascii=False))
    return 0 if answer.get("ok") else 1


def _serves(pid, pid_file):
    # Whether the process is the simulator that writes this pid file (the
    # pid in a stale file may belong to another process by now).
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        return False
    return (any(arg.endswith(b"qbsim.py") for arg in argv)
            and os.fsencode(pid_file) in argv)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    # A child of ours that has ended stays a zombie until reaped.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return True


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    for name in ("serve", "start"):
        p = sub.add_parser(name)
        p.add_argument("--state", help="JSON state file to load (default: an empty company)")
        p.add_argument("--port", type=int, default=0, help="0 picks a free port")
        p.add_argument("--owner", type=int, default=0, metavar="PID",
                       help="stop serving once process PID has ended")
        p.add_argument("--save-to", help="file the state is saved to (start: DIR/state.json)")
        if name == "serve":
            p.add_argument("--port-file", help="write the port number here")
            p.add_argument("--pid-file", help="write the process id here")
            p.add_argument("--journal", help="file that gets one JSON line per call")
        else:
            p.add_argument("--dir", required=True, help="folder for port, pid, log, journal, state")
    p = sub.add_parser("stop")
    p.add_argument("--dir", required=True)
    p = sub.add_parser("control")
    p.add_argument("--dir", required=True)
    p.add_argument("command")
    p.add_argument("args", nargs="?")
    args = parser.parse_args(argv)
    return {"serve": serve, "start": start, "stop": stop, "control": control}[args.verb](args)


if __name__ == "__main__":
    sys.exit(main())
