#!/usr/bin/env python3
"""Writes the end-to-end scenarios (tools/e2e/scenarios/*.json) that
scripts/scenarios synchronizes and tools/e2e/checker.py judges.

Each scenario is one small business: a store fixture (tools/storesim's
format), a company fixture (tools/qbsim's), the profile values its owner
chose in the Properties dialog, and the edits made on each side between
runs. The data are drawn from a seeded generator, so the files are the
same every time; run it again after changing it.

Every scenario holds the conditions real stores have: products of every
kind (inventory, non-inventory, bundles that the company keeps as item
groups, assemblies), order lines with options, orders over every payment
method and so every order document, an order naming a product deleted in
the store after the order was placed and one naming a product the store no
longer has, a permanent gap in the order numbers, codes that collide after
QuickBooks' 31-character cut and codes that differ only in case, bundles
priced apart from their components, guests with names longer than 41
characters, names inside and outside Windows-1252, a company that already
holds same-named items and customers (active, inactive, sparsely filled),
links left dangling on either side, and edits on both sides between runs.

    generate.py            writes every scenario
    generate.py NAME ...   writes those
"""

from decimal import Decimal, ROUND_HALF_EVEN
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import samples  # noqa: E402

# A placeholder for the profile's store id inside association field names
# ("SyncID-" + id): the id is made when the profile is set up, so the
# runner puts it in before the first run.
STORE_ID = "{STORE}"
# The owner of the association fields a run of the program leaves; the
# dangling links below stand for what an earlier run left.
OWNER = "{9A51ABD8-69EC-4292-81BB-FFF91A36F2A9}"

INCOME, COGS, ASSET, TAX, NON = samples.INCOME, samples.COGS, samples.ASSET, samples.TAX, samples.NON

FIRST = ["Ann", "Ben", "Clara", "Dmitri", "Elif", "Farah", "Gus", "Hedda", "Ian", "Jun", "Kofi", "Lars",
         "Mette", "Nils", "Olu", "Priya", "Quinn", "Rosa", "Sven", "Tariq", "Uma", "Vera", "Wes", "Xiu",
         "Yara", "Zeno", "Ren\u00e9e", "Zo\u00eb", "Bj\u00f6rn", "Se\u00e1n", "Fran\u00e7ois", "In\u00e9s",
         # outside Windows-1252
         "\u0141ukasz", "Ond\u0159ej", "Mih\u00e1ly\u0151", "\u0218tefan", "\u5c0f\u660e", "\u0130lker"]
LAST = ["Abbott", "Barros", "Chen", "Dahl", "Eriksen", "Fischer", "Garc\u00eda", "Haddad", "Ito", "Jensen",
        "Kowalski", "Lindqvist", "M\u00fcller", "Novak", "O\u2019Neil", "Pereira", "Quist", "Rossi",
        "Sj\u00f6berg", "Tanaka", "\u00dcnal", "Vogel", "Walsh", "Young", "Zimmermann",
        "Dvo\u0159\u00e1k", "W\u0105sowski", "Nguy\u1ec5n", "\u0160imkus"]
CITIES = [("Portland", "OR"), ("Seattle", "WA"), ("Boise", "ID"), ("Eugene", "OR"), ("Spokane", "WA"),
          ("Reno", "NV"), ("Tacoma", "WA"), ("Bend", "OR"), ("Missoula", "MT"), ("Helena", "MT")]
PAYMENTS = ["Visa", "MasterCard", "American Express", "Purchase Order", "Check", "COD", "PayPal",
            "Gift Certificate"]

BUSINESSES = {
    "teahouse": {
        "title": "Kettle & Leaf, a tea house with a web shop",
        "words": ["Sencha", "Matcha", "Oolong", "Rooibos", "Darjeeling", "Assam", "Chai", "Genmaicha",
                  "Pu\u2019er", "Hojicha", "Earl Grey", "Kukicha", "Bancha", "Gyokuro"],
        "things": ["Loose Leaf", "Tin", "Sampler", "Teapot", "Cup Set", "Infuser", "Caddy", "Whisk"],
        "prefix": "TEA",
    },
    "outfitter": {
        "title": "Ridgeline Outfitters, camping and climbing gear",
        "words": ["Alpine", "Summit", "Granite", "Cascade", "Tundra", "Canyon", "Glacier", "Ridge",
                  "Boulder", "Timber", "Sierra", "Fjord"],
        "things": ["Tent", "Sleeping Bag", "Carabiner", "Harness", "Headlamp", "Stove", "Backpack",
                   "Rope 60 m", "Trekking Poles", "Dry Bag"],
        "prefix": "OUT",
    },
    "printshop": {
        "title": "Inkwell Press, a letterpress print shop",
        "words": ["Cotton", "Linen", "Kraft", "Vellum", "Deckle", "Foil", "Duplex", "Letterpress",
                  "Blind", "Bespoke"],
        "things": ["Card Set", "Envelope Pack", "Notebook", "Poster", "Invitation", "Stamp", "Ink Pad",
                   "Calendar"],
        "prefix": "PRT",
    },
    "small": {
        "title": "Crumb & Co., a neighbourhood bakery (the fast scenario)",
        "words": ["Sourdough", "Rye", "Brioche", "Spelt", "Croissant", "Bagel", "Stollen",
                  "Pain d\u2019\u00c9pi"],
        "things": ["Loaf", "Box", "Starter Kit", "Tin", "Voucher"],
        "prefix": "BAK",
    },
}

# name: (business, seed, products, customers, orders, profile values)
SCENARIOS = {
    # Products both ways, QuickBooks wins their conflicts; customers are
    # not synchronized (orders still make theirs).
    "teahouse": ("teahouse", 11, 320, 110, 48,
                 {"Product Sync Direction": 0, "Product Sync Resolution": 1,
                  "Customer Sync Direction": 3, "Customer Sync Resolution": 0}),
    # Products only to QuickBooks (the store wins), customers only to the
    # store (QuickBooks wins).
    "outfitter": ("outfitter", 23, 360, 100, 44,
                  {"Product Sync Direction": 1, "Product Sync Resolution": 0,
                   "Customer Sync Direction": 2, "Customer Sync Resolution": 1}),
    # Products only to the store, customers only to QuickBooks, and the
    # out-of-sequence detection off.
    "printshop": ("printshop", 37, 260, 95, 40,
                  {"Product Sync Direction": 2, "Product Sync Resolution": 1,
                   "Customer Sync Direction": 1, "Customer Sync Resolution": 0,
                   "Order Detect Out of Sequence": 0}),
    # Small enough for scripts/test: both directions, the store wins
    # product conflicts, QuickBooks customer conflicts.
    "small": ("small", 5, 48, 24, 14,
              {"Product Sync Direction": 0, "Product Sync Resolution": 0,
               "Customer Sync Direction": 0, "Customer Sync Resolution": 1,
               # Sales orders leave the tax to QuickBooks.
               "Sales Order Settings\\Sync Tax": 0}),
    # The small shop again, whose sales receipts (card payments) map no
    # "refnumber", so that only what the profile keeps finds an order's
    # receipt again after the gap; with orders whose lines add up to half
    # cents.
    "tillroll": ("small", 61, 48, 24, 14,
                 {"Product Sync Direction": 0, "Product Sync Resolution": 0,
                  "Customer Sync Direction": 0, "Customer Sync Resolution": 1,
                  "Field Mappings\\Sales Receipts\\refnumber": 0}),
}


# The scenarios with orders naming a product the store deleted or no longer has.
GONE_IN_ORDERS = ("teahouse", "small")
# The scenarios with orders whose lines add up to half cents.
HALF_CENTS = ("tillroll",)


def money(x):
    return round(x + 1e-9, 2)


class Builder:
    def __init__(self, name):
        business, seed, n_products, n_customers, n_orders, settings = SCENARIOS[name]
        self.gone_in_orders = name in GONE_IN_ORDERS
        self.half_cents = name in HALF_CENTS
        self.name = name
        self.b = BUSINESSES[business]
        self.rng = random.Random(seed)
        self.n_products, self.n_customers, self.n_orders = n_products, n_customers, n_orders
        self.settings = settings
        self.products = []
        self.customers = []
        self.orders = []
        self.items = []
        self.qb_customers = []
        self.next_list = 1000
        self.notes = {}

    def list_id(self):
        self.next_list += 1
        return "8%07d-1700000000" % self.next_list

    # -- store products -----------------------------------------------------

    def add_product(self, code, name, price, cost, inventory, taxable=1, **extra):
        n = len(self.products) + 1
        record = {"id": n, "code": code, "name": name, "sku": "SKU-%05d" % n, "price": money(price),
                  "cost": money(cost), "weight": round(0.1 * self.rng.randint(1, 40), 2), "taxable": taxable,
                  "active": 1, "desc": name, "inventory_active": inventory}
        if inventory:
            record.update({"inventory_stock": self.rng.randint(0, 80), "inventory_low": 3, "inventory_out": 0})
        record.update(extra)
        self.products.append(record)
        return record

    def build_products(self):
        rng, b = self.rng, self.b
        seen = set()
        while len(self.products) < self.n_products - 12:
            word, thing = rng.choice(b["words"]), rng.choice(b["things"])
            size = rng.choice(["", " 50 g", " 100 g", " Large", " Small", " Blue", " No. %d" % rng.randint(1, 9)])
            name = "%s %s%s" % (word, thing, size)
            code = "%s-%s-%s-%03d" % (b["prefix"], word.upper()[:5].replace("\u2019", ""),
                                      thing.upper().replace(" ", "")[:6], len(self.products) + 1)
            if code in seen:
                continue
            seen.add(code)
            price = rng.choice([4.5, 7.25, 9.99, 12.0, 18.5, 24.0, 39.95, 59.0, 89.0, 129.0]) + rng.randint(0, 9)
            self.add_product(code, name, price, price * 0.4, rng.random() < 0.6, rng.random() < 0.8)
        # Codes that collide after QuickBooks' 31-character cut.
        stem = "%s-GIFT-COLLECTION-DELUXE-EDITION-" % b["prefix"]
        stem = (stem + "X" * 31)[:31]
        self.notes["cut31"] = [stem + "-RED", stem + "-BLUE"]
        for code in self.notes["cut31"]:
            self.add_product(code, "Gift Collection Deluxe %s" % code[-4:].strip("-"), 49.0, 20.0, 1)
        # Codes that differ only in case.
        base = "%s-Mini" % b["prefix"]
        self.notes["case"] = [base, base.upper()]
        self.add_product(base, "Mini sampler", 6.0, 2.0, 0)
        self.add_product(base.upper(), "MINI sampler (wholesale)", 5.0, 2.0, 0)
        # Non-ASCII names inside and outside Windows-1252.
        self.add_product("%s-CAFE" % b["prefix"], "Caf\u00e9 cr\u00e8me \u201cmaison\u201d", 8.5, 3.0, 1)
        self.add_product("%s-LODZ" % b["prefix"], "\u0141\u00f3d\u017a special \u2014 \u5c0f\u5305", 11.0, 4.0, 1)
        # Bundles the company keeps as item groups, assemblies it builds.
        self.notes["bundles"] = []
        for k in range(3):
            self.add_product("%s-BUNDLE-%d" % (b["prefix"], k + 1), "Bundle %d: the house favourites" % (k + 1),
                             0, 0, 0)
            self.notes["bundles"].append(self.products[-1]["code"])
        self.notes["assemblies"] = []
        for k in range(2):
            self.add_product("%s-KIT-%d" % (b["prefix"], k + 1), "Assembled kit %d" % (k + 1), 75.0 + k, 30.0, 1)
            self.notes["assemblies"].append(self.products[-1]["code"])
        # Deleted in the store after an order named it; not acknowledged yet.
        gone = self.add_product("%s-RETIRED" % b["prefix"], "Retired blend", 14.0, 5.0, 1)
        gone["deleted"] = 1
        self.notes["deleted_product"] = gone["code"]
        # A store product linked to an item QuickBooks no longer has.
        lost = self.add_product("%s-ORPHAN" % b["prefix"], "Linked to a deleted item", 19.0, 7.0, 0)
        lost["qb_listid"] = "80999999-1600000000"
        self.notes["dangling_product"] = lost["code"]

    def product(self, code):
        return next(p for p in self.products if p["code"] == code)

    # -- the company's items --------------------------------------------------

    def inventory_item(self, name, desc, price, cost, qty, active=True):
        return {"ListID": self.list_id(), "_kind": "ItemInventory", "Name": name, "IsActive": "true" if active else "false",
                "SalesTaxCodeRef": {"ListID": TAX}, "SalesDesc": desc, "SalesPrice": "%.2f" % price,
                "IncomeAccountRef": {"ListID": INCOME}, "PurchaseDesc": desc, "PurchaseCost": "%.2f" % cost,
                "COGSAccountRef": {"ListID": COGS}, "AssetAccountRef": {"ListID": ASSET},
                "QuantityOnHand": str(qty)}

    def build_items(self):
        rng = self.rng
        base = samples.company()
        self.items = [i for i in base["items"] if i["Name"].startswith("kx-")]
        plain = [p for p in self.products if not p.get("deleted") and p["code"] not in
                 self.notes["bundles"] + self.notes["assemblies"] + self.notes["cut31"] + self.notes["case"]
                 and not p.get("qb_listid")]
        # Same-named items: some filled, some sparse, one inactive.
        named = rng.sample(plain, max(4, len(plain) // 12))
        self.notes["same_named_items"] = []
        for k, p in enumerate(named):
            if k % 4 == 0:  # sparse: a name and nothing else a user filled in
                item = {"ListID": self.list_id(), "_kind": "ItemNonInventory", "Name": p["code"],
                        "SalesOrPurchase": {"AccountRef": {"ListID": INCOME}}}
            elif p["inventory_active"]:
                item = self.inventory_item(p["code"], p["name"], p["price"] + 1, p["cost"], rng.randint(0, 50),
                                           active=(k % 5 != 1))
            else:
                item = {"ListID": self.list_id(), "_kind": "ItemNonInventory", "Name": p["code"],
                        "IsActive": "false" if k % 5 == 1 else "true", "SalesTaxCodeRef": {"ListID": TAX},
                        "SalesOrPurchase": {"Desc": p["name"], "Price": "%.2f" % p["price"],
                                            "AccountRef": {"ListID": INCOME}}}
            self.items.append(item)
            self.notes["same_named_items"].append(p["code"])
        # Components of the bundles and assemblies: store products too.
        comps = [p for p in plain if p["inventory_active"] and p["code"] not in self.notes["same_named_items"]][:6]
        comp_items = []
        for p in comps:
            item = self.inventory_item(p["code"], p["name"], p["price"], p["cost"], p["inventory_stock"])
            self.items.append(item)
            comp_items.append((item, p))
        self.notes["components"] = [p["code"] for p in comps]
        for k, code in enumerate(self.notes["bundles"]):
            lines = [comp_items[(k + j) % len(comp_items)] for j in range(2)]
            total = sum(p["price"] for _, p in lines)
            # The store's bundle price is a discount on the components.
            self.product(code)["price"] = money(total * 0.85)
            self.product(code)["cost"] = money(sum(p["cost"] for _, p in lines))
            self.items.append({"ListID": self.list_id(), "_kind": "ItemGroup", "Name": code,
                               "ItemDesc": self.product(code)["name"], "IsPrintItemsInGroup": "false",
                               "ItemGroupLine": [{"ItemRef": {"ListID": i["ListID"]}, "Quantity": "1"}
                                                 for i, _ in lines]})
        for k, code in enumerate(self.notes["assemblies"]):
            p = self.product(code)
            item = self.inventory_item(code, p["name"], p["price"], p["cost"], p["inventory_stock"])
            item["_kind"] = "ItemInventoryAssembly"
            del item["PurchaseDesc"]
            item["ItemInventoryAssemblyLine"] = [{"ItemInventoryRef": {"ListID": comp_items[k][0]["ListID"]},
                                                  "Quantity": "2"}]
            self.items.append(item)
        # QuickBooks-only items (the store gets them) and one linked to a
        # store product that was since deleted and acknowledged.
        for k in range(4):
            self.items.append({"ListID": self.list_id(), "_kind": "ItemNonInventory",
                               "Name": "QB-ONLY-%d" % (k + 1), "SalesTaxCodeRef": {"ListID": TAX},
                               "SalesOrPurchase": {"Desc": "Made in QuickBooks %d" % (k + 1),
                                                   "Price": "%.2f" % (10 + k), "AccountRef": {"ListID": INCOME}}})
        self.items.append({"ListID": self.list_id(), "_kind": "ItemNonInventory", "Name": "OLD-LINKED",
                           "SalesTaxCodeRef": {"ListID": TAX},
                           "SalesOrPurchase": {"Desc": "Its store product was deleted", "Price": "3.00",
                                               "AccountRef": {"ListID": INCOME}},
                           "DataExtRet": [{"OwnerID": OWNER, "DataExtName": "SyncID-" + STORE_ID,
                                           "DataExtType": "STR255TYPE", "DataExtValue": "99990"}]})
        self.notes["dangling_item"] = "OLD-LINKED"

    # -- customers ------------------------------------------------------------

    def person(self):
        return self.rng.choice(FIRST), self.rng.choice(LAST)

    def address(self, prefix, first, last, company, email, n):
        city, state = CITIES[n % len(CITIES)]
        return {prefix + "fname": first, prefix + "lname": last, prefix + "comp": company,
                prefix + "email": email, prefix + "phone": "503-555-%04d" % (n % 10000),
                prefix + "addr": "%d %s Street" % (10 + n, self.rng.choice(["Oak", "Elm", "Main", "Alder"])),
                prefix + "city": city, prefix + "state": state, prefix + "zip": "97%03d" % (n % 1000),
                prefix + "cntry": "US"}

    def build_customers(self):
        logins = set()
        while len(self.customers) < self.n_customers:
            first, last = self.person()
            n = len(self.customers) + 1
            login = ("%s.%s" % (first, last)).lower().encode("ascii", "ignore").decode().replace("\u2019", "")
            login = login.replace(" ", "").strip(".") or "cust"
            if login in logins:
                login += str(n)
            logins.add(login)
            company = self.rng.choice(["", "", "", "%s %s" % (last, self.rng.choice(["LLC", "& Sons", "Studio"]))])
            email = "%s@example.com" % login
            record = {"id": n, "login": login, "pw_email": email, "password": "pw%d" % n}
            record.update(self.address("bill_", first, last, company, email, n))
            record.update(self.address("ship_", first, last, company, email, n))
            self.customers.append(record)
        # Deleted in the store, not acknowledged yet; and one linked to a
        # QuickBooks customer that is gone.
        self.customers[-1]["deleted"] = 1
        self.notes["deleted_customer"] = self.customers[-1]["login"]
        self.customers[-2]["qb_listid"] = "80999998-1600000000"
        self.notes["dangling_customer"] = self.customers[-2]["login"]

    def build_qb_customers(self):
        base = samples.company()
        # Same-named customers: the name a new customer would get ("First
        # Last"), active and inactive, one sparsely filled.
        self.notes["same_named_customers"] = []
        for k, c in enumerate(self.customers[:6]):
            name = "%s %s" % (c["ship_fname"], c["ship_lname"])
            record = {"ListID": self.list_id(), "Name": name, "IsActive": "false" if k == 1 else "true"}
            if k != 2:
                record.update({"FirstName": c["ship_fname"], "LastName": c["ship_lname"],
                               "Phone": "541-555-%04d" % k, "Email": "old.%d@example.net" % k})
            self.qb_customers.append(record)
            self.notes["same_named_customers"].append(name)
        for k, (first, last) in enumerate([("Hollis", "Carpentry"), ("Greta", "M\u00fcller"),
                                           ("J\u00fcrgen", "Wei\u00df")]):
            self.qb_customers.append({"ListID": self.list_id(), "Name": "%s %s" % (first, last),
                                      "FirstName": first, "LastName": last, "Phone": "360-555-%04d" % k})
        # A QuickBooks customer linked to a store customer since deleted.
        self.qb_customers.append({"ListID": self.list_id(), "Name": "Former Customer", "FirstName": "Former",
                                  "LastName": "Customer",
                                  "DataExtRet": [{"OwnerID": OWNER, "DataExtName": "SyncID-" + STORE_ID,
                                                  "DataExtType": "STR255TYPE", "DataExtValue": "99991"}]})
        self.notes["qb_only_customers"] = ["Hollis Carpentry", "Greta M\u00fcller", "J\u00fcrgen Wei\u00df"]
        del base

    # -- orders ---------------------------------------------------------------

    def line(self, p, quantity=None, options=()):
        return {"product_id": p["id"], "code": p["code"], "name": p["name"], "sku": p["sku"],
                "price": p["price"], "quantity": quantity or self.rng.randint(1, 3), "taxable": p["taxable"],
                "weight": p["weight"],
                "options": [{"attr_code": a, "opt_code": o, "price": pr} for a, o, pr in options]}

    def order(self, number, lines, pay, cust=None, guest=None):
        charges = [{"type": "SHIPPING", "desc": "Shipping: %s" % self.rng.choice(
            ["UPS Ground", "USPS Priority", "FedEx 2Day", "Local Courier", "UPS Next Day Air Saver"]),
            "amount": self.rng.choice([4.95, 7.5, 9.95, 14.0])}]
        subtotal = sum((l["price"] + sum(o["price"] for o in l["options"])) * l["quantity"] for l in lines)
        charges.append({"type": "TAX", "desc": "Sales Tax", "amount": money(subtotal * 0.07)})
        if number % 5 == 0:
            charges.append({"type": "DISCOUNT", "desc": "Coupon \u201cWELCOME5\u201d", "amount": -5.0})
        if number % 7 == 0:
            charges.append({"type": "HANDLING", "desc": "Handling", "amount": 2.5})
        record = {"id": number, "date": 1764000000 + 3600 * number % 100000, "pay_method": pay,
                  "items": lines, "charges": charges,
                  "payment_fields": [{"label": "Payment Method", "value": pay}]}
        if cust is not None:
            record["cust_id"] = cust["id"]
            for key, value in cust.items():
                if key.startswith("bill_") or key.startswith("ship_"):
                    record[key] = value
        else:
            first, last, company = guest
            record["cust_id"] = 0
            n = number
            email = "guest%d@example.org" % n
            record.update(self.address("bill_", first, last, company, email, n))
            record.update(self.address("ship_", first, last, company, email, n))
        return record

    def build_orders(self, start, count, gap=None, pays=None):
        rng = self.rng
        extra = self.notes.get("extra", ())
        sellable = [p for p in self.products if not p.get("deleted") and p["price"] > 0 and p["code"] not in extra]
        popular = rng.sample(sellable, 3)
        live_customers = [c for c in self.customers if not c.get("deleted") and c["login"] not in extra]
        orders = []
        number = start
        k = 0
        while len(orders) < count:
            if number == gap:
                number += 1
                continue
            pay = (pays or PAYMENTS)[k % len(pays or PAYMENTS)]
            lines = [self.line(popular[k % 3])]  # the same product in many orders, on every document
            for _ in range(rng.randint(0, 3)):
                p = rng.choice(sellable)
                options = ()
                if rng.random() < 0.3:
                    options = [("size", rng.choice(["small", "large"]), rng.choice([0, 1.5, 3.0])),
                               ("gift", "wrap", 2.0)][:rng.randint(1, 2)]
                lines.append(self.line(p, options=options))
            if k % 6 == 2:
                lines.append(self.line(self.product(rng.choice(self.notes["bundles"])), 1))
            if k % 9 == 4:
                lines.append(self.line(self.product(rng.choice(self.notes["assemblies"])), 1))
            if k % 4 == 1:
                guest_names = [self.person() + ("",),
                               ("Maximiliane-Josephine", "Wittelsbach-Hohenzollern-Sigmaringen", ""),
                               ("\u0218tefania", "Dobrogeanu-Gherea Constantinescu", "Atelier"),
                               ("Ana", "Lu\u00edsa", "")]
                orders.append(self.order(number, lines, pay, guest=guest_names[(k // 4) % len(guest_names)]))
            else:
                orders.append(self.order(number, lines, pay, cust=live_customers[(k * 7) % len(live_customers)]))
            number += 1
            k += 1
        return orders

    def build(self):
        self.build_products()
        self.build_customers()
        self.build_items()
        self.build_qb_customers()
        self.orders = self.build_orders(5001, self.n_orders, gap=5001 + self.n_orders // 2)
        # An order naming the product deleted after it was placed, and one
        # naming a product the store no longer has at all. (Not in every
        # scenario: while such an order stops every run, the others still
        # show what the later phases do.)
        if self.gone_in_orders:
            gone = self.product(self.notes["deleted_product"])
            self.orders[3]["items"].append(self.line(gone, 1))
            vanished = {"product_id": 99977, "code": "%s-VANISHED" % self.b["prefix"],
                        "name": "Discontinued sampler", "sku": "SKU-GONE", "price": 12.0, "quantity": 2,
                        "taxable": 1, "weight": 0.5, "options": []}
            self.orders[5]["items"].append(vanished)
            self.notes["vanished_code"] = vanished["code"]
        self.add_long_texts()
        self.add_fine_prices()
        self.add_cut_name_customers()
        if self.half_cents:
            self.add_half_cents()
        for o in self.orders:
            for n, line in enumerate(o["items"], 1):
                line["line_id"] = o["id"] * 100 + n
        return self

    # The cases below draw nothing from the generator, so that the rest of
    # the scenario stays as it was; the edits and later orders leave them be.

    def add_long_texts(self):
        """Texts that the way into QuickBooks and back shortens: by the
        program's own store records (a product's name, an e-mail address)
        or by QuickBooks (an item's name, a first name, a phone)."""
        prefix = self.b["prefix"]
        product = self.fixed_product("%s-LONG-ASSORTMENT" % prefix,
                                     "The long-named assortment of the seasons, gathered from every corner of "
                                     "the shop and wrapped by hand in recycled paper and twine", 21.0)
        n = len(self.customers) + 1
        login = "maximilian.hohenberg"
        email = "maximilian.von.hohenberg-schwarzenbach.one@example.org"
        record = {"id": n, "login": login, "pw_email": email, "password": "pw%d" % n}
        for side in ("bill_", "ship_"):
            record.update({side + "fname": "Maximilian-Alexander-Friedrich", side + "lname": "Hohenberg",
                           side + "comp": "Hohenberg-Schwarzenbach Feinkost Handel GmbH", side + "email": email,
                           side + "phone": "+49 89 1234 5678 ext. 901", side + "addr": "1 Elm Street",
                           side + "city": "Hohenberg-Schwarzenbach an der Donau", side + "state": "OR",
                           side + "zip": "97001", side + "cntry": "US"})
        self.customers.append(record)
        self.notes["long_texts"] = {"product": product["code"], "customer": login}
        self.notes.setdefault("extra", []).extend([product["code"], login])

    def add_fine_prices(self):
        """Prices of three and more decimals, whose lines must add up to
        the total the store rounds once; and a bundle of taxable components
        on a sales order, whose tax QuickBooks computes."""
        prefix = self.b["prefix"]
        fine = []
        for k, price in enumerate((19.995, 3.333, 12.648)):
            p = self.fixed_product("%s-FINE-%d" % (prefix, k + 1), "Sold by weight %d" % (k + 1), price)
            fine.append(p)
            self.notes.setdefault("extra", []).append(p["code"])
        customer = next(c for c in self.customers if not c.get("deleted") and not c.get("qb_listid"))
        number = max(o["id"] for o in self.orders) + 1
        self.orders.append(self.fixed_order(number, [self.line(fine[0], 1), self.line(fine[1], 3),
                                                     self.line(fine[2], 3)], "Check", customer))
        bundle = self.product(self.notes["bundles"][0])
        self.orders.append(self.fixed_order(number + 1, [self.line(bundle, 2), self.line(fine[1], 3)],
                                            "Purchase Order", customer))
        self.notes["fine_orders"] = [number, number + 1]

    def add_half_cents(self):
        """Orders whose lines add up to half a cent, with a store that
        rounds its totals half to even: 1 x 2.125 (the store's total 2.12
        for it), 1 x 0.625 (0.62), 2 x 1.0625 + 3.5 (5.62); an invoice, a
        sales receipt and a sales order."""
        prefix = self.b["prefix"]
        half = {}
        for k, price in enumerate((2.125, 0.625, 1.0625, 3.5)):
            p = self.fixed_product("%s-HALF-%d" % (prefix, k + 1), "Sold by the half cent %d" % (k + 1), price)
            half[price] = p
            self.notes.setdefault("extra", []).append(p["code"])
        customer = next(c for c in self.customers if not c.get("deleted") and not c.get("qb_listid"))
        number = max(o["id"] for o in self.orders) + 1
        for n, (lines, pay) in enumerate((([self.line(half[2.125], 1)], "Check"),
                                          ([self.line(half[0.625], 1)], "Visa"),
                                          ([self.line(half[1.0625], 2), self.line(half[3.5], 1)],
                                           "Purchase Order"))):
            order = self.fixed_order(number + n, lines, pay, customer)
            # Shipping alone: the sum stays on its half cent.
            order["charges"] = order["charges"][:1]
            exact = sum(Decimal(str(l["price"])) * l["quantity"] for l in lines) + \
                sum(Decimal(str(c["amount"])) for c in order["charges"])
            order["total"] = float(exact.quantize(Decimal("0.01"), rounding=ROUND_HALF_EVEN))
            self.orders.append(order)
        self.notes["half_cent_orders"] = [number, number + 1, number + 2]

    def fixed_product(self, code, name, price):
        n = len(self.products) + 1
        record = {"id": n, "code": code, "name": name, "sku": "SKU-%05d" % n, "price": price, "cost": 1.0,
                  "weight": 0.5, "taxable": 1, "active": 1, "desc": name, "inventory_active": 0}
        self.products.append(record)
        return record

    def fixed_order(self, number, lines, pay, cust):
        subtotal = sum((l["price"] + sum(o["price"] for o in l["options"])) * l["quantity"] for l in lines)
        record = {"id": number, "date": 1764000000 + 3600 * number % 100000, "pay_method": pay, "items": lines,
                  "charges": [{"type": "SHIPPING", "desc": "Shipping: UPS Ground", "amount": 7.5},
                              {"type": "TAX", "desc": "Sales Tax", "amount": money(subtotal * 0.07)}],
                  "payment_fields": [{"label": "Payment Method", "value": pay}], "cust_id": cust["id"]}
        for key, value in cust.items():
            if key.startswith("bill_") or key.startswith("ship_"):
                record[key] = value
        return record

    def add_cut_name_customers(self):
        """Two store customers whose logins meet in QuickBooks' 41-character
        cut, the first linked to the QuickBooks customer of that cut name, and
        an order of the second: it is never booked to the first one's
        customer. Drawn without the generator's random numbers, so the rest
        of the scenario stays as it was."""
        common = "Columbia Gorge Outdoor Provisions Coopera"
        n = len(self.customers)
        first = {"id": n + 1, "login": common + "tive East", "pw_email": "east@coop.example.com",
                 "password": "pw-east", "qb_listid": self.list_id()}
        second = {"id": n + 2, "login": common + "tive West", "pw_email": "west@coop.example.com",
                  "password": "pw-west"}
        for prefix in ("bill_", "ship_"):
            second.update({prefix + "fname": "Wren", prefix + "lname": "Westover",
                           prefix + "email": second["pw_email"]})
        self.customers += [first, second]
        self.qb_customers.append({"ListID": first["qb_listid"], "Name": common, "Email": first["pw_email"],
                                  "DataExtRet": [{"OwnerID": OWNER, "DataExtName": "SyncID-" + STORE_ID,
                                                  "DataExtType": "STR255TYPE", "DataExtValue": str(first["id"])}]})
        product = next(p for p in self.products if not p.get("deleted") and p["code"] not in self.notes["bundles"])
        number = max(o["id"] for o in self.orders) + 1
        self.orders.append({"id": number, "date": 1764000000 + 3600 * number % 100000, "pay_method": PAYMENTS[0],
                            "items": [{"product_id": product["id"], "code": product["code"], "name": product["name"],
                                       "sku": product["sku"], "price": product["price"], "quantity": 1,
                                       "taxable": product["taxable"], "weight": product["weight"], "options": []}],
                            "charges": [], "payment_fields": [{"label": "Payment Method", "value": PAYMENTS[0]}],
                            "cust_id": second["id"]})
        self.orders[-1].update({k: v for k, v in second.items() if k.startswith(("bill_", "ship_"))})
        self.notes["cut41_customers"] = [first["login"], second["login"]]

    # -- edits between runs -------------------------------------------------

    def edits(self):
        rng = random.Random(self.rng.random())
        live = [p for p in self.products if not p.get("deleted") and not p.get("qb_listid")
                and p["code"] not in self.notes["bundles"] + self.notes["cut31"] + self.notes["case"]
                and p["code"] not in self.notes["extra"]]
        picked = rng.sample(live, 14)
        store, qb = [], []
        for p in picked[0:3]:   # the store alone changes a price
            store.append({"op": "set", "kind": "product", "key": p["code"], "field": "price",
                          "value": money(p["price"] + 2)})
        for p in picked[3:5]:   # QuickBooks alone changes a price
            qb.append({"op": "set", "kind": "item", "key": p["code"], "field": "price",
                       "value": money(p["price"] + 3)})
        for p in picked[5:7]:   # both change a price: the conflict rule decides
            store.append({"op": "set", "kind": "product", "key": p["code"], "field": "price",
                          "value": money(p["price"] + 4)})
            qb.append({"op": "set", "kind": "item", "key": p["code"], "field": "price",
                       "value": money(p["price"] + 5)})
        store.append({"op": "set", "kind": "product", "key": picked[7]["code"], "field": "name",
                      "value": picked[7]["name"] + " (new recipe)"})
        qb.append({"op": "set", "kind": "item", "key": picked[8]["code"], "field": "desc",
                   "value": picked[8]["name"] + " \u2013 revised"})
        store.append({"op": "delete", "kind": "product", "key": picked[9]["code"]})
        qb.append({"op": "set", "kind": "item", "key": picked[10]["code"], "field": "active", "value": 0})
        qb.append({"op": "delete", "kind": "item", "key": picked[11]["code"]})
        qb.append({"op": "set", "kind": "item", "key": picked[12]["code"], "field": "name",
                   "value": picked[12]["code"] + "-R"})
        customers = [c for c in self.customers if not c.get("deleted") and not c.get("qb_listid")
                     and c["login"] not in self.notes["extra"]
                     and c["id"] <= self.n_customers][8:]
        chosen = rng.sample(customers, 7)
        for c in chosen[0:2]:
            store.append({"op": "set", "kind": "customer", "key": c["login"], "field": "phone",
                          "value": "971-555-%04d" % rng.randint(0, 9999)})
        for c in chosen[2:4]:
            qb.append({"op": "set", "kind": "qbcustomer", "key": c["login"], "field": "phone",
                       "value": "458-555-%04d" % rng.randint(0, 9999)})
        c = chosen[4]
        store.append({"op": "set", "kind": "customer", "key": c["login"], "field": "phone", "value": "971-555-0001"})
        qb.append({"op": "set", "kind": "qbcustomer", "key": c["login"], "field": "phone", "value": "458-555-0002"})
        store.append({"op": "delete", "kind": "customer", "key": chosen[5]["login"]})
        qb.append({"op": "set", "kind": "qbcustomer", "key": chosen[6]["login"], "field": "active", "value": 0})
        # New orders after the gap, on every document.
        last = max(o["id"] for o in self.orders)
        new_orders = self.build_orders(last + 1, max(6, self.n_orders // 5))
        for o in new_orders:
            for n, line in enumerate(o["items"], 1):
                line["line_id"] = o["id"] * 100 + n
        store += [{"op": "order", "order": o} for o in new_orders]
        # QuickBooks changes only a price and a phone of the records with
        # long texts: the store keeps its texts whole.
        long_texts = self.notes["long_texts"]
        qb.append({"op": "set", "kind": "item", "key": long_texts["product"], "field": "price", "value": 22.0})
        qb.append({"op": "set", "kind": "qbcustomer", "key": long_texts["customer"], "field": "phone",
                   "value": "458-555-0100"})
        return {"store": store, "qb": qb}

    # -- the files -----------------------------------------------------------

    def scenario(self):
        base = samples.company()
        company = dict(base)
        company.update({"comment": "%s (written by tools/e2e/scenarios/generate.py)" % self.b["title"],
                        "company": {"CompanyName": self.b["title"].split(",")[0]},
                        "items": self.items, "customers": self.qb_customers})
        store = samples.store()
        store["comment"] = company["comment"]
        shop = store["stores"][0]
        shop.update({"name": self.b["title"].split(",")[0], "products": self.products,
                     "customers": self.customers, "orders": self.orders})
        shop["payment_methods"] = [{"module": "m%d" % k, "code": p.upper().replace(" ", "")[:10], "name": p}
                                   for k, p in enumerate(PAYMENTS)]
        return {"name": self.name, "title": self.b["title"], "profile": self.settings,
                "notes": self.notes, "store": store, "company": company,
                "runs": [{"edits": {"store": [], "qb": []}}, {"edits": self.edits()}]}


# ---------------------------------------------------------------------------
# Two stores of one bakery synchronized into one company, each by its own
# profile: the same person holds the same login in both stores, the same
# products the same codes (one longer than QuickBooks' 31 characters). Each
# store's first run meets the other's records already in QuickBooks; they
# must end as one customer and one item each, linked from both stores.
# Written by hand (no generator): a few records show it.

TWO_STORES = "twostores"
TWO_STORE_PROFILE = {"Product Sync Direction": 0, "Product Sync Resolution": 0,
                     "Customer Sync Direction": 0, "Customer Sync Resolution": 1,
                     # Unlinked QuickBooks records get a store record (0x2).
                     "Product Sync Flags": 19, "Customer Sync Flags": 19}
SHARED_LONG_CODE = "BAK-GIFT-HAMPER-SEASONAL-SELECTION-LARGE"


def two_stores():
    # (code, name, price, stock or None for non-inventory), per store; the
    # shared ones first in store 1, last in store 2, so that their ids differ.
    shared = [("BAK-SOURDOUGH-LOAF", "Sourdough Loaf", 6.5, 12),
              (SHARED_LONG_CODE, "Gift Hamper, seasonal selection (large)", 64.0, None)]
    own = {"S1": [("BAK-RYE-LOAF", "Rye Loaf", 5.75, 9), ("BAK-BRIOCHE-BOX", "Brioche Box of 6", 11.0, None)],
           "S2": [("BAK-SPELT-LOAF", "Spelt Loaf", 6.25, 7), ("BAK-STOLLEN-TIN", "Stollen in a Tin", 18.5, 4)]}
    # (login, first, last, city, state)
    person = ("b.ivan6", "Boris", "Ivanov", "Portland", "OR")
    people = {"S1": [("ann.lee", "Ann", "Lee", "Salem", "OR"), ("kofi.m", "Kofi", "Mensah", "Eugene", "OR")],
              "S2": [("rosa.p", "Rosa", "Pereira", "Astoria", "OR")]}

    def products(entries):
        records = []
        for n, (code, name, price, stock) in enumerate(entries, start=1):
            record = {"id": n, "code": code, "name": name, "sku": "SKU-%s" % code[4:14], "price": price,
                      "cost": money(price * 0.4), "weight": 0.5, "taxable": 1, "active": 1, "desc": name,
                      "inventory_active": 0 if stock is None else 1}
            if stock is not None:
                record.update({"inventory_stock": stock, "inventory_low": 3, "inventory_out": 0})
            records.append(record)
        return records

    def customers(entries):
        records = []
        for n, (login, first, last, city, state) in enumerate(entries, start=1):
            # The same person's record reads the same in both stores.
            k = 1 if login == person[0] else 10 + n
            record = {"id": n, "login": login, "pw_email": login + "@example.com", "password": "pw-" + login}
            record.update(samples.address("bill_", login, first, last, "", city, state, k))
            record.update(samples.address("ship_", login, first, last, "", city, state, k))
            records.append(record)
        return records

    store = samples.store()
    store["comment"] = "Two stores of one bakery (written by tools/e2e/scenarios/generate.py)"
    template = store["stores"][0]
    shops = []
    for code, name, mine, theirs in (("S1", "Crumb & Co. Downtown", shared + own["S1"], [person] + people["S1"]),
                                     ("S2", "Crumb & Co. Harbour", own["S2"] + shared, people["S2"] + [person])):
        shop = dict(template, code=code, name=name, products=products(mine), customers=customers(theirs),
                    orders=[])
        shops.append(shop)
    store["stores"] = shops
    company = samples.company()
    company["comment"] = store["comment"]
    company["company"] = {"CompanyName": "Crumb & Co."}
    # The company's own records, which both stores get: a customer and an item.
    company["items"] = [i for i in company["items"] if i["Name"].startswith("kx-")] + [
        {"ListID": "80001001-1700000000", "_kind": "ItemNonInventory", "Name": "QB-GIFT-WRAP",
         "SalesTaxCodeRef": {"ListID": TAX},
         "SalesOrPurchase": {"Desc": "Gift wrapping", "Price": "2.50", "AccountRef": {"ListID": INCOME}}}]
    company["customers"] = [{"ListID": "80001002-1700000000", "Name": "Hollis Carpentry", "FirstName": "Hollis",
                             "LastName": "Carpentry", "Phone": "360-555-0001"}]
    runs = [{"shop": k % 2, "edits": {}} for k in range(4)]
    return {"name": TWO_STORES, "title": "Crumb & Co., a bakery with two web shops on one company",
            "profile": TWO_STORE_PROFILE, "shops": ["S1", "S2"], "notes": {"shared_person": person[0]},
            "store": store, "company": company, "runs": runs}


# ---------------------------------------------------------------------------
# A shop that kept QuickBooks by hand sets its store up with the Add Store
# Wizard's profile and synchronizes for the first time: the company already
# holds customers and items of the store's logins and codes, linked to
# nothing. Some hold values of their own, some leave empty what the store
# fills, and the other way round; the store's first new orders name some of
# them. Written by hand (no generator): each record stands for one case.

FIRST_SYNC = "firstsync"
# The wizard's choices: products and customers both ways, QuickBooks wins.
FIRST_SYNC_PROFILE = {"Product Sync Direction": 0, "Product Sync Resolution": 1,
                      "Customer Sync Direction": 0, "Customer Sync Resolution": 1}


def first_sync():
    # (code, name, price, cost, stock or None for non-inventory)
    products = [
        ("CHISEL-SET", "Chisel Set", 49.0, 21.5, 12),
        # A component of the bundle, priced apart in QuickBooks.
        ("MALLET", "Beech Mallet", 18.75, 7.0, 20),
        # Its item sells at 9.00 and holds one less on hand; an order names it.
        ("OLD-PLANE", "No. 4 Smoothing Plane, restored", 12.0, 5.0, 6),
        # No cost in the store; its item has a cost but no description.
        ("old-rasp", "Cabinet Rasp, hand-cut", 14.0, 0.0, 9),
        ("BENCH-KIT", "Workbench starter kit", 52.0, 20.0, 4),
        # No price in the store; its item has one.
        ("WOOD-GLUE", "Wood Glue 250 ml", 0.0, 2.1, None),
        # The store sells the bundle below its components' prices.
        ("GIFT-SET", "Gift set: chisels and a mallet", 60.0, 28.5, None),
        # Its item has a price but no description.
        ("SHOP-APRON", "Canvas Shop Apron", 24.0, 8.0, None),
        # The store's own: QuickBooks gets an item for it.
        ("BENCH-DOG", "Brass Bench Dogs (pair)", 22.0, 8.0, 15),
    ]
    store_products = []
    for n, (code, name, price, cost, stock) in enumerate(products, start=1):
        record = {"id": n, "code": code, "name": name, "sku": "SKU-%04d" % n, "price": price, "cost": cost,
                  "weight": 0.5 * n, "taxable": 1, "active": 1, "desc": name,
                  "inventory_active": 0 if stock is None else 1}
        if stock is not None:
            # The store's reorder point ("inventory_low"), which none of the
            # company's items carries.
            record.update({"inventory_stock": stock, "inventory_low": 3, "inventory_out": 0})
        store_products.append(record)

    # (login, first, last, phone, street, city, state, zip)
    people = [
        # Phone and city, state, zip and country, but no street.
        ("hollis", "Jon", "Hollis", "503-555-0101", "", "Astoria", "OR", "97101"),
        # A phone of its own in QuickBooks; one of the first orders is its.
        ("m.reed", "Maren", "Reed", "503-555-0100", "2 Reed Lane", "Portland", "OR", "97201"),
        # No phone in the store; QuickBooks has one, a company, no e-mail.
        ("t.carver", "Tom", "Carver", "", "40 Mill Street", "Eugene", "OR", "97401"),
        # The store's own: QuickBooks gets a customer for it.
        ("ann.lee", "Ann", "Lee", "503-555-0104", "8 Court Street", "Salem", "OR", "97301"),
    ]
    emails = {"hollis": "jon@hollis.example", "m.reed": "maren@reed.example", "t.carver": "tom@carver.example",
              "ann.lee": "ann.lee@example.com"}
    store_customers = []
    for n, (login, first, last, phone, street, city, state, zip_code) in enumerate(people, start=1):
        record = {"id": n, "login": login, "pw_email": emails[login], "password": "pw-" + login}
        for prefix in ("bill_", "ship_"):
            record.update({prefix + "fname": first, prefix + "lname": last, prefix + "comp": "",
                           prefix + "email": emails[login], prefix + "phone": phone, prefix + "addr": street,
                           prefix + "city": city, prefix + "state": state, prefix + "zip": zip_code,
                           prefix + "cntry": "US"})
        store_customers.append(record)

    def by_code(code):
        return next(p for p in store_products if p["code"] == code)

    def by_login(login):
        return next(c for c in store_customers if c["login"] == login)

    def line(code, quantity):
        p = by_code(code)
        return {"product_id": p["id"], "code": code, "name": p["name"], "sku": p["sku"], "price": p["price"],
                "quantity": quantity, "taxable": p["taxable"], "weight": p["weight"], "options": []}

    def order(number, login, pay, lines, shipping):
        subtotal = sum(l["price"] * l["quantity"] for l in lines)
        record = {"id": number, "date": 1764000000 + 3600 * (number % 100), "pay_method": pay,
                  "cust_id": by_login(login)["id"],
                  "items": [dict(l, line_id=number * 100 + k) for k, l in enumerate(lines, start=1)],
                  "charges": [{"type": "SHIPPING", "desc": "Shipping: UPS Ground", "amount": shipping},
                              {"type": "TAX", "desc": "Sales Tax", "amount": money(subtotal * 0.07)}],
                  "payment_fields": [{"label": "Payment Method", "value": pay}]}
        record.update({k: v for k, v in by_login(login).items() if k.startswith(("bill_", "ship_"))})
        return record

    orders = [order(3001, "hollis", "Visa", [line("CHISEL-SET", 1), line("old-rasp", 1)], 8.95),
              order(3002, "m.reed", "Check", [line("OLD-PLANE", 2), line("GIFT-SET", 1)], 9.95),
              order(3003, "ann.lee", "Purchase Order", [line("BENCH-KIT", 1), line("MALLET", 2)], 12.95)]

    store = samples.store()
    store["comment"] = "A shop's first synchronization (written by tools/e2e/scenarios/generate.py)"
    shop = store["stores"][0]
    shop.update({"name": "Alder Street Tools", "products": store_products, "customers": store_customers,
                 "orders": orders,
                 "payment_methods": [{"module": "m%d" % k, "code": p.upper().replace(" ", "")[:10], "name": p}
                                     for k, p in enumerate(PAYMENTS)]})

    ids = {}

    def list_id(name):
        ids[name] = "8%07d-1700000000" % (2001 + len(ids))
        return ids[name]

    def inventory(code, desc, price, cost, qty):
        item = {"ListID": list_id(code), "_kind": "ItemInventory", "Name": code,
                "SalesTaxCodeRef": {"ListID": TAX}, "SalesPrice": "%.2f" % price,
                "IncomeAccountRef": {"ListID": INCOME}, "PurchaseCost": "%.2f" % cost,
                "COGSAccountRef": {"ListID": COGS}, "AssetAccountRef": {"ListID": ASSET},
                "QuantityOnHand": str(qty)}
        if desc:
            item.update({"SalesDesc": desc, "PurchaseDesc": desc})
        return item

    def non_inventory(code, desc, price):
        block = {"Price": "%.2f" % price, "AccountRef": {"ListID": INCOME}}
        if desc:
            block["Desc"] = desc
        return {"ListID": list_id(code), "_kind": "ItemNonInventory", "Name": code,
                "SalesTaxCodeRef": {"ListID": TAX}, "SalesOrPurchase": block}

    # None of the items carries a ReorderPoint (nor the assembly a BuildPoint).
    items = [inventory("CHISEL-SET", "Chisel Set", 49.0, 21.5, 12),
             inventory("MALLET", "Beech Mallet", 16.5, 7.0, 20),
             inventory("OLD-PLANE", "No. 4 Smoothing Plane, restored", 9.0, 5.0, 5),
             inventory("old-rasp", "", 14.0, 6.2, 9),
             non_inventory("WOOD-GLUE", "Wood Glue 250 ml", 7.25),
             non_inventory("SHOP-APRON", "", 24.0),
             # The company's own: the store gets a product for it.
             non_inventory("SHARPENING", "Sharpening service", 15.0)]
    items.append({"ListID": list_id("BENCH-KIT"), "_kind": "ItemInventoryAssembly", "Name": "BENCH-KIT",
                  "SalesTaxCodeRef": {"ListID": TAX}, "SalesDesc": "Workbench starter kit", "SalesPrice": "52.00",
                  "IncomeAccountRef": {"ListID": INCOME}, "PurchaseCost": "20.00",
                  "COGSAccountRef": {"ListID": COGS}, "AssetAccountRef": {"ListID": ASSET}, "QuantityOnHand": "4",
                  "ItemInventoryAssemblyLine": [{"ItemInventoryRef": {"ListID": ids["MALLET"]}, "Quantity": "2"},
                                                {"ItemInventoryRef": {"ListID": ids["WOOD-GLUE"]}, "Quantity": "1"}]})
    items.append({"ListID": list_id("GIFT-SET"), "_kind": "ItemGroup", "Name": "GIFT-SET",
                  "ItemDesc": "Gift set: chisels and a mallet", "IsPrintItemsInGroup": "false",
                  "ItemGroupLine": [{"ItemRef": {"ListID": ids["CHISEL-SET"]}, "Quantity": "1"},
                                    {"ItemRef": {"ListID": ids["MALLET"]}, "Quantity": "1"}]})

    def qb_address(*lines, **place):
        block = {"Addr%d" % k: text for k, text in enumerate(lines, start=1)}
        block.update({qb: place[key] for key, qb in (("city", "City"), ("state", "State"), ("zip", "PostalCode"),
                                                       ("country", "Country")) if key in place})
        return block

    customers = [
        # No phone; its addresses hold only a name and a street.
        {"ListID": list_id("hollis"), "Name": "hollis", "FirstName": "Jon", "LastName": "Hollis",
         "BillAddress": qb_address("Jon Hollis", "11 Main Street"),
         "ShipAddress": qb_address("Jon Hollis", "11 Main Street")},
        {"ListID": list_id("m.reed"), "Name": "m.reed", "FirstName": "Maren", "LastName": "Reed",
         "Phone": "503-555-0199", "Email": "maren@reed.example",
         "BillAddress": qb_address("Maren Reed", "2 Reed Lane", city="Portland", state="OR", zip="97201",
                                   country="US"),
         "ShipAddress": qb_address("Maren Reed", "2 Reed Lane", city="Portland", state="OR", zip="97201",
                                   country="US")},
        {"ListID": list_id("t.carver"), "Name": "t.carver", "CompanyName": "Carver Joinery", "FirstName": "Tom",
         "LastName": "Carver", "Phone": "541-555-0142",
         "BillAddress": qb_address("Tom Carver", "40 Mill Street", city="Eugene", state="OR", zip="97401",
                                   country="US"),
         "ShipAddress": qb_address("Tom Carver", "40 Mill Street", city="Eugene", state="OR", zip="97401",
                                   country="US")},
        # The company's own: the store gets a customer for it.
        {"ListID": list_id("Cascade Builders"), "Name": "Cascade Builders", "CompanyName": "Cascade Builders",
         "Phone": "360-555-0170", "Email": "office@cascade.example",
         "BillAddress": qb_address("Cascade Builders", "9 Harbor Way", city="Longview", state="WA", zip="98632",
                                   country="US")},
    ]
    company = samples.company()
    company["comment"] = store["comment"]
    company["company"] = {"CompanyName": "Alder Street Tools"}
    company["items"] = [i for i in company["items"] if i["Name"].startswith("kx-")] + items
    company["customers"] = customers

    # The scenario's edits after the round: a price on each side, a price
    # on both (QuickBooks wins; the bundle of that component follows), a
    # phone in QuickBooks and a new order.
    edits = {"store": [{"op": "set", "kind": "product", "key": "OLD-PLANE", "field": "price", "value": 13.0},
                       {"op": "set", "kind": "product", "key": "MALLET", "field": "price", "value": 19.5},
                       {"op": "order", "order": order(3004, "t.carver", "COD",
                                                      [line("BENCH-DOG", 2), line("SHOP-APRON", 1)], 7.5)}],
             "qb": [{"op": "set", "kind": "item", "key": "SHOP-APRON", "field": "price", "value": 26.0},
                    {"op": "set", "kind": "item", "key": "MALLET", "field": "price", "value": 17.0},
                    {"op": "set", "kind": "qbcustomer", "key": "m.reed", "field": "phone",
                     "value": "503-555-0177"}]}
    return {"name": FIRST_SYNC, "title": "Alder Street Tools, a tool shop's first synchronization",
            "profile": FIRST_SYNC_PROFILE, "notes": {}, "checks": ["first-link", "value-blanked"],
            "store": store, "company": company,
            "runs": [{"edits": {"store": [], "qb": []}}, {"edits": edits}]}


def write(name):
    scenario = {TWO_STORES: two_stores, FIRST_SYNC: first_sync}.get(name, lambda: Builder(name).build().scenario())()
    path = os.path.join(HERE, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
        f.write("\n")
    return path


if __name__ == "__main__":
    for name in sys.argv[1:] or sorted(SCENARIOS) + [TWO_STORES, FIRST_SYNC]:
        print(write(name))
