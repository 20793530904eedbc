#!/usr/bin/env python3
"""Runs the end-to-end scenarios of tools/e2e/scenarios/ and judges every
run with tools/e2e/checker.py.

For each scenario: both simulators start with its store and company, the
profile is set up as the Add Store Wizard leaves it with the scenario's
Properties values, then the synchronization runs once per entry of the
scenario's "runs" (each entry's edits are made on both sides before its
run, as the store's owner and the bookkeeper would make them), and once
more without any edit (which must write nothing). Right after the first
run comes a round of store edits to records that run wrote (a product's
price, a customer's phone, the price of a product it created) and its
run. After each run the checker compares both sides with what the
profile's settings ask. QuickBooks' clock runs as a real company's: every
change there, a run's own writes included, falls when it is made.

    run_scenarios.py --build build/native [--wine] [NAME ...] [--dir D]
                     [--known FILE] [--report FILE]

--wine runs the Windows build under Wine (WinInet and COM): each run is
Tandrel.exe started in the prefix, followed until its automatic worker has
synchronized the store, and ended from its notification-area menu.
Exit status 0 when every finding is in the known-findings file.
"""

import argparse
import json
import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import checker  # noqa: E402
import e2e  # noqa: E402
sys.path.insert(0, os.path.join(e2e.ROOT, "tools", "qbsim"))
import server as qbsim_server  # noqa: E402

SCENARIOS = os.path.join(HERE, "scenarios")
KNOWN = os.path.join(SCENARIOS, "known.txt")
QB_VERSION = "13.0"


def scenario_names():
    return sorted(f[:-5] for f in os.listdir(SCENARIOS) if f.endswith(".json"))


# ---------------------------------------------------------------------------
# Edits in QuickBooks: made through the request processor as a user's
# change would be (new EditSequence and TimeModified), except deletions,
# which no request performs.

class QBUser:
    def __init__(self, sims):
        self.sims = sims

    def call(self, op, obj, args):
        answer = e2e_server_send(self.sims.qb_address, {"op": op, "object": obj, "class": "newer", "args": args})
        if not answer.get("ok"):
            raise RuntimeError("qbsim %s: %s" % (op, answer))
        return answer.get("result")

    def request(self, body):
        obj = self.call("Create", 0, [])
        try:
            self.call("OpenConnection", obj, ["", "Scenario edits"])
            ticket = self.call("BeginSession", obj, ["", 2])
            text = ('<?xml version="1.0" ?>\n<?qbxml version="%s"?>\n<QBXML>\n<QBXMLMsgsRq onError="stopOnError">\n'
                    '%s\n</QBXMLMsgsRq>\n</QBXML>\n' % (QB_VERSION, body))
            reply = self.call("ProcessRequest", obj, [ticket, text])
            self.call("EndSession", obj, [ticket])
            self.call("CloseConnection", obj, [])
        finally:
            self.call("Release", obj, [])
        status = re.search(r'statusCode="(\d+)"[^>]*statusMessage="([^"]*)"', reply)
        if status and int(status.group(1)) >= 3000:
            raise RuntimeError("QuickBooks refused the edit: %s %s\n%s" % (status.group(1), status.group(2), body))
        return reply


def e2e_server_send(address, message):
    return qbsim_server.send(address, message, timeout=60)


def xml_text(value):
    return (str(value).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))


def qb_item_edit(user, item, field, value):
    kind = item["_kind"]
    head = "<ListID>%s</ListID><EditSequence>%s</EditSequence>" % (item["ListID"], item["EditSequence"])
    if field == "name":
        inner = "<Name>%s</Name>" % xml_text(value)
    elif field == "active":
        inner = "<IsActive>%s</IsActive>" % ("true" if value else "false")
    elif kind in ("ItemInventory", "ItemInventoryAssembly"):
        inner = ("<SalesDesc>%s</SalesDesc>" % xml_text(value) if field == "desc"
                 else "<SalesPrice>%.2f</SalesPrice>" % value)
    elif kind == "ItemNonInventory" and "SalesAndPurchase" in item:
        inner = ("<SalesAndPurchaseMod><SalesDesc>%s</SalesDesc></SalesAndPurchaseMod>" % xml_text(value)
                 if field == "desc" else "<SalesAndPurchaseMod><SalesPrice>%.2f</SalesPrice></SalesAndPurchaseMod>" % value)
    elif kind == "ItemNonInventory":
        inner = ("<SalesOrPurchaseMod><Desc>%s</Desc></SalesOrPurchaseMod>" % xml_text(value)
                 if field == "desc" else "<SalesOrPurchaseMod><Price>%.2f</Price></SalesOrPurchaseMod>" % value)
    elif kind == "ItemGroup" and field == "desc":
        inner = "<ItemDesc>%s</ItemDesc>" % xml_text(value)
    else:
        raise RuntimeError("no edit of %s on a %s" % (field, kind))
    user.request("<%sModRq><%sMod>%s%s</%sMod></%sModRq>" % (kind, kind, head, inner, kind, kind))


def qb_customer_edit(user, customer, field, value):
    head = "<ListID>%s</ListID><EditSequence>%s</EditSequence>" % (customer["ListID"], customer["EditSequence"])
    inner = {"phone": lambda: "<Phone>%s</Phone>" % xml_text(value),
             "active": lambda: "<IsActive>%s</IsActive>" % ("true" if value else "false")}[field]()
    user.request("<CustomerModRq><CustomerMod>%s%s</CustomerMod></CustomerModRq>" % (head, inner))


def apply_edits(sims, edits, applied):
    """Makes the edits of one run; appends to applied what was done, as
    the checker reads it: (side, kind, key, field, value)."""
    state = sims.store_state()
    shop = state["stores"][0]
    for edit in edits.get("store", []):
        if edit["op"] == "order":
            order = json.loads(json.dumps(edit["order"]))
            shop["orders"].append(order)
            applied.append(("store", "order", str(order["id"]), None, None))
            continue
        records = shop["products"] if edit["kind"] == "product" else shop["customers"]
        key_field = "code" if edit["kind"] == "product" else "login"
        record = next((r for r in records if r[key_field] == edit["key"]), None)
        if record is None:
            applied.append(("store", edit["kind"], edit["key"], "missing", None))
            continue
        if edit["op"] == "delete":
            record["deleted"] = 1
            applied.append(("store", edit["kind"], edit["key"], "deleted", 1))
        else:
            field = {"phone": "ship_phone"}.get(edit["field"], edit["field"])
            record[field] = edit["value"]
            record["modified"] = True
            applied.append(("store", edit["kind"], edit["key"], edit["field"], edit["value"]))
    sims.store_control("state", state)

    qb_edits = edits.get("qb", [])
    if not qb_edits:
        return
    user = QBUser(sims)
    deletions = []
    for edit in qb_edits:
        company = sims.company_state()
        if edit["kind"] == "item":
            item = next((i for i in company["items"] if i["Name"].lower() == edit["key"].lower()), None)
            if item is None:
                applied.append(("qb", "item", edit["key"], "missing", None))
                continue
            if edit["op"] == "delete":
                deletions.append(item["ListID"])
                applied.append(("qb", "item", edit["key"], "deleted", 1))
                continue
            qb_item_edit(user, item, edit["field"], edit["value"])
            applied.append(("qb", "item", edit["key"], edit["field"], edit["value"]))
        else:
            store_customer = next((c for c in sims.store_state()["stores"][0]["customers"]
                                   if c["login"] == edit["key"]), None)
            list_id = (store_customer or {}).get("qb_listid", "")
            customer = next((c for c in company["customers"] if c["ListID"] == list_id), None)
            if customer is None:
                applied.append(("qb", "qbcustomer", edit["key"], "missing", None))
                continue
            qb_customer_edit(user, customer, edit["field"], edit["value"])
            applied.append(("qb", "qbcustomer", edit["key"], edit["field"], edit["value"]))
    if deletions:
        company = sims.company_state()
        company["items"] = [i for i in company["items"] if i["ListID"] not in deletions]
        sims.qb_control("load", {"state": company})


# ---------------------------------------------------------------------------
# The round after the first synchronization: the store's owner edits
# records that run has just written (as a shop does the day after it set the
# store up). QuickBooks' clock runs, so the run's own writes there lie after
# its stamp; they are no QuickBooks edit, and each store edit must reach
# both sides as the profile's direction and conflict rule say.

PRICED_KINDS = ("ItemInventory", "ItemNonInventory", "ItemInventoryAssembly")


def written_round(before, after, later, profile):
    """The store edits of the round: the price of a product whose item the
    previous run wrote, the phone of a customer whose QuickBooks customer it
    wrote, and the price of a product it created (a store product made from
    an item, or one it made an item for). before and after are the sides
    around that run ({"company", "store"}); later, the scenario's own edits
    of the following runs, whose records the round leaves alone; profile,
    the scenario's values (a kind not synchronized is not edited). Answers the
    edits (apply_edits's form), a line per edit saying why it was chosen and
    the edits it found no record for ("product-written", "product-created",
    "customer-written")."""
    moments = {r["ListID"]: e2e.last_change(r) for key in ("items", "customers")
               for r in before["company"].get(key, [])}
    items = {i["ListID"]: i for i in after["company"].get("items", [])}
    customers = {c["ListID"]: c for c in after["company"].get("customers", [])}
    shop = after["store"]["stores"][0]
    products_before = {p["id"] for p in before["store"]["stores"][0]["products"]}
    taken = {(e.get("kind"), str(e.get("key", "")).lower()) for run in later
             for side in run.get("edits", {}).values() for e in side}

    def free(kind, key, qb_kind, qb_key):
        return (kind, key.lower()) not in taken and (qb_kind, qb_key.lower()) not in taken

    def written(list_id):
        """Added or changed by the run."""
        record = items.get(list_id) or customers.get(list_id)
        return record is not None and moments.get(list_id) != e2e.last_change(record)

    edits, reasons, missing = [], [], []
    created, changed = None, None
    for product in sorted(shop["products"], key=lambda p: p["code"]):
        item = items.get(product.get("qb_listid") or "")
        if product.get("deleted") or item is None or item.get("_kind") not in PRICED_KINDS \
                or not free("product", product["code"], "item", item["Name"]) or not product.get("price"):
            continue
        if product["id"] not in products_before or item["ListID"] not in moments:
            created = created or product
        elif changed is None and written(item["ListID"]):
            changed = product
    for product, why, slug in ((changed, "whose item the previous run wrote", "product-written"),
                               (created, "that the previous run created", "product-created")):
        if profile.get("Product Sync Direction", 0) == 3:
            reasons.append("no product edit: products are not synchronized")
            break
        if product is None:
            reasons.append("no store product %s" % why)
            missing.append(slug)
            continue
        value = round(float(product["price"]) + 1, 2)
        edits.append({"op": "set", "kind": "product", "key": product["code"], "field": "price", "value": value})
        reasons.append("store product %s %s: price %.2f to %.2f" % (product["code"], why, float(product["price"]),
                                                                    value))
    customer = next((c for c in sorted(shop["customers"], key=lambda c: c["login"])
                     if not c.get("deleted") and written(c.get("qb_listid") or "")
                     and free("customer", c["login"], "qbcustomer", c["login"])), None)
    if profile.get("Customer Sync Direction", 0) == 3:
        reasons.append("no customer edit: customers are not synchronized")
    elif customer is None:
        reasons.append("no store customer whose QuickBooks customer the previous run wrote")
        missing.append("customer-written")
    else:
        phone = "971-555-%04d" % (customer["id"] % 10000)
        edits.append({"op": "set", "kind": "customer", "key": customer["login"], "field": "phone", "value": phone})
        reasons.append("store customer %s whose QuickBooks customer the previous run wrote: phone %r to %r"
                       % (customer["login"], customer.get("ship_phone"), phone))
    return {"store": edits}, reasons, missing


# ---------------------------------------------------------------------------

def store_id_of(driver):
    for line in driver.show().splitlines():
        match = re.match(r"store \S+ id (\S+)", line.strip())
        if match:
            return match.group(1)
    raise RuntimeError("no store id in tandrel-e2e show")


def put_store_id(sims, store_id):
    """The scenario's company names association fields with a placeholder
    for the store id, which exists only once the profile does."""
    company = sims.company_state()
    text = json.dumps(company, ensure_ascii=False)
    if "{STORE}" in text:
        sims.qb_control("load", {"state": json.loads(text.replace("{STORE}", store_id))})


def shop_index(scenario, code):
    """Where the store of the code stands among the store's stores."""
    codes = [shop["code"] for shop in scenario["store"]["stores"]]
    return codes.index(code) if code else 0


def read_new_log(path, offset):
    if not os.path.exists(path):
        return "", offset
    with open(path, "rb") as f:
        f.seek(offset)
        raw = f.read()
    return "\n".join(e2e.log_text(line) for line in raw.split(b"\n")), offset + len(raw)


def run_scenario(name, opts, out):
    with open(os.path.join(SCENARIOS, name + ".json"), encoding="utf-8") as f:
        scenario = json.load(f)
    run_dir = os.path.join(opts.dir, name)
    if os.path.exists(os.path.join(run_dir, "storesim", "port")) or os.path.exists(os.path.join(run_dir, "qbsim", "port")):
        e2e.Simulators(run_dir).stop()
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    store_file = os.path.join(run_dir, "store.json")
    company_file = os.path.join(run_dir, "company.json")
    for path, data in ((store_file, scenario["store"]), (company_file, scenario["company"])):
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
    wine_prefix = proxy = None
    if opts.wine:
        wine_prefix = os.path.join(run_dir, "wineprefix")
        proxy = os.path.join(opts.build, "tools", "qbproxy", "qbproxy.dll")
    sims = e2e.Simulators(run_dir, wine_prefix, proxy, store_fixture=store_file, company_fixture=company_file)
    sims.start()
    findings = []
    try:
        # Several stores on one company ("shops": their codes): a profile
        # each, in a registry of its own, and each run names its store.
        shops = scenario.get("shops") or [None]
        if len(shops) > 1 and (opts.wine or any(run.get("edits") for run in scenario["runs"])):
            raise RuntimeError("%s: a scenario of several stores runs natively and without edits" % name)
        drivers, judges = [], []
        for code in shops:
            work = os.path.join(run_dir, code) if code else None
            if work:
                os.makedirs(work)
            drivers.append(e2e.Driver(opts.build, sims, wine=opts.wine, work_dir=work))
            drivers[-1].fresh(scenario.get("profile"), store=code)
            store_id = store_id_of(drivers[-1])
            put_store_id(sims, store_id)
            judges.append(checker.Checker(scenario, store_id, shop=shop_index(scenario, code)))
        shared = checker.SharedCompany(scenario, [(j.shop, j.sync_name) for j in judges]) if len(shops) > 1 else None
        # The scenario's first run, the round of store edits to what it
        # wrote (one store only), the scenario's further runs, and one run
        # after no edit (each store). With several stores, what one store's
        # run writes in QuickBooks is an edit there for the others (each
        # tells only its own writes apart): a round without edits lets each
        # take the others' last writes first, and the round after it must
        # write nothing.
        runs = scenario["runs"]
        if len(shops) == 1:
            runs = runs[:1] + [{"written": True}] + runs[1:]
        else:
            runs = runs + [{"edits": {}, "shop": k} for k in range(len(shops))]
        runs = runs + [{"edits": {}, "rerun": True, "shop": k} for k in range(len(shops))]
        log_offsets = [0] * len(shops)
        before = after = None
        for number, run in enumerate(runs, start=1):
            shop = run.get("shop", 0)
            driver, judge = drivers[shop], judges[shop]
            applied = []
            edits = run.get("edits", {})
            if run.get("written"):
                edits, reasons, missing = written_round(before, after, runs[number:],
                                                         scenario.get("profile", {}))
                for line in reasons:
                    out("  run %d edits: %s" % (number, line))
                findings += [checker.Finding(judge.name, number, "round-unmade", slug, "the round of store edits to "
                                             "what the previous run wrote found no record for this edit")
                             for slug in missing]
            apply_edits(sims, edits, applied)
            if applied:
                sims.edited()
            before = {"company": sims.company_state(), "store": sims.store_state(),
                      "last_order": driver.last_order() or 0}
            sims.clear_journals()
            started = time.time()
            if opts.wine:
                # Tandrel.exe itself, until its automatic worker has
                # synchronized the store, then ended from its tray menu.
                code, output = driver.desktop_run(os.path.join(opts.build, "desktop", "Tandrel.exe"))
            else:
                code, output = driver.run()
            log, log_offsets[shop] = read_new_log(driver.log_path, log_offsets[shop])
            after = {"company": sims.company_state(), "store": sims.store_state(),
                     "last_order": driver.last_order() or 0}
            found = judge.check_run(number, before, after, applied, log, code, sims.qb_calls(),
                                    sims.store_requests(), rerun=run.get("rerun", False))
            if shared:
                found += shared.check_run(number, after)
            findings += found
            out("  run %d%s: exit %d, %.0f s, %d findings" % (number, " (store %s)" % shops[shop] if shared else "",
                                                             code, time.time() - started, len(found)))
            with open(os.path.join(run_dir, "run%d.out" % number), "w", encoding="utf-8") as f:
                f.write(output)
    finally:
        if not opts.keep:
            sims.stop()
    return findings


def load_known(path):
    known = {}
    if not path or not os.path.exists(path):
        return known
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            key, _, reason = line.partition("  ")
            known[key.strip()] = reason.strip()
    return known


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", help="scenarios to run (default: all)")
    parser.add_argument("--build", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--dir", default=os.path.join(e2e.ROOT, "build", "e2e-scenarios"))
    parser.add_argument("--known", default=KNOWN, help="the known-findings file (empty: none)")
    parser.add_argument("--report", help="also write every finding to this file")
    parser.add_argument("--keep", action="store_true", help="leave the simulators running")
    parser.add_argument("--update-known", action="store_true",
                        help="rewrite the known-findings file: drop the keys no longer found in the scenarios "
                             "that ran, add the new ones as unclassified")
    opts = parser.parse_args()
    opts.build = os.path.abspath(opts.build)
    opts.dir = os.path.abspath(opts.dir)
    names = opts.names or scenario_names()
    known = load_known(opts.known)
    everything = []
    for name in names:
        print("== scenario %s" % name, flush=True)
        findings = run_scenario(name, opts, lambda text: print(text, flush=True))
        everything += findings
        counts = {}
        for finding in findings:
            counts[finding.kind] = counts.get(finding.kind, 0) + 1
        print("  findings by kind: %s" % (", ".join("%s %d" % kv for kv in sorted(counts.items())) or "none"))
    new = [f for f in everything if f.key not in known]
    if opts.report:
        with open(opts.report, "w", encoding="utf-8") as f:
            for finding in everything:
                f.write("%s%s  %s\n" % ("" if finding.key in known else "NEW ", finding.key, finding.detail))
    for finding in new:
        print("NEW %s  %s" % (finding.key, finding.detail))
    ran = set(names)
    stale = [k for k in known if k.split("/")[0] in ran and k not in {f.key for f in everything}]
    if stale:
        print("%d known findings no longer found (shrink %s):" % (len(stale), opts.known))
        for key in stale:
            print("  " + key)
    print("%d findings, %d known, %d new" % (len(everything), len(everything) - len(new), len(new)))
    if opts.update_known and opts.known:
        update_known(opts.known, known, everything, ran)
        return 0
    return 1 if new else 0


def update_known(path, known, findings, ran):
    found = {f.key for f in findings}
    header = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            header = [line.rstrip("\n") for line in f if line.startswith("#")]
    keys = {k: r for k, r in known.items() if k.split("/")[0] not in ran or k in found}
    for finding in findings:
        keys.setdefault(finding.key, "unclassified: " + finding.detail)
    with open(path, "w", encoding="utf-8") as f:
        for line in header:
            f.write(line + "\n")
        for key in sorted(keys):
            f.write("%s  %s\n" % (key, keys[key]))
    print("wrote %s (%d keys)" % (path, len(keys)))


if __name__ == "__main__":
    sys.exit(main())
