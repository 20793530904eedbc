#!/usr/bin/env python3
"""The fault suite: the sample store and company synchronized with the k-th
request failing, then synchronized again without faults; afterwards both
sides must hold what a fault-free run leaves, and one more clean run must
write nothing on either side.

    faults.py --build build/native [--wine] [--side qb|store|both]
              [--mode fresh|incremental|both] [--kind KIND ...]
              [--every | --points N | --sample N] [--jobs J] [--dir D]
              [--profile "NAME=VALUE" ...] [--rules qb|store|both]
              [--report FILE] [--known FILE] [--only KEY ...]

Every point is a mode, a side, a fault kind and k:

- mode "fresh": the faulted run is a fresh profile's first, full run;
  mode "incremental": a fresh profile first runs cleanly, then store
  products and customers are changed and marked, new orders are placed, a
  new customer signs up and items and a customer are edited in QuickBooks,
  one product's price on both sides (the profile's conflict rule decides);
  a new product and a new customer meet linked records' names in QuickBooks
  and must get numbered ones; the faulted run is the next one. QuickBooks'
  clock runs as a real company's, so the first run's own writes there fall
  after its stamp, and the store's edits are made to records that run
  wrote. The fault-free run must carry every edit to the other side where
  the profile's direction and field mappings send it (and leave the other
  side as it was where they do not), and the edited side must keep its
  edit: an edit it loses fails the suite, unless its key
  MODE:edit:SIDE:WHAT is known. While the faulted run works the bookkeeper
  edits QuickBooks (a qbsim edit rule at a given request, or right after
  the run when it ended before that request): after the run read the item
  list and before it changes an inventory item, the price of an item the
  run writes only for its stock; after it read the customer list and
  before it changes a customer, the phone of the customer whose phones the
  store changed (the conflict rule decides) and of one nothing else
  touches. After the clean rerun each must be where the profile sends it.
- QuickBooks side (k: the k-th call to the request processor of that run):
  "refused" (odd k fail the call with an HRESULT; even k on a
  ProcessRequest make its last request answer an error status; nothing is
  performed), "lost" (the call is performed, then its answer is lost: odd k
  fail the call with RPC_E_DISCONNECTED, even k on a ProcessRequest cut the
  answer text) and "crash".
- store side (k: the k-th HTTP request of that run): "refuse" (the store
  stops accepting connections from the k-th on, until the clean rerun),
  "http500", "admin page" (the administration login page), "cut off" (the
  reply cut inside its first 200 bytes), "connector refusal" (a Status with
  success 0) and "crash". The store performs the request before it spoils
  the reply, so every lost reply to a write is among the cases.
- "crash": the synchronizing process is killed with SIGKILL at a request
  of that side, before the simulator performs it or right after: k = 2n - 1
  kills before the n-th request, k = 2n right after it; the native driver's
  registry keeps every write made before (as Windows' does). Native only.

A point is named by what it hits, from the clean run's journals: the
request's name and its occurrence among the run's requests of that name
(PRDS#1, CSYC@35#2, ItemQuery#7, DataExtAdd@SalesReceipt.SyncID.1011#1),
then "/before" or "/after" for a crash and, on QuickBooks' side for an
even k on a ProcessRequest, "/status" (refused) or "/cut" (lost). Its key,
MODE:SIDE:KIND:NAME (spaces in KIND as '-'), e.g.
incremental:store:http500:PRDS#1, is what --known FILE lists (one "KEY
reason" a line; "RULE/KEY" for one conflict rule only): those points are
reported but do not fail the suite. --only takes a key by name or by
number (incremental:qb:lost:41), with or without "RULE/".

Each point checks that its fault fired (the simulators' journals say so):
one that did not is a failure. The comparison covers the orders as
transactions (dates, addresses, PO number, terms, ship method, lines and
their tax codes, a sales receipt's payment method and deposit account), the
items (price, cost, tax code, accounts, stock), the customers (phone,
terms, tax code, addresses, e-mail), the store's products (description,
weight, SKU) and customers (e-mail, addresses, phones) with their change
marks, the associations both ways, the lists, and the profile's flags,
counters and stamps (under Wine read from the prefix's own registry file,
user.reg, once its wineserver has written it out).

--profile "NAME=VALUE" sets a Properties value for every run, the clean
ones included (as tandrel-e2e setup --profile). --rules qb|store|both runs
the points under QuickBooks winning conflicts, the store winning (Product
and Customer Sync Resolution 1 or 0), or both, each with its own clean
runs; the summary counts each rule's points apart.

--every tries every k up to the number of requests of the clean run of that
mode on each side (twice that for a crash); --points N tries N values of k
spread evenly over that range for each mode, side and kind; --sample N tries
N points for each side and kind, the modes taking turns, and natively the
incremental run's kills right after its first QuickBooks add and right
after each list of changed store records (scripts/test). Exit status 0 when
every point not known to differ ended as the fault-free run did and the
fault-free runs showed nothing not known.
"""

import argparse
import binascii
import json
import os
import queue
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

MODES = ["fresh", "incremental"]
QB_KINDS = ["refused", "lost", "crash"]
STORE_KINDS = ["refuse", "http500", "admin page", "cut off", "connector refusal", "crash"]
KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "faults-known.txt")
REQUEST_ELEMENT = re.compile(r"<(\w+)Rq[ >/]")
CHANGE_LISTS = {"PRDS", "CSTS"}  # the store's lists of changed products and customers
# What the store's and the program's own bookkeeping may differ in between
# a faulted run and a fault-free one without a user missing anything: the
# worker's own paths and addresses, and statistics that count work done
# (a retried update is counted again).
PROFILE_IGNORED = {"Log File", "Merchant URL"}
STATISTICS_KEPT = {"Orders Downloaded", "Order Total"}
# Written by the set-up alone, and under Windows' data protection a new text
# at every set-up (natively the test seam's fixed one): no run writes it.
PROTECTED = {"Merchant Password"}
STAMPS = {"Last Synchronization"}
# What the profile keeps of each linked pair's last agreement (the ListIDs
# and EditSequences QuickBooks gives, the order of the writes), and the
# order of the last write a run saw answered: they differ from run to run.
# What they are for (no edit taken for none, no write of a run taken for an
# edit) shows in the edits and the last clean run, which must write nothing.
PROFILE_KEYS_IGNORED = {"Agreed Values"}
PROFILE_IGNORED_VALUES = {"Agreed Through"}


def point_key(mode, side, kind, k):
    """MODE:SIDE:KIND:K, k a number or what the point hits (point_identity)."""
    return "%s:%s:%s:%s" % (mode, side, kind.replace(" ", "-"), k)


def parse_key(key):
    """(rule or None, mode, side, kind, k or identity) of [RULE/]MODE:SIDE:KIND:K."""
    head = key.split(":", 1)[0]
    rule = head.partition("/")[0] if "/" in head else ""
    parts = key[len(rule) + 1 if rule else 0:].split(":", 3)
    if len(parts) != 4 or parts[0] not in MODES or parts[1] not in ("qb", "store"):
        raise ValueError("not a point: %s (MODE:SIDE:KIND:K)" % key)
    kinds = QB_KINDS if parts[1] == "qb" else STORE_KINDS
    kind = parts[2].replace("-", " ")
    if kind not in kinds:
        raise ValueError("no fault kind %s on side %s" % (parts[2], parts[1]))
    return rule or None, parts[0], parts[1], kind, parts[3]


# The conflict rules a run can be made under, by the profile's "Product Sync
# Resolution" and "Customer Sync Resolution" (1: QuickBooks wins, as the
# Add Store Wizard leaves it; any other value: the store wins).
RESOLUTION_VALUES = ("Product Sync Resolution", "Customer Sync Resolution")
RULES = {"qb-wins": 1, "store-wins": 0}


def parse_profile(texts):
    """{name: number} of --profile "NAME=VALUE" options."""
    out = {}
    for text in texts:
        name, equals, value = text.partition("=")
        if not equals or not name.strip() or not value.strip().lstrip("-").isdigit():
            raise ValueError('--profile takes "NAME=NUMBER", not %r' % text)
        out[name.strip()] = int(value)
    return out


def rule_name(profile):
    """The conflict rule a profile names: qb-wins, store-wins, or per kind."""
    winners = ["qb" if int(profile.get(name, 1)) == 1 else "store" for name in RESOLUTION_VALUES]
    if winners[0] == winners[1]:
        return "%s-wins" % winners[0]
    return "products-%s-customers-%s" % tuple(winners)


def rule_profiles(profile, rules):
    """[(rule name, profile)]: the profile as given (rules None), or under
    each rule named ("qb", "store" or "both")."""
    if not rules:
        return [(rule_name(profile), dict(profile))]
    out = []
    for rule in (["qb", "store"] if rules == "both" else [rules]):
        name = "%s-wins" % rule
        out.append((name, dict(profile, **{value: RULES[name] for value in RESOLUTION_VALUES})))
    return out


def is_known(known, rule, key):
    """Whether a point (or an edit or baseline finding) is known to differ:
    listed for that rule ("RULE/KEY") or for any ("KEY")."""
    return "%s/%s" % (rule, key) in known or key in known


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


# ---------------------------------------------------------------------------
# What a user would miss: the fields beyond e2e.summarize, record by record.

def _name(ref):
    return (ref or {}).get("FullName") or ""


def _address(block):
    if not block:
        return None
    return "|".join("%s=%s" % (k, block[k]) for k in sorted(block) if block[k])


def _keyed(records, key):
    """records keyed by key(record); a second record under one key gets '#2'."""
    out = {}
    for record in records:
        k = key(record)
        n = 1
        while (k if n == 1 else "%s#%d" % (k, n)) in out:
            n += 1
        out[k if n == 1 else "%s#%d" % (k, n)] = record
    return out


def _registry_value(kind, data):
    if kind == "4":
        return int.from_bytes(data, "little")
    if kind in ("1", "2"):
        return data.rstrip(b"\0").decode("cp1252", "replace")
    return data.hex()


def _unhex(text):
    return binascii.unhexlify(text) if text != "-" else b""


def read_registry(path):
    """The native driver's registry file: {key path: {value name: value}}.
    The file is a snapshot ("[path]" lines, each followed by its values'
    "type name-hex data-hex" lines), then a journal of the changes made
    since, one line each: "+ path-hex" (a key created), "= path-hex type
    name-hex data-hex" (a value set), "- path-hex name-hex" (a value
    deleted), "! path-hex" (a key deleted with its subkeys). A last line
    without its newline is a change a kill cut short, never made. Key and
    value names compare without regard to case, as the registry's do."""
    try:
        with open(path, "rb") as f:
            text = f.read()
    except OSError:
        return {}
    keys = {}          # path as first written: {value name as first written: value}
    key_index = {}     # lower-case path: path
    name_index = {}    # lower-case path: {lower-case value name: value name}

    def key_of(path_text, create):
        """The stored path of a key (its parents made too when create)."""
        stored = ""
        for part in (p for p in path_text.split("\\") if p):
            wanted = (stored + "\\" + part if stored else part)
            found = key_index.get(wanted.lower())
            if found is None:
                if not create:
                    return None
                found = wanted
                key_index[found.lower()] = found
                keys[found] = {}
                name_index[found.lower()] = {}
            stored = found
        if stored == "" and create and "" not in keys:
            keys[""], name_index[""], key_index[""] = {}, {}, ""
        return stored if stored in keys else None

    def set_value(key, name, value):
        names = name_index[key.lower()]
        keys[key][names.setdefault(name.lower(), name)] = value

    current = None
    # The part after the last newline is a change a kill cut short.
    for raw in text.split(b"\n")[:-1]:
        if not raw:
            continue
        if raw.startswith(b"["):
            current = key_of(raw[1:-1].decode("cp1252", "replace"), True)
            continue
        line = raw.decode("ascii")
        if len(line) > 1 and line[0] in "+=-!" and line[1] == " ":
            current = None
            fields = line.split(" ")
            path_text = _unhex(fields[1]).decode("cp1252", "replace")
            if fields[0] == "+":
                key_of(path_text, True)
            elif fields[0] == "=":
                set_value(key_of(path_text, True), _unhex(fields[3]).decode("cp1252", "replace"),
                          _registry_value(fields[2], _unhex(fields[4])))
            elif fields[0] == "-":
                key = key_of(path_text, False)
                name = _unhex(fields[2]).decode("cp1252", "replace").lower()
                if key is not None and name in name_index[key.lower()]:
                    del keys[key][name_index[key.lower()].pop(name)]
            else:
                gone = key_of(path_text, False)
                if gone:
                    below = gone.lower() + "\\"
                    for k in [k for k in keys if k.lower() == gone.lower() or k.lower().startswith(below)]:
                        del keys[k], key_index[k.lower()], name_index[k.lower()]
            continue
        kind, name, data = line.split(" ")
        set_value(current, _unhex(name).decode("cp1252", "replace"), _registry_value(kind, _unhex(data)))
    return keys


def _wine_text(text, at):
    """The quoted text of a Wine registry file that starts at text[at] (the
    opening quote); answers (the text, the index after its closing quote)."""
    out = []
    i = at + 1
    while i < len(text) and text[i] != '"':
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            i += 2
            if n == "x":
                digits = ""
                while len(digits) < 4 and i < len(text) and text[i] in "0123456789abcdefABCDEF":
                    digits += text[i]
                    i += 1
                out.append(chr(int(digits or "0", 16)))
            else:
                out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0", "a": "\a", "b": "\b", "f": "\f",
                            "v": "\v", "e": "\x1b"}.get(n, n))
            continue
        out.append(c)
        i += 1
    return "".join(out), i + 1


def read_wine_registry(prefix):
    """The user's registry of a Wine prefix (user.reg) in read_registry's
    form, once the prefix's wineserver has written it out: it saves the
    registry when it ends, a few seconds after the last program did."""
    env = dict(os.environ, WINEPREFIX=os.path.abspath(prefix))
    subprocess.call(["wineserver", "-w"], env=env, timeout=120)
    try:
        with open(os.path.join(prefix, "user.reg"), encoding="latin-1") as f:
            return parse_wine_registry(f.read())
    except OSError:
        return {}


def parse_wine_registry(text):
    """A Wine registry file's text (keys in brackets, then "name"=value
    lines; hex data may go on over lines ending in a backslash)."""
    keys, current = {}, None
    text = re.sub(r"\\\n\s*", "", text)
    for line in text.splitlines():
        if line.startswith("["):
            name, _ = _wine_text('"' + line[1:line.rindex("]")].replace('"', '\\"') + '"', 0)
            current = keys.setdefault(name, {})
            continue
        if current is None or not (line.startswith('"') or line.startswith("@=")):
            continue
        if line.startswith("@="):
            name, rest = "", line[2:]
        else:
            name, end = _wine_text(line, 0)
            rest = line[end + 1:]
        if rest.startswith('"'):
            value = _wine_text(rest, 0)[0]
        elif rest.startswith("dword:"):
            value = int(rest[6:], 16)
        elif rest.startswith("str(2):"):
            value = _wine_text(rest, 7)[0]
        else:
            kind, _, data = rest.partition(":")
            raw = bytes.fromhex(data.replace(",", "").strip())
            value = raw.decode("utf-16-le").rstrip("\0") if kind in ("hex(1)", "hex(2)") else raw.hex()
        current[name] = value
    return keys


def profile_summary(registry, since=None):
    """The profile's values (the store's key and those below it, with the
    program's counters), its stamps as whether they were set by a run that
    began at or after since (seconds since 1970 UTC)."""
    out = {}
    for path, values in registry.items():
        parts = path.split("\\")
        if len(parts) < 3 or parts[:3] != ["Software", "Vant", "Vant Tandrel"]:
            continue
        if PROFILE_KEYS_IGNORED & set(parts[4:]):
            continue
        where = "\\".join(["profile"] + parts[4:]) if len(parts) > 3 else "program"
        for name, value in values.items():
            if name in PROFILE_IGNORED or name in PROTECTED or name in PROFILE_IGNORED_VALUES or value == "":
                continue  # an empty text reads as no value (an empty retry list, say)
            if where == "program" and name not in STATISTICS_KEPT:
                continue
            if name in STAMPS:
                at = e2e.stamp_seconds(value)
                value = "set" if at is not None and (since is None or at >= since) else "not set by the last run"
            out["%s\\%s" % (where, name)] = value
    return out


def details(company, store_state, registry, since=None):
    """{section: {record: {field: value}}} of what summarize leaves out."""
    store = store_state["stores"][0]
    out = {"qb_transaction": {}, "qb_item": {}, "qb_customer": {}, "store_product": {}, "store_customer": {},
           "profile": {"values": profile_summary(registry, since)}}
    txns = []
    for kind, key in (("Invoice", "invoices"), ("Sales Receipt", "sales_receipts"), ("Sales Order", "sales_orders")):
        for txn in company.get(key, []):
            txns.append((kind, txn))
    for k, (kind, txn) in _keyed(txns, lambda t: "%s %s" % (t[0], t[1].get("RefNumber"))).items():
        lines = []
        for _, line in txn.get("_lines", []):
            lines.append("%s/%s" % (_name(line.get("ItemRef")), _name(line.get("SalesTaxCodeRef"))))
        out["qb_transaction"][k] = {
            "date": txn.get("TxnDate"), "bill": _address(txn.get("BillAddress")),
            "ship": _address(txn.get("ShipAddress")), "po": txn.get("PONumber"), "terms": _name(txn.get("TermsRef")),
            "ship_method": _name(txn.get("ShipMethodRef")), "payment_method": _name(txn.get("PaymentMethodRef")),
            "deposit_to": _name(txn.get("DepositToAccountRef")), "ar_account": _name(txn.get("ARAccountRef")),
            "tax_item": _name(txn.get("ItemSalesTaxRef")), "memo": txn.get("Memo"),
            "line_tax_codes": lines}
    for k, item in _keyed(company.get("items", []), lambda i: i["Name"]).items():
        block = item.get("SalesOrPurchase") or item.get("SalesAndPurchase") or {}
        out["qb_item"][k] = {
            "cost": e2e._money(item.get("PurchaseCost") or block.get("PurchaseCost") or block.get("Cost")),
            "tax_code": _name(item.get("SalesTaxCodeRef")),
            "income": _name(item.get("IncomeAccountRef") or block.get("IncomeAccountRef") or block.get("AccountRef")),
            "cogs": _name(item.get("COGSAccountRef")), "asset": _name(item.get("AssetAccountRef")),
            "expense": _name(block.get("ExpenseAccountRef")), "purchase_desc": item.get("PurchaseDesc") or
            block.get("PurchaseDesc"), "reorder": item.get("ReorderPoint")}
    for k, customer in _keyed(company.get("customers", []), lambda c: c["Name"]).items():
        out["qb_customer"][k] = {
            "phone": customer.get("Phone"), "alt_phone": customer.get("AltPhone"), "terms": _name(customer.get("TermsRef")),
            "tax_code": _name(customer.get("SalesTaxCodeRef")), "contact": customer.get("Contact"),
            "active": customer.get("IsActive", "true")}
    for k, product in _keyed(store["products"], lambda p: p["code"]).items():
        out["store_product"][k] = {"desc": product.get("desc"), "weight": product.get("weight"),
                                   "sku": product.get("sku"), "modified": bool(product.get("modified"))}
    fields = ["pw_email"] + ["%s_%s" % (side, f) for side in ("bill", "ship")
                             for f in ("email", "phone", "fax", "addr", "addr1", "addr2", "city", "state", "zip",
                                       "cntry")]
    for k, customer in _keyed(store["customers"], lambda c: c["login"]).items():
        record = {f: customer.get(f) for f in fields}
        record["modified"] = bool(customer.get("modified"))
        out["store_customer"][k] = record
    return out


SUMMARY_KEYS = {"qb_items": ("qb_item", lambda r: r["name"]),
                "qb_customers": ("qb_customer", lambda r: r["name"]),
                "qb_transactions": ("qb_transaction", lambda r: "%s %s" % (r["type"], r["ref"])),
                "store_products": ("store_product", lambda r: r["code"]),
                "store_customers": ("store_customer", lambda r: r["login"]),
                "store_orders": ("store_order", lambda r: str(r["id"]))}


def full_state(company, store, registry, since=None):
    """Both sides and the profile, {section: {record: {field: value}}}: what
    e2e.summarize compares and the fields beyond it, record by record."""
    out = details(company, store, registry, since)
    summary = e2e.summarize(company, store)
    for key, (section, name) in SUMMARY_KEYS.items():
        rows = _keyed(summary[key], name)
        merged = out.setdefault(section, {})
        for record, row in rows.items():
            merged[record] = dict(row, **merged.get(record, {}))
    out["qb_list"] = {name: {"names": names} for name, names in summary["qb_lists"].items()}
    return out


def worker_state(worker, since=None):
    return full_state(worker.sims.company_state(), worker.sims.store_state(), worker.registry(), since)


def compare(expected, actual, limit=12, ignore=()):
    """Lines for what differs, record by record and field by field, but in
    the fields ignore names ((section, record, field))."""
    lines = []
    for section in sorted(set(expected) | set(actual)):
        a, b = expected.get(section, {}), actual.get(section, {})
        shown = 0
        for record in sorted(set(a) | set(b)):
            if a.get(record) == b.get(record):
                continue
            if record not in b:
                line = "%s %s: missing" % (section, record)
            elif record not in a:
                line = "%s %s: extra %s" % (section, record, json.dumps(b[record], ensure_ascii=False)[:200])
            else:
                fields = [f for f in sorted(set(a[record]) | set(b[record])) if a[record].get(f) != b[record].get(f)
                          and (section, record, f) not in ignore]
                if not fields:
                    continue
                line = "%s %s: %s" % (section, record, "; ".join(
                    "%s expected %s, got %s" % (f, json.dumps(a[record].get(f), ensure_ascii=False),
                                                json.dumps(b[record].get(f), ensure_ascii=False)) for f in fields))
            shown += 1
            if shown <= limit:
                lines.append(line)
        if shown > limit:
            lines.append("%s: %d more records differ" % (section, shown - limit))
    return lines


def compact(lines):
    """One short line of what kinds of difference a point shows."""
    counts = {}
    for line in lines:
        head = line.split(":", 1)[0]
        section = head.split(" ", 1)[0]
        what = line.split(":", 1)[1].strip().split(" ", 1)[0] if ":" in line else ""
        if section in ("qb_transaction", "qb_item", "qb_customer", "store_product", "store_customer", "store_order",
                       "qb_list", "profile"):
            rest = line.split(":", 1)[1].strip()
            if rest.startswith("missing") or rest.startswith("extra"):
                what = rest.split(" ", 1)[0]
            else:
                what = ",".join(sorted({f.strip().split(" expected ", 1)[0] for f in rest.split("; ")
                                        if " expected " in f}))
        else:
            what = ""
            section = head
        key = ("%s %s" % (section, what)).strip()
        counts[key] = counts.get(key, 0) + 1
    return "; ".join("%s x%d" % (k, v) if v > 1 else k for k, v in sorted(counts.items()))


def raw_states(worker):
    return e2e.raw_states(worker.sims)


# ---------------------------------------------------------------------------
# Edits made on both sides between the first clean run and the incremental
# run: chosen by code, login and name, never by ids a run made up, so every
# point edits the same records.

EDIT_DAY = 1733990000  # the new orders' date (2024-12-12), fixed so dates compare


# Each edit is one value a user changed on one side; the fault-free twin
# checks that it reached the other side where the profile's direction and
# field mappings carry it (and that the other side kept its value where they
# do not). One product's price is edited on both sides: there the conflict
# rule the profile names decides which edit crosses, and the other side
# keeps the winner's value.

MAPPING_LISTS = {"ItemInventory": "Inventory Items", "ItemNonInventory": "Non Inventory Items",
                 "ItemInventoryAssembly": "Inventory Assemblies", "ItemGroup": "Item Groups"}
MAP_QB_TO_STORE, MAP_STORE_TO_QB, MAP_ON_UPDATE = 0x10, 0x20, 0x200
DIRECTIONS = {"product": "Product Sync Direction", "customer": "Customer Sync Direction"}
RESOLUTIONS = {"product": "Product Sync Resolution", "customer": "Customer Sync Resolution"}
QB_WINS = 1


class Edit:
    """side: "store" or "qb"; kind: "product", "customer" or "order"; what:
    the edit in words; mapping: (list, store field, QuickBooks field) that
    carries it, or None for a new record (whose arrival is the value True);
    other: other(company, store) -> the other side's value now; value: what
    the other side holds when the edit reached it; before: what it held
    when the edit was made (for an edit in conflict, the other side's own
    edit); own and mine: the edited side's value now and the edit, which it
    must keep (None for an edit in conflict, whose loser takes the
    winner's)."""

    def __init__(self, side, kind, what, mapping, other, value, before, conflict=False, own=None, mine=None,
                 rerun=False, fields=()):
        self.side, self.kind, self.what, self.mapping = side, kind, what, mapping
        self.other, self.value, self.before, self.conflict = other, value, before, conflict
        # An edit made while the run works (or one in conflict with such an
        # edit) reaches the other side by the next run: it is judged after
        # the rerun, not after the run it fell into.
        self.rerun = rerun
        # The compared fields ((section, record, field)) that hold the edit
        # on both sides.
        self.fields = tuple(fields)
        # own(company, store) -> the edited side's value now, which must still
        # be mine (the edit) after the run: no write of a run may take it back.
        self.own, self.mine = own, mine
        # The edit's key in the known list: MODE:edit:SIDE:WHAT.
        self.key = "%s:%s" % (side, what.replace(" ", "-"))

    def carried(self, profile, mappings):
        """Whether the profile sends this edit to the other side."""
        if self.kind == "order":
            return self.side == "store" and bool(int(profile.get("Order Sync Flags", 0)) & 1)
        direction = int(profile.get(DIRECTIONS[self.kind], 3))
        if direction not in ((0, 1) if self.side == "store" else (0, 2)):
            return False
        if self.conflict and direction == 0:
            winner = "qb" if int(profile.get(RESOLUTIONS[self.kind], QB_WINS)) == QB_WINS else "store"
            if winner != self.side:
                return False
        if self.mapping is None:
            return True
        name, store_field, qb_field = self.mapping
        bit = MAP_STORE_TO_QB if self.side == "store" else MAP_QB_TO_STORE
        for text in (mappings.get(name) or {}).values():
            parts = str(text).split(",")
            if len(parts) == 3 and parts[0] == store_field and parts[1] == qb_field and parts[2].isdigit():
                if int(parts[2]) & bit and int(parts[2]) & MAP_ON_UPDATE:
                    return True
        return False


def _linked(records, store_id):
    return [r for r in records if e2e._ext(r, "SyncID-") == str(store_id)]


def _item_price(item):
    block = item.get("SalesOrPurchase") or item.get("SalesAndPurchase") or {}
    return e2e._money(item.get("SalesPrice") or block.get("Price") or block.get("SalesPrice"))


def _item_desc(item):
    block = item.get("SalesOrPurchase") or item.get("SalesAndPurchase") or {}
    return item.get("SalesDesc") or block.get("Desc") or block.get("SalesDesc")


def _of_item(product_id, read):
    def other(company, store):
        items = _linked(company.get("items", []), product_id)
        return read(items[0]) if len(items) == 1 else "%d items linked" % len(items)
    return other


def _of_qb_customer(customer_id, read):
    def other(company, store):
        customers = _linked(company.get("customers", []), customer_id)
        return read(customers[0]) if len(customers) == 1 else "%d customers linked" % len(customers)
    return other


def _of_store_record(key, field, value, read):
    def other(company, store):
        records = [r for r in store["stores"][0][key] if r.get(field) == value and not r.get("deleted")]
        return read(records[0]) if len(records) == 1 else "%d records" % len(records)
    return other


def _address_field(block, field):
    return (block or {}).get(field)


def profile_settings(registry):
    """The store profile's values and its field mapping lists
    ({list: {value name: text}}) from a registry read."""
    profile, mappings = {}, {}
    for path, values in registry.items():
        parts = path.split("\\")
        if parts[:3] != ["Software", "Vant", "Vant Tandrel"] or len(parts) < 4:
            continue
        if len(parts) == 4:
            profile.update(values)
        elif len(parts) == 6 and parts[4] == "Field Mappings":
            mappings[parts[5]] = values
    return profile, mappings


def lost_edits(edits, company, store, registry):
    """(key, line) for each edit that did not end where the profile sends
    it."""
    profile, mappings = profile_settings(registry)
    if not profile:
        return [("registry", "no store profile in the registry")]
    lines = []
    for edit in edits:
        carried = edit.carried(profile, mappings)
        expected = edit.value if carried else edit.before
        got = edit.other(company, store)
        if got != expected:
            lines.append((edit.key, "%s edit %s %s: the other side holds %s, expected %s" % (
                edit.side, edit.what, "(carried)" if carried else "(not carried)",
                json.dumps(got, ensure_ascii=False), json.dumps(expected, ensure_ascii=False))))
        kept = edit.own(company, store) if edit.own else edit.mine
        if kept != edit.mine:
            lines.append((edit.key, "%s edit %s undone: its own side holds %s again, expected %s" % (
                edit.side, edit.what, json.dumps(kept, ensure_ascii=False), json.dumps(edit.mine, ensure_ascii=False))))
    return lines


ITEM_NAME_WIDTH, NUMBERED_STEM = 31, 27


def _mapped_to(mappings, name, qb_field):
    """The store field the mapping list name fills qb_field from."""
    for text in (mappings.get(name) or {}).values():
        parts = str(text).split(",")
        if len(parts) == 3 and parts[1] == qb_field:
            return parts[0]
    return None


def edit_store(sims, profile, mappings):
    """The store side's edits; answers them as Edit records, the records
    they touch ("product:ID", "customer:ID") and the product whose price
    QuickBooks is to edit as well (the conflict). Where the profile's
    directions send store records to QuickBooks, a new product and a new
    customer meet a linked record's name there (the item's name cut to 31
    characters, the customer's mapped name), so each must get a numbered
    one of its own."""
    company = sims.company_state()
    state = sims.store_state()
    store = state["stores"][0]
    products = sorted((p for p in store["products"] if not p.get("deleted")), key=lambda p: p["code"])
    p0, p1, p2 = products[0], products[1], products[2]
    p0["price"] = round(float(p0.get("price") or 0) + 1.25, 2)
    p1["desc"] = (p1.get("desc") or p1["name"]) + " (new edition)"
    p1["weight"] = round(float(p1.get("weight") or 0) + 0.5, 2)
    p1["sku"] = (p1.get("sku") or "SKU") + "-B"
    p2["name"] = p2["name"] + " II"
    for product in (p0, p1, p2):
        product["modified"] = True
    new_product = json.loads(json.dumps(p0))
    new_product.update({"id": max(p["id"] for p in store["products"]) + 1, "code": "NEW-SPOON", "name": "Olive Wood Spoon",
                        "sku": "SKU-NEW", "price": 7.5, "cost": 2.25, "desc": "Olive Wood Spoon", "qb_listid": "",
                        "modified": True})
    store["products"].append(new_product)
    conflict = next(p for p in products[3:] if [i.get("_kind") for i in _linked(company["items"], p["id"])]
                    == ["ItemInventory"])
    conflict["price"] = round(float(conflict.get("price") or 0) + 1, 2)
    conflict["modified"] = True
    added = []
    if int(profile.get(DIRECTIONS["product"], 0)) in (0, 1):
        long_code = next(p for p in products if len(p["code"]) > ITEM_NAME_WIDTH and _linked(company["items"], p["id"]))
        clash = json.loads(json.dumps(long_code))
        clash.update({"id": max(p["id"] for p in store["products"]) + 1,
                      "code": long_code["code"][:ITEM_NAME_WIDTH] + "-SMALL", "name": "Cutting Board, Small",
                      "sku": "SKU-CLASH", "price": 59.0, "cost": 24.0, "desc": "Cutting Board, Small",
                      "qb_listid": "", "modified": True})
        store["products"].append(clash)
        added.append(Edit("store", "product", "new product %s" % clash["code"], None,
                          _of_item(clash["id"], lambda i: i["Name"]),
                          long_code["code"][:NUMBERED_STEM] + " 001", "0 items linked"))
    customers = sorted((c for c in store["customers"] if not c.get("deleted")), key=lambda c: c["login"])
    c0, c1, c2 = customers[0], customers[1], customers[2]
    for side in ("bill", "ship"):
        c0["%s_phone" % side] = "503-555-0999"
        c1["%s_addr" % side] = "7 Harbor Road"
        c1["%s_city" % side] = "Astoria"
    c2["bill_email"] = "changed." + (c2.get("bill_email") or "x@example.com")
    # The account's address as well, and the shipping one that QuickBooks'
    # e-mail goes back to: a customer who changes an address changes it
    # everywhere, and a failed run's QuickBooks write seen by the next run
    # would otherwise bring it to the shipping address there alone.
    c2["pw_email"] = "changed." + (c2.get("pw_email") or "x@example.com")
    c2["ship_email"] = c2["pw_email"]
    for customer in (c0, c1, c2):
        customer["modified"] = True
    new_customer = json.loads(json.dumps(c0))
    new_customer.update({"id": max(c["id"] for c in store["customers"]) + 1, "login": "nora.field",
                         "pw_email": "nora.field@example.com", "qb_listid": "", "modified": True})
    for side in ("bill", "ship"):
        new_customer.update({"%s_fname" % side: "Nora", "%s_lname" % side: "Field",
                             "%s_email" % side: "nora.field@example.com", "%s_phone" % side: "503-555-0777",
                             "%s_addr" % side: "12 Elm Street", "%s_city" % side: "Salem"})
    store["customers"].append(new_customer)
    name_field = _mapped_to(mappings, "Customers", "name")
    if int(profile.get(DIRECTIONS["customer"], 0)) in (0, 1) and name_field:
        # A customer whose name is that of a customer linked before
        # (QuickBooks compares names without regard to case, and a login is
        # the store's own only in its case): QuickBooks refuses it as taken.
        twin = next(c for c in customers[3:] if not c.get("bill_comp") and (c["bill_fname"] + c["bill_lname"]).isascii()
                    and len(_linked(company["customers"], c["id"])) == 1)
        namesake = json.loads(json.dumps(twin))
        login = twin["login"].upper() if name_field == "login" else twin["login"] + ".jr"
        namesake.update({"id": max(c["id"] for c in store["customers"]) + 1, "login": login,
                         "pw_email": login + "@example.com", "qb_listid": "", "modified": True})
        for side in ("bill", "ship"):
            namesake.update({"%s_email" % side: login + "@example.com", "%s_phone" % side: "503-555-0666",
                             "%s_addr" % side: "3 Orchard Lane"})
        store["customers"].append(namesake)
        added.append(Edit("store", "customer", "new customer %s" % login, None,
                          _of_qb_customer(namesake["id"], lambda c: c["Name"]),
                          str(namesake[name_field]) + " 001", "0 customers linked"))
    orders = sorted(store["orders"], key=lambda o: o["id"])
    next_id = orders[-1]["id"] + 1
    for n, (template, pay, customer) in enumerate(((orders[0], "Visa", new_customer), (orders[1], "Check", c0),
                                                   (orders[2], "Purchase Order", c1))):
        order = json.loads(json.dumps(template))
        order.update({"id": next_id + n, "date": EDIT_DAY + 3600 * n, "cust_id": customer["id"], "pay_method": pay,
                      "processed": 0})
        order.pop("total", None)
        order["payment_fields"] = [{"label": "Payment Method", "value": pay}]
        for side in ("bill", "ship"):
            for f in ("fname", "lname", "email", "phone", "addr", "city", "state", "zip", "cntry"):
                order["%s_%s" % (side, f)] = customer.get("%s_%s" % (side, f), order.get("%s_%s" % (side, f)))
        for i, line in enumerate(order.get("items", [])):
            line["line_id"] = order["id"] * 100 + i + 1
        for i, charge in enumerate(order.get("charges", [])):
            charge["charge_id"] = order["id"] * 100 + i + 1
        store["orders"].append(order)
    sims.store_control("state", state)
    edited = ({"product:%d" % p["id"] for p in (p0, p1, p2, conflict)}
              | {"customer:%d" % c["id"] for c in (c0, c1, c2)})
    edits = store_edits(company, p0, p2, new_product, c0, c1, c2, new_customer, store["orders"][-3:]) + added
    return edits, edited, conflict, c0


def store_edits(company, p0, p2, new_product, c0, c1, c2, new_customer, orders):
    items = {p["id"]: _linked(company.get("items", []), p["id"]) for p in (p0, p2)}
    customers = {c["id"]: _linked(company.get("customers", []), c["id"]) for c in (c0, c1, c2)}

    def item_list(product):
        found = items[product["id"]]
        return MAPPING_LISTS.get(found[0].get("_kind"), "?") if found else "?"

    def before_item(product, read):
        return read(items[product["id"]][0]) if len(items[product["id"]]) == 1 else "unlinked"

    def before_customer(customer, read):
        found = customers[customer["id"]]
        return read(found[0]) if len(found) == 1 else "unlinked"

    def product(p, field, read=lambda r, f: r.get(f)):
        return {"own": _of_store_record("products", "code", p["code"], lambda r: read(r, field)),
                "mine": read(p, field)}

    def customer(c, field):
        return {"own": _of_store_record("customers", "login", c["login"], lambda r: r.get(field)),
                "mine": c.get(field)}

    edits = [
        Edit("store", "product", "%s price" % p0["code"], (item_list(p0), "price", "salesprice"),
             _of_item(p0["id"], _item_price), e2e._money(p0["price"]), before_item(p0, _item_price),
             **product(p0, "price", lambda r, f: e2e._money(r.get(f)))),
        Edit("store", "product", "%s name" % p2["code"], (item_list(p2), "name", "salesdesc"),
             _of_item(p2["id"], _item_desc), p2["name"], before_item(p2, _item_desc), **product(p2, "name")),
        Edit("store", "product", "new product %s" % new_product["code"], None,
             lambda company, store: len(_linked(company.get("items", []), new_product["id"])) == 1, True, False),
        Edit("store", "customer", "new customer %s" % new_customer["login"], None,
             lambda company, store: len(_linked(company.get("customers", []), new_customer["id"])) == 1, True, False),
        Edit("store", "customer", "%s e-mail" % c2["login"], ("Customers", "pw_email", "email"),
             _of_qb_customer(c2["id"], lambda c: c.get("Email")), c2["pw_email"],
             before_customer(c2, lambda c: c.get("Email")), **customer(c2, "pw_email")),
    ]
    for field, qb_field, read in (("ship_phone", "phone", lambda c: c.get("Phone")),
                                  ("bill_phone", "altphone", lambda c: c.get("AltPhone"))):
        edits.append(Edit("store", "customer", "%s %s" % (c0["login"], field), ("Customers", field, qb_field),
                          _of_qb_customer(c0["id"], read), c0[field], before_customer(c0, read),
                          **customer(c0, field)))
    for side in ("ship", "bill"):
        block = "%sAddress" % side.capitalize()
        for field, qb_field in (("addr", "addr2"), ("city", "city")):
            def read(c, block=block, qb_field=qb_field):
                return _address_field(c.get(block), {"addr2": "Addr2", "city": "City"}[qb_field])
            edits.append(Edit("store", "customer", "%s %s_%s" % (c1["login"], side, field),
                              ("Customers", "%s_%s" % (side, field), "%s_%s" % (side, qb_field)),
                              _of_qb_customer(c1["id"], read), c1["%s_%s" % (side, field)],
                              before_customer(c1, read), **customer(c1, "%s_%s" % (side, field))))
    for order in orders:
        def transactions(company, store, order_id=order["id"]):
            return sum(1 for key in ("invoices", "sales_receipts", "sales_orders") for txn in company.get(key, [])
                       if e2e._ext(txn, "SyncID-") == str(order_id)) == 1
        edits.append(Edit("store", "order", "new order %d" % order["id"], None, transactions, True, False))
    return edits


def qb_session(sims, bodies):
    """Runs each body (qbXML request elements) as one ProcessRequest in one
    session, as an application would; answers the response texts."""
    def call(op, obj, *args):
        return sims.qb_call({"op": op, "object": obj, "class": "newer", "args": list(args)}, op)

    obj = call("Create", 0)
    call("OpenConnection", obj, "", "Fault suite edits")
    ticket = call("BeginSession", obj, "", 2)
    texts = []
    try:
        for body in bodies:
            text = ('<?xml version="1.0" ?>\n<?qbxml version="13.0" ?>\n<QBXML>\n'
                    '<QBXMLMsgsRq onError="stopOnError">\n%s\n</QBXMLMsgsRq>\n</QBXML>\n' % body)
            answer = call("ProcessRequest", obj, ticket, text)
            if 'statusCode="0"' not in answer:
                raise RuntimeError("a QuickBooks edit failed: %s\n%s" % (body, answer))
            texts.append(answer)
    finally:
        call("EndSession", obj, ticket)
        call("CloseConnection", obj)
        call("Release", obj)
    return texts


def _xml(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def edit_quickbooks(sims, store_edited=(), conflict=None):
    """QuickBooks' edits, none of a record whose store side is among
    store_edited ("product:ID", "customer:ID") but the price of the item of
    conflict (a store product whose price the store edited); answers them as
    Edit records."""
    company = sims.company_state()
    linked = [i for i in company["items"] if e2e._ext(i, "SyncID-") not in (None, "-1")]
    inventory = sorted((i for i in linked if i.get("_kind") == "ItemInventory"), key=lambda i: i["Name"])[-1]
    noninventory = sorted((i for i in linked if i.get("_kind") == "ItemNonInventory"), key=lambda i: i["Name"])[-1]
    customer = sorted((c for c in company["customers"] if e2e._ext(c, "SyncID-") not in (None, "-1")),
                      key=lambda c: c["Name"])[-1]
    price = "%.2f" % (float(inventory.get("SalesPrice") or 0) + 2)
    description = ((noninventory.get("SalesOrPurchase") or {}).get("Desc") or noninventory["Name"]) + " (QuickBooks)"
    phone = "541-555-0188"

    def new_price(item, value):
        return ("<ItemInventoryModRq><ItemInventoryMod><ListID>%s</ListID><EditSequence>%s</EditSequence>"
                "<SalesPrice>%s</SalesPrice></ItemInventoryMod></ItemInventoryModRq>"
                % (item["ListID"], item["EditSequence"], value))

    bodies = [
        new_price(inventory, price),
        "<ItemNonInventoryModRq><ItemNonInventoryMod><ListID>%s</ListID><EditSequence>%s</EditSequence>"
        "<SalesOrPurchaseMod><Desc>%s</Desc></SalesOrPurchaseMod></ItemNonInventoryMod></ItemNonInventoryModRq>"
        % (noninventory["ListID"], noninventory["EditSequence"],
           _xml(description)),
    ]
    if conflict is not None:
        conflicting = _linked(company["items"], conflict["id"])[0]
        conflict_price = "%.2f" % (float(conflicting.get("SalesPrice") or 0) + 3)
        bodies.append(new_price(conflicting, conflict_price))
    bodies += [
        "<CustomerModRq><CustomerMod><ListID>%s</ListID><EditSequence>%s</EditSequence><Phone>%s</Phone>"
        "</CustomerMod></CustomerModRq>" % (customer["ListID"], customer["EditSequence"], phone),
    ]
    qb_session(sims, bodies)
    store = sims.store_state()["stores"][0]
    product_ids = {str(p["id"]): p for p in store["products"]}
    customer_ids = {str(c["id"]): c for c in store["customers"]}
    touched = set(store_edited)
    edits = []
    for record, kind, what, mapping, field, value in (
            (inventory, "product", "%s price" % inventory["Name"], ("Inventory Items", "price", "salesprice"),
             "price", price),
            (noninventory, "product", "%s description" % noninventory["Name"],
             ("Non Inventory Items", "name", "salesdesc"), "name", description),
            (customer, "customer", "%s phone" % customer["Name"], ("Customers", "ship_phone", "phone"),
             "ship_phone", phone)):
        link = e2e._ext(record, "SyncID-")
        if "%s:%s" % (kind, link) in touched:
            raise RuntimeError("the QuickBooks edit of %s meets a store edit: no conflict rule is meant here" % what)
        own = (product_ids if kind == "product" else customer_ids)[link]
        key, by = ("products", "code") if kind == "product" else ("customers", "login")
        read = (lambda r, f=field: e2e._money(r.get(f))) if field == "price" else (lambda r, f=field: r.get(f))
        mine = {"price": _item_price, "name": _item_desc, "ship_phone": lambda c: c.get("Phone")}[field]

        def kept(company, store, list_id=record["ListID"], key=kind, mine=mine):
            found = [r for r in company.get("items" if key == "product" else "customers", [])
                     if r["ListID"] == list_id]
            return mine(found[0]) if found else "missing"
        edits.append(Edit("qb", kind, what, mapping, _of_store_record(key, by, own[by], read), value, read(own),
                          own=kept, mine=value))
    if conflict is not None:
        what, mapping = "%s price in conflict" % conflict["code"], ("Inventory Items", "price", "salesprice")
        store_price = e2e._money(conflict["price"])
        edits += [Edit("store", "product", what, mapping, _of_item(conflict["id"], _item_price), store_price,
                       e2e._money(conflict_price), conflict=True),
                  Edit("qb", "product", what, mapping,
                       _of_store_record("products", "code", conflict["code"], lambda r: e2e._money(r.get("price"))),
                       e2e._money(conflict_price), store_price, conflict=True)]
    return edits


# The bookkeeper's edits while the incremental run works, each made when
# QuickBooks receives a given request (a qbsim edit rule), or, when the run
# ended before that request, right after it. Once the run has read the item
# list and before it changes any inventory item: the price of an item that
# the run writes only for its stock (a product of a new order, which no
# other edit touches); the next run must carry it to the store. Once it has
# read the customer list and before it changes any customer: the phone of
# the customer whose phones the store changed (the store's edit meets
# QuickBooks' newer one in the run's change of that customer: the conflict
# rule decides), and the phone of a customer no edit and no order touches
# (the next run carries it).
DURING_ITEM_MOMENT = {"call": "ProcessRequest", "request": "ItemInventoryModRq", "nth": 1, "when": "before"}
DURING_CUSTOMER_MOMENT = {"call": "ProcessRequest", "request": "CustomerModRq", "nth": 1, "when": "before"}
DURING_PRICE_STEP = 4
DURING_CONFLICT_PHONE, DURING_PHONE = "541-555-0166", "541-555-0177"


def _phone_mod(customer, phone):
    return ("<CustomerModRq><CustomerMod><ListID>%s</ListID><Phone>%s</Phone></CustomerMod></CustomerModRq>"
            % (customer["ListID"], phone))


def _kept_by_list_id(key, list_id, read):
    def kept(company, store):
        found = [r for r in company.get(key, []) if r["ListID"] == list_id]
        return read(found[0]) if found else "missing"
    return kept


def edits_during_run(company, store_state, edits, edited, phoned):
    """The qbsim edit rules of the bookkeeper's edits while the run works
    and their Edit records. phoned is the store customer whose phones the
    store changed: its edits (changed in place) become ones in conflict
    with QuickBooks'."""
    store = store_state["stores"][0]
    touched = {(what.split(":")[0], int(what.split(":")[1])) for what in edited}
    qb_edited = {e.what.rsplit(" ", 1)[0] for e in edits if e.side == "qb"}
    # An item the run writes for its stock alone: its product is on a new
    # order, and neither side edited it.
    ordered = {line.get("product_id") for order in sorted(store["orders"], key=lambda o: o["id"])[-3:]
               for line in order.get("items", [])}
    products = {p["id"]: p for p in store["products"]}
    # Not a component of a group or assembly, whose store price follows it.
    components = {(ref or {}).get("ListID") for record in company["items"]
                  for line in (record.get("ItemGroupLine") or []) + (record.get("ItemInventoryAssemblyLine") or [])
                  for ref in (line.get("ItemRef"), line.get("ItemInventoryRef"))}
    item = product = None
    for product_id in sorted(ordered, key=lambda i: products[i]["code"] if i in products else ""):
        items = _linked(company["items"], product_id)
        if product_id in products and ("product", product_id) not in touched and len(items) == 1 and \
                items[0].get("_kind") == "ItemInventory" and items[0]["Name"] not in qb_edited and \
                items[0]["ListID"] not in components:
            item, product = items[0], products[product_id]
            break
    if item is None:
        raise RuntimeError("no item of an ordered product left for QuickBooks' edit during the run")
    price = "%.2f" % (float(_item_price(item) or 0) + DURING_PRICE_STEP)
    rules = [dict(DURING_ITEM_MOMENT, kind="edit", what="item price",
                  qbxml="<ItemInventoryModRq><ItemInventoryMod><ListID>%s</ListID><SalesPrice>%s</SalesPrice>"
                        "</ItemInventoryMod></ItemInventoryModRq>" % (item["ListID"], price))]
    out = [Edit("qb", "product", "%s price during the run" % item["Name"], ("Inventory Items", "price", "salesprice"),
                _of_store_record("products", "code", product["code"], lambda r: e2e._money(r.get("price"))),
                price, e2e._money(product.get("price")),
                own=_kept_by_list_id("items", item["ListID"], _item_price), mine=price, rerun=True,
                fields=[("qb_item", item["Name"], "price"), ("store_product", product["code"], "price")])]

    # The customer the store changed the phones of, and one nothing touches
    # (not the one QuickBooks edited before the run, nor one whose login a
    # new store customer shares but for case or a suffix).
    qb_phoned = _linked(company["customers"], phoned["id"])[0]
    logins = [c["login"].lower() for c in store["customers"]]
    by_id = {c["id"]: c for c in store["customers"]}
    linked = sorted((c for c in company["customers"] if e2e._ext(c, "SyncID-") not in (None, "-1")),
                    key=lambda c: c["Name"])
    untouched = own = None
    for candidate in linked:
        record = by_id.get(int(e2e._ext(candidate, "SyncID-")))
        if record and ("customer", record["id"]) not in touched and not record.get("deleted") and \
                candidate["Name"] not in qb_edited and \
                sum(1 for login in logins if login.startswith(record["login"].lower())) == 1:
            untouched, own = candidate, record
            break
    if untouched is None:
        raise RuntimeError("no customer left for QuickBooks' edit during the run")
    rules.append(dict(DURING_CUSTOMER_MOMENT, kind="edit", what="customer phones",
                      qbxml=_phone_mod(qb_phoned, DURING_CONFLICT_PHONE) + _phone_mod(untouched, DURING_PHONE)))
    # The conflict rule decides the whole record: both phones on both sides.
    phones = [("qb_customer", qb_phoned["Name"], "phone"), ("qb_customer", qb_phoned["Name"], "alt_phone"),
              ("store_customer", phoned["login"], "ship_phone"), ("store_customer", phoned["login"], "bill_phone")]
    for i, edit in enumerate(edits):
        if edit.side == "store" and edit.kind == "customer" and edit.what.startswith(phoned["login"] + " ") and \
                edit.mapping and edit.mapping[2] in ("phone", "altphone"):
            before = DURING_CONFLICT_PHONE if edit.mapping[2] == "phone" else qb_phoned.get("AltPhone")
            edits[i] = Edit("store", "customer", edit.what, edit.mapping, edit.other, edit.value, before,
                            conflict=True, rerun=True, fields=phones)
    out.append(Edit("qb", "customer", "%s phone during the run" % qb_phoned["Name"],
                    ("Customers", "ship_phone", "phone"),
                    _of_store_record("customers", "login", phoned["login"], lambda r: r.get("ship_phone")),
                    DURING_CONFLICT_PHONE, phoned.get("ship_phone"), conflict=True, rerun=True, fields=phones))
    out.append(Edit("qb", "customer", "%s phone during the run" % untouched["Name"],
                    ("Customers", "ship_phone", "phone"),
                    _of_store_record("customers", "login", own["login"], lambda r: r.get("ship_phone")),
                    DURING_PHONE, own.get("ship_phone"),
                    own=_kept_by_list_id("customers", untouched["ListID"], lambda c: c.get("Phone")),
                    mine=DURING_PHONE, rerun=True,
                    fields=[("qb_customer", untouched["Name"], "phone"), ("store_customer", own["login"], "ship_phone")]))
    return rules, out


# ---------------------------------------------------------------------------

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

    def registry(self):
        """The registry as the last run left it: the native driver's file,
        or the Wine prefix's own."""
        if self.opts.wine:
            return read_wine_registry(self.sims.wine_prefix)
        return read_registry(self.driver.registry)

    def clean(self, what):
        code, out = self.driver.run()
        if code != 0:
            raise RuntimeError("%s failed:\n%s" % (what, out[-3000:]))

    def prepare(self, mode, profile):
        """A fresh profile with the given Properties values; for an
        incremental point, its clean first run, the edits on both sides
        after it and the bookkeeper's edits to come while the next run
        works. The journals start empty."""
        self.sims.reset()
        self.driver.fresh(profile)
        self.edits = []
        if mode == "incremental":
            before = self.sims.company_state()
            self.clean("the first clean run")
            # The store's edits are made to records the first run wrote (their
            # QuickBooks partners' edit sequences moved): QuickBooks' clock runs,
            # so those writes fall after the first run's stamp, and the next
            # run must still not take them for QuickBooks edits.
            written = e2e.written_records(before, self.sims.company_state())
            self.edits, edited, conflict, phoned = edit_store(self.sims, *profile_settings(self.registry()))
            self.edits += edit_quickbooks(self.sims, edited, conflict)
            self.sims.edited()
            unwritten = sorted(what for what in edited if what not in written)
            if unwritten:
                raise RuntimeError("the store edits records the first run did not write in QuickBooks: %s"
                                   % ", ".join(unwritten))
            rules, during = edits_during_run(self.sims.company_state(), self.sims.store_state(), self.edits, edited,
                                             phoned)
            self.edits += during
            self.sims.qb_control("fault", rules)
        self.sims.clear_journals()

    def journals(self):
        calls, requests = self.sims.qb_calls(), self.sims.store_requests()
        self.sims.clear_journals()
        return calls, requests

    def edits_made(self, calls):
        """After the run the bookkeeper's edits were to fall into: makes
        those whose request never came, then drops every rule; answers where
        they fell ("item price at ItemInventoryMod@APRON-CLASSIC#1, customer
        phones after the run"). An edit QuickBooks refused is a failure of
        the rig."""
        if not any(edit.rerun for edit in self.edits):
            self.sims.qb_control("clear_faults")
            return ""
        self.sims.qb_control("run_edits")
        rules = [r for r in self.sims.qb_control("faults") if r.get("kind") == "edit"]
        self.sims.qb_control("clear_faults")
        # The next run starts in a later second than the last edit, as after
        # the edits between runs.
        self.sims.last_edit = max([self.sims.last_edit] + [r["_applied"] for r in rules if "_applied" in r])
        refused = [status for r in rules for status in r.get("_statuses") or [] if status[0] >= 1000 or
                   status[1] == "Error"]
        if refused or not rules:
            raise RuntimeError("QuickBooks refused the edit made during the run: %s" % refused)
        names = identities(calls, call_name)
        landed = {rule_id: names[i] for i, call in enumerate(calls) for rule_id in call.get("edits") or []}
        return ", ".join("%s %s" % (r.get("what", "edit"), ("at " + landed[r["id"]]) if r["id"] in landed
                                    else "after the run") for r in rules)

    def baseline(self, mode, profile):
        """The fault-free equivalent: the run the points fault, a clean run
        and one more; answers the first's calls and requests, the state after
        the second and the writes of the third, and the edits lost (those
        made while the first worked, after the second)."""
        self.prepare(mode, profile)
        code1, out1 = self.driver.run()
        calls, requests = self.journals()
        landed = self.edits_made(calls)
        # A run the bookkeeper's edit made fail (a finding of its own) leaves
        # every edit to the rerun.
        now = [e for e in self.edits if not e.rerun] if code1 == 0 else []
        lost = lost_edits(now, self.sims.company_state(), self.sims.store_state(), self.registry())
        started = int(time.time())  # stamps have whole seconds
        self.clean("the fault-free rerun")
        self.journals()
        state = worker_state(self, started)
        lost += lost_edits([e for e in self.edits if e not in now], self.sims.company_state(),
                           self.sims.store_state(), self.registry())
        before = raw_states(self)
        self.clean("the third fault-free run")
        extra = e2e.writes(before, raw_states(self), *self.journals())
        lost_keys = {key for key, _ in lost}
        return {"calls": calls, "requests": requests, "state": state, "writes": extra,
                "last_order": self.driver.last_order(), "lost": lost, "landed": landed, "code1": code1,
                "out1": out1, "lost_fields": {f for e in self.edits if e.key in lost_keys for f in e.fields}}

    def run_killable(self, install):
        """One run whose process install(pid) may have a simulator kill; the
        process is held until the fault names it."""
        command = self.driver._command("run")
        out_path = os.path.join(self.driver.work, "driver.out")
        with open(out_path, "wb") as out:
            process = subprocess.Popen(["sh", "-c", 'read _go; exec "$@"', "sh"] + command, env=self.driver._env(),
                                       stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.PIPE)
            try:
                install(process.pid)
            finally:
                process.stdin.write(b"go\n")
                process.stdin.close()
            code = process.wait(timeout=600)
        with open(out_path, "rb") as f:
            return code, f.read().decode("utf-8", "replace")

    def fault_point(self, mode, side, kind, k, base, profile):
        self.prepare(mode, profile)
        relay_fault = side == "store" and kind == "refuse"
        if kind == "crash":
            nth, when = crash_moment(k)
            what = "killed %s request %d" % (when, nth)

            def install(pid):
                if side == "qb":
                    self.sims.qb_control("fault", {"kind": "kill", "nth": nth, "pid": pid, "when": when})
                else:
                    self.sims.store_control("faults", {"fault": "kill", "skip": nth - 1, "times": 1, "pid": pid,
                                                       "when": when})
            code1, out1 = self.run_killable(install)
        else:
            if side == "qb":
                what = self.qb_fault(kind, k, base["calls"])
            elif relay_fault:
                what = "refused connections"
                self.sims.relay.reset(refuse_from=k)
            else:
                what = kind
                self.sims.store_control("faults", store_fault(kind, k))
            code1, out1 = self.driver.run()
        calls, requests = self.journals()
        fired = any(c.get("faults") for c in calls) or any(r.get("faults") for r in requests)
        if relay_fault:
            fired = self.sims.relay.listener is None and code1 != 0
        if kind == "crash":
            fired = fired and code1 == -9
        landed = self.edits_made(calls)
        self.sims.store_control("faults/clear", {})
        self.sims.relay.reset()
        started = int(time.time())  # stamps have whole seconds
        code2, out2 = self.driver.run()
        self.journals()
        state = worker_state(self, started)
        # Edits made while the faulted run worked must be on both sides now,
        # as after the fault-free twin's rerun.
        lost = lost_edits([e for e in self.edits if e.rerun], self.sims.company_state(), self.sims.store_state(),
                          self.registry())
        last = self.driver.last_order()
        before = raw_states(self)
        code3, out3 = self.driver.run()
        extra = e2e.writes(before, raw_states(self), *self.journals())
        return {"what": what, "fired": fired, "code1": code1, "code2": code2, "code3": code3, "out1": out1,
                "out2": out2, "state": state, "last_order": last, "writes": extra, "lost": lost, "landed": landed}

    def qb_fault(self, kind, k, calls):
        call = calls[k - 1] if k - 1 < len(calls) else {}
        op = call.get("op", "?")
        names = [m for m in REQUEST_ELEMENT.findall((call.get("args") or ["", ""])[1] or "")
                 if m != "QBXMLMsgs"] if op == "ProcessRequest" else []
        if k % 2 == 0 and op == "ProcessRequest":
            if kind == "refused":
                elements = 0
                for earlier in calls[:k]:
                    if earlier.get("op") == "ProcessRequest":
                        text = (earlier.get("args") or ["", ""])[1] or ""
                        elements += len([m for m in REQUEST_ELEMENT.findall(text) if m != "QBXMLMsgs"])
                self.sims.qb_control("fault", {"kind": "status", "nth": elements, "statusCode": 3180})
                return "status 3180 on %sRq" % (names[-1] if names else "?")
            nth = sum(1 for earlier in calls[:k] if earlier.get("op") == "ProcessRequest")
            answer = (call.get("answer") or {}).get("result") or ""
            at = max(1, len(answer) * (k % 7 + 1) // 8)
            self.sims.qb_control("fault", {"kind": "cutoff", "call": "ProcessRequest", "nth": nth, "at": at})
            return "answer cut at %d on %sRq" % (at, names[-1] if names else "?")
        if kind == "refused":
            self.sims.qb_control("fault", {"kind": "hresult", "nth": k, "hresult": "0x80040408"})
            return "HRESULT 0x80040408 on %s" % op
        self.sims.qb_control("fault", {"kind": "lost", "nth": k})
        return "reply lost after %s%s" % (op, " " + names[-1] + "Rq" if names else "")


def crash_moment(k):
    """The crash kind's k-th point: the request and whether the process is
    killed before the simulator performs it or right after (k = 2n - 1 and
    2n for the n-th request)."""
    return (k + 1) // 2, "before" if k % 2 else "after"


def range_of(base, side, kind):
    """How many points of a kind a side has: one per request, two for a
    crash (before and after it)."""
    count = len(base["calls" if side == "qb" else "requests"])
    return 2 * count if kind == "crash" else count


def landmarks(base):
    """The crash points that kill right after the run's first QuickBooks add
    and right after each list of changed store records (products and
    customers), which a spread rarely meets."""
    keys = []
    for n, call in enumerate(base["calls"], start=1):
        names = REQUEST_ELEMENT.findall((call.get("args") or ["", ""])[1] or "") \
            if call.get("op") == "ProcessRequest" else []
        if any(name.endswith("Add") and not name.startswith("DataExt") for name in names):
            keys.append(("qb", 2 * n))
            break
    for n, request in enumerate(base["requests"], start=1):
        if request.get("action") in CHANGE_LISTS:
            keys.append(("store", 2 * n))
    return keys


# ---------------------------------------------------------------------------
# What a point hits, named so that another profile or another engine, which
# makes more or fewer requests before it, names the same request alike: a
# request's kind and what it is about where that is stable (an order's
# number, a store record's id, an item's name), and its occurrence among
# the run's requests of that name.

STORE_RECORD_FIELDS = ("Tandrel_Order_ID", "Tandrel_Product_ID", "Tandrel_Customer_ID")
QB_RECORD_CONTEXT = re.compile(r"^(?:Customer|Item\w*)(?:Add|Mod)$")
QB_TXN_CONTEXT = re.compile(r"^(?:Invoice|SalesReceipt|SalesOrder)(?:Add|Query)$")


def _first(pattern, text):
    found = re.search(r"<%s>([^<]*)</%s>" % (pattern, pattern), text)
    return found.group(1) if found else None


def _tidy(text):
    # A key is one word of faults-known.txt: blanks would end it.
    return re.sub(r"\s+", "_", text.strip())


def request_name(request):
    """A store request's name: its connector action (PRDS, CSYC), else the
    administration screen or the script it asks for, with the record it is
    about (an order's or a store record's id: ORDP@1003, PSYC@6)."""
    name = request.get("action") or request.get("screen") or request.get("script") or request.get("path") or "?"
    for field, value in request.get("fields") or []:
        if field in STORE_RECORD_FIELDS and value:
            return "%s@%s" % (name, _tidy(value))
    return name


def call_name(call):
    """A QuickBooks call's name: the operation, or for ProcessRequest its
    request elements without "Rq" ("+" between kinds), with what the first
    is about: a transaction's number (InvoiceAdd@kx-1003), a customer's or
    item's name in an add or change, or for a custom field the object's type
    and the field's name before its store part, and for a link ("SyncID")
    the store record it names (DataExtAdd@SalesReceipt.SyncID.1001)."""
    op = call.get("op") or "?"
    if op != "ProcessRequest":
        return op
    text = (call.get("args") or ["", ""])[1] or ""
    names = [n for n in dict.fromkeys(REQUEST_ELEMENT.findall(text)) if n != "QBXMLMsgs"]
    if not names:
        return "ProcessRequest"
    name, context = "+".join(names), None
    first = names[0]
    if first.startswith("DataExt") and not first.startswith("DataExtDef"):
        owner = _first("TxnDataExtType", text) or _first("ListDataExtType", text) or "?"
        field = (_first("DataExtName", text) or "?").split("-", 1)[0]
        context = "%s.%s" % (owner, field)
        value = _first("DataExtValue", text)
        if field == "SyncID" and value:
            context += "." + value
    elif QB_TXN_CONTEXT.match(first):
        context = _first("RefNumber", text)
    elif QB_RECORD_CONTEXT.match(first):
        context = _first("Name", text)
    return "%s@%s" % (name, _tidy(context)) if context else name


def identities(entries, name_of):
    """Each journal entry's stable name with its occurrence: "PRDS#1"."""
    seen, out = {}, []
    for entry in entries:
        name = name_of(entry)
        seen[name] = seen.get(name, 0) + 1
        out.append("%s#%d" % (name, seen[name]))
    return out


def point_identity(base, side, kind, k):
    """What the k-th point of a kind hits in a run like base, by name: the
    request, and how where k tells it: a crash before or after it
    (PRDS#1/after), and on QuickBooks' side, for an even k on a
    ProcessRequest, a request answered with an error status (refused) or an
    answer cut (lost) rather than a failed call."""
    side_ids = base.setdefault("_ids", {})
    if side not in side_ids:
        side_ids[side] = identities(base["calls"], call_name) if side == "qb" else \
            identities(base["requests"], request_name)
    ids = side_ids[side]
    if kind == "crash":
        n, when = crash_moment(k)
        return "%s/%s" % (ids[n - 1] if n <= len(ids) else "beyond#%d" % n, when)
    if k > len(ids):
        return "beyond#%d" % k
    ident = ids[k - 1]
    if side == "qb" and k % 2 == 0 and base["calls"][k - 1].get("op") == "ProcessRequest":
        ident += "/status" if kind == "refused" else "/cut"
    return ident


def find_point(base, side, kind, what):
    """k of a point named by number or by what it hits; None when the run
    makes no such request."""
    if what.isdigit():
        return int(what)
    for k in range(1, range_of(base, side, kind) + 1):
        if point_identity(base, side, kind, k) == what:
            return k
    return None


def spread(count, points):
    if points >= count:
        return list(range(1, count + 1))
    return sorted({1 + round(i * (count - 1) / max(points - 1, 1)) for i in range(points)})


def last_words(output):
    """What a failed run said last: its last log line (the error), else its
    last line."""
    lines = (output or "").strip().splitlines()
    logged = [re.sub(r"^\[[^]]*\]\s*", "", line.strip(" |")) for line in lines if line.startswith("  |")]
    return (logged or lines or [""])[-1]


def read_known(path):
    known = {}
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    key, _, reason = line.partition(" ")
                    known[key] = reason.strip()
    return known


def check_point(base, result):
    # Where the fault-free twin lost an edit, a point that carried it would
    # differ from the twin: the twin's loss is the finding, told once.
    diffs = compare(base["state"], result["state"], ignore=base.get("lost_fields", ()))
    if result["last_order"] != base["last_order"]:
        diffs.append("Last Order: expected %s, got %s" % (base["last_order"], result["last_order"]))
    if result["code2"] != 0:
        diffs.append("the clean rerun failed: " + last_words(result["out2"]))
    if result["code3"] != 0:
        diffs.append("one more clean run failed")
    if result["writes"]:
        diffs.append("one more clean run wrote: %s" % ", ".join(result["writes"]))
    if not result["fired"]:
        diffs.append("the fault did not fire")
    # What the fault-free twin loses too is one finding of its own.
    lost_anyway = {key for key, _ in base["lost"]}
    diffs += ["edit lost: %s" % line for key, line in result.get("lost") or [] if key not in lost_anyway]
    return diffs


def choose_points(opts, rules, modes, bases):
    """(rule, mode, side, kind, k) of the points to try."""
    points = []
    for rule, _ in rules:
        def wanted(side, kind):
            if opts.side not in (side, "both"):
                return False
            if opts.kind and kind not in opts.kind and kind.replace(" ", "-") not in opts.kind:
                return False
            return not (kind == "crash" and opts.wine)
        if opts.sample:
            # N points for each side and kind, the modes taking turns, k
            # spread over each mode's range (a quick look at every kind).
            n = 0
            for side, kinds in (("qb", QB_KINDS), ("store", STORE_KINDS)):
                for kind in kinds:
                    if not wanted(side, kind):
                        continue
                    for i in range(opts.sample):
                        mode = modes[n % len(modes)]
                        n += 1
                        count = range_of(bases[rule, mode], side, kind)
                        # The golden ratio's multiples spread the points of
                        # all kinds over the range without repeating one.
                        points.append((rule, mode, side, kind, 1 + int((n * 0.6180339887) % 1 * count)))
            if "incremental" in modes:
                for side, k in landmarks(bases[rule, "incremental"]):
                    point = (rule, "incremental", side, "crash", k)
                    if wanted(side, "crash") and point not in points:
                        points.append(point)
            continue
        for mode in modes:
            for side, kinds in (("qb", QB_KINDS), ("store", STORE_KINDS)):
                for kind in kinds:
                    if not wanted(side, kind):
                        continue
                    count = range_of(bases[rule, mode], side, kind)
                    ks = range(1, count + 1) if opts.every else spread(count, opts.points)
                    points += [(rule, mode, side, kind, k) for k in ks]
    return points


def only_points(opts, rules, bases):
    """The points --only names, by number or by what they hit; a name the
    clean run does not make is an error."""
    points = []
    for key in opts.only:
        rule, mode, side, kind, what = parse_key(key)
        found = 0
        for name, _ in rules:
            if rule not in (None, name):
                continue
            base = bases[name, mode]
            k = find_point(base, side, kind, what)
            if k is None:
                # Another rule's run may make other requests; the request may
                # be there with another way to fail.
                near = [point_identity(base, side, kind, n) for n in range(1, range_of(base, side, kind) + 1)]
                near = [n for n in near if n.split("/")[0] == what.split("/")[0]]
                print("%s: the clean %s run makes no such request: %s%s" % (
                    name, mode, key, " (it has %s)" % ", ".join(near) if near else ""), flush=True)
                continue
            points.append((name, mode, side, kind, k))
            found += 1
        if not found:
            raise ValueError("%s: no clean %s run makes such a request" % (key, mode))
    return points


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--side", choices=["qb", "store", "both"], default="both")
    parser.add_argument("--mode", choices=MODES + ["both"], default="both")
    parser.add_argument("--kind", action="append", default=[], help="only these fault kinds; repeatable")
    parser.add_argument("--every", action="store_true")
    parser.add_argument("--points", type=int, default=6, help="points per mode, side and kind without --every")
    parser.add_argument("--sample", type=int, default=0, metavar="N",
                        help="instead: N points for each side and kind, the modes taking turns")
    parser.add_argument("--profile", action="append", default=[], metavar="NAME=VALUE",
                        help='a store-profile (Properties) value for every run, as "Product Sync Direction=2"; '
                             'repeatable')
    parser.add_argument("--rules", choices=["qb", "store", "both"],
                        help="the conflict rule (Product and Customer Sync Resolution): QuickBooks wins, the store "
                             "wins, or every point under both")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--dir", default=os.path.join(e2e.ROOT, "build", "e2e-faults"))
    parser.add_argument("--report", help="write the results as JSON lines here")
    parser.add_argument("--known", default=KNOWN, help="the points known to differ (default: %(default)s)")
    parser.add_argument("--only", action="append", default=[], metavar="KEY",
                        help="only these points, by number or by what they hit ([RULE/]MODE:SIDE:KIND:K, e.g. "
                             "incremental:qb:lost:24 or incremental:store:http500:PRDS#1); repeatable")
    opts = parser.parse_args()
    opts.build = os.path.abspath(opts.build)
    opts.dir = os.path.abspath(opts.dir)
    try:
        profile = parse_profile(opts.profile)
        named = [parse_key(key) for key in opts.only]
    except ValueError as error:
        parser.error(str(error))
    rules_wanted = opts.rules
    if named and not rules_wanted and any(n[0] for n in named):
        # --only store-wins/...: the rule the key names.
        chosen = {n[0] for n in named if n[0]} | ({rule_name(profile)} if any(not n[0] for n in named) else set())
        rules_wanted = "both" if len(chosen) > 1 else chosen.pop().split("-")[0]
    rules = rule_profiles(profile, rules_wanted)
    os.makedirs(opts.dir, exist_ok=True)
    known = read_known(opts.known)

    started = time.time()
    workers = []
    try:
        for i in range(max(1, opts.jobs)):
            workers.append(Worker(opts, i))
        modes = MODES if opts.mode == "both" else [opts.mode]
        if named:
            modes = [m for m in MODES if any(n[1] == m for n in named)]
        bases = {}
        baseline_failed = []
        found_in_baselines = set()
        jobs = queue.Queue()
        for rule, rule_profile in rules:
            for mode in modes:
                jobs.put((rule, rule_profile, mode))

        def baseline(worker):
            while True:
                try:
                    rule, rule_profile, mode = jobs.get_nowait()
                except queue.Empty:
                    return
                try:
                    bases[rule, mode] = worker.baseline(mode, rule_profile)
                except Exception as error:
                    bases[rule, mode] = error

        threads = [threading.Thread(target=baseline, args=(w,)) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for rule, _ in rules:
            for mode in modes:
                base = bases[rule, mode]
                if isinstance(base, Exception):
                    raise base
                print("%s %s: the clean run makes %d QuickBooks calls and %d store requests; Last Order %s%s"
                      % (rule, mode, len(base["calls"]), len(base["requests"]), base["last_order"],
                         "; QuickBooks edited %s" % base["landed"] if base["landed"] else ""), flush=True)
                findings = []
                if base["code1"] != 0:
                    # A bookkeeper's edit while the run works may fail it; the
                    # next run must still set everything right.
                    findings.append(("%s:fault-free-run" % mode, "the fault-free %s run failed: %s" % (
                        mode, last_words(base["out1"]))))
                if base["writes"]:
                    # A clean run after a clean run must write nothing; what the
                    # fault-free runs write anyway is one finding, not one per point.
                    findings.append(("%s:baseline" % mode, "the third fault-free %s run wrote: %s" % (
                        mode, ", ".join(base["writes"]))))
                # The fault-free run itself must carry every edit where the
                # profile sends it: the points are judged against it.
                for what, line in base["lost"]:
                    findings.append(("%s:edit:%s" % (mode, what), "the fault-free %s run lost an edit: %s" % (
                        mode, line)))
                found_in_baselines.update((rule, key) for key, _ in findings)
                for key, line in findings:
                    listed = is_known(known, rule, key)
                    print("%s %s %s%s" % ("known:" if listed else "DIFFERS:", rule, line,
                                          "" if listed else " (list %s in %s when this is known)"
                                          % (key, opts.known)), flush=True)
                    if not listed:
                        baseline_failed.append((rule, key))
        try:
            points = only_points(opts, rules, bases) if named else choose_points(opts, rules, modes, bases)
        except ValueError as error:
            print("faults.py: %s" % error, file=sys.stderr)
            return 2
        jobs = queue.Queue()
        for point in points:
            jobs.put(point)
        results = []
        lock = threading.Lock()
        report = open(opts.report, "w") if opts.report else None
        profiles = dict(rules)

        def work(worker):
            while True:
                try:
                    rule, mode, side, kind, k = jobs.get_nowait()
                except queue.Empty:
                    return
                base = bases[rule, mode]
                ident = point_identity(base, side, kind, k)
                key = point_key(mode, side, kind, ident)
                listed = is_known(known, rule, key)
                result = {"what": "?", "code1": -1, "out1": "", "out2": "", "landed": ""}
                try:
                    result = worker.fault_point(mode, side, kind, k, base, profiles[rule])
                    diffs = check_point(base, result)
                except Exception as error:  # a harness failure is a failed point too
                    diffs = ["harness: %s" % error]
                with lock:
                    results.append((rule, key, mode, side, kind, diffs, listed))
                    verdict = "ok" if not diffs else ("known" if listed else "DIFFERS")
                    code1 = result["code1"]
                    print("%-10s %-56s %4s  %-36s first run %-7s %s" % (
                        rule, key, k, result["what"][:36],
                        {0: "ok", 1: "failed", -9: "killed"}.get(code1, str(code1)), verdict), flush=True)
                    if diffs:
                        print("        = " + compact(diffs))
                    for line in diffs:
                        print("        " + line)
                    if report:
                        report.write(json.dumps({"rule": rule, "key": key, "numeric": point_key(mode, side, kind, k),
                                                 "mode": mode, "side": side, "kind": kind, "k": k, "hits": ident,
                                                 "fault": result["what"], "first_run": code1,
                                                 "edits_during_run": result.get("landed") or "",
                                                 "edits_lost": [k for k, _ in result.get("lost") or []],
                                                 "known": listed,
                                                 "compact": compact(diffs), "differences": diffs,
                                                 "first_output": result["out1"][-3000:] if diffs else "",
                                                 "rerun_output": (result["out2"] or "")[-20000:] if diffs else ""},
                                                ensure_ascii=False) + "\n")
                        report.flush()

        threads = [threading.Thread(target=work, args=(w,)) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        # Known findings of the fault-free runs that they no longer show.
        ran = {name for name, _ in rules}
        mended = []
        for entry in sorted(known):
            rule, _, key = entry.partition("/") if "/" in entry.split(":", 1)[0] else ("", "", entry)
            parts = key.split(":")
            if parts[0] not in modes or len(parts) < 2 or parts[1] not in ("edit", "baseline", "fault-free-run"):
                continue
            if rule and rule not in ran:
                continue
            if not any((name, key) in found_in_baselines for name in ([rule] if rule else ran)):
                mended.append(entry)
        return summarize(results, rules, baseline_failed, mended, opts.known, time.time() - started)
    finally:
        for worker in workers:
            worker.stop()


def summarize(results, rules, baseline_failed, mended_findings, known_path, seconds):
    """Prints the table of points per rule, mode, side and kind, one line a
    rule and the total; answers the exit status."""
    failed = [r for r in results if r[5] and not r[6]]
    print("\n%-10s %-12s %-6s %-18s %7s %7s %7s" % ("rule", "mode", "side", "kind", "points", "differ", "known"))
    groups = {}
    order = {name: i for i, (name, _) in enumerate(rules)}
    for rule, key, mode, side, kind, diffs, listed in results:
        g = groups.setdefault((order.get(rule, 0), rule, mode, side, kind), [0, 0, 0])
        g[0] += 1
        if diffs:
            g[1] += 1
            g[2] += 1 if listed else 0
    for (_, rule, mode, side, kind), (n, d, kn) in sorted(groups.items()):
        print("%-10s %-12s %-6s %-18s %7d %7d %7d" % (rule, mode, side, kind, n, d, kn))
    mended = sorted("%s %s" % (r[0], r[1]) for r in results if not r[5] and r[6]) + mended_findings
    if mended:
        print("known to differ, yet ended as the fault-free run (take them off %s): %s"
              % (known_path, "; ".join(mended)))
    if len(rules) > 1:
        for rule, _ in rules:
            mine = [r for r in results if r[0] == rule]
            differ = [r for r in mine if r[5]]
            print("%s: %d fault points: %d ended as the fault-free run, %d differ (%d of them known)%s" % (
                rule, len(mine), len(mine) - len(differ), len(differ), sum(1 for r in differ if r[6]),
                "; %d fault-free findings not known" % sum(1 for b in baseline_failed if b[0] == rule)
                if any(b[0] == rule for b in baseline_failed) else ""))
    differ = [r for r in results if r[5]]
    print("%d fault points in %.0f s: %d ended as the fault-free run, %d differ (%d of them known)"
          % (len(results), seconds, len(results) - len(differ), len(differ), sum(1 for r in differ if r[6])))
    return 1 if failed or baseline_failed else 0


if __name__ == "__main__":
    sys.exit(main())
