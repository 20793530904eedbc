#!/usr/bin/env python3
"""How a synchronization's cost grows with the catalogue: a first and an
incremental run of stores of 500, 2,000 and 8,000 products through the
native driver (tools/e2e tandrel-e2e, a Release build without sanitizers)
against both simulators. Python 3 standard library only.

    bench/scale.py [--rev REV | --source DIR] [--sizes 500,2000,8000] [--label L]
                   [--repeat K] [--as-committed] [--markdown] [--build DIR] [--perf]

The code measured: this checkout (default), the commit REV (exported with
git archive under build/scale/REV/src), or the tree DIR. Its driver is built
in Release without sanitizers under build/scale/LABEL/build (-j3). The
simulators, the data and the edits are always this checkout's, so that two
commits are measured alike.

The driver's registry file and the in-memory registry under it are its
stand-in for the Windows registry, not the engine: where the measured tree's
tools/e2e/RegistryFile.cpp predates this checkout's (every write rewrote the
whole file, and a load looked for each value among all those of its key
before it: costs that grow with the square of the catalogue), this
checkout's RegistryFile.h/.cpp replace it in the exported tree before the
build; where its common/MemoryRegistry.cpp goes through all of a key's
values at every write (the same growth, with a key of one value per linked
record), this checkout's MemoryRegistry.h/.cpp replace it. The report says
which. --as-committed keeps the tree's own.

Each size N: a store of N products, N/4 customers and N/20 new orders (four
payment methods: sales receipts, invoices and sales orders); a company of
the sample's lists plus N/4 items (N/8 named as store products, to be linked
by name; N/8 only in QuickBooks, to be made in the store) and N/8 customers
(N/16 named as store logins, N/16 only in QuickBooks). The profile is the one
the Add Store Wizard leaves (tandrel-e2e setup). The first run links and
makes everything; then 2 % of the products (price) and 1 % of the customers
(phone) change in the store, 1 % of the items (price) in QuickBooks, and
N/100 new orders come in; the incremental run takes them.

Reported per size and run: the driver's CPU time (user + system, from
wait4) per product, the wall time, the QuickBooks requests (every call to
the request processor, as the fault suite counts them) and the store's HTTP
requests per product, the driver's peak memory (its VmHWM, read every 50 ms
while it runs), and whether the run succeeded; with --repeat K, of the K
runs of each kind the one of least CPU time (a busy machine only slows a run
down). The simulators are started with `serve` and a journal file each,
without their state files (written whole after every request, a cost of the
rig that grows with the catalogue). Results go to
build/scale/LABEL/results.json as well, with each run's requests by kind per
product.
"""

import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "e2e"))
import e2e  # noqa: E402

QBSIM = os.path.join(ROOT, "tools", "qbsim", "qbsim.py")
STORESIM = os.path.join(ROOT, "tools", "storesim", "storesim.py")
REGISTRY_SOURCES = ("tools/e2e/RegistryFile.h", "tools/e2e/RegistryFile.cpp")
MEMORY_REGISTRY_SOURCES = ("common/MemoryRegistry.h", "common/MemoryRegistry.cpp")
RUN_DAY = 1765000000  # the orders' dates: December 2025


# ---------------------------------------------------------------------------
# The code measured

def git(*args, cwd=ROOT):
    return subprocess.check_output(["git"] + list(args), cwd=cwd).decode().strip()


def export(rev, into):
    """The tree of commit rev under into (once per commit)."""
    commit = git("rev-parse", "--verify", rev + "^{commit}")
    marker = os.path.join(into, ".commit")
    if os.path.exists(marker) and open(marker).read().strip() == commit:
        # The files an earlier measure may have replaced, as committed.
        archive = subprocess.Popen(["git", "archive", commit] + list(REGISTRY_SOURCES + MEMORY_REGISTRY_SOURCES),
                                   cwd=ROOT, stdout=subprocess.PIPE)
        subprocess.check_call(["tar", "-x", "-C", into], stdin=archive.stdout)
        if archive.wait() != 0:
            raise RuntimeError("git archive %s failed" % rev)
        return commit
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    archive = subprocess.Popen(["git", "archive", commit], cwd=ROOT, stdout=subprocess.PIPE)
    subprocess.check_call(["tar", "-x", "-C", into], stdin=archive.stdout)
    if archive.wait() != 0:
        raise RuntimeError("git archive %s failed" % rev)
    with open(marker, "w") as f:
        f.write(commit + "\n")
    return commit


def journaled(source):
    """Whether the tree's driver keeps its registry file as this checkout's
    does (a journal, loaded without a look for each value among those
    before it)."""
    with open(os.path.join(source, "tools", "e2e", "RegistryFile.cpp")) as f:
        return "AddNewValue" in f.read()


def indexed(source):
    """Whether the tree's in-memory registry finds a value by its name
    without going through the key's others."""
    with open(os.path.join(source, "common", "MemoryRegistry.cpp")) as f:
        return "byName" in f.read()


def overlay_registry_file(source):
    """This checkout's registry file and in-memory registry, each where the
    exported tree's own costs more per write the more the registry holds;
    answers what it replaced."""
    replaced = []
    if not journaled(source):
        for name in REGISTRY_SOURCES:
            shutil.copyfile(os.path.join(ROOT, name), os.path.join(source, name))
        replaced.append("registry file (the tree's own rewrites the whole file at every write)")
    # This checkout's registry file calls the bulk load (AddNewValue) that
    # older in-memory registries lack; this one has it.
    if not indexed(source):
        for name in MEMORY_REGISTRY_SOURCES:
            shutil.copyfile(os.path.join(ROOT, name), os.path.join(source, name))
        replaced.append("in-memory registry (the tree's own goes through a key's values at every write)")
    return replaced


def build(source, build_dir):
    """The driver in Release, without sanitizers; its path."""
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.check_call(["cmake", "-S", source, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                               "-DTANDREL_SANITIZE=OFF"], stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", build_dir, "--target", "tandrel-e2e", "-j3"],
                          stdout=subprocess.DEVNULL)
    return build_dir


# ---------------------------------------------------------------------------
# The data

def store_fixture(n):
    with open(e2e.SAMPLE_STORE, encoding="utf-8") as f:
        state = json.load(f)
    state["comment"] = "bench/scale.py: %d products" % n
    shop = state["stores"][0]
    products = []
    for i in range(1, n + 1):
        name = "Product %d" % i
        products.append({"id": i, "code": "P%05d" % i, "name": name, "sku": "SKU-%05d" % i,
                         "price": round(5 + (i % 90) + 0.25 * (i % 4), 2), "cost": round(2 + (i % 40) * 0.5, 2),
                         "weight": 0.5 + (i % 5), "taxable": i % 2, "active": 1, "desc": name,
                         "inventory_active": 1 if i % 3 else 0, "inventory_stock": 5 + i % 20,
                         "inventory_low": 2, "inventory_out": 0})
    customers = []
    for j in range(1, n // 4 + 1):
        first, last = "Ann%d" % j, "Lee%d" % (j % 97)
        customer = {"id": j, "login": "cust%05d" % j, "pw_email": "cust%05d@example.com" % j, "password": "pw%d" % j}
        for side in ("bill", "ship"):
            customer.update({"%s_fname" % side: first, "%s_lname" % side: last, "%s_comp" % side: "",
                             "%s_email" % side: "cust%05d@example.com" % j, "%s_phone" % side: "503-555-%04d" % j,
                             "%s_addr" % side: "%d Main Street" % j, "%s_city" % side: "Portland",
                             "%s_state" % side: "OR", "%s_zip" % side: "97%03d" % (j % 1000),
                             "%s_cntry" % side: "US"})
        customers.append(customer)
    shop["products"], shop["customers"] = products, customers
    shop["orders"] = [order(1000 + k, products, customers, RUN_DAY + 60 * k) for k in range(1, n // 20 + 1)]
    return state


PAYMENTS = ("Visa", "Check", "Purchase Order", "MasterCard")


def order(order_id, products, customers, date):
    customer = customers[(order_id * 7) % len(customers)]
    pay = PAYMENTS[order_id % len(PAYMENTS)]
    lines = []
    for n, index in enumerate(((order_id * 13) % len(products), (order_id * 31 + 5) % len(products))):
        p = products[index]
        lines.append({"product_id": p["id"], "code": p["code"], "name": p["name"], "sku": p["sku"], "price": p["price"],
                      "quantity": 1 + n, "taxable": p["taxable"], "options": [], "line_id": order_id * 100 + n + 1})
    out = {"id": order_id, "date": date, "cust_id": customer["id"], "pay_method": pay, "processed": 0, "items": lines,
           "charges": [{"type": "SHIPPING", "desc": "Shipping: UPS Ground", "amount": 8.95, "disp_amt": 8.95,
                        "charge_id": order_id * 100 + 1}],
           "payment_fields": [{"label": "Payment Method", "value": pay}]}
    for side in ("bill", "ship"):
        for field in ("fname", "lname", "comp", "email", "phone", "addr", "city", "state", "zip", "cntry"):
            out["%s_%s" % (side, field)] = customer["%s_%s" % (side, field)]
    return out


def company_fixture(n):
    with open(e2e.SAMPLE_COMPANY, encoding="utf-8") as f:
        state = json.load(f)
    state["comment"] = "bench/scale.py: %d products" % n
    inventory = next(i for i in state["items"] if i["_kind"] == "ItemInventory")
    non_inventory = next(i for i in state["items"] if i["_kind"] == "ItemNonInventory")
    for k in range(n // 8):
        # A store product's name, every fourth product: linked by name.
        item = json.loads(json.dumps(inventory))
        i = 4 * k + 1
        item.pop("ListID")
        item.update({"Name": "P%05d" % i, "SalesDesc": "Product %d" % i, "PurchaseDesc": "Product %d" % i,
                     "SalesPrice": "%.2f" % (7 + k % 50), "QuantityOnHand": str(3 + k % 10)})
        state["items"].append(item)
        # QuickBooks' own: made in the store.
        item = json.loads(json.dumps(non_inventory))
        item.pop("ListID")
        item["Name"] = "Q%05d" % (k + 1)
        item["SalesOrPurchase"] = dict(item["SalesOrPurchase"], Desc="QuickBooks item %d" % (k + 1),
                                       Price="%.2f" % (3 + k % 30))
        state["items"].append(item)
    template = state["customers"][-1]
    for k in range(n // 16):
        for name in ("cust%05d" % (4 * k + 2), "qbcust%05d" % (k + 1)):
            customer = json.loads(json.dumps(template))
            customer.pop("ListID")
            customer.update({"Name": name, "FirstName": "Greta", "LastName": name, "Email": name + "@example.com"})
            customer["BillAddress"] = dict(customer["BillAddress"], Addr1="Greta " + name)
            state["customers"].append(customer)
    # QuickBooks' clock runs, as e2e.Simulators sets it.
    state.update({"clock": None, "utc_offset": "local"})
    state.pop("clock_step", None)
    return state


# ---------------------------------------------------------------------------
# The simulators, started as `serve` with a journal file each

class Sims:
    """What e2e.Driver needs of e2e.Simulators, and the journals' counts."""

    def __init__(self, run_dir):
        self.dir = run_dir
        self.qb_dir = os.path.join(run_dir, "qbsim")
        self.store_dir = os.path.join(run_dir, "storesim")
        self.wine_prefix = None
        self.last_edit = 0.0
        self.processes = []

    def _serve(self, args, port_file):
        process = subprocess.Popen([sys.executable] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=open(port_file + ".log", "wb"), start_new_session=True,
                                   env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        self.processes.append(process)
        deadline = time.time() + 120
        while time.time() < deadline:
            if os.path.exists(port_file) and open(port_file).read().strip():
                return int(open(port_file).read())
            if process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("a simulator did not start: %s" % " ".join(args))

    def start(self, store, company):
        for d in (self.qb_dir, self.store_dir):
            os.makedirs(d, exist_ok=True)
        store_file = os.path.join(self.dir, "store.json")
        company_file = os.path.join(self.dir, "company.json")
        for path, data in ((store_file, store), (company_file, company)):
            with open(path, "w", encoding="utf-8") as f:
                json.dump(data, f, ensure_ascii=False)
        self.qb_journal = os.path.join(self.qb_dir, "journal.jsonl")
        self.store_journal = os.path.join(self.store_dir, "journal.jsonl")
        owner = ["--owner", str(os.getpid())]
        self.qb_port = self._serve([QBSIM, "serve", "--state", company_file, "--port-file",
                                    os.path.join(self.qb_dir, "port"), "--journal", self.qb_journal] + owner,
                                   os.path.join(self.qb_dir, "port"))
        self.qb_address = "127.0.0.1:%d" % self.qb_port
        self.store_port = self._serve([STORESIM, "serve", "--fixture", store_file, "--port-file",
                                       os.path.join(self.store_dir, "port"), "--journal", self.store_journal] + owner,
                                      os.path.join(self.store_dir, "port"))

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def store_url(self):
        return "http://127.0.0.1:%d/mm5/admin.vnx" % self.store_port

    def edited(self):
        self.last_edit = time.time()

    def wait_past_edits(self):
        while int(time.time()) <= int(self.last_edit):
            time.sleep(0.02)

    # -- both sides' state --------------------------------------------------

    def store_control(self, what, body=None):
        return e2e.Simulators.store_control(self, what, body)

    def qb_control(self, command, args=None):
        return e2e.Simulators.qb_control(self, command, args)

    def qb_call(self, message, what):
        return e2e.Simulators.qb_call(self, message, what)

    def store_state(self):
        return self.store_control("state")

    def company_state(self):
        state = self.qb_control("state")
        return json.loads(state) if isinstance(state, str) else state

    # -- what the journals hold since a mark --------------------------------

    def mark(self):
        return {path: os.path.getsize(path) if os.path.exists(path) else 0
                for path in (self.qb_journal, self.store_journal)}

    def counts(self, mark):
        """(QuickBooks calls, of them ProcessRequest, store requests) since mark."""
        def lines(path):
            with open(path, "rb") as f:
                f.seek(mark[path])
                for line in f:
                    yield line
        calls = requests = 0
        for line in lines(self.qb_journal):
            calls += 1
            requests += b'"op": "ProcessRequest"' in line[:300]
        return calls, requests, sum(1 for _ in lines(self.store_journal))


def qb_request(sims, body):
    """One request message set through the request processor, as a user's
    change in QuickBooks is made."""
    def call(op, obj, args):
        answer = None
        host, port = sims.qb_address.split(":")
        with socket.create_connection((host, int(port)), timeout=120) as sock:
            sock.sendall((json.dumps({"op": op, "object": obj, "class": "newer", "args": args}) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = sock.recv(1 << 20)
                if not chunk:
                    break
                data += chunk
            answer = json.loads(data.decode("utf-8"))
        if not answer.get("ok"):
            raise RuntimeError("qbsim %s: %s" % (op, answer))
        return answer.get("result")
    obj = call("Create", 0, [])
    call("OpenConnection", obj, ["", "bench edits"])
    ticket = call("BeginSession", obj, ["", 2])
    reply = call("ProcessRequest", obj, [ticket, '<?xml version="1.0" ?>\n<?qbxml version="13.0"?>\n<QBXML>\n'
                                          '<QBXMLMsgsRq onError="continueOnError">\n%s\n</QBXMLMsgsRq>\n</QBXML>\n'
                                          % body])
    call("EndSession", obj, [ticket])
    call("CloseConnection", obj, [])
    call("Release", obj, [])
    return reply


def edit_both_sides(sims, n):
    """The round between the two runs (see the module's text); answers what
    it did."""
    state = sims.store_state()
    shop = state["stores"][0]
    products = sorted((p for p in shop["products"] if not p.get("deleted")), key=lambda p: p["id"])
    for p in products[::50]:
        p["price"] = round(float(p.get("price") or 0) + 1.5, 2)
        p["modified"] = True
    customers = sorted((c for c in shop["customers"] if not c.get("deleted")), key=lambda c: c["id"])
    for c in customers[::100]:
        c["ship_phone"] = "503-555-9%03d" % (c["id"] % 1000)
        c["modified"] = True
    last = max(o["id"] for o in shop["orders"])
    new_orders = [order(last + k, products, customers, int(time.time()) - 3600 + k) for k in range(1, n // 100 + 1)]
    shop["orders"] += new_orders
    sims.store_control("state", state)
    company = sims.company_state()
    items = sorted((i for i in company["items"] if i.get("_kind") == "ItemInventory"
                    and i["Name"].startswith("P")), key=lambda i: i["Name"])
    chosen = items[::max(1, len(items) * 100 // max(1, n))][:max(1, n // 100)]
    body = "\n".join("<ItemInventoryModRq><ItemInventoryMod><ListID>%s</ListID><EditSequence>%s</EditSequence>"
                     "<SalesPrice>%.2f</SalesPrice></ItemInventoryMod></ItemInventoryModRq>"
                     % (i["ListID"], i["EditSequence"], float(i.get("SalesPrice") or 0) + 2) for i in chosen)
    if chosen:
        qb_request(sims, body)
    sims.edited()
    return {"store products": len(products[::50]), "store customers": len(customers[::100]),
            "new orders": len(new_orders), "QuickBooks items": len(chosen)}


# ---------------------------------------------------------------------------
# One measured run

def high_water_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def measured_run(driver, sims, perf=None):
    """perf: a perf.data file to record the driver's profile into (its
    figures then include perf's own)."""
    sims.wait_past_edits()
    mark = sims.mark()
    out_path = os.path.join(driver.work, "driver.out")
    command = driver._command("run")
    if perf:
        command = ["perf", "record", "-q", "-F", "999", "--call-graph", "fp", "-o", perf, "--"] + command
    started = time.monotonic()
    with open(out_path, "wb") as out:
        process = subprocess.Popen(command, env=driver._env(), stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        # The driver's own peak memory: wait4's ru_maxrss also counts what
        # the forked harness held before the exec.
        peak_kb = 0
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            peak_kb = max(peak_kb, high_water_kb(process.pid))
            time.sleep(0.05)
        process.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - started
    calls, process_requests, store_requests = sims.counts(mark)
    return {"journals": [[mark[path], os.path.getsize(path)] for path in (sims.qb_journal, sims.store_journal)],
            "ok": process.returncode == 0, "exit": process.returncode, "user": usage.ru_utime,
            "system": usage.ru_stime, "cpu": usage.ru_utime + usage.ru_stime, "wall": wall,
            "peak_kb": peak_kb, "qb_calls": calls, "qb_process_requests": process_requests,
            "store_requests": store_requests}


def measure_size(build_dir, n, run_dir, perf=False):
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    sims = Sims(run_dir)
    sims.start(store_fixture(n), company_fixture(n))
    try:
        driver = e2e.Driver(build_dir, sims, work_dir=run_dir)
        driver.fresh()
        first = measured_run(driver, sims, perf and os.path.join(run_dir, "perf-first.data"))
        after_first = sims.company_state(), sims.store_state()
        edits = edit_both_sides(sims, n)
        incremental = measured_run(driver, sims, perf and os.path.join(run_dir, "perf-incremental.data"))
        company, store = sims.company_state(), sims.store_state()
        shop = store["stores"][0]
        linked = sum(1 for p in shop["products"] if p.get("qb_listid") not in (None, "", "none"))
        for kind, measured in (("first", first), ("incremental", incremental)):
            measured["per_product"] = breakdown(run_dir, {"products": n, kind: measured}, kind)
        return {"products": n, "customers": n // 4, "orders": n // 20, "first": first, "incremental": incremental,
                "edits": edits, "after": {"store products": len(shop["products"]), "products linked": linked,
                                          "QuickBooks items": len(company["items"]),
                                          "QuickBooks transactions": sum(len(company.get(k, [])) for k in
                                                                         ("invoices", "sales_receipts", "sales_orders")),
                                          "QuickBooks items after the first run": len(after_first[0]["items"])}}
    finally:
        sims.stop()


# ---------------------------------------------------------------------------

def table(results, markdown=False):
    head = ("products", "run", "engine CPU/product", "user + system", "wall", "QB requests/product",
            "store requests/product", "QB requests", "store requests", "peak memory", "ok")
    rows = []
    for r in results:
        n = r["products"]
        for kind in ("first", "incremental"):
            m = r[kind]
            rows.append(("{:,}".format(n), kind, "{:,.0f} µs".format(m["cpu"] / n * 1e6),
                         "%.1f + %.1f s" % (m["user"], m["system"]), "%.1f s" % m["wall"],
                         "%.3f" % (m["qb_calls"] / n), "%.3f" % (m["store_requests"] / n),
                         "{:,}".format(m["qb_calls"]), "{:,}".format(m["store_requests"]),
                         "%.0f MB" % (m["peak_kb"] / 1024), "yes" if m["ok"] else "NO (exit %d)" % m["exit"]))
    if markdown:
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        return "\n".join(lines)
    widths = [max(len(str(x)) for x in col) for col in zip(head, *rows)]
    return "\n".join("  ".join(str(x).rjust(w) for x, w in zip(row, widths)) for row in [head] + rows)


def breakdown(run_dir, result, kind):
    """The run's QuickBooks requests by element and store requests by action,
    per product: {name: count / N}."""
    n = result["products"]
    (qb_from, qb_to), (store_from, store_to) = result[kind]["journals"]
    out = {}

    def entries(path, start, end):
        with open(path, "rb") as f:
            f.seek(start)
            while f.tell() < end:
                line = f.readline()
                if not line:
                    break
                yield json.loads(line)
    for entry in entries(os.path.join(run_dir, "qbsim", "journal.jsonl"), qb_from, qb_to):
        if entry.get("op") == "ProcessRequest":
            for name in re.findall(r"<(\w+Rq)\b", entry["args"][1]):
                if name != "QBXMLMsgsRq":
                    out["QB " + name] = out.get("QB " + name, 0) + 1
        else:
            out["QB " + entry.get("op", "?")] = out.get("QB " + entry.get("op", "?"), 0) + 1
    for entry in entries(os.path.join(run_dir, "storesim", "journal.jsonl"), store_from, store_to):
        what = "store " + (entry.get("action") or entry.get("function") or entry.get("script") or "?")
        out[what] = out.get(what, 0) + 1
    return {k: round(v / n, 3) for k, v in sorted(out.items(), key=lambda kv: -kv[1])}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--rev", help="a commit to measure (exported with git archive)")
    where.add_argument("--source", help="a source tree to measure (default: this checkout)")
    parser.add_argument("--sizes", default="500,2000,8000", help="product counts, comma-separated")
    parser.add_argument("--label", help="the results' folder under build/scale (default: the commit or 'this')")
    parser.add_argument("--as-committed", action="store_true",
                        help="keep an older tree's own registry file (rewritten whole at every write)")
    parser.add_argument("--markdown", action="store_true", help="the table in Markdown")
    parser.add_argument("--repeat", type=int, default=1, help="runs of each size; the least CPU time is shown")
    parser.add_argument("--build", help="a driver already built (skips the build); e.g. one with -g for --perf")
    parser.add_argument("--perf", action="store_true",
                        help="record each run with perf (call graphs by frame pointer) into the run's folder")
    opts = parser.parse_args(argv)

    sizes = [int(s.replace("_", "")) for s in opts.sizes.split(",") if s]
    if opts.rev:
        label = opts.label or opts.rev + ("-as-committed" if opts.as_committed else "")
        source = os.path.join(ROOT, "build", "scale", label, "src")
        commit = export(opts.rev, source)
    else:
        source = os.path.abspath(opts.source or ROOT)
        label = opts.label or ("this" if source == ROOT else os.path.basename(source))
        try:
            commit = git("rev-parse", "HEAD", cwd=source)
        except (subprocess.CalledProcessError, OSError):
            commit = "?"
    base = os.path.join(ROOT, "build", "scale", label)
    note = "the tree's own registry file"
    replaced = overlay_registry_file(source) if not opts.as_committed and opts.rev else []
    if replaced:
        note = "this checkout's " + " and ".join(replaced)
    elif not opts.as_committed and not opts.rev and not journaled(source):
        print("note: %s rewrites its registry file at every write (use --rev to measure it with the journal)"
              % source)
    print("== %s (%s): %s; %s" % (label, commit[:12], "the driver of " + opts.build if opts.build else
                                  "building the driver in Release without sanitizers (-j3)", note), flush=True)
    build_dir = os.path.abspath(opts.build) if opts.build else build(source, os.path.join(base, "build"))
    results = []
    for n in sizes:
        print("== %d products, %d customers, %d orders" % (n, n // 4, n // 20), flush=True)
        started = time.time()
        tries = [measure_size(build_dir, n, os.path.join(base, "runs", str(n)), opts.perf)
                 for _ in range(opts.repeat)]
        # A busy machine only ever slows a run down: the least CPU time of
        # each kind of run is the nearest to the code's own.
        result = dict(tries[0])
        for kind in ("first", "incremental"):
            result[kind] = min((t[kind] for t in tries), key=lambda m: m["cpu"])
            result[kind]["tries_cpu"] = [t[kind]["cpu"] for t in tries]
        results.append(result)
        print("   %.0f s in all; after the first run: %s; edits: %s" % (
            time.time() - started, result["after"], result["edits"]), flush=True)
    load = os.getloadavg()
    report = {"label": label, "commit": commit, "registry_file": note, "sizes": sizes, "results": results,
              "load_average_after": load, "cpus": os.cpu_count(), "date": time.strftime("%Y-%m-%d %H:%M")}
    with open(os.path.join(base, "results.json"), "w") as f:
        json.dump(report, f, indent=1)
    print()
    print(table(results, opts.markdown))
    print("\nload average at the end: %.1f %.1f %.1f; results in %s" % (load + (os.path.join(base, "results.json"),)))
    return 0 if all(r[k]["ok"] for r in results for k in ("first", "incremental")) else 1


if __name__ == "__main__":
    sys.exit(main())
