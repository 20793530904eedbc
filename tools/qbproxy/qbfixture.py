#!/usr/bin/env python3
"""Starts and stops the QuickBooks company simulator for one test executable.

    qbfixture.py start --dir D --qbsim tools/qbsim/qbsim.py --state FIXTURE.json
                       [--proxy qbproxy.dll --wine-run scripts/wine-run]
    qbfixture.py stop --dir D --qbsim tools/qbsim/qbsim.py

start copies the fixture state to D/initial-state.json (what the control
call "reset" goes back to; the simulator saves its changes to D/state.json,
never into the fixture), starts the simulator on a free port and
writes D/address ("127.0.0.1:PORT"). With --proxy it also registers the
proxy DLL in the Wine prefix (WINEPREFIX) with regsvr32 and writes the
address to the registry value that the proxy reads when QBSIM_ADDRESS is
unset (HKCU\\Software\\Tandrel Simulators\\qbsim, Address). Wine's output
goes to files in D: reading it through a pipe costs seconds per call.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

REG_KEY = "HKCU\\Software\\Tandrel Simulators\\qbsim"


def wine(wine_run, run_dir, name, *args):
    log = os.path.join(run_dir, name + ".log")
    with open(log, "wb") as out:
        code = subprocess.call([wine_run] + list(args), stdout=out, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
    if code != 0:
        with open(log, "rb") as f:
            sys.stderr.write(f.read().decode("utf-8", "replace"))
        sys.exit("%s failed with exit code %d" % (" ".join(args), code))


def start(opts):
    os.makedirs(opts.dir, exist_ok=True)
    state = os.path.join(opts.dir, "initial-state.json")
    shutil.copyfile(opts.state, state)
    for stale in ("port", "pid", "address"):
        try:
            os.remove(os.path.join(opts.dir, stale))
        except FileNotFoundError:
            pass
    environment = dict(os.environ)
    if opts.event_helper:
        # For the "fire_event" control call (tools/qbevent under Wine).
        environment["QBSIM_EVENT_HELPER"] = opts.event_helper
        environment["QBSIM_WINE_RUN"] = opts.wine_run or ""
    code = subprocess.call([sys.executable, opts.qbsim, "start", "--dir", opts.dir, "--state", state,
                            "--save-to", os.path.join(opts.dir, "state.json")],
                           stdin=subprocess.DEVNULL, env=environment)
    if code != 0:
        sys.exit("qbsim did not start (exit code %d)" % code)
    port_file = os.path.join(opts.dir, "port")
    deadline = time.time() + 20
    port = ""
    while time.time() < deadline:
        if os.path.exists(port_file):
            with open(port_file) as f:
                port = f.read().strip()
            if port:
                break
        time.sleep(0.05)
    if not port:
        sys.exit("qbsim wrote no port file in %s" % opts.dir)
    address = "127.0.0.1:" + port
    with open(os.path.join(opts.dir, "address"), "w") as f:
        f.write(address + "\n")
    if opts.proxy:
        wine(opts.wine_run, opts.dir, "regsvr32", "regsvr32", "/s", opts.proxy)
        wine(opts.wine_run, opts.dir, "reg-add", "reg", "add", REG_KEY, "/v", "Address", "/t", "REG_SZ",
             "/d", address, "/f")
    print(address)


def stop(opts):
    code = subprocess.call([sys.executable, opts.qbsim, "stop", "--dir", opts.dir], stdin=subprocess.DEVNULL)
    sys.exit(code)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["start", "stop"])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--qbsim", required=True)
    parser.add_argument("--state")
    parser.add_argument("--proxy")
    parser.add_argument("--wine-run")
    parser.add_argument("--event-helper")
    opts = parser.parse_args()
    if opts.command == "start":
        if not opts.state:
            parser.error("start needs --state")
        if opts.proxy and not opts.wine_run:
            parser.error("--proxy needs --wine-run")
        start(opts)
    else:
        stop(opts)


if __name__ == "__main__":
    main()
