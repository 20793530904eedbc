#!/usr/bin/env python3
"""The fault suite: the sample store and company synchronized with the k-th
request failing, then synchronized again without faults; afterwards both
sides must hold what a fault-free run leaves (the same orders as
transactions, none twice and none missing, the same items, customers and
associations, and the right "Last Order").

    faults.py --build build/native [--wine] [--side qb|store|both]
              [--every | --points N] [--jobs J] [--dir D] [--report FILE]

The k-th request on the QuickBooks side is the k-th call to the request
processor; odd k fail the call with an HRESULT, even k that fall on a
ProcessRequest make its request answer an error status instead. On the
store side the k-th HTTP request gets, by k modulo 5: a refused
connection (the store stops accepting connections from the k-th on, until
the clean rerun), HTTP 500, the administration login page, the reply cut
off inside its first 200 bytes, or the connector's refusal (a Status with
success 0). The store simulator performs the request before it spoils the
reply, so a lost reply of a write is among the cases.

--every tries every k up to the number of requests of a clean run on each
side; --points N tries N values of k spread evenly over that range.
Exit status 0 when every point ended as the fault-free run did.
"""

import argparse
import json
import os
import queue
import re
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

STORE_KINDS = ["refuse", "http500", "admin page", "cut off", "connector refusal"]
REQUEST_ELEMENT = re.compile(r"<(\w+)Rq[ >/]")


def store_fault(kind, k):
    base = {"skip": k - 1, "times": 1}
    if kind == "http500":
        return dict(base, fault="status", code=500)
    if kind == "admin page":
        return dict(base, fault="attention", page="login")
    if kind == "cut off":
        return dict(base, fault="truncate", at=20 + (k * 37) % 180)
    if kind == "connector refusal":
        return dict(base, fault="error", error="Simulated refusal of request %d" % k)
    raise ValueError(kind)


class Worker:
    """One pair of simulators, the relay in front of the store and a driver."""

    def __init__(self, opts, index):
        self.opts = opts
        run_dir = os.path.join(opts.dir, "worker%d" % index)
        wine_prefix = proxy = None
        if opts.wine:
            wine_prefix = os.path.join(run_dir, "wineprefix")
            proxy = os.path.join(opts.build, "tools", "qbproxy", "qbproxy.dll")
        self.sims = e2e.Simulators(run_dir, wine_prefix, proxy, relay=True)
        self.sims.start()
        self.driver = e2e.Driver(opts.build, self.sims, wine=opts.wine)

    def stop(self):
        self.sims.stop()

    def state(self):
        return e2e.summarize(self.sims.company_state(), self.sims.store_state())

    def prepare(self):
        self.sims.reset()
        self.driver.fresh()
        self.sims.clear_journals()

    def clean_run(self):
        """A fault-free run and rerun; the request counts of the first."""
        self.prepare()
        code, out = self.driver.run()
        if code != 0:
            raise RuntimeError("the fault-free run failed:\n" + out)
        calls = self.sims.qb_calls()
        requests = self.sims.store_requests()
        first = self.state()
        code, out = self.driver.run()
        if code != 0:
            raise RuntimeError("the fault-free rerun failed:\n" + out)
        return calls, requests, first, self.state(), self.driver.last_order()

    def fault_point(self, side, k, calls):
        self.prepare()
        if side == "qb":
            what = self.qb_fault(k, calls)
        else:
            kind = STORE_KINDS[k % len(STORE_KINDS)]
            what = kind
            if kind == "refuse":
                self.sims.relay.reset(refuse_from=k)
            else:
                self.sims.store_control("faults", store_fault(kind, k))
        code1, out1 = self.driver.run()
        self.sims.qb_control("clear_faults")
        self.sims.store_control("faults/clear", {})
        self.sims.relay.reset()
        code2, out2 = self.driver.run()
        return what, code1, code2, out1, out2, self.state(), self.driver.last_order()

    def qb_fault(self, k, calls):
        call = calls[k - 1] if k - 1 < len(calls) else {}
        if k % 2 == 0 and call.get("op") == "ProcessRequest":
            elements = 0
            for earlier in calls[:k]:
                if earlier.get("op") == "ProcessRequest":
                    text = (earlier.get("args") or ["", ""])[1] or ""
                    elements += len([m for m in REQUEST_ELEMENT.findall(text) if m != "QBXMLMsgs"])
            self.sims.qb_control("fault", {"kind": "status", "nth": elements, "statusCode": 3180})
            name = [m for m in REQUEST_ELEMENT.findall(call["args"][1]) if m != "QBXMLMsgs"]
            return "status 3180 on %sRq" % (name[-1] if name else "?")
        self.sims.qb_control("fault", {"kind": "hresult", "nth": k, "hresult": "0x80040408"})
        return "HRESULT 0x80040408 on %s" % call.get("op", "?")


def spread(count, points):
    if points >= count:
        return list(range(1, count + 1))
    return sorted({1 + round(i * (count - 1) / max(points - 1, 1)) for i in range(points)})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--side", choices=["qb", "store", "both"], default="both")
    parser.add_argument("--every", action="store_true")
    parser.add_argument("--points", type=int, default=6, help="points per side without --every")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--dir", default=os.path.join(e2e.ROOT, "build", "e2e-faults"))
    parser.add_argument("--report", help="write the results as JSON lines here")
    parser.add_argument("--only", action="append", default=[], metavar="SIDE:K",
                        help="only these points (e.g. qb:24); repeatable")
    opts = parser.parse_args()
    opts.build = os.path.abspath(opts.build)
    opts.dir = os.path.abspath(opts.dir)
    os.makedirs(opts.dir, exist_ok=True)

    started = time.time()
    workers = []
    try:
        for i in range(max(1, opts.jobs)):
            workers.append(Worker(opts, i))
        calls, requests, first, expected, expected_last = workers[0].clean_run()
        if first != expected:
            print("note: the fault-free rerun changed the state:")
            for line in e2e.differences(first, expected):
                print("  " + line)
        print("clean run: %d QuickBooks calls, %d store requests; Last Order %s"
              % (len(calls), len(requests), expected_last), flush=True)
        points = []
        for side, count in (("qb", len(calls)), ("store", len(requests))):
            if opts.side in (side, "both"):
                ks = range(1, count + 1) if opts.every else spread(count, opts.points)
                points += [(side, k) for k in ks]
        if opts.only:
            points = [(w.split(":")[0], int(w.split(":")[1])) for w in opts.only]
        jobs = queue.Queue()
        for point in points:
            jobs.put(point)
        results = []
        lock = threading.Lock()
        report = open(opts.report, "w") if opts.report else None

        def work(worker):
            while True:
                try:
                    side, k = jobs.get_nowait()
                except queue.Empty:
                    return
                try:
                    what, code1, code2, out1, out2, state, last = worker.fault_point(side, k, calls)
                    out2 = out2 or ""
                    diffs = e2e.differences(expected, state)
                    if last != expected_last:
                        diffs.append("Last Order: expected %s, got %s" % (expected_last, last))
                    if code2 != 0:
                        diffs.append("the clean rerun failed: " + out2.strip().splitlines()[-1:][0]
                                     if out2.strip() else "the clean rerun failed")
                except Exception as error:  # a harness failure is a failed point too
                    what, code1, diffs, out1, out2 = "?", -1, ["harness: %s" % error], "", ""
                with lock:
                    results.append((side, k, what, code1, diffs))
                    verdict = "ok" if not diffs else "DIFFERS"
                    print("%-5s k=%-4d %-40s first run %-6s %s" % (side, k, what[:40],
                                                                 {0: "ok", 1: "failed"}.get(code1, str(code1)),
                                                                 verdict), flush=True)
                    for line in diffs:
                        print("        " + line)
                    if report:
                        report.write(json.dumps({"side": side, "k": k, "fault": what, "first_run": code1,
                                                 "differences": diffs, "first_output": out1[-3000:] if diffs else "",
                                                 "rerun_output": out2[-20000:] if diffs else ""},
                                                ensure_ascii=False) + "\n")
                        report.flush()

        threads = [threading.Thread(target=work, args=(w,)) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        failed = [r for r in results if r[4]]
        print("%d fault points (%d QuickBooks, %d store) in %.0f s: %d ended as the fault-free run, %d differ"
              % (len(results), sum(1 for r in results if r[0] == "qb"), sum(1 for r in results if r[0] == "store"),
                 time.time() - started, len(results) - len(failed), len(failed)))
        return 1 if failed else 0
    finally:
        for worker in workers:
            worker.stop()


if __name__ == "__main__":
    sys.exit(main())
