#!/usr/bin/env python3
"""Judges one synchronization run of a scenario: reads both simulators'
states before and after the run (plus the run's log and both journals) and
says, record by record and field by field, where the result differs from
what the profile's settings ask.

The expectations come from what the settings mean to the store's owner,
not from how the engine goes about them:
- every new store order becomes exactly one QuickBooks transaction, of the
  document its payment method's mapping names, numbered after the order,
  whose lines, amounts and total are what the customer paid, whose
  customer is the order's customer, and which names the order;
- every store product and customer the direction sends is linked to one
  QuickBooks record that links back to it, and the other way round; no
  two records share a partner;
- linked records hold equal values in every field the profile's mappings
  copy, with the edits of both sides resolved by the direction and the
  conflict rule; QuickBooks holds the store's stock;
- a value filled on either side before a run, which no edit touched, never
  ends empty on both sides of a linked pair, and a pair linked for the first
  time keeps the values of both sides (RULES["first-link"]): checked in
  every scenario unless its "checks" names only some of them
  ("value-blanked", "first-link");
- nothing is merged, duplicated, brought back after a deletion, or renamed
  without an edit;
- every failure the run met is in its log, and a run after which nothing
  was edited writes nothing on either side;
- with several stores on one company (each synchronized by its own
  profile), one login is one person and one code one product: one
  QuickBooks record, and one record in each store, however many stores
  link to it (SharedCompany).

Where a QuickBooks limit makes a value differ on purpose, the rule is in
RULES below, in one place, with its reason.

Each finding has a stable key "scenario/run/kind/record" (a record is a
store code, a login, an order number or a QuickBooks name) for the
known-findings list.
"""

from decimal import Decimal, ROUND_HALF_UP
import re

from e2e import schema_upgrade_requests

# ---------------------------------------------------------------------------
# The rules by which a value may differ between the two sides, with the
# reason each is so. Everything else must be equal.

RULES = {
    "item-name-31": "QuickBooks item names hold at most 31 characters: an item's Name is the "
                    "store code cut to 31; codes that share their first 31 characters (or differ "
                    "only in case, which QuickBooks' names ignore) need names of their own, so "
                    "for those only distinctness is checked",
    "customer-name-41": "QuickBooks customer names hold at most 41 characters: a new customer's "
                        "name is its store name cut to 41 characters, or, when that name is taken, "
                        "its first 30 characters, a space and a three-digit number",
    "group-price": "a QuickBooks group has no price of its own: the store's price of a bundle is "
                   "the sum of its components' prices whenever QuickBooks sends it (a group is sent "
                   "when it or a component changed)",
    "code-page": "the programs' texts are 8-bit texts in the Windows ANSI code page (1252): a "
                 "character outside it reaches QuickBooks as '?', so store texts are compared "
                 "with QuickBooks' as they read in that code page",
    "ignored-results": "some refusals are part of the way: the run ignores the results of the "
                       "custom-field definitions it makes at its start (3100: it exists) and of "
                       "removing an association field (3120: already gone), and a new customer's "
                       "name taken (3100 on CustomerAdd) makes it try the next unique name; a "
                       "query for a ListID that QuickBooks does not have (3120) is a look-up that "
                       "found nothing, which the run logs in its own words; none of these needs "
                       "its QuickBooks text in the log",
    "failed-run": "a run that failed stopped at its failure: the phases after it did not run, so "
                  "links, fields, deletions and stock are judged only after a run that completed; "
                  "what it wrote (duplicates, merges, renames, resurrections, orders) always is",
    "bundle-adjustment": "QuickBooks prices a group line from its components: a bundle the store "
                         "sold at another price carries, right after its group line, an other-charge "
                         "line \"Bundle price adjustment: ...\" for the difference; the two together "
                         "are the bundle's line",
    "empty-gives-nothing": "a side that holds no value for a field has none to give: the other "
                           "side keeps its own (emptying it is the finding \"erased\")",
    "direction": "a field only follows the direction the profile names: an edit made on the side "
                 "the direction does not read stays on that side",
    "text-widths": "QuickBooks keeps fewer characters than the store for many fields (a first or last "
                   "name 25, a phone 21), and the programs' store records keep a fixed number (a product's "
                   "name 100, an e-mail address 50): QuickBooks holds a longer store text cut to the narrower "
                   "width, the store keeps its own text whole; the two sides are compared cut to that width, "
                   "and a store text that lost characters no edit took is the finding \"shortened\"",
    "line-cents": "QuickBooks amounts hold two decimals: a product line's amount is its quantity times its "
                  "price in cents, moved by at most a cent so that the product lines add up to what the store "
                  "charged for them (its total less its charges, however the store rounded it); a store total "
                  "further off than a cent a line leaves each line its own amount, and the run logs it",
    "qb-tax": "a document that leaves the tax to QuickBooks (its \"Sync Tax\" 0) carries no tax line, and "
              "QuickBooks taxes by its own tax item, which the company's transactions here name none of: "
              "their total is the order's without its tax charges; a bundle's adjustment line is taxed as its "
              "group is (taxable when every component is)",
    "stock": "QuickBooks sends its quantity on hand to the store; the store sends its stock only "
             "when it creates the item, so stock is compared when QuickBooks sends products "
             "(directions both and QuickBooks to store)",
    "first-link": "a store record first linked by its code or login to the QuickBooks record of that "
                  "name: a value filled on one side and empty on the other is kept and copied across "
                  "(as the direction allows), a value filled on both sides is decided by the conflict "
                  "rule; an amount of 0.00 and a count of 0 are empty, and so is a field the QuickBooks "
                  "record does not carry (an item without ReorderPoint or BuildPoint), never 0; a field "
                  "one side's kind of record cannot hold (a group's price, a non-inventory item's reorder "
                  "point) is not compared",
}

# The payment mappings tandrel-e2e setup writes (as the Orders dialog
# would): cards are sales receipts, purchase orders sales orders, the rest
# invoices; numbers are prefixed "kx-".
DOCUMENTS = {"visa": "SalesReceipt", "mastercard": "SalesReceipt", "american express": "SalesReceipt",
             "purchase order": "SalesOrder"}
DEFAULT_DOCUMENT = "Invoice"
PREFIX = "kx-"
CHARGE_ITEMS = ("kx-shipping", "kx-other", "kx-tax-invoice", "kx-tax-item")
TXN_LISTS = {"Invoice": "invoices", "SalesReceipt": "sales_receipts", "SalesOrder": "sales_orders"}
TXN_SETTINGS = {"Invoice": "Invoice Settings", "SalesReceipt": "Sales Receipt Settings",
                "SalesOrder": "Sales Order Settings"}
TXN_MAPPINGS = {"Invoice": "Invoices", "SalesReceipt": "Sales Receipts", "SalesOrder": "Sales Orders"}
# RULES["text-widths"]: the narrower of the store record's and QuickBooks'
# width of the compared fields.
PRODUCT_WIDTHS = {"desc": 100}
CUSTOMER_WIDTHS = {"phone": 21, "email": 50, "first": 25, "last": 25}
ITEM_KINDS = ("ItemInventory", "ItemNonInventory", "ItemInventoryAssembly", "ItemGroup")
# A field the record's kind has no place for (RULES["first-link"]).
NOT_HELD = object()
QB_WRITES = re.compile(r"<(\w+(?:Add|Mod|Del))Rq\b")
STORE_WRITES = ("PSYC", "CSYC", "PDEL", "CDEL")


def money(value):
    try:
        return round(float(value) + 0.0, 2)
    except (TypeError, ValueError):
        return None


def half_away_cents(value):
    """An amount in whole cents, a half cent rounded away from zero."""
    return int(Decimal(repr(float(value) * 100)).quantize(Decimal("1"), rounding=ROUND_HALF_UP))


def cut(text, width):
    return (text or "")[:width]


def ansi(text):
    """RULES["code-page"]."""
    if not isinstance(text, str):
        return text
    return text.encode("cp1252", "replace").decode("cp1252")


def agree(a, b):
    """Equal values; for texts, a '?' that the code page put in place of a
    character stands for any one character (Windows' conversion may write
    the nearest letter instead)."""
    if not (isinstance(a, str) and isinstance(b, str)):
        return a == b
    return len(a) == len(b) and all(x == y or "?" in (x, y) for x, y in zip(a, b))


def blank(value):
    """Empty as the first link counts it (RULES["first-link"])."""
    return value is None or value is NOT_HELD or value == "" or \
        (isinstance(value, (int, float)) and not isinstance(value, bool) and value == 0)


def count(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def address(record, block, field):
    return (record.get(block) or {}).get(field)


def item_cost(item):
    if item.get("_kind") == "ItemInventory":
        return money(item.get("PurchaseCost"))
    if item.get("_kind") == "ItemNonInventory" and "SalesAndPurchase" in item:
        return money(item["SalesAndPurchase"].get("PurchaseCost"))
    return NOT_HELD


def item_reorder(item):
    field = {"ItemInventory": "ReorderPoint", "ItemInventoryAssembly": "BuildPoint"}.get(item.get("_kind"))
    return NOT_HELD if field is None else count(item.get(field))


# The fields a linked pair shares both ways: (name, store reader, QuickBooks
# reader, the width both sides hold of a text, or AMOUNT or COUNT). The
# names are those of the findings and of the edits (a store product's "name"
# edit is its "desc").
AMOUNT, COUNT = "amount", "count"
PRODUCT_PAIR_FIELDS = (
    ("desc", lambda p: p.get("name"), lambda i: Side.item_desc(i), 100),
    ("price", lambda p: money(p.get("price")),
     lambda i: NOT_HELD if i.get("_kind") == "ItemGroup" else Side.item_price(i), AMOUNT),
    ("cost", lambda p: money(p.get("cost")), item_cost, AMOUNT),
    ("reorder", lambda p: count(p.get("inventory_low")), item_reorder, COUNT),
)
CUSTOMER_PAIR_FIELDS = (
    ("phone", lambda c: c.get("ship_phone"), lambda q: q.get("Phone"), 21),
    ("email", lambda c: c.get("pw_email"), lambda q: q.get("Email"), 50),
    ("first", lambda c: c.get("ship_fname"), lambda q: q.get("FirstName"), 25),
    ("last", lambda c: c.get("ship_lname"), lambda q: q.get("LastName"), 25),
    ("company", lambda c: c.get("ship_comp"), lambda q: q.get("CompanyName"), 41),
) + tuple(
    ("%s_%s" % (side, name), lambda c, k="%s_%s" % (side, suffix): c.get(k),
     lambda q, b=block, f=qb_field: address(q, b, f), width)
    for side, block in (("ship", "ShipAddress"), ("bill", "BillAddress"))
    for name, suffix, qb_field, width in (("city", "city", "City", 31), ("state", "state", "State", 21),
                                          ("zip", "zip", "PostalCode", 13), ("country", "cntry", "Country", 31)))


def pair_value(value, width):
    """A value as both sides can hold it, None for an empty one."""
    if blank(value):
        return None
    if width in (AMOUNT, COUNT):
        return round(float(value), 2)
    return cut(ansi(value), width)


def shown(value, width):
    if value is None:
        return "nothing"
    if width == AMOUNT:
        return "%.2f" % value
    if width == COUNT:
        return "%g" % value
    return repr(value)


class Finding:
    def __init__(self, scenario, run, kind, record, detail):
        self.key = "%s/%d/%s/%s" % (scenario, run, kind, record)
        self.kind = kind
        self.detail = detail

    def __repr__(self):
        return "%s  %s" % (self.key, self.detail)


class Side:
    """One moment of both sides, indexed the ways the checks read them."""

    def __init__(self, company, store, sync_name, shop=0):
        self.company = company
        self.shop = store["stores"][shop]
        self.sync_name = sync_name
        self.items = {i["ListID"]: i for i in company.get("items", [])}
        self.customers = {c["ListID"]: c for c in company.get("customers", [])}
        self.products = {p["id"]: p for p in self.shop["products"]}
        self.store_customers = {c["id"]: c for c in self.shop["customers"]}
        self.orders = {o["id"]: o for o in self.shop["orders"]}

    def link(self, record):
        for ext in record.get("DataExtRet", []) or []:
            if ext.get("DataExtName") == self.sync_name:
                return ext.get("DataExtValue")
        return None

    @staticmethod
    def item_price(item):
        for block in ("SalesOrPurchase", "SalesAndPurchase"):
            if block in item:
                return money(item[block].get("Price") or item[block].get("SalesPrice"))
        return money(item.get("SalesPrice"))

    @staticmethod
    def item_desc(item):
        if item.get("_kind") == "ItemGroup":
            return item.get("ItemDesc") or ""
        for block in ("SalesOrPurchase", "SalesAndPurchase"):
            if block in item:
                return item[block].get("Desc") or item[block].get("SalesDesc") or ""
        return item.get("SalesDesc") or ""

    @staticmethod
    def active(record):
        return str(record.get("IsActive", "true")).lower() in ("true", "1")

    def live_products(self):
        return [p for p in self.shop["products"] if not p.get("deleted")]

    def live_customers(self):
        return [c for c in self.shop["customers"] if not c.get("deleted")]

    def transactions(self):
        for kind, key in TXN_LISTS.items():
            for txn in self.company.get(key, []):
                yield kind, txn

    def taxable(self, record):
        """Whether the record's (an item's or a line's) sales tax code taxes."""
        code = (record.get("SalesTaxCodeRef") or {}).get("ListID")
        found = next((c for c in self.company.get("sales_tax_codes", []) if c.get("ListID") == code), None)
        return found is not None and str(found.get("IsTaxable", "")).lower() == "true"

    def group_price(self, item):
        total = 0.0
        for line in item.get("ItemGroupLine", []) or []:
            component = self.items.get((line.get("ItemRef") or {}).get("ListID"))
            if component is not None:
                total += float(line.get("Quantity") or 1) * (self.item_price(component) or 0.0)
        return round(total, 2)


class Checker:
    def __init__(self, scenario, store_id, shop=0):
        """shop: the index of the profile's store among the store's."""
        self.scenario = scenario
        self.shop = shop
        self.name = scenario["name"]
        self.notes = scenario.get("notes", {})
        self.sync_name = "SyncID-" + store_id
        profile = scenario.get("profile", {})
        self.product_direction = profile.get("Product Sync Direction", 0)
        self.product_qb_wins = profile.get("Product Sync Resolution", 0) == 1
        self.customer_direction = profile.get("Customer Sync Direction", 0)
        self.customer_qb_wins = profile.get("Customer Sync Resolution", 0) == 1
        # RULES["qb-tax"]
        self.qb_taxes = {kind for kind, block in TXN_SETTINGS.items()
                         if profile.get(block + "\\Sync Tax", 1) == 0}
        # Documents whose mappings name no "refnumber": QuickBooks numbers them.
        self.own_numbers = {kind for kind, mappings in TXN_MAPPINGS.items()
                            if profile.get("Field Mappings\\" + mappings + "\\refnumber", 1) == 0}
        # (record key, field) pairs whose sides may differ since an edit the
        # direction did not carry (RULES["direction"]).
        self.diverged = set()
        self.known_customers = {}
        # Deleted on either side at some time: never to come back.
        self.deleted_codes = {self.notes["deleted_product"]} if self.notes.get("deleted_product") else set()
        self.deleted_logins = {self.notes["deleted_customer"]} if self.notes.get("deleted_customer") else set()
        self.deleted_items = set()
        # QuickBooks records whose store partner was deleted: without the
        # profile's 0x20 flag they get no new one.
        self.orphans = set()
        self.detect_gaps = profile.get("Order Detect Out of Sequence", 1) != 0
        self.checks = set(scenario.get("checks", ("value-blanked", "first-link")))
        self.findings = []

    def add(self, kind, record, detail):
        self.findings.append(Finding(self.name, self.run, kind, record, detail))

    # -- a run ----------------------------------------------------------------

    def check_run(self, run, before, after, applied, log, exit_code, qb_calls, store_requests, rerun=False):
        self.run = run
        self.findings = []
        b = Side(before["company"], before["store"], self.sync_name, self.shop)
        a = Side(after["company"], after["store"], self.sync_name, self.shop)
        for c in b.shop["customers"] + a.shop["customers"]:
            if c.get("qb_listid"):
                self.known_customers[c["id"]] = c
        if exit_code != 0:
            self.add("run-failed", "exit", "the run ended with exit status %d" % exit_code)
        self.check_orders(b, a, before["last_order"], after["last_order"], exit_code)
        self.complete = exit_code == 0  # RULES["failed-run"]
        self.sent_products = set()
        for entry in store_requests:
            if entry.get("action") == "PSYC":
                fields = dict((pair[0], pair[1]) for pair in entry.get("fields") or [])
                self.sent_products.add(fields.get("Tandrel_Product_ID", ""))
        for record in list(b.items.values()) + list(b.customers.values()):
            link = b.link(record)
            partners = b.products if "_kind" in record else b.store_customers
            if link == "-1" or (link and link.isdigit() and (int(link) not in partners
                                                            or partners[int(link)].get("deleted"))):
                self.orphans.add(record["ListID"])
        self.first_links = self.first_linked(b, a) if self.complete and "first-link" in self.checks else {}
        self.check_products(b, a, applied)
        self.check_customers(b, a, applied)
        self.check_first_links(b, a, applied)
        self.check_erased(b, a, applied)
        if "value-blanked" in self.checks:
            self.check_blanked(b, a, applied)
        self.check_log(log, qb_calls, store_requests)
        if run == 1:
            for request in schema_upgrade_requests(qb_calls):
                self.add("schema-upgrade", "profile", "a profile as the Add Store Wizard leaves it sent %s" % request)
        if rerun:
            self.check_nothing_written(qb_calls, store_requests)
        return self.findings

    # -- orders ---------------------------------------------------------------

    def check_orders(self, b, a, last_before, last_after, exit_code):
        by_order = {}
        for kind, txn in a.transactions():
            number = a.link(txn)
            ref = txn.get("RefNumber") or ""
            if number is None and ref.startswith(PREFIX) and ref[len(PREFIX):].isdigit():
                number = ref[len(PREFIX):]
            if number is not None:
                by_order.setdefault(int(number), []).append((kind, txn))
        new_orders = [o for o in a.shop["orders"] if o["id"] > last_before]
        for order in sorted(new_orders, key=lambda o: o["id"]):
            found = by_order.get(order["id"], [])
            key = str(order["id"])
            if not found:
                self.add("order-missing", key, "order %d (%s, %.2f) has no QuickBooks transaction"
                         % (order["id"], order["pay_method"], order["total"]))
                continue
            if len(found) > 1:
                self.add("order-duplicated", key, "order %d became %d transactions: %s" % (
                    order["id"], len(found), ", ".join("%s %s" % (k, t.get("RefNumber")) for k, t in found)))
            kind, txn = found[0]
            self.check_order(a, order, kind, txn)
        # With the out-of-sequence detection on, "Last Order" stays before
        # the first gap on purpose (the orders after it are asked for again
        # and found present); without it, it is the newest order.
        if exit_code == 0 and a.shop["orders"] and not self.detect_gaps:
            newest = max(o["id"] for o in a.shop["orders"])
            if last_after != newest:
                self.add("last-order", "profile", "\"Last Order\" is %d after the run, the newest order is %d"
                         % (last_after, newest))

    def check_order(self, a, order, kind, txn):
        key = str(order["id"])
        wanted = DOCUMENTS.get(order["pay_method"].lower(), DEFAULT_DOCUMENT)
        if kind != wanted:
            self.add("order-document", key, "paid by %s: a %s, not a %s" % (order["pay_method"], wanted, kind))
        if kind not in self.own_numbers and txn.get("RefNumber") != PREFIX + str(order["id"]):
            self.add("order-number", key, "RefNumber %r" % txn.get("RefNumber"))
        if a.link(txn) != str(order["id"]):
            self.add("order-link", key, "the transaction names order %r" % a.link(txn))
        total = money(txn.get("TotalAmount"))
        if total is None:
            total = round((money(txn.get("Subtotal")) or 0) + (money(txn.get("SalesTaxTotal")) or 0), 2)
        paid = money(order["total"])
        if kind in self.qb_taxes:
            # RULES["qb-tax"]
            paid = round(paid - sum(c.get("amount", 0) for c in order.get("charges", [])
                                    if (c.get("type") or "").upper() == "TAX"), 2)
        if total != paid:
            self.add("order-total", key, "QuickBooks total %.2f, the customer paid %.2f" % (total, paid))
        # Product lines, in order: the item linked to the product, the
        # quantity, and the amount the customer paid for the line.
        lines = []
        after_group = False
        group_taxable = None  # of the product line before, when it is a group's
        for tag, line in txn.get("_lines", []):
            if tag.endswith("GroupRet"):
                ref = line.get("ItemGroupRef") or {}
                components = line.get(tag.replace("GroupRet", "Ret"), [])
                # Taxed as its components were when the transaction was made.
                group_taxable = all(a.taxable(l) for l in components)
                amount = money(line.get("TotalAmount"))
                if amount is None:
                    amount = round(sum(money(l.get("Amount")) or 0 for l in components), 2)
                lines.append((ref.get("ListID"), ref.get("FullName"), money(line.get("Quantity")), amount))
            else:
                ref = line.get("ItemRef") or {}
                if ref.get("FullName") in CHARGE_ITEMS:
                    if lines and (line.get("Desc") or "").startswith("Bundle price adjustment"):
                        # RULES["bundle-adjustment"]
                        last = lines[-1]
                        lines[-1] = last[:3] + (round((last[3] or 0) + (money(line.get("Amount")) or 0), 2),)
                        if group_taxable is not None and a.taxable(line) != group_taxable:  # RULES["qb-tax"]
                            self.add("order-adjustment-tax", key, "the adjustment of %s is %s, its group %s"
                                     % (last[1], "taxable" if a.taxable(line) else "not taxable",
                                        "taxable" if group_taxable else "not taxable"))
                    continue
                group_taxable = None
                lines.append((ref.get("ListID"), ref.get("FullName"), money(line.get("Quantity")),
                              money(line.get("Amount"))))
        if len(lines) != len(order["items"]):
            self.add("order-lines", key, "%d product lines in QuickBooks, %d in the order" % (len(lines), len(order["items"])))
        # RULES["line-cents"]
        own = [half_away_cents((item["price"] + sum(o.get("price", 0) for o in item.get("options", [])))
                               * item["quantity"]) for item in order["items"]]
        charged = half_away_cents(order["total"]) - sum(half_away_cents(c.get("amount", 0))
                                                         for c in order.get("charges", []))
        moved = abs(charged - sum(own)) <= len(own)
        amounts = [line[3] for line in lines]
        if moved and len(lines) == len(order["items"]) and None not in amounts and \
                half_away_cents(sum(amounts)) != charged:
            self.add("order-line-amount", key, "the product lines amount to %.2f, the store charged %.2f for them"
                     % (sum(amounts), charged / 100.0))
        for n, (item, line) in enumerate(zip(order["items"], lines), start=1):
            list_id, name, quantity, amount = line
            cents = own[n - 1]
            far = amount is None or abs(half_away_cents(amount) - cents) > (1 if moved else 0)
            paid = cents / 100.0
            product = a.products.get(item["product_id"])
            if product is not None and not product.get("deleted") and product.get("qb_listid") not in ("", "none") \
                    and list_id != product.get("qb_listid"):
                self.add("order-line-item", "%s.%d" % (key, n), "line %d names item %r, the product %s is linked to %r"
                         % (n, name, item["code"], a.items.get(product["qb_listid"], {}).get("Name")))
            elif product is None and (name or "").lower() != cut(item["code"], 31).lower():
                self.add("order-line-item", "%s.%d" % (key, n), "line %d names item %r for the vanished product %s"
                         % (n, name, item["code"]))
            if quantity is not None and quantity != item["quantity"]:
                self.add("order-line-quantity", "%s.%d" % (key, n), "quantity %s, ordered %d" % (quantity, item["quantity"]))
            if far:
                self.add("order-line-amount", "%s.%d" % (key, n), "line %d (%s) amounts to %s, the customer paid %.2f"
                         % (n, item["code"], amount, paid))
        self.check_order_customer(a, order, txn)

    def check_order_customer(self, a, order, txn):
        key = str(order["id"])
        ref = txn.get("CustomerRef") or {}
        customer = a.customers.get(ref.get("ListID"))
        if customer is None:
            self.add("order-customer", key, "the transaction's customer %r does not exist" % ref.get("FullName"))
            return
        store_customer = a.store_customers.get(order.get("cust_id") or -1)
        if store_customer is None and order.get("cust_id"):
            # Deleted since: the customer it was linked to stands for it.
            gone = self.known_customers.get(order["cust_id"])
            if gone is not None and gone.get("qb_listid") == customer["ListID"]:
                return
        if store_customer is not None and self.customer_direction in (0, 1):
            if store_customer.get("qb_listid") != customer["ListID"] or a.link(customer) != str(store_customer["id"]):
                self.add("order-customer", key, "the transaction names %r, the order's customer is %s (linked to %r)"
                         % (customer.get("Name"), store_customer["login"],
                            a.customers.get(store_customer.get("qb_listid"), {}).get("Name")))
            return
        name = ("%s %s" % (order.get("ship_fname", ""), order.get("ship_lname", ""))).strip()
        if not self.customer_name_fits(customer.get("Name", ""), name, store_customer):
            self.add("order-customer", key, "the transaction names %r for the order of %r" % (customer.get("Name"), name))

    @staticmethod
    def customer_name_fits(qb_name, name, store_customer):
        """RULES["customer-name-41"]."""
        wanted = [name, store_customer["login"] if store_customer else None]
        for text in filter(None, map(ansi, wanted)):
            if qb_name.lower() == cut(text, 41).lower():
                return True
            if re.fullmatch(re.escape(cut(text, 30)) + r" \d{3}", qb_name, re.I):
                return True
        return False

    # -- products -------------------------------------------------------------

    def product_expected(self, field, store_value, qb_value, store_edit, qb_edit, key):
        """The values each side must hold after the run for one linked
        pair's field (RULES["direction"]); None: equal to each other."""
        direction, qb_wins = self.product_direction, self.product_qb_wins
        return self.expected(direction, qb_wins, field, store_value, qb_value, store_edit, qb_edit, key)

    def expected(self, direction, qb_wins, field, store_before, qb_before, store_edit, qb_edit, key):
        to_qb = direction in (0, 1)
        to_store = direction in (0, 2)
        if store_edit is None and qb_edit is None:
            return None
        if store_edit is not None and qb_edit is not None:
            if direction == 0:
                winner = qb_edit if qb_wins else store_edit
                return winner, winner
            if direction == 1:
                return store_edit, store_edit
            if direction == 2 and qb_wins:
                return qb_edit, qb_edit
            self.diverged.add((key, field))
            return store_edit, qb_edit
        if store_edit is not None:
            if to_qb:
                return store_edit, store_edit
            self.diverged.add((key, field))
            return store_edit, qb_before
        if to_store:
            return qb_edit, qb_edit
        self.diverged.add((key, field))
        return store_before, qb_edit

    @staticmethod
    def empty_sender(direction, store_value, qb_value):
        """RULES["empty-gives-nothing"]: the side that sends holds nothing."""
        empty = lambda value: value in ("", None, 0.0)
        return ((direction in (0, 2) and empty(qb_value)) or (direction in (0, 1) and empty(store_value))) \
            and not (empty(store_value) and empty(qb_value))

    def check_products(self, b, a, applied):
        direction = self.product_direction if self.complete else 3
        store_edits = {(k, f): v for side, kind, k, f, v in applied if side == "store" and kind == "product"}
        qb_edits = {(k, f): v for side, kind, k, f, v in applied if side == "qb" and kind == "item"}
        deleted_in_store = {k for (k, f) in store_edits if f == "deleted"}
        deleted_in_qb = {k for (k, f) in qb_edits if f == "deleted"}
        self.deleted_codes |= deleted_in_store
        self.deleted_items |= deleted_in_qb
        # Codes some order names: an item made for an order line is no
        # resurrection of a deleted one.
        ordered = {item["code"].lower() for o in a.shop["orders"] for item in o["items"]}
        cut_group = {}
        for p in a.shop["products"] + list(b.shop["products"]):
            cut_group.setdefault(cut(p["code"], 31).lower(), set()).add(p["code"])
        by_listid = {}
        for p in a.live_products():
            if p.get("qb_listid") not in ("", "none", None):
                by_listid.setdefault(p["qb_listid"], []).append(p)
        for list_id, products in by_listid.items():
            if len(products) > 1:
                self.add("product-merged", a.items.get(list_id, {}).get("Name", list_id),
                         "store products %s share one QuickBooks item" % ", ".join(p["code"] for p in products))
        by_link = {}
        for item in a.items.values():
            link = a.link(item)
            if item.get("_kind") in ITEM_KINDS and link not in (None, "-1"):
                by_link.setdefault(link, []).append(item)
        for link, items in by_link.items():
            product = a.products.get(int(link)) if link.lstrip("-").isdigit() else None
            if len(items) > 1:
                self.add("item-duplicated", product["code"] if product else "#" + link,
                         "QuickBooks items %s all name store product %s" % (", ".join(i["Name"] for i in items), link))
            if product is None and direction in (0, 2):
                for item in items:
                    self.add("item-link-dangling", item["Name"], "the item names store product #%s, which the store "
                             "no longer has" % link)

        for p in a.live_products():
            code = p["code"]
            list_id = p.get("qb_listid") or ""
            item = a.items.get(list_id)
            if not list_id:
                if direction in (0, 1):
                    self.add("product-unlinked", code, "no QuickBooks item")
                continue
            if list_id == "none":
                if code not in (self.notes.get("dangling_product"),) and code not in deleted_in_qb:
                    self.add("product-link-lost", code, "linked to \"none\" though its item was never deleted")
                if code.lower() not in ordered and any(i["Name"].lower() == cut(code, 31).lower()
                                                       for i in a.items.values() if i["ListID"] not in b.items):
                    self.add("resurrected", code, "a new item was made for a product whose item QuickBooks deleted")
                continue
            if item is None:
                if direction in (0, 1):
                    self.add("product-link-dangling", code, "linked to item %s, which QuickBooks does not have" % list_id)
                continue
            if a.link(item) != str(p["id"]):
                self.add("product-link-back", code, "item %r names store product %r" % (item["Name"], a.link(item)))
                continue
            self.check_product_fields(b, a, p, item, store_edits, qb_edits, cut_group)

        # Items QuickBooks sends: each has its own store product.
        if direction in (0, 2):
            for item in a.items.values():
                if item.get("_kind") not in ITEM_KINDS or item["Name"] in CHARGE_ITEMS:
                    continue
                link = a.link(item)
                if link is None and item["ListID"] not in self.orphans:
                    self.add("item-unlinked", item["Name"], "no store product")

        # Deletions.
        for code in deleted_in_store:
            product = next((p for p in b.shop["products"] if p["code"] == code), None)
            if product is None:
                continue
            still = a.products.get(product["id"])
            item = b.items.get(product.get("qb_listid"))
            if direction in (0, 1):
                if still is not None:
                    self.add("deletion-unacknowledged", code, "the store's deletion was not acknowledged")
                if item is not None:
                    now = a.items.get(item["ListID"])
                    if now is not None and (Side.active(now) or a.link(now) != "-1"):
                        self.add("deletion-not-carried", code, "item %r is %s and names %r after its product was deleted"
                                 % (now["Name"], "active" if Side.active(now) else "inactive", a.link(now)))
        for code in self.deleted_codes:
            if any(p["code"].lower() == code.lower() for p in a.live_products()):
                self.add("resurrected", code, "the product deleted in the store is back")
        for code in self.deleted_items:
            if code.lower() in ordered:
                continue
            if any(i["Name"].lower() == cut(code, 31).lower() for i in a.items.values()):
                self.add("resurrected", code, "the item deleted in QuickBooks is back")
        # Renames nobody made.
        renamed_in_qb = {k.lower() for (k, f) in qb_edits if f == "name"}
        for list_id, item in b.items.items():
            now = a.items.get(list_id)
            if now is not None and now["Name"] != item["Name"] and item["Name"].lower() not in renamed_in_qb:
                self.add("renamed", item["Name"], "QuickBooks item renamed to %r" % now["Name"])
        for pid, product in b.products.items():
            now = a.products.get(pid)
            if now is not None and now["code"] != product["code"] and product["code"].lower() not in renamed_in_qb:
                self.add("renamed", product["code"], "store product renamed to %r" % now["code"])

    def check_product_fields(self, b, a, p, item, store_edits, qb_edits, cut_group):
        if not self.complete:
            return
        code = p["code"]
        original = next((k for (k, f), v in qb_edits.items() if f == "name" and v == code), code)
        group = item.get("_kind") == "ItemGroup"
        before_p = b.products.get(p["id"], p)
        before_i = b.items.get(item["ListID"], item)
        pairs = {
            "code": (p["code"], item["Name"], before_p["code"], before_i["Name"],
                     None, qb_edits.get((original, "name"))),
            "desc": (p["name"], Side.item_desc(item), before_p["name"], Side.item_desc(before_i),
                     store_edits.get((code, "name")), qb_edits.get((original, "desc"))),
            "active": (bool(p.get("active", 1)), Side.active(item), bool(before_p.get("active", 1)), Side.active(before_i),
                       None, None if qb_edits.get((original, "active")) is None else bool(qb_edits[(original, "active")])),
        }
        if not group:
            # An item without a price sells at 0.00.
            pairs["price"] = (money(p["price"]), Side.item_price(item) or 0.0, money(before_p["price"]),
                              Side.item_price(before_i) or 0.0, store_edits.get((code, "price")), qb_edits.get((original, "price")))
        for field, (s_now, q_now, s_before, q_before, s_edit, q_edit) in pairs.items():
            if self.product_direction == 3:
                continue
            if field in ("code", "desc"):
                s_now, s_before, s_edit = ansi(s_now), ansi(s_before), ansi(s_edit)
                q_now, q_before, q_edit = ansi(q_now), ansi(q_before), ansi(q_edit)
            if field in PRODUCT_WIDTHS:
                # RULES["text-widths"]
                width = PRODUCT_WIDTHS[field]
                if s_edit is None and q_edit is None and len(s_before or "") > width and s_now != s_before:
                    self.add("shortened", "%s.%s" % (code, field), "store %r, before %r" % (s_now, s_before))
                s_now, s_before, s_edit, q_now, q_before, q_edit = (
                    None if v is None else cut(v, width) for v in (s_now, s_before, s_edit, q_now, q_before, q_edit))
            key = ("product", code)
            if self.first_link_judges("product", code, field, s_edit, q_edit):
                continue
            wanted = self.product_expected(field, s_before, q_before, s_edit, q_edit, key)
            if field == "code":
                # RULES["item-name-31"]
                if len(cut_group.get(cut(code, 31).lower(), ())) > 1:
                    continue
                if wanted is None:
                    wanted = (s_now, cut(s_now, 31)) if (key, field) not in self.diverged else None
                else:
                    wanted = (wanted[0], cut(wanted[1], 31))
            if wanted is None:
                if (key, field) in self.diverged or self.empty_sender(self.product_direction, s_now, q_now):
                    continue
                if not agree(s_now, q_now):
                    self.add("product-field-%s" % field, code, "store %r, QuickBooks %r" % (s_now, q_now))
                continue
            if not agree(s_now, wanted[0]):
                self.add("product-field-%s" % field, code, "store %r, wanted %r (store edit %r, QuickBooks edit %r)"
                         % (s_now, wanted[0], s_edit, q_edit))
            if not agree(q_now, wanted[1]):
                self.add("product-field-%s" % field, code, "QuickBooks %r, wanted %r (store edit %r, QuickBooks edit %r)"
                         % (q_now, wanted[1], s_edit, q_edit))
        if group and self.product_direction in (0, 2) and str(p["id"]) in self.sent_products:
            # RULES["group-price"]
            if money(p["price"]) != a.group_price(item):
                self.add("product-field-price", code, "bundle priced %.2f in the store, its components sum to %.2f"
                         % (p["price"], a.group_price(item)))
        if item.get("_kind") in ("ItemInventory", "ItemInventoryAssembly") and self.product_direction in (0, 2):
            # RULES["stock"]
            qty = money(item.get("QuantityOnHand"))
            if qty != money(p.get("inventory_stock")):
                self.add("stock", code, "QuickBooks has %s on hand, the store %s" % (qty, p.get("inventory_stock")))

    # -- customers ------------------------------------------------------------

    CUSTOMER_FIELDS = (("phone", "ship_phone", "Phone"), ("email", "pw_email", "Email"),
                       ("first", "ship_fname", "FirstName"), ("last", "ship_lname", "LastName"))

    def check_customers(self, b, a, applied):
        direction = self.customer_direction if self.complete else 3
        store_edits = {(k, f): v for side, kind, k, f, v in applied if side == "store" and kind == "customer"}
        qb_edits = {(k, f): v for side, kind, k, f, v in applied if side == "qb" and kind == "qbcustomer"}
        by_listid = {}
        for c in a.live_customers():
            if c.get("qb_listid") not in ("", "none", None):
                by_listid.setdefault(c["qb_listid"], []).append(c)
        for list_id, customers in by_listid.items():
            if len(customers) > 1:
                self.add("customer-merged", a.customers.get(list_id, {}).get("Name", list_id),
                         "store customers %s share one QuickBooks customer" % ", ".join(c["login"] for c in customers))
        by_link = {}
        for customer in a.customers.values():
            link = a.link(customer)
            if link not in (None, "-1"):
                by_link.setdefault(link, []).append(customer)
        for link, customers in by_link.items():
            store_customer = a.store_customers.get(int(link)) if link.lstrip("-").isdigit() else None
            if len(customers) > 1:
                self.add("qbcustomer-duplicated", store_customer["login"] if store_customer else "#" + link,
                         "QuickBooks customers %s all name store customer %s"
                         % (", ".join(c["Name"] for c in customers), link))
            if store_customer is None and direction in (0, 2):
                for customer in customers:
                    self.add("qbcustomer-link-dangling", customer["Name"],
                             "names store customer #%s, which the store no longer has" % link)
        logins = {}
        for c in a.live_customers():
            logins.setdefault(c["login"].lower(), []).append(c)
        for login, same in logins.items():
            if len(same) > 1:
                self.add("customer-duplicated", login, "%d store customers with this login" % len(same))
        # Store customers born in this run for QuickBooks customers that a
        # store customer already stood for.
        for c in a.live_customers():
            if c["id"] not in b.store_customers and c.get("qb_listid") in {x.get("qb_listid") for x in b.live_customers()} - {"", "none"}:
                self.add("customer-duplicated", c["login"], "new store customer for a QuickBooks customer already linked")

        for c in a.live_customers():
            login = c["login"]
            list_id = c.get("qb_listid") or ""
            customer = a.customers.get(list_id)
            if not list_id:
                if direction in (0, 1):
                    self.add("customer-unlinked", login, "no QuickBooks customer")
                continue
            if list_id == "none":
                if login != self.notes.get("dangling_customer"):
                    self.add("customer-link-lost", login, "linked to \"none\" though its QuickBooks customer exists")
                continue
            if customer is None:
                if direction in (0, 1):
                    self.add("customer-link-dangling", login, "linked to %s, which QuickBooks does not have" % list_id)
                continue
            if a.link(customer) != str(c["id"]):
                self.add("customer-link-back", login, "QuickBooks customer %r names store customer %r"
                         % (customer["Name"], a.link(customer)))
                continue
            if direction == 3:
                continue
            before_c = b.store_customers.get(c["id"], c)
            before_q = b.customers.get(customer["ListID"], customer)
            for field, store_field, qb_field in self.CUSTOMER_FIELDS:
                s_now, q_now = ansi(c.get(store_field) or ""), ansi(customer.get(qb_field) or "")
                s_before, q_before = ansi(before_c.get(store_field) or ""), ansi(before_q.get(qb_field) or "")
                s_edit, q_edit = ansi(store_edits.get((login, field))), qb_edits.get((login, field))
                # RULES["text-widths"]
                width = CUSTOMER_WIDTHS[field]
                if s_edit is None and q_edit is None and len(s_before) > width and s_now != s_before:
                    self.add("shortened", "%s.%s" % (login, field), "store %r, before %r" % (s_now, s_before))
                s_now, q_now, s_before, q_before = cut(s_now, width), cut(q_now, width), cut(s_before, width), \
                    cut(q_before, width)
                s_edit, q_edit = (None if v is None else cut(v, width) for v in (s_edit, q_edit))
                key = ("customer", login)
                if self.first_link_judges("customer", login, field, s_edit, q_edit):
                    continue
                wanted = self.expected(direction, self.customer_qb_wins, field, s_before, q_before, s_edit, q_edit,
                                       key)
                if wanted is None:
                    if (key, field) in self.diverged or agree(s_now, q_now) \
                            or self.empty_sender(direction, s_now, q_now):
                        continue
                    self.add("customer-field-%s" % field, login, "store %r, QuickBooks %r" % (s_now, q_now))
                    continue
                if not agree(s_now, wanted[0]):
                    self.add("customer-field-%s" % field, login, "store %r, wanted %r" % (s_now, wanted[0]))
                if not agree(q_now, wanted[1]):
                    self.add("customer-field-%s" % field, login, "QuickBooks %r, wanted %r" % (q_now, wanted[1]))

        if direction in (0, 2):
            for customer in a.customers.values():
                if customer.get("Sublevel", "0") not in ("0", 0) or not Side.active(customer):
                    continue
                if a.link(customer) is None and customer["ListID"] not in self.orphans:
                    self.add("qbcustomer-unlinked", customer["Name"], "no store customer")
        self.deleted_logins |= {k for (k, f) in store_edits if f == "deleted"}
        for login in self.deleted_logins:
            if any(x["login"].lower() == login.lower() for x in a.live_customers()):
                self.add("resurrected", login, "the customer deleted in the store is back")
        for login in {k for (k, f) in store_edits if f == "deleted"}:
            c = next((x for x in b.shop["customers"] if x["login"] == login), None)
            if c is None:
                continue
            if direction in (0, 1):
                if c["id"] in a.store_customers:
                    self.add("deletion-unacknowledged", login, "the store's deletion was not acknowledged")
                q = a.customers.get(c.get("qb_listid"))
                if q is not None and (Side.active(q) or a.link(q) != "-1"):
                    self.add("deletion-not-carried", login, "QuickBooks customer %r is %s and names %r"
                             % (q["Name"], "active" if Side.active(q) else "inactive", a.link(q)))
        for list_id, customer in b.customers.items():
            now = a.customers.get(list_id)
            if now is not None and now["Name"] != customer["Name"]:
                self.add("renamed", customer["Name"], "QuickBooks customer renamed to %r" % now["Name"])
        for cid, c in b.store_customers.items():
            now = a.store_customers.get(cid)
            if now is not None and now["login"] != c["login"]:
                self.add("renamed", c["login"], "store customer's login changed to %r" % now["login"])

    # -- values lost ------------------------------------------------------------

    def check_erased(self, b, a, applied):
        """A value a record held must not be emptied by the synchronization:
        no edit empties a field, so linking a record to a sparsely filled
        partner must fill the partner, not empty the record."""
        edited = {(kind, key) for side, kind, key, field, value in applied}
        checks = (
            (b.products, a.products, "product", lambda r: r["code"],
             {"name": lambda r: r.get("name"), "price": lambda r: money(r.get("price")) or None}),
            (b.store_customers, a.store_customers, "customer", lambda r: r["login"],
             {"phone": lambda r: r.get("ship_phone"), "email": lambda r: r.get("pw_email"),
              "last": lambda r: r.get("ship_lname")}),
            (b.items, a.items, "item", lambda r: r["Name"],
             {"desc": Side.item_desc, "price": lambda r: None if r.get("_kind") == "ItemGroup"
              else (Side.item_price(r) or None)}),
            (b.customers, a.customers, "qbcustomer", lambda r: r["Name"],
             {"phone": lambda r: r.get("Phone"), "email": lambda r: r.get("Email"),
              "last": lambda r: r.get("LastName")}),
        )
        for before, after, kind, name_of, fields in checks:
            for key, record in before.items():
                now = after.get(key)
                if now is None or (kind, name_of(record)) in edited:
                    continue
                for field, read in fields.items():
                    if read(record) and not read(now):
                        self.add("erased", "%s:%s.%s" % (kind, name_of(record), field),
                                 "%s %s lost its %s %r" % (kind, name_of(record), field, read(record)))

    # -- linked pairs -------------------------------------------------------------

    PAIR_FIELDS = {"product": PRODUCT_PAIR_FIELDS, "customer": CUSTOMER_PAIR_FIELDS}
    # A field an edit names, as the pairs' fields name it: (side, kind, field).
    EDITED_FIELDS = {("store", "product", "name"): "desc", ("qb", "item", "desc"): "desc"}

    @staticmethod
    def linked_pairs(side):
        """(kind, key, store record, QuickBooks record) of every live store
        record linked both ways."""
        for kind, records, partners, key_field in (("product", side.live_products(), side.items, "code"),
                                                   ("customer", side.live_customers(), side.customers, "login")):
            for record in records:
                partner = partners.get(record.get("qb_listid") or "")
                if partner is not None and side.link(partner) == str(record["id"]):
                    yield kind, record[key_field], record, partner

    def edited(self, applied):
        """(kind, lower-case key, field) of the pairs' fields the edits set."""
        fields = set()
        for side, kind, key, field, value in applied:
            pair_kind = {"item": "product", "qbcustomer": "customer"}.get(kind, kind)
            fields.add((pair_kind, str(key).lower(), self.EDITED_FIELDS.get((side, kind, field), field)))
        return fields

    def first_linked(self, b, a):
        """The pairs linked in this run whose records both existed, unlinked,
        before it: (kind, key) -> (store record before, QuickBooks record
        before)."""
        pairs = {}
        for kind, key, record, partner in self.linked_pairs(a):
            store_before = (b.products if kind == "product" else b.store_customers).get(record["id"])
            qb_before = (b.items if kind == "product" else b.customers).get(partner["ListID"])
            if store_before is None or qb_before is None or store_before.get("deleted"):
                continue
            if (store_before.get("qb_listid") or "") == "" and b.link(qb_before) is None:
                pairs[(kind, key)] = (store_before, qb_before)
        return pairs

    def first_link_values(self, direction, qb_wins, store_before, qb_before):
        """RULES["first-link"]: what (the store, QuickBooks) must hold after
        the run, None where neither side held a value."""
        to_store, to_qb = direction in (0, 2), direction in (0, 1)
        if store_before is not None and qb_before is not None:
            winner = store_before if direction == 1 or (direction == 0 and not qb_wins) else qb_before
            return winner, winner
        if store_before is not None:
            return store_before, store_before if to_qb else None
        if qb_before is not None:
            return qb_before if to_store else None, qb_before
        return None

    def check_first_links(self, b, a, applied):
        edited = self.edited(applied)
        settings = {"product": (self.product_direction, self.product_qb_wins),
                    "customer": (self.customer_direction, self.customer_qb_wins)}
        for (kind, key), (store_before, qb_before) in sorted(self.first_links.items(), key=lambda kv: kv[0]):
            direction, qb_wins = settings[kind]
            if direction == 3:
                continue
            record = (a.products if kind == "product" else a.store_customers)[store_before["id"]]
            partner = (a.items if kind == "product" else a.customers)[qb_before["ListID"]]
            for field, read_store, read_qb, width in self.PAIR_FIELDS[kind]:
                values = (read_store(store_before), read_qb(qb_before), read_store(record), read_qb(partner))
                if NOT_HELD in values or (kind, key.lower(), field) in edited:
                    continue
                s_before, q_before, s_now, q_now = (pair_value(v, width) for v in values)
                wanted = self.first_link_values(direction, qb_wins, s_before, q_before)
                if wanted is None:
                    continue
                wrong = ["%s %s, wanted %s" % (side, shown(raw, width), shown(want, width))
                         for side, raw, now, want in (("store", values[2], s_now, wanted[0]),
                                                      ("QuickBooks", values[3], q_now, wanted[1]))
                         if not agree(now, want)]
                if wrong:
                    self.add("%s-field-%s" % (kind, field), key, "%s (first link: store %s, QuickBooks %s before)"
                             % ("; ".join(wrong), shown(values[0], width), shown(values[1], width)))

    def first_link_judges(self, kind, key, field, store_edit, qb_edit):
        """Whether check_first_links, not the general comparison, judges the
        field."""
        return store_edit is None and qb_edit is None and (kind, key) in self.first_links and \
            any(f[0] == field for f in self.PAIR_FIELDS[kind])

    def check_blanked(self, b, a, applied):
        """A value filled on either side before the run, which no edit
        touched, never ends empty on both sides of a linked pair."""
        edited = self.edited(applied)
        for kind, key, record, partner in self.linked_pairs(a):
            store_before = (b.products if kind == "product" else b.store_customers).get(record["id"])
            qb_before = (b.items if kind == "product" else b.customers).get(partner["ListID"])
            lost = []
            for field, read_store, read_qb, width in self.PAIR_FIELDS[kind]:
                if (kind, key.lower(), field) in edited or not (blank(read_store(record)) and blank(read_qb(partner))):
                    continue
                held = ["%s %s" % (side, shown(read(before), width))
                        for side, read, before in (("store", read_store, store_before), ("QuickBooks", read_qb, qb_before))
                        if before is not None and not blank(read(before))]
                if held:
                    lost.append("%s (%s)" % (field, ", ".join(held)))
            if lost:
                self.add("value-blanked", key, "filled before the run, empty on both sides after it: "
                         + "; ".join(lost))

    # -- the log and the second run ---------------------------------------------

    def check_log(self, log, qb_calls, store_requests):
        text = log.lower()
        for call in qb_calls:
            if call.get("op") != "ProcessRequest":
                continue
            answer = call.get("answer") or {}
            reply = answer.get("result") if isinstance(answer, dict) else answer
            if not isinstance(reply, str):
                continue
            if "<DataExtDef" in ((call.get("args") or ["", ""])[1] or ""):
                continue  # RULES["ignored-results"]
            for match in re.finditer(r'<(\w+)Rs [^>]*statusCode="(\d+)"[^>]*statusSeverity="Error"[^>]*'
                                     r'statusMessage="([^"]*)"', reply):
                if (match.group(1), match.group(2)) in (("DataExtDel", "3120"), ("CustomerAdd", "3100")) \
                        or (match.group(1).endswith("Query") and match.group(2) == "3120"):
                    continue  # RULES["ignored-results"]
                message = match.group(3).replace("&quot;", '"').replace("&amp;", "&").replace("&apos;", "'")
                if message[:40].lower() not in text:
                    self.add("unlogged-failure", "%s-%s" % (match.group(1), match.group(2)),
                             "QuickBooks answered %s %s: %s, the log does not say so"
                             % (match.group(1), match.group(2), message[:120]))
        for entry in store_requests:
            reply = entry.get("reply") or ""
            match = re.search(r'<Status success="0"[^>]*error="([^"]*)"', reply or "")
            if not match:
                continue
            error = match.group(1)
            action = entry.get("action") or "store"
            seen = error[:40].lower() in text or (
                ("not found" in error.lower() or "mismatch" in error.lower())
                and ("removing" in text or "unable to synchronize" in text))
            if not seen:
                self.add("unlogged-failure", "%s-%s" % (action, re.sub(r"\d+", "N", error)[:40]),
                         "the store answered %s: %s, the log does not say so" % (action, error[:120]))

    def check_nothing_written(self, qb_calls, store_requests):
        for call in qb_calls:
            if call.get("op") != "ProcessRequest":
                continue
            text = (call.get("args") or ["", ""])[1] or ""
            for request in QB_WRITES.findall(text):
                if request.startswith("DataExtDef"):
                    continue
                name = re.search(r"<(?:Name|FullName|DataExtValue|RefNumber)>([^<]*)<", text)
                self.add("rerun-wrote", "%s:%s" % (request, name.group(1) if name else "?"),
                         "the run after no edit sent %s" % request)
        for entry in store_requests:
            action = entry.get("action") or ""
            if action in STORE_WRITES:
                form = dict((pair[0], pair[1]) for pair in entry.get("fields") or [])
                record = form.get("Tandrel_Product_Code") or form.get("Tandrel_Customer_Login") or \
                    form.get("Tandrel_Product_ID") or form.get("Tandrel_Customer_ID") or "?"
                self.add("rerun-wrote", "%s:%s" % (action, record), "the run after no edit sent %s" % action)


# ---------------------------------------------------------------------------
# Several stores on one company.

class SharedCompany:
    """Stores synchronized into one company, each by its own profile (its own
    "SyncID-" field): a person is a login, a product a code, the same in
    every store. Each is one QuickBooks record, linked from each store's
    record of that login or code, and each store holds one record for it;
    a QuickBooks record that another store's run brought must be found, not
    made again on either side ("b.ivan6" and "b.ivan6 001" in QuickBooks, or
    a second store customer for the QuickBooks customer of a login the store
    holds, are one person twice)."""

    KINDS = (("person-duplicated", "customers", "customers", "login", "QuickBooks customers"),
             ("product-duplicated", "items", "products", "code", "QuickBooks items"))

    def __init__(self, scenario, stores):
        """stores: (index among the store's stores, "SyncID-" field name)
        of each profile."""
        self.name = scenario["name"]
        self.stores = stores

    def check_run(self, run, after):
        findings = []
        shops = [after["store"]["stores"][index] for index, _ in self.stores]
        for kind, qb_list, store_list, key_field, qb_label in self.KINDS:
            records = [r for r in after["company"].get(qb_list, [])
                       if qb_list != "items" or r.get("_kind") in ITEM_KINDS]
            names = {r["ListID"]: r["Name"] for r in records}
            live = [{r["id"]: r for r in shop[store_list] if not r.get("deleted")} for shop in shops]
            # What each QuickBooks record's "SyncID-" fields name, store by store.
            partners = {}
            for record in records:
                for n, (_, sync_name) in enumerate(self.stores):
                    link = self._link(record, sync_name)
                    if link and link.isdigit() and int(link) in live[n]:
                        partners.setdefault(record["ListID"], []).append((n, live[n][int(link)]))
            norm = (lambda text: text.lower()) if key_field == "login" else (lambda text: text)
            keys = {norm(r[key_field]) for shop in live for r in shop.values() if r[key_field]}
            seen = set()
            for key in sorted(keys):
                ours = {list_id for list_id, linked in partners.items()
                        if any(norm(p[key_field]) == key for _, p in linked)}
                # Each store's records of the person or product: of its key,
                # or linked either way to one of its QuickBooks records.
                held = []
                for n, shop in enumerate(live):
                    named = {id(p) for list_id in ours for m, p in partners[list_id] if m == n}
                    mine = [r for r in shop.values()
                            if norm(r[key_field]) == key or r.get("qb_listid") in ours or id(r) in named]
                    if len(mine) > 1:
                        held.append((n, mine))
                if len(ours) < 2 and not held:
                    continue
                # A store record made for the other's QuickBooks record has a
                # key of its own that leads to the same records: one finding.
                same = (frozenset(ours), tuple((n, tuple(r["id"] for r in mine)) for n, mine in held))
                if same in seen:
                    continue
                seen.add(same)
                linked = ", ".join("%r (%s)" % (names[list_id], ", ".join(
                    "%s's %s" % (shops[n]["code"], self._label(p, key_field)) for n, p in partners[list_id]))
                    for list_id in sorted(ours, key=names.get))
                parts = ["%s %s" % (qb_label, linked)] + [
                    "store %s holds %s" % (shops[n]["code"], ", ".join(self._label(r, key_field) for r in mine))
                    for n, mine in held]
                findings.append(Finding(self.name, run, kind, key, "; ".join(parts)))
        return findings

    @staticmethod
    def _link(record, sync_name):
        for ext in record.get("DataExtRet", []) or []:
            if ext.get("DataExtName") == sync_name:
                return (ext.get("DataExtValue") or "").strip()
        return None

    @staticmethod
    def _label(record, key_field):
        return "%s #%d" % (record[key_field] or "(no %s)" % key_field, record["id"])
