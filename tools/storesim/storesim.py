#!/usr/bin/env python3
"""Kestrine store simulator with the connector module installed.

  storesim.py serve [--fixture F] [--port N] [--info-file F] [--port-file F]
                    [--state-out F] [--journal F] [--cert F --key F] [--owner PID]
  storesim.py start --dir D [serve options]   run in the background
  storesim.py stop --dir D

--owner PID stops the simulator once process PID has ended: a test that
starts one names itself, so that a crash before its stop leaves none.

Port 0 picks a free port. See README.md for the fixture format, the
control requests and the faults.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from server import StoreSimulator, closed_port  # noqa: E402


def load_fixture(path):
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def write_file(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def serve(args):
    ssl_context = None
    if args.cert:
        import ssl
        ssl_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ssl_context.load_cert_chain(args.cert, args.key)
    sim = StoreSimulator(load_fixture(args.fixture), port=args.port,
                         state_file=args.state_out, journal_file=args.journal,
                         ssl_context=ssl_context)
    sim.start()
    info = {"pid": os.getpid(), "port": sim.port, "url": sim.url(),
            "json_url": sim.url("/mm5/json.vnx"),
            "control": sim.url("/_storesim/").replace("https:", "http:"),
            "closed_port": closed_port()}
    if args.port_file:
        write_file(args.port_file, "%d\n" % sim.port)
    if args.info_file:
        write_file(args.info_file, json.dumps(info, indent=1) + "\n")
    print("Kestrine store simulator on %s (pid %d)" % (sim.url(), os.getpid()), flush=True)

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
    # Absolute: the serving process's command line names its info file,
    # which stop() checks before it talks to the port the file names.
    directory = os.path.abspath(directory)
    return (os.path.join(directory, "info.json"), os.path.join(directory, "port"),
            os.path.join(directory, "storesim.log"))


def start(args):
    os.makedirs(args.dir, exist_ok=True)
    info_file, port_file, log_file = _paths(args.dir)
    stop(args, quiet=True)
    for path in (info_file, port_file):
        if os.path.exists(path):
            os.remove(path)
    command = [sys.executable, os.path.abspath(__file__), "serve",
               "--port", str(args.port), "--info-file", info_file, "--port-file", port_file,
               "--state-out", args.state_out or os.path.join(args.dir, "state.json"),
               "--journal", args.journal or os.path.join(args.dir, "journal.jsonl")]
    if args.fixture:
        command += ["--fixture", os.path.abspath(args.fixture)]
    if args.cert:
        command += ["--cert", args.cert, "--key", args.key]
    if args.owner:
        command += ["--owner", str(args.owner)]
    with open(log_file, "ab") as log:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True)
    deadline = time.time() + 15
    while time.time() < deadline:
        if os.path.exists(info_file):
            with open(info_file, encoding="utf-8") as f:
                info = json.load(f)
            # A port that refuses connections, for tests of a closed store.
            write_file(os.path.join(args.dir, "closed_port"), "%d\n" % info["closed_port"])
            print(info["port"])
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.05)
    sys.stderr.write("the simulator did not start; see %s\n" % log_file)
    return 1


def stop(args, quiet=False):
    info_file = _paths(args.dir)[0]
    if not os.path.exists(info_file):
        if not quiet:
            print("not running")
        return 0
    try:
        with open(info_file, encoding="utf-8") as f:
            info = json.load(f)
    except (OSError, ValueError):
        info = {}
    pid = info.get("pid", 0)
    # A file left by a simulator that ended without stop() (its test was
    # killed) names a pid and a port that other processes, other tests'
    # simulators among them, may hold by now: only this folder's own
    # simulator is asked to shut down.
    if pid and _alive(pid) and _serves(pid, info_file):
        try:
            urllib.request.urlopen(urllib.request.Request(info["control"] + "shutdown", data=b""),
                                   timeout=5).read()
        except OSError:
            pass
        deadline = time.time() + 5
        while time.time() < deadline and _alive(pid):
            time.sleep(0.05)
        if _alive(pid) and _serves(pid, info_file):
            os.kill(pid, signal.SIGTERM)
    os.remove(info_file)
    if not quiet:
        print("stopped")
    return 0


def _serves(pid, info_file):
    # Whether the process is the simulator that wrote this info file (the
    # pid in a stale file may belong to another process by now).
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        return False
    return (any(arg.endswith(b"storesim.py") for arg in argv)
            and os.fsencode(info_file) in argv)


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
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("serve", "start"):
        p = sub.add_parser(name)
        p.add_argument("--fixture", help="JSON state to load (default: one empty store)")
        p.add_argument("--port", type=int, default=0, help="0 picks a free port")
        p.add_argument("--owner", type=int, default=0, metavar="PID",
                       help="stop serving once process PID has ended")
        p.add_argument("--state-out", help="file that always holds the current state")
        p.add_argument("--journal", help="file that gets one JSON line per request")
        p.add_argument("--cert", help="serve HTTPS with this certificate (PEM)")
        p.add_argument("--key", help="the certificate's private key (PEM)")
        if name == "serve":
            p.add_argument("--info-file", help="write port, URLs and pid here as JSON")
            p.add_argument("--port-file", help="write the port number here")
        else:
            p.add_argument("--dir", required=True, help="folder for info.json, port, log, state")
    p = sub.add_parser("stop")
    p.add_argument("--dir", required=True)
    args = parser.parse_args(argv)
    return {"serve": serve, "start": start, "stop": stop}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
