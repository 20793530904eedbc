#!/usr/bin/env python3
"""The end-to-end run: both simulators with the samples, the driver
(tandrel-e2e) natively or under Wine, and what each side holds afterwards.

Used by scripts/run (the main job) and tools/e2e/faults.py (the fault
suite). Python 3 standard library only.

    e2e.py run --build build/native [--wine] [--keep] [--dir D] [--traces]
    e2e.py store-edits --build build/windows --wine [--dir D]

--traces (native only) sets the program settings "QB XML Log" and
"Kestrine XML Log" to two files in D, as the Settings dialog would, and
afterwards checks that both were written and that neither holds a password
of the store (its customers' or the store login's) in any form the
exchanges spell it.
"""

import argparse
import calendar
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
QBSIM = os.path.join(ROOT, "tools", "qbsim", "qbsim.py")
STORESIM = os.path.join(ROOT, "tools", "storesim", "storesim.py")
QBFIXTURE = os.path.join(ROOT, "tools", "qbproxy", "qbfixture.py")
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
SAMPLE_STORE = os.path.join(ROOT, "tools", "storesim", "fixtures", "sample-store.json")
SAMPLE_COMPANY = os.path.join(ROOT, "tools", "qbsim", "fixtures", "sample-company.json")
LOGIN, PASSWORD = "admin", "Secret 1!"
QB_FILE = "C:\\Company\\Maison Elodie.QBW"
WINE_LOG = "C:\\tandrel-e2e\\sync.log"


# A "Last Synchronization" as the programs write it: with its UTC offset, or
# without one (an older copy's stamp, in local time).
_STAMP = re.compile(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(Z|[+-]\d{1,2}:\d{1,2})?")


def stamp_seconds(text):
    """The instant of a "Last Synchronization" in seconds since 1970 UTC;
    None for a text that is no stamp. Compared as texts, a stamp taken in
    the hour before the clocks go back would be later than one taken after."""
    m = _STAMP.fullmatch(text or "")
    if not m:
        return None
    fields = tuple(int(v) for v in m.groups()[:6])
    offset = m.group(7)
    if not offset:
        return int(time.mktime(fields + (0, 0, -1)))
    east = 0
    if offset != "Z":
        hours, minutes = offset[1:].split(":")
        east = (int(hours) * 60 + int(minutes)) * (-1 if offset[0] == "-" else 1)
    return calendar.timegm(fields + (0, 0, 0)) - east * 60


def _read(path):
    with open(path) as f:
        return f.read().strip()


def _wait_file(path, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if os.path.exists(path) and _read(path):
            return _read(path)
        time.sleep(0.05)
    raise RuntimeError("no %s" % path)


# ---------------------------------------------------------------------------
# A TCP relay in front of the store: it counts connections and, when told,
# stops accepting them from the k-th on (the store goes away: connections
# are refused) until it is told to open again.

class StoreRelay:
    def __init__(self, target_port):
        self.target_port = target_port
        self.port = None
        self.listener = None
        self.accepted = 0
        self.refuse_from = 0  # 0: never
        self.lock = threading.Lock()
        self.thread = None
        self._open()

    def _open(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("127.0.0.1", self.port or 0))
        sock.listen(64)
        self.port = sock.getsockname()[1]
        self.listener = sock
        self.thread = threading.Thread(target=self._serve, args=(sock,), daemon=True)
        self.thread.start()

    def _close(self):
        with self.lock:
            sock, self.listener = self.listener, None
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def reset(self, refuse_from=0):
        """Counts from zero again; refuse_from k closes the port once k-1
        connections were accepted."""
        with self.lock:
            self.accepted = 0
            self.refuse_from = refuse_from
            listening = self.listener is not None
        if not listening:
            self._open()

    def _serve(self, sock):
        while True:
            try:
                client, _ = sock.accept()
            except OSError:
                return
            with self.lock:
                self.accepted += 1
                close_after = self.refuse_from and self.accepted >= self.refuse_from - 1
            threading.Thread(target=self._pipe_pair, args=(client,), daemon=True).start()
            if close_after:
                self._close()
                return

    def _pipe_pair(self, client):
        try:
            upstream = socket.create_connection(("127.0.0.1", self.target_port))
        except OSError:
            client.close()
            return
        def pump(src, dst):
            try:
                while True:
                    data = src.recv(65536)
                    if not data:
                        break
                    dst.sendall(data)
            except OSError:
                pass
            finally:
                try:
                    dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
        t = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        t.start()
        pump(client, upstream)
        t.join()
        client.close()
        upstream.close()


# ---------------------------------------------------------------------------
# The two simulators

class Simulators:
    """Both simulators of one run directory. QuickBooks' clock runs as a real
    company's: the fixture's fixed clock (which stands still or creeps one
    second a change, so that every write of a run lies before any stamp) is
    taken off, and the company's times are this machine's local time, as the
    programs read them. Every change then falls when it is made, the runs'
    own writes included."""

    def __init__(self, run_dir, wine_prefix=None, proxy=None, relay=False, store_fixture=None,
                 company_fixture=None):
        self.dir = run_dir
        self.store_fixture = store_fixture or SAMPLE_STORE
        self.company_fixture = company_fixture or SAMPLE_COMPANY
        self.last_edit = 0.0
        self.qb_dir = os.path.join(run_dir, "qbsim")
        self.store_dir = os.path.join(run_dir, "storesim")
        self.wine_prefix = wine_prefix
        self.proxy = proxy
        self.use_relay = relay
        self.relay = None
        self.event_helper = None

    def start(self):
        os.makedirs(self.dir, exist_ok=True)
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        company = os.path.join(self.dir, "company-real-clock.json")
        with open(self.company_fixture, encoding="utf-8") as f:
            state = json.load(f)
        state.update({"clock": None, "utc_offset": "local"})
        state.pop("clock_step", None)
        with open(company, "w", encoding="utf-8") as f:
            json.dump(state, f, ensure_ascii=False)
        args = [sys.executable, QBFIXTURE, "start", "--dir", self.qb_dir, "--qbsim", QBSIM,
                "--state", company]
        if self.proxy:
            args += ["--proxy", self.proxy, "--wine-run", WINE_RUN]
            if self.event_helper:
                args += ["--event-helper", self.event_helper]
            env["WINEPREFIX"] = self.wine_prefix
        subprocess.check_call(args, env=env, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        shutil.rmtree(self.store_dir, ignore_errors=True)
        subprocess.check_call([sys.executable, STORESIM, "start", "--dir", self.store_dir,
                               "--fixture", self.store_fixture], env=env, stdout=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL)
        self.store_port = int(_wait_file(os.path.join(self.store_dir, "port")))
        self.qb_address = _read(os.path.join(self.qb_dir, "address"))
        if self.use_relay:
            self.relay = StoreRelay(self.store_port)

    def stop(self):
        for args in ([sys.executable, QBSIM, "stop", "--dir", self.qb_dir],
                     [sys.executable, STORESIM, "stop", "--dir", self.store_dir]):
            subprocess.call(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def store_url(self):
        port = self.relay.port if self.relay else self.store_port
        return "http://127.0.0.1:%d/mm5/admin.vnx" % port

    # -- control ------------------------------------------------------------

    def store_control(self, what, body=None):
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request("http://127.0.0.1:%d/_storesim/%s" % (self.store_port, what),
                                         data=data, method="POST" if data is not None else "GET")
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.loads(reply.read().decode("utf-8") or "null")

    def qb_call(self, message, what):
        """One JSON line to qbsim and its answer's result (what names the
        call in the error)."""
        host, port = self.qb_address.split(":")
        line = json.dumps(message) + "\n"
        with socket.create_connection((host, int(port)), timeout=60) as sock:
            sock.sendall(line.encode("utf-8"))
            data = b""
            while not data.endswith(b"\n"):
                chunk = sock.recv(1 << 20)
                if not chunk:
                    break
                data += chunk
        answer = json.loads(data.decode("utf-8"))
        if not answer.get("ok"):
            raise RuntimeError("qbsim %s: %s" % (what, answer))
        return answer.get("result")

    def qb_control(self, command, args=None):
        return self.qb_call({"op": "Control", "command": command, "args": args or {}}, command)

    def edited(self):
        """Notes that a person's edit was just made on either side."""
        self.last_edit = time.time()

    def wait_past_edits(self):
        """Waits until the second after the last edit has begun. A run is
        stamped with its start's second and counts a QuickBooks record
        changed at that second as changed since: an edit made in the same
        second just before a run would count for that run and the next one,
        which no shop's bookkeeper, who edits and then starts a run, meets."""
        while int(time.time()) <= int(self.last_edit):
            time.sleep(0.02)

    def reset(self):
        self.qb_control("reset")
        self.store_control("reset", {})
        if self.relay:
            self.relay.reset()

    def clear_journals(self):
        self.qb_control("clear_journal")
        self.store_control("journal/clear", {})

    def store_state(self):
        return self.store_control("state")

    def company_state(self):
        state = self.qb_control("state")
        return json.loads(state) if isinstance(state, str) else state

    def qb_calls(self):
        journal = self.qb_control("journal")
        return journal if isinstance(journal, list) else json.loads(journal)

    def store_requests(self):
        return self.store_control("journal")


# ---------------------------------------------------------------------------
# The driver

class Driver:
    def __init__(self, build_dir, sims, wine=False, work_dir=None, echo=False):
        self.sims = sims
        self.wine = wine
        self.echo = echo
        self.work = work_dir or sims.dir
        exe = "tandrel-e2e.exe" if wine else "tandrel-e2e"
        self.exe = os.path.join(build_dir, "tools", "e2e", exe)
        self.registry = os.path.join(self.work, "registry.txt")
        if wine:
            self.log_path = os.path.join(sims.wine_prefix, "drive_c", "tandrel-e2e", "sync.log")
            self.log_arg = WINE_LOG
        else:
            self.log_path = os.path.join(self.work, "sync.log")
            self.log_arg = self.log_path

    def _command(self, *args):
        if self.wine:
            return [WINE_RUN, self.exe] + list(args)
        return [self.exe, "--registry", self.registry] + list(args)

    def _env(self):
        env = dict(os.environ)
        if self.wine:
            env["WINEPREFIX"] = self.sims.wine_prefix
            env["QBSIM_ADDRESS"] = self.sims.qb_address
        else:
            env["QBSIM_DIR"] = self.sims.qb_dir
            env.pop("QBSIM_ADDRESS", None)
        return env

    def call(self, *args, timeout=600):
        out_path = os.path.join(self.work, "driver.out")
        with open(out_path, "wb") as out:
            if self.echo:
                process = subprocess.Popen(self._command(*args), env=self._env(), stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
                for line in process.stdout:
                    out.write(line)
                    sys.stdout.write(line.decode("utf-8", "replace"))
                    sys.stdout.flush()
                code = process.wait(timeout=timeout)
            else:
                code = subprocess.call(self._command(*args), env=self._env(), stdout=out,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=timeout)
        with open(out_path, "rb") as f:
            return code, f.read().decode("utf-8", "replace")

    def fresh(self, profile_values=None, settings=None, store=None):
        """A new store profile in an empty registry and an empty log;
        profile_values ({"Product Sync Direction": 2, ...}) as the
        Properties dialog would change them, settings ({"QB XML Log":
        path}) as the Settings dialog would; store: the code of the store
        the Storefront page chooses (else the first)."""
        if not self.wine and os.path.exists(self.registry):
            os.remove(self.registry)
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        os.makedirs(os.path.dirname(self.log_path), exist_ok=True)
        code, text = self.call("setup", "--url", self.sims.store_url(), "--login", LOGIN,
                               "--password", PASSWORD, "--qb-file", QB_FILE, "--log", self.log_arg,
                               *[arg for name, value in sorted((profile_values or {}).items())
                                 for arg in ("--profile", "%s=%d" % (name, value))],
                               *[arg for name, value in sorted((settings or {}).items())
                                 for arg in ("--setting", "%s=%s" % (name, value))],
                               *(["--store", store] if store else []))
        if code != 0:
            raise RuntimeError("setup failed:\n" + text)
        return text

    def run(self):
        """One pass of the automatic worker: under Wine the desktop program's
        own (AutoSyncThreadProc), natively the driver's rendering of it."""
        self.sims.wait_past_edits()
        return self.call("worker") if self.wine else self.call("run")

    def desktop_run(self, tandrel, between=()):
        """One synchronization by the desktop program itself (Windows build):
        Tandrel.exe started in the prefix, its automatic worker followed
        until the run has ended (tandrel-e2e watch), then the program ended
        from its notification-area menu (tandrel-e2e tray-exit). Each of
        between is called after a run, while the program keeps running, and
        the worker's next run (its next look, a minute after the last) is
        followed too. Answers (code, output): 0 when every run succeeded and
        the program ended."""
        out_path = os.path.join(self.work, "tandrel.out")
        started = time.time()
        with open(out_path, "wb") as out:
            program = subprocess.Popen([WINE_RUN, tandrel], env=self._env(), stdout=out, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL)
        print("Tandrel.exe started (process %d)." % program.pid, flush=True)
        try:
            code, text = self.call("watch", "--timeout", "600")
            for step in between:
                if code != 0:
                    break
                step()
                code, more = self.call("watch", "--timeout", "600")
                text += more
            if code != 0 and program.poll() is not None:
                print("Tandrel.exe ended by itself (exit code %d)." % program.returncode)
            print("(%.0f s after the start)" % (time.time() - started), flush=True)
            code2, text2 = self.call("tray-exit", "--timeout", "600")
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                code2 = code2 or 1
            return (code or code2), text + text2
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
                print("Tandrel.exe did not end; killed.")

    def show(self):
        return self.call("show")[1]

    def download_orders(self, quillet):
        """QuickBooks' File-menu Download Orders, answered as a user would
        (Windows build only): see tandrel-e2e's download-orders."""
        return self.call("download-orders", "--quillet", quillet, "--qb-file", QB_FILE)

    def last_order(self):
        for line in self.show().splitlines():
            if line.strip().startswith("Last Order:"):
                return int(line.split(":", 1)[1])
        return None


# ---------------------------------------------------------------------------
# What each side holds, keyed by what a user sees (names, codes, numbers),
# never by ids the two sides made up at run time.

def _ext(record, prefix):
    for ext in record.get("DataExtRet", []) or []:
        if ext.get("DataExtName", "").startswith(prefix):
            return ext.get("DataExtValue")
    return None


def _ref_name(ref):
    return (ref or {}).get("FullName") or ""


def _money(text):
    try:
        return "%.2f" % float(text)
    except (TypeError, ValueError):
        return ""


def summarize(company, store_state):
    """Both sides' records in comparable form."""
    store = store_state["stores"][0]
    items = {i["ListID"]: i for i in company.get("items", [])}
    customers = {c["ListID"]: c for c in company.get("customers", [])}
    products = {p["id"]: p for p in store["products"]}
    store_customers = {c["id"]: c for c in store["customers"]}

    def link_to_product(value):
        if value is None:
            return None
        if value.strip() == "-1":
            return "-1"
        product = products.get(int(value)) if value.strip().lstrip("-").isdigit() else None
        return product["code"] if product else "#" + value

    def link_to_customer(value):
        if value is None:
            return None
        if value.strip() == "-1":
            return "-1"
        customer = store_customers.get(int(value)) if value.strip().lstrip("-").isdigit() else None
        return customer["login"] if customer else "#" + value

    def item_of(list_id):
        if list_id in ("", "none"):
            return list_id
        item = items.get(list_id)
        return item["Name"] if item else "?" + list_id

    def customer_of(list_id):
        if list_id in ("", "none"):
            return list_id
        customer = customers.get(list_id)
        return customer["Name"] if customer else "?" + list_id

    out = {"qb_items": [], "qb_customers": [], "qb_transactions": [], "qb_lists": {},
           "store_products": [], "store_customers": [], "store_orders": []}
    for item in company.get("items", []):
        block = item.get("SalesOrPurchase") or item.get("SalesAndPurchase") or {}
        out["qb_items"].append({
            "name": item["Name"], "kind": item.get("_kind"), "active": item.get("IsActive", "true"),
            "price": _money(item.get("SalesPrice") or block.get("Price") or block.get("SalesPrice")),
            "desc": item.get("SalesDesc") or block.get("Desc") or block.get("SalesDesc") or item.get("ItemDesc"),
            "qty": item.get("QuantityOnHand"), "SyncID": link_to_product(_ext(item, "SyncID-")),
            "SyncIV": _ext(item, "SyncIV-")})
    for customer in company.get("customers", []):
        out["qb_customers"].append({
            "name": customer["Name"], "first": customer.get("FirstName"), "last": customer.get("LastName"),
            "company": customer.get("CompanyName"), "email": customer.get("Email"),
            "bill": customer.get("BillAddress"), "ship": customer.get("ShipAddress"),
            "SyncID": link_to_customer(_ext(customer, "SyncID-"))})
    for kind, key in (("Invoice", "invoices"), ("Sales Receipt", "sales_receipts"), ("Sales Order", "sales_orders")):
        for txn in company.get(key, []):
            lines = []
            for _, line in txn.get("_lines", []):
                lines.append([_ref_name(line.get("ItemRef")), line.get("Desc"), line.get("Quantity"),
                              _money(line.get("Rate")), _money(line.get("Amount"))])
            out["qb_transactions"].append({
                "type": kind, "ref": txn.get("RefNumber"), "customer": _ref_name(txn.get("CustomerRef")),
                "total": _money(txn.get("TotalAmount") or txn.get("Subtotal")), "order": _ext(txn, "SyncID-"),
                "lines": lines})
    for key in ("terms", "payment_methods", "ship_methods"):
        out["qb_lists"][key] = sorted(r.get("Name", "") for r in company.get(key, []))
    out["qb_lists"]["custom_field_definitions"] = sorted(
        d.get("DataExtName", "")[:7] for d in company.get("data_ext_defs", []))
    for product in store["products"]:
        out["store_products"].append({
            "code": product["code"], "name": product["name"], "price": _money(product.get("price")),
            "cost": _money(product.get("cost")), "active": product.get("active"), "taxable": product.get("taxable"),
            "stock": product.get("inventory_stock"), "inventory": product.get("inventory_active"),
            "deleted": product.get("deleted"), "qb": item_of(product.get("qb_listid", ""))})
    for customer in store["customers"]:
        out["store_customers"].append({
            "login": customer["login"], "first": customer.get("bill_fname"), "last": customer.get("bill_lname"),
            "company": customer.get("bill_comp"), "deleted": customer.get("deleted"),
            "qb": customer_of(customer.get("qb_listid", ""))})
    for order in store["orders"]:
        out["store_orders"].append({"id": order["id"], "total": _money(order.get("total")),
                                    "pay_method": order.get("pay_method"), "processed": order.get("processed")})
    for key in out:
        if isinstance(out[key], list):
            out[key].sort(key=lambda r: json.dumps(r, sort_keys=True, ensure_ascii=False))
    return out


def differences(expected, actual, limit=12):
    """Readable lines for what differs between two summaries."""
    lines = []
    for key in sorted(set(expected) | set(actual)):
        a, b = expected.get(key), actual.get(key)
        if a == b:
            continue
        if isinstance(a, list) and isinstance(b, list):
            aa = [json.dumps(r, sort_keys=True, ensure_ascii=False) for r in a]
            bb = [json.dumps(r, sort_keys=True, ensure_ascii=False) for r in b]
            missing = [r for r in aa if aa.count(r) > bb.count(r)]
            extra = [r for r in bb if bb.count(r) > aa.count(r)]
            for r in sorted(set(missing))[:limit]:
                lines.append("%s: missing %s" % (key, r))
            for r in sorted(set(extra))[:limit]:
                lines.append("%s: extra %s" % (key, r))
        else:
            lines.append("%s: expected %s, got %s" % (key, json.dumps(a, ensure_ascii=False),
                                                       json.dumps(b, ensure_ascii=False)))
    return lines


def table(summary):
    """A short table of what each side holds."""
    out = []
    txns = {t["order"] or t["ref"]: t for t in summary["qb_transactions"]}
    out.append("Orders -> QuickBooks transactions")
    out.append("  %-7s %-17s %10s   %-14s %-10s %10s  %s" % ("order", "paid by", "total", "document", "number",
                                                          "total", "customer"))
    for order in sorted(summary["store_orders"], key=lambda o: o["id"]):
        t = txns.get(str(order["id"]))
        out.append("  %-7s %-17s %10s   %-14s %-10s %10s  %s" % (
            order["id"], (order["pay_method"] or "")[:17], order["total"], t["type"] if t else "-",
            t["ref"] if t else "-", t["total"] if t else "-", (t["customer"] if t else "")[:40]))
    extra = [t for t in summary["qb_transactions"] if not t["order"]]
    if extra:
        out.append("  (%d QuickBooks transactions without an order)" % len(extra))
    products = summary["store_products"]
    items = summary["qb_items"]
    linked = sum(1 for p in products if p["qb"] not in ("", "none") and not p["qb"].startswith("?"))
    out.append("")
    out.append("Products <-> items: %d store products (%d linked to an item), %d QuickBooks items (%d linked to a product)"
               % (len(products), linked, len(items), sum(1 for i in items if i["SyncID"] not in (None, "-1"))))
    out.append("  %-32s %-34s %9s   %-22s %9s" % ("store code", "name", "price", "QuickBooks item (kind)", "price"))
    by_name = {i["name"]: i for i in items}
    for product in sorted(products, key=lambda p: p["code"])[:12]:
        item = by_name.get(product["qb"])
        out.append("  %-32s %-34s %9s   %-22s %9s" % (
            product["code"][:32], product["name"][:34], product["price"],
            ("%s (%s)" % (item["name"], (item["kind"] or "")[4:]))[:22] if item else product["qb"] or "-",
            item["price"] if item else ""))
    if len(products) > 12:
        out.append("  ... and %d more" % (len(products) - 12))
    customers = summary["store_customers"]
    qb_customers = summary["qb_customers"]
    out.append("")
    out.append("Customers <-> customers: %d store customers (%d linked), %d QuickBooks customers (%d linked)"
               % (len(customers), sum(1 for c in customers if c["qb"] not in ("", "none")), len(qb_customers),
                  sum(1 for c in qb_customers if c["SyncID"] not in (None, "-1"))))
    for customer in sorted(customers, key=lambda c: c["login"])[:8]:
        out.append("  %-16s %-28s -> %s" % (customer["login"][:16],
                                             ("%s %s" % (customer["first"], customer["last"]))[:28],
                                             customer["qb"] or "-"))
    if len(customers) > 8:
        out.append("  ... and %d more" % (len(customers) - 8))
    return "\n".join(out)


def log_text(raw):
    """A log line as text: a UTF-8 store's texts stay UTF-8 in the log, the
    programs' own are Windows-1252."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1252", "replace")


def print_log(path):
    with open(path, "rb") as f:
        for raw in f:
            sys.stdout.write(log_text(raw.rstrip(b"\r\n")) + "\n")


def schema_upgrade_requests(calls):
    """The requests of the profile schema upgrade (renames and assignments of
    custom-field definitions) among qbsim's journal entries: a profile as
    the Add Store Wizard leaves it already has the current schema and sends
    none."""
    found = []
    for call in calls:
        if call.get("op") != "ProcessRequest":
            continue
        text = (call.get("args") or ["", ""])[1] or ""
        for mod in re.findall(r"<DataExtDefMod>.*?</DataExtDefMod>", text, re.S):
            found += re.findall(r"<DataExtNewName>|<AssignToObject>(?:Invoice|SalesReceipt)</AssignToObject>", mod)
    return found


def counts(summary):
    return {"transactions": len(summary["qb_transactions"]), "items": len(summary["qb_items"]),
            "qb_customers": len(summary["qb_customers"]), "products": len(summary["store_products"]),
            "store_customers": len(summary["store_customers"])}


# ---------------------------------------------------------------------------
# What a run wrote

QB_WRITE = re.compile(r"(Add|Mod|Del)$")
RESPONSE_STATUS = re.compile(r'<(\w+)Rs\b[^>]*?statusSeverity="(\w+)"')
STORE_WRITES = {"PSYC", "CSYC", "PDEL", "CDEL", "ORDP", "AGRP", "PGRP", "MNT1", "MNT0", "RSET", "PATC"}


def _flat(value, path=""):
    out = {}
    if isinstance(value, dict):
        for k, v in value.items():
            out.update(_flat(v, "%s/%s" % (path, k)))
    elif isinstance(value, list):
        for i, v in enumerate(value):
            out.update(_flat(v, "%s[%d]" % (path, i)))
    else:
        out[path] = value
    return out


def written_records(before, after):
    """The store records ("product:ID", "customer:ID") whose QuickBooks
    partner was written between two company states: an item or customer
    added, or one whose edit sequence or last change moved (a custom field's
    write moves the latter), found by its "SyncID-"."""
    moments = {r["ListID"]: last_change(r) for key in ("items", "customers") for r in before.get(key, [])}
    out = set()
    for key, kind in (("items", "product"), ("customers", "customer")):
        for record in after.get(key, []):
            link = _ext(record, "SyncID-")
            if link not in (None, "-1") and moments.get(record["ListID"]) != last_change(record):
                out.add("%s:%s" % (kind, link))
    return out


def last_change(record):
    """What moves when a QuickBooks record is written."""
    return record.get("EditSequence"), record.get("TimeModified")


def raw_states(sims):
    """Every value of both sides, flat: a run's writes show as changes."""
    return _flat({"company": sims.company_state(), "store": sims.store_state()})


def writes(before, after, calls, requests):
    """What a run wrote: the records of either side it changed (an edit
    sequence, a modified time or a mark counts), the QuickBooks requests that
    added, changed or deleted something and the store's writing actions."""
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    if not changed and not any((r.get("action") or "") in STORE_WRITES for r in requests):
        return []
    out = []
    for call in calls:
        answer = call.get("answer") or {}
        if call.get("op") == "ProcessRequest" and answer.get("ok"):
            for name, severity in RESPONSE_STATUS.findall(answer.get("result") or ""):
                if QB_WRITE.search(name) and severity != "Error":
                    out.append("QuickBooks " + name)
    for request in requests:
        if (request.get("action") or "") in STORE_WRITES:
            out.append("store %s" % request["action"])
    out += ["changed %s" % k for k in changed[:6]]
    if len(changed) > 6:
        out.append("and %d more values" % (len(changed) - 6))
    return out


# ---------------------------------------------------------------------------
# scripts/run

def add_store_order(sims):
    """One new order in the store (a copy of the sample's first, for a new
    number and today); answers its id."""
    state = sims.store_state()
    store = state["stores"][0]
    order = json.loads(json.dumps(store["orders"][0]))
    order["id"] = max(o["id"] for o in store["orders"]) + 1
    order["date"] = int(time.time())
    order.pop("total", None)
    for n, line in enumerate(order.get("items", [])):
        line["line_id"] = order["id"] * 100 + n + 1
    for n, charge in enumerate(order.get("charges", [])):
        charge["charge_id"] = order["id"] * 100 + n + 1
    store["orders"].append(order)
    sims.store_control("state", state)
    return order["id"]


def qb_transactions_of_order(company, order_id):
    """The company's transactions numbered after the store order (the
    profile's prefix, e.g. "kx-1011")."""
    found = []
    for kind, key in (("Invoice", "invoices"), ("Sales Receipt", "sales_receipts"), ("Sales Order", "sales_orders")):
        for txn in company.get(key, []):
            ref = str(txn.get("RefNumber", ""))
            if ref == str(order_id) or ref.endswith("-%d" % order_id):
                found.append((kind, txn))
    return found


def download_orders_step(sims, driver, build):
    print("\n== QuickBooks' File menu: Download Orders for one new order (Quillet.exe)", flush=True)
    order_id = add_store_order(sims)
    print("The store has a new order %d." % order_id, flush=True)
    quillet = os.path.join(build, "companion", "Quillet.exe")
    code, _ = driver.download_orders("Z:" + quillet.replace("/", "\\"))
    found = qb_transactions_of_order(sims.company_state(), order_id)
    if code != 0 or not found:
        print("Download Orders FAILED: exit code %d, transactions for order %d: %d" % (code, order_id, len(found)))
        return False
    for kind, record in found:
        print("\nQuickBooks now holds order %d as %s:" % (order_id, kind))
        print(json.dumps(record, indent=2, ensure_ascii=False))
    return True


def spellings(secret):
    """The forms a secret takes in the traces: as it is, as a form field
    carries it, and escaped in XML."""
    encoded = "".join("+" if c == " " else "%%%02X" % ord(c) if ord(c) >= 0x80 or
                      (c.isprintable() and not c.isalnum() and c != " " and ord(c) < 0x80) else c
                      for c in secret)
    escaped = (secret.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
               .replace('"', "&quot;").replace("'", "&apos;"))
    return {secret, encoded, escaped}


def check_traces(store, paths):
    """Both trace files written, and none of the store's passwords in them.
    The store login is looked for as a form value only: the administration
    page's own name has it."""
    ok = True
    secrets = {store["password"]}
    for shop in store["stores"]:
        secrets.update(c["password"] for c in shop.get("customers", []) if c.get("password"))
    for path in paths:
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            print("No trace was written: %s" % path)
            ok = False
            continue
        with open(path, encoding="latin-1") as f:
            text = f.read()
        found = sorted(form for secret in secrets for form in spellings(secret) if form in text)
        found += ["UserName=" + form for form in spellings(store["login"]) if "UserName=" + form in text]
        if found:
            ok = False
            print("The trace %s holds: %s" % (path, ", ".join(found[:10])))
        else:
            print("The trace %s (%d bytes) holds none of the store's %d passwords."
                  % (path, len(text), len(secrets)))
    return ok


def fresh_simulators(opts):
    """Both simulators with the samples in an emptied run directory (opts.dir),
    with a fresh Wine prefix there under --wine; not yet started."""
    run_dir = os.path.abspath(opts.dir)
    if os.path.exists(os.path.join(run_dir, "storesim", "port")) or os.path.exists(os.path.join(run_dir, "qbsim", "port")):
        Simulators(run_dir).stop()
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    wine_prefix = proxy = None
    if opts.wine:
        wine_prefix = os.path.join(run_dir, "wineprefix")
        proxy = os.path.join(os.path.abspath(opts.build), "tools", "qbproxy", "qbproxy.dll")
        print("== a fresh Wine prefix with the request processor registered (%s)" % wine_prefix, flush=True)
    return Simulators(run_dir, wine_prefix, proxy)


def main_run(opts):
    run_dir = os.path.abspath(opts.dir)
    sims = fresh_simulators(opts)
    if opts.wine:
        sims.event_helper = os.path.join(os.path.abspath(opts.build), "tools", "qbevent", "qbevent.exe")
    sims.start()
    ok = True
    try:
        print("== store simulator: %s   QuickBooks simulator: %s" % (sims.store_url(), sims.qb_address), flush=True)
        driver = Driver(os.path.abspath(opts.build), sims, wine=opts.wine, echo=True)
        print("== set-up (what the Add Store Wizard leaves)", flush=True)
        traces = {}
        if opts.traces:
            traces = {"QB XML Log": os.path.join(run_dir, "qbxml-trace.log"),
                      "Kestrine XML Log": os.path.join(run_dir, "store-trace.log")}
        driver.fresh(settings=traces)
        before = summarize(sims.company_state(), sims.store_state())
        tandrel = os.path.join(os.path.abspath(opts.build), "desktop", "Tandrel.exe")

        def synchronize():
            if opts.wine:
                return driver.desktop_run(tandrel)
            return driver.run()

        if opts.wine:
            print("== first synchronization: Tandrel.exe and its automatic worker", flush=True)
        else:
            print("== first synchronization (the automatic worker's run)", flush=True)
        code, _ = synchronize()
        ok = code == 0
        upgrades = schema_upgrade_requests(sims.qb_calls())
        if upgrades:
            ok = False
            print("The fresh profile ran the schema upgrade: %d requests" % len(upgrades))
        first = summarize(sims.company_state(), sims.store_state())
        print("\n== the log (%s)" % driver.log_path)
        print_log(driver.log_path)
        print("\n== what each side holds now")
        print(table(first))
        print("\n== second synchronization: nothing was edited, so nothing may be written", flush=True)
        unchanged = raw_states(sims)
        sims.clear_journals()
        code2, _ = synchronize()
        ok = ok and code2 == 0
        second = summarize(sims.company_state(), sims.store_state())
        written = writes(unchanged, raw_states(sims), sims.qb_calls(), sims.store_requests())
        c0, c1, c2 = counts(before), counts(first), counts(second)
        print("\n%-18s %8s %8s %8s" % ("records", "before", "run 1", "run 2"))
        for key in c0:
            print("%-18s %8d %8d %8d" % (key, c0[key], c1[key], c2[key]))
        if c1 != c2:
            ok = False
            print("The second run created records:")
            for line in differences(first, second):
                print("  " + line)
        else:
            print("The second run created nothing new.")
        if written:
            ok = False
            tally = {}
            for what in written:
                tally[what] = tally.get(what, 0) + 1
            print("The second run wrote, with nothing edited on either side: %s" % ", ".join(
                what if n == 1 else "%s x%d" % (what, n) for what, n in tally.items()))
        else:
            print("The second run wrote nothing on either side.")
        if opts.wine:
            ok = download_orders_step(sims, driver, os.path.abspath(opts.build)) and ok
        if traces:
            print("\n== the traces", flush=True)
            ok = check_traces(sims.store_state(), traces.values()) and ok
        if opts.keep:
            print("\n--keep: the simulators keep running: store %s (control %s/_storesim/), QuickBooks %s (%s)"
                  % (sims.store_url(), "http://127.0.0.1:%d" % sims.store_port, sims.qb_address, sims.qb_dir))
            print("stop them with: python3 %s stop --dir %s; python3 %s stop --dir %s"
                  % (QBSIM, sims.qb_dir, STORESIM, sims.store_dir))
    finally:
        if not opts.keep:
            sims.stop()
    return 0 if ok else 1


# ---------------------------------------------------------------------------
# e2e.py store-edits: a store edit after a run that wrote the record

PRICED_ITEMS = ("ItemInventory", "ItemNonInventory", "ItemInventoryAssembly")


def edit_written_records(sims, written):
    """The shop's edits in the store after the first synchronization: a
    product's price and a customer's phone, each of a record whose
    QuickBooks partner that run wrote (written: written_records). Answers
    [(what, store check, QuickBooks check, value)], each check reading the
    value one side now holds."""
    company, state = sims.company_state(), sims.store_state()
    shop = state["stores"][0]
    items = {i["ListID"]: i for i in company["items"]}
    customers = {c["ListID"]: c for c in company["customers"]}
    product = next(p for p in sorted(shop["products"], key=lambda p: p["code"])
                   if "product:%d" % p["id"] in written and not p.get("deleted") and p.get("price")
                   and (items.get(p.get("qb_listid")) or {}).get("_kind") in PRICED_ITEMS)
    customer = next(c for c in sorted(shop["customers"], key=lambda c: c["login"])
                    if "customer:%d" % c["id"] in written and not c.get("deleted")
                    and c.get("qb_listid") in customers)
    price = round(float(product["price"]) + 1, 2)
    phone = "503-555-%04d" % (4000 + customer["id"] % 1000)
    print("The store's owner changes product %s's price from %.2f to %.2f and customer %s's phone from %s to %s "
          "(the first run wrote both in QuickBooks)."
          % (product["code"], float(product["price"]), price, customer["login"], customer.get("ship_phone"), phone),
          flush=True)
    product["price"], product["modified"] = price, True
    customer["ship_phone"], customer["modified"] = phone, True
    sims.store_control("state", state)
    sims.edited()

    def store_record(key, record_id, field, read=lambda v: v):
        def check():
            found = [r for r in sims.store_state()["stores"][0][key] if r["id"] == record_id]
            return read(found[0].get(field)) if found else None
        return check

    def qb_record(key, list_id, read):
        def check():
            found = [r for r in sims.company_state()[key] if r["ListID"] == list_id]
            return read(found[0]) if found else None
        return check

    def item_price(item):
        block = item.get("SalesOrPurchase") or item.get("SalesAndPurchase") or {}
        return _money(item.get("SalesPrice") or block.get("Price") or block.get("SalesPrice"))

    return [("product %s's price" % product["code"], store_record("products", product["id"], "price", _money),
             qb_record("items", product["qb_listid"], item_price), _money(price)),
            ("customer %s's phone" % customer["login"], store_record("customers", customer["id"], "ship_phone"),
             qb_record("customers", customer["qb_listid"], lambda c: c.get("Phone")), phone)]


def store_edits_run(opts):
    """The first synchronization of a store set up as the Add Store Wizard
    leaves it, then a store edit of a product's price and a customer's phone
    that the run wrote, then the next synchronization: both edits must be on
    both sides. Under Wine both runs are Tandrel.exe's own worker in one
    start of the program (its first look a minute after the start, the next
    a minute later), stamped as the program stamps them."""
    sims = fresh_simulators(opts)
    sims.start()
    try:
        driver = Driver(os.path.abspath(opts.build), sims, wine=opts.wine, echo=opts.verbose)
        driver.fresh()
        before = sims.company_state()
        checks = []

        def edit():
            checks.extend(edit_written_records(sims, written_records(before, sims.company_state())))

        print("== first synchronization, the store's edits, next synchronization", flush=True)
        if opts.wine:
            code, output = driver.desktop_run(os.path.join(os.path.abspath(opts.build), "desktop", "Tandrel.exe"),
                                              between=[edit])
        else:
            code, output = driver.run()
            if code == 0:
                edit()
                code, output = driver.run()
        ok = code == 0 and len(checks) == 2
        if code != 0:
            print("A synchronization failed (exit code %d):\n%s" % (code, output[-4000:]))
        for what, store_value, qb_value, value in checks:
            held = (store_value(), qb_value())
            good = held == (value, value)
            ok = ok and good
            print("%s %s: the store holds %s, QuickBooks %s (the edit: %s)"
                  % ("ok:" if good else "LOST:", what, held[0], held[1], value))
        print("The store's edits are on both sides." if ok else "A store edit did not survive the next run.")
        return 0 if ok else 1
    finally:
        sims.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run")
    run.add_argument("--build", required=True, help="the build tree (build/native or build/windows)")
    run.add_argument("--wine", action="store_true", help="the Windows build under Wine (WinInet and COM)")
    run.add_argument("--keep", action="store_true", help="leave the simulators running")
    run.add_argument("--dir", default=os.path.join(ROOT, "build", "e2e-run"))
    run.add_argument("--traces", action="store_true",
                     help="natively: both traces on, then checked for the store's passwords")
    edits = sub.add_parser("store-edits", help="a store edit of a product's price and a customer's phone "
                                                "after the run that wrote them survives the next run")
    edits.add_argument("--build", required=True)
    edits.add_argument("--wine", action="store_true", help="Tandrel.exe's own worker under Wine")
    edits.add_argument("--dir", default=os.path.join(ROOT, "build", "e2e-store-edits"))
    edits.add_argument("--verbose", action="store_true", help="print the driver's output as it comes")
    opts = parser.parse_args()
    if opts.command == "store-edits":
        sys.exit(store_edits_run(opts))
    if opts.traces and opts.wine:
        parser.error("--traces: the desktop program's worker writes no trace")
    sys.exit(main_run(opts))


if __name__ == "__main__":
    main()
