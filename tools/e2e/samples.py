#!/usr/bin/env python3
"""Writes the sample store (tools/storesim/fixtures/sample-store.json) and
the sample company (tools/qbsim/fixtures/sample-company.json) that the
end-to-end run and the fault suite synchronize.

The store: about 50 products (inventory and non-inventory, taxable and
not, two that the company already has as components of its group and
assembly), 30 customers and 10 new orders paid by different methods, with
shipping, tax and other charges and line options. Names carry accented
letters and typographic quotes (all within Windows-1252, the programs'
code page), one product and one customer have very long names.

The company: the standard accounts, the tax codes, the four "kx-" items a
store set up by the Add Store Wizard has, terms, payment methods, an item
group and an inventory assembly with their components, and two customers
of its own. Run it again after changing it: the output is deterministic.
"""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
STORE_FILE = os.path.join(ROOT, "tools", "storesim", "fixtures", "sample-store.json")
COMPANY_FILE = os.path.join(ROOT, "tools", "qbsim", "fixtures", "sample-company.json")

LONG_PRODUCT_NAME = ("Handcrafted Walnut and Maple Cutting Board with Juice Groove, "
                     "Rubber Feet and a \u201cLifetime\u201d Finish \u2013 Extra Large")
LONG_COMPANY = ("The Extraordinarily Long-Named Northwestern Woodworkers\u2019 "
                "Cooperative Association of Greater Portland")

# (code, name, price, cost, inventory, taxable)
PRODUCTS = [
    ("CHISEL-SET", "Chisel Set", 49.00, 21.50, 1, 1),
    ("MALLET", "Beech Mallet", 18.75, 7.00, 1, 1),
    ("CB-XL-WALNUT-MAPLE-JUICE-GROOVE-2024", LONG_PRODUCT_NAME, 189.00, 80.00, 1, 1),
    ("MUG-CAFE", "Caf\u00e9 au Lait Mug", 12.00, 3.10, 1, 1),
    ("TORCH-CB", "Cr\u00e8me Br\u00fbl\u00e9e Torch", 34.95, 14.00, 1, 1),
    ("APRON-CLASSIC", "\u201cClassic\u201d Linen Apron", 24.00, 8.00, 1, 1),
    ("PIN-BAKER", "Baker\u2019s Rolling Pin", 19.50, 6.25, 1, 1),
    ("SAUCE-JAL", "Jalape\u00f1o Hot Sauce", 6.99, 2.00, 1, 0),
    ("PLATTER-SMORG", "Sm\u00f6rg\u00e5sbord Serving Platter", 58.00, 22.00, 1, 1),
    ("PINATA-KIT", "Pi\u00f1ata Party Kit", 29.99, 11.00, 0, 1),
    ("PRINT-NAIVE", "Na\u00efve Art Print \u2013 Harbour", 45.00, 9.00, 0, 1),
    ("GRATER-UBER", "\u00dcber Grater", 15.25, 5.00, 1, 1),
    ("KNIFE-CHEF8", "Chef\u2019s Knife, 8-inch", 89.00, 35.00, 1, 1),
    ("KNIFE-PARING", "Paring Knife", 22.00, 7.50, 1, 1),
    ("BOARD-BAMBOO", "Bamboo Board", 27.00, 9.00, 1, 1),
    ("BOWL-OLIVE", "Olive Wood Bowl", 39.00, 15.00, 1, 1),
    ("SPOON-SET", "Wooden Spoon Set", 16.00, 4.00, 1, 1),
    ("TOWEL-LINEN", "Linen Tea Towel", 11.00, 3.00, 1, 1),
    ("OIL-BOARD", "Board Oil 250 ml", 9.50, 2.50, 1, 0),
    ("WAX-BEES", "Beeswax Polish", 8.75, 2.20, 1, 0),
    ("SHARPENER", "Whetstone 1000/6000", 42.00, 16.00, 1, 1),
    ("MORTAR-GRANITE", "Granite Mortar & Pestle", 36.00, 14.50, 1, 1),
    ("TIN-COOKIE", "Cookie Tin", 7.00, 1.80, 1, 1),
    ("JAR-HONEY", "Honey Jar with Dipper", 13.00, 4.00, 1, 1),
    ("SCALE-DIGITAL", "Digital Kitchen Scale", 31.00, 12.00, 1, 1),
    ("THERMO-OVEN", "Oven Thermometer", 14.00, 4.50, 1, 1),
    ("WHISK-BALLOON", "Balloon Whisk", 10.50, 3.10, 1, 1),
    ("SIEVE-FINE", "Fine Mesh Sieve", 17.00, 5.60, 1, 1),
    ("TONGS-12", "Locking Tongs, 12-inch", 12.75, 3.90, 1, 1),
    ("LADLE-STEEL", "Steel Ladle", 14.50, 4.20, 1, 1),
    ("PAN-CREPE", "Cr\u00eape Pan", 48.00, 19.00, 1, 1),
    ("POT-FONDUE", "Fondue Set \u201cAlpage\u201d", 79.00, 31.00, 1, 1),
    ("MOLD-MADELEINE", "Madeleine Mold", 21.00, 7.00, 1, 1),
    ("CLASS-KNIFE", "Knife Skills Class (gift voucher)", 65.00, 0.00, 0, 0),
    ("CLASS-PASTRY", "P\u00e2tisserie Class (gift voucher)", 85.00, 0.00, 0, 0),
    ("GIFTWRAP", "Gift Wrapping", 4.50, 0.50, 0, 0),
    ("ENGRAVING", "Name Engraving", 12.00, 2.00, 0, 1),
    ("BOOK-BREAD", "\u201cBread & Salt\u201d Cookbook", 32.00, 14.00, 0, 0),
    ("BOOK-TAPAS", "Tapas y Pinchos \u2013 Cookbook", 28.00, 12.00, 0, 0),
    ("SPICE-ZAATAR", "Za\u2019atar Blend", 7.50, 1.90, 0, 0),
    ("SPICE-PIMENT", "Piment d\u2019Espelette", 11.50, 4.00, 0, 0),
    ("SALT-FLEUR", "Fleur de Sel de Gu\u00e9rande", 9.00, 2.70, 0, 0),
    ("TEA-ROOIBOS", "Rooibos Tea", 8.00, 2.00, 0, 0),
    ("COFFEE-KAFFE", "Kaffe \u00d8stersund Blend", 15.00, 5.00, 0, 0),
    ("CANDLE-SOY", "Soy Candle \u2013 Fig", 18.00, 4.00, 0, 1),
    ("NAPKIN-SET", "Cotton Napkins (set of 4)", 20.00, 6.00, 0, 1),
    ("RUNNER-TABLE", "Table Runner \u201cFjord\u201d", 34.00, 10.00, 0, 1),
    ("COASTER-CORK", "Cork Coasters", 9.99, 2.00, 0, 1),
    ("GIFT-CARD-25", "Gift Card 25", 25.00, 0.00, 0, 0),
    ("GIFT-CARD-50", "Gift Card 50", 50.00, 0.00, 0, 0),
]

# (login, first, last, company, city, state)
CUSTOMERS = [
    ("ann.lee", "Ann", "Lee", "", "Portland", "OR"),
    ("zoe.angstrom", "Zo\u00eb", "\u00c5ngstr\u00f6m", "", "Seattle", "WA"),
    ("jose.nunez", "Jos\u00e9", "N\u00fa\u00f1ez", "Casa N\u00fa\u00f1ez", "Eugene", "OR"),
    ("francois", "Fran\u00e7ois", "Lef\u00e8vre", "", "Salem", "OR"),
    ("renee.obrien", "Ren\u00e9e", "O\u2019Brien", "", "Bend", "OR"),
    ("coop", "Maren", "Holt", LONG_COMPANY, "Portland", "OR"),
    ("bjorn", "Bj\u00f6rn", "Sj\u00f6berg", "", "Tacoma", "WA"),
    ("chloe", "Chlo\u00eb", "Dubois", "", "Spokane", "WA"),
    ("noel", "No\u00ebl", "Garc\u00eda", "", "Boise", "ID"),
    ("tom.carver", "Tom", "Carver", "Carver Joinery", "Eugene", "OR"),
    ("mia.chen", "Mia", "Chen", "", "Olympia", "WA"),
    ("raj.patel", "Raj", "Patel", "", "Vancouver", "WA"),
    ("lena.muller", "Lena", "M\u00fcller", "", "Corvallis", "OR"),
    ("sean.kelly", "Se\u00e1n", "Kelly", "", "Medford", "OR"),
    ("ines", "In\u00e9s", "Rold\u00e1n", "", "Yakima", "WA"),
    ("ole", "Ole", "\u00d8degaard", "", "Bellingham", "WA"),
    ("amelie", "Am\u00e9lie", "Poulain", "Caf\u00e9 des 2 Moulins", "Astoria", "OR"),
    ("kai", "Kai", "Nakamura", "", "Hilo", "HI"),
    ("grace", "Grace", "Hopper", "", "Arlington", "VA"),
    ("omar", "Omar", "Haddad", "", "Dearborn", "MI"),
    ("sofia", "Sof\u00eda", "Ib\u00e1\u00f1ez", "", "Reno", "NV"),
    ("pete", "Pete", "D\u2019Angelo", "", "Sacramento", "CA"),
    ("hana", "Hana", "Novak", "", "Missoula", "MT"),
    ("luis", "Lu\u00eds", "Ant\u00f3nio", "", "Fresno", "CA"),
    ("erin", "Erin", "Walsh", "Walsh & Daughters", "Ashland", "OR"),
    ("yusuf", "Yusuf", "\u00d6zt\u00fcrk", "", "Provo", "UT"),
    ("clara", "Clara", "Schr\u00f6der", "", "Helena", "MT"),
    ("dan", "Dan", "Brooks", "", "Boise", "ID"),
    ("ada", "Ada", "Lovelace", "", "Tucson", "AZ"),
    ("ivan", "Ivan", "Petrov", "", "Anchorage", "AK"),
]


def product_records():
    records = []
    for n, (code, name, price, cost, inventory, taxable) in enumerate(PRODUCTS, start=1):
        record = {"id": n, "code": code, "name": name, "sku": "SKU-%04d" % n,
                  "price": price, "cost": cost, "weight": round(0.25 * (n % 9 + 1), 2),
                  "taxable": taxable, "active": 1, "desc": name,
                  "inventory_active": inventory}
        if inventory:
            record.update({"inventory_stock": 5 + (n * 7) % 40, "inventory_low": 3, "inventory_out": 0})
        records.append(record)
    return records


def address(prefix, login, first, last, company, city, state, n):
    return {prefix + "fname": first, prefix + "lname": last, prefix + "comp": company,
            prefix + "email": login + "@example.com", prefix + "phone": "503-555-%04d" % (100 + n),
            prefix + "addr": "%d Main Street" % (10 + n), prefix + "city": city,
            prefix + "state": state, prefix + "zip": "97%03d" % (100 + n), prefix + "cntry": "US"}


def customer_records():
    records = []
    for n, (login, first, last, company, city, state) in enumerate(CUSTOMERS, start=1):
        record = {"id": n, "login": login, "pw_email": login + "@example.com", "password": "pw%d" % n}
        record.update(address("bill_", login, first, last, company, city, state, n))
        record.update(address("ship_", login, first, last, company, city, state, n))
        records.append(record)
    return records


def product(code):
    for n, entry in enumerate(PRODUCTS, start=1):
        if entry[0] == code:
            return n, entry
    raise KeyError(code)


def line(code, quantity, options=()):
    n, (code, name, price, _, _, taxable) = product(code)
    return {"product_id": n, "code": code, "name": name, "sku": "SKU-%04d" % n, "price": price,
            "quantity": quantity, "taxable": taxable,
            "options": [{"attr_code": a, "opt_code": o, "price": p} for a, o, p in options]}


# (customer number or 0 for a guest, payment method, lines, charges)
ORDERS = [
    (1, "Visa", [line("CHISEL-SET", 1), line("APRON-CLASSIC", 2, [("color", "indigo", 0), ("size", "xl", 2.0)])],
     [("SHIPPING", "Shipping: UPS Ground", 8.95), ("TAX", "Sales Tax", 6.33)]),
    (2, "MasterCard", [line("TORCH-CB", 1), line("MUG-CAFE", 4)],
     [("SHIPPING", "Shipping: UPS 2nd Day Air", 14.50), ("TAX", "Sales Tax", 5.86),
      ("HANDLING", "Handling Fee", 2.50)]),
    (3, "Check", [line("PLATTER-SMORG", 1), line("SAUCE-JAL", 3)],
     [("SHIPPING", "Shipping: UPS Ground", 9.95), ("TAX", "Sales Tax", 4.06)]),
    (0, "COD", [line("PIN-BAKER", 1), line("GRATER-UBER", 1)],
     [("SHIPPING", "Shipping: Local Courier", 5.00), ("TAX", "Sales Tax", 2.61),
      ("COD", "C.O.D. Fee", 4.00)]),
    (6, "Purchase Order", [line("CB-XL-WALNUT-MAPLE-JUICE-GROOVE-2024", 2, [("engrave", "", 12.0)]),
                           line("OIL-BOARD", 2)],
     [("SHIPPING", "Shipping: Freight", 45.00), ("TAX", "Sales Tax", 30.24)]),
    (5, "PayPal", [line("KNIFE-CHEF8", 1, [("handle", "walnut", 10.0)]), line("SHARPENER", 1)],
     [("SHIPPING", "Shipping: UPS Ground", 8.95), ("TAX", "Sales Tax", 11.28),
      ("DISCOUNT", "Coupon \u201cSPRING10\u201d", -14.10)]),
    (7, "Visa", [line("PINATA-KIT", 2), line("CANDLE-SOY", 3), line("GIFTWRAP", 5)],
     [("SHIPPING", "Shipping: USPS Priority", 11.40), ("TAX", "Sales Tax", 8.30)]),
    (10, "American Express", [line("MALLET", 4), line("CHISEL-SET", 2), line("WAX-BEES", 2)],
     [("SHIPPING", "Shipping: UPS Ground", 12.95), ("TAX", "Sales Tax", 13.36)]),
    (0, "Check", [line("BOOK-BREAD", 1), line("SPICE-ZAATAR", 2), line("SALT-FLEUR", 2)],
     [("SHIPPING", "Shipping: USPS Media Mail", 4.25)]),
    (17, "Gift Certificate", [line("POT-FONDUE", 1, [("fuel", "gel", 3.5)]), line("NAPKIN-SET", 2),
                              line("RUNNER-TABLE", 1), line("COASTER-CORK", 3)],
     [("SHIPPING", "Shipping: UPS Ground", 12.95), ("TAX", "Sales Tax", 12.92),
      ("GIFTCERT", "Gift Certificate #4411", -50.00)]),
]

GUESTS = {4: ("guest.one", "Beno\u00eet", "Mercier", "", "Hood River", "OR"),
          9: ("guest.two", "M\u00e1ire", "N\u00ed Bhriain", "", "Newport", "OR")}


def order_records():
    records = []
    date = 1733900000
    for n, (cust, method, lines, charges) in enumerate(ORDERS, start=1):
        if cust:
            who = CUSTOMERS[cust - 1]
        else:
            who = GUESTS[n]
        login, first, last, company, city, state = who
        record = {"id": 1000 + n, "date": date + 3600 * n, "cust_id": cust, "pay_method": method,
                  "items": [dict(l, line_id=100 * n + i) for i, l in enumerate(lines, start=1)],
                  "charges": [{"type": t, "desc": d, "amount": a, "disp_amt": a,
                               "charge_id": 100 * n + i}
                              for i, (t, d, a) in enumerate(charges, start=1)],
                  "payment_fields": [{"label": "Payment Method", "value": method}]}
        record.update(address("bill_", login, first, last, company, city, state, 40 + n))
        record.update(address("ship_", login, first, last, company, city, state, 40 + n))
        records.append(record)
    return records


def store():
    return {
        "comment": "The sample store of scripts/run and the fault suite (written by tools/e2e/samples.py).",
        "login": "admin", "password": "Secret 1!", "encoding": "utf-8",
        "platform": {"version": "9.07.00", "patches": ["core-6"]},
        "module": {"installed": True, "version": "5.0200", "install_id": 17},
        "stores": [{
            "code": "S1", "name": "Maison \u00c9lodie Kitchenware", "module_assigned": True,
            "products": product_records(), "customers": customer_records(), "orders": order_records(),
            "payment_methods": [{"module": "cod", "code": "COD", "name": "Cash on Delivery"},
                                {"module": "check", "code": "CHECK", "name": "Check"},
                                {"module": "paypal", "code": "PAYPAL", "name": "PayPal"}],
            "price_groups": [], "availability_groups": [], "mailing_lists": [],
            "product_custom_fields": [], "customer_custom_fields": [],
        }],
    }


def ref(list_id):
    return {"ListID": list_id}


INCOME = "30000-1600000000"
COGS = "40000-1600000000"
ASSET = "50000-1600000000"
TAX = "10000-1600000000"
NON = "20000-1600000000"


def company():
    inventory = lambda lid, name, desc, price, cost, qty: {
        "ListID": lid, "_kind": "ItemInventory", "Name": name, "SalesTaxCodeRef": ref(TAX),
        "SalesDesc": desc, "SalesPrice": "%.2f" % price, "IncomeAccountRef": ref(INCOME),
        "PurchaseDesc": desc, "PurchaseCost": "%.2f" % cost, "COGSAccountRef": ref(COGS),
        "AssetAccountRef": ref(ASSET), "QuantityOnHand": str(qty)}
    return {
        "comment": "The sample company of scripts/run and the fault suite (written by tools/e2e/samples.py): "
                   "standard accounts, tax codes, the kx- items of a store set up by the Add Store Wizard, "
                   "terms, payment methods, an item group and an assembly, two customers.",
        "host": {"ProductName": "QuickBooks Premier Edition 2013", "MajorVersion": "23", "MinorVersion": "0",
                 "Country": "US",
                 "SupportedQBXMLVersion": ["1.0", "1.1", "2.0", "2.1", "3.0", "4.0", "4.1", "5.0", "6.0", "7.0",
                                           "8.0", "9.0", "10.0", "11.0", "12.0", "13.0"]},
        "company_file": "",
        "utc_offset": "+00:00",
        # Company time of the first change, one second further per change: every change
        # of a run then lies before the run's own "Last Synchronization" stamp, as with
        # real QuickBooks (whose clock would otherwise race ahead, one second per change).

        "clock": "2026-12-01T09:00:00",
        "company": {"CompanyName": "Maison \u00c9lodie", "LegalCompanyName": "Maison \u00c9lodie LLC"},
        "accounts": [
            {"ListID": INCOME, "Name": "Merchandise Sales", "AccountType": "Income", "AccountNumber": "4000"},
            {"ListID": "60000-1600000000", "Name": "Shipping Income", "AccountType": "Income",
             "AccountNumber": "4100"},
            {"ListID": COGS, "Name": "Cost of Goods Sold", "AccountType": "CostOfGoodsSold",
             "AccountNumber": "5000", "SpecialAccountType": "CostOfGoodsSold"},
            {"ListID": "70000-1600000000", "Name": "Purchases", "AccountType": "Expense",
             "AccountNumber": "6100"},
            {"ListID": ASSET, "Name": "Inventory Asset", "AccountType": "OtherCurrentAsset",
             "AccountNumber": "1120", "SpecialAccountType": "InventoryAssets"},
            {"ListID": "A0000-1600000000", "Name": "Accounts Receivable", "AccountType": "AccountsReceivable",
             "AccountNumber": "1200", "SpecialAccountType": "AccountsReceivable"},
            {"ListID": "F0000-1600000000", "Name": "Undeposited Funds", "AccountType": "OtherCurrentAsset",
             "AccountNumber": "1499", "SpecialAccountType": "UndepositedFunds"},
            {"ListID": "80000-1600000000", "Name": "Checking", "AccountType": "Bank",
             "AccountNumber": "1000"},
            {"ListID": "90000-1600000000", "Name": "Sales Tax Payable", "AccountType": "OtherCurrentLiability",
             "AccountNumber": "2200", "SpecialAccountType": "SalesTaxPayable"},
        ],
        "sales_tax_codes": [
            {"ListID": TAX, "Name": "Tax", "IsTaxable": "true", "Desc": "Taxable Sales"},
            {"ListID": NON, "Name": "Non", "IsTaxable": "false", "Desc": "Non-Taxable Sales"},
        ],
        "terms": [
            {"ListID": "B0000-1600000000", "_kind": "StandardTerms", "Name": "Net 30", "StdDueDays": "30",
             "StdDiscountDays": "0", "DiscountPct": "0.00"},
            {"ListID": "C0000-1600000000", "_kind": "StandardTerms", "Name": "Due on receipt",
             "StdDueDays": "0", "StdDiscountDays": "0", "DiscountPct": "0.00"},
        ],
        "payment_methods": [
            {"ListID": "E0000-1600000000", "Name": "Visa"},
            {"ListID": "100000-1600000000", "Name": "Check"},
            {"ListID": "110000-1600000000", "Name": "Cash"},
        ],
        "ship_methods": [{"ListID": "D0000-1600000000", "Name": "UPS Ground"}],
        "items": [
            {"ListID": "80000101-1700000000", "_kind": "ItemOtherCharge", "Name": "kx-shipping",
             "SalesTaxCodeRef": ref(NON),
             "SalesOrPurchase": {"Desc": "Shipping", "Price": "0.00", "AccountRef": ref(INCOME)}},
            {"ListID": "80000102-1700000000", "_kind": "ItemOtherCharge", "Name": "kx-other",
             "SalesTaxCodeRef": ref(NON),
             "SalesOrPurchase": {"Desc": "Miscellaneous", "Price": "0.00", "AccountRef": ref(INCOME)}},
            {"ListID": "80000103-1700000000", "_kind": "ItemSalesTax", "Name": "kx-tax-invoice",
             "ItemDesc": "Sales Tax", "TaxRate": "0.00"},
            {"ListID": "80000104-1700000000", "_kind": "ItemSalesTax", "Name": "kx-tax-item",
             "ItemDesc": "Sales Tax", "TaxRate": "0.00"},
            inventory("80000111-1700000000", "CHISEL-SET", "Chisel Set", 49.00, 21.50, 12),
            inventory("80000112-1700000000", "MALLET", "Beech Mallet", 18.75, 7.00, 20),
            {"ListID": "80000113-1700000000", "_kind": "ItemNonInventory", "Name": "WOOD-GLUE",
             "SalesTaxCodeRef": ref(TAX),
             "SalesOrPurchase": {"Desc": "Wood Glue 250 ml", "Price": "7.25", "AccountRef": ref(INCOME)}},
            {"ListID": "80000114-1700000000", "_kind": "ItemGroup", "Name": "GIFT-SET",
             "ItemDesc": "Gift set: chisels and a mallet", "IsPrintItemsInGroup": "false",
             "ItemGroupLine": [{"ItemRef": ref("80000111-1700000000"), "Quantity": "1"},
                               {"ItemRef": ref("80000112-1700000000"), "Quantity": "1"}]},
            {"ListID": "80000115-1700000000", "_kind": "ItemInventoryAssembly", "Name": "BENCH-KIT",
             "SalesTaxCodeRef": ref(TAX), "SalesDesc": "Workbench starter kit", "SalesPrice": "52.00",
             "IncomeAccountRef": ref(INCOME), "PurchaseCost": "20.00", "COGSAccountRef": ref(COGS),
             "AssetAccountRef": ref(ASSET), "QuantityOnHand": "4",
             "ItemInventoryAssemblyLine": [{"ItemInventoryRef": ref("80000112-1700000000"), "Quantity": "2"},
                                           {"ItemInventoryRef": ref("80000113-1700000000"), "Quantity": "1"}]},
        ],
        "customers": [
            {"ListID": "80000201-1700000000", "Name": "Hollis Carpentry", "CompanyName": "Hollis Carpentry",
             "FirstName": "Jon", "LastName": "Hollis", "Email": "jon@hollis.example",
             "BillAddress": {"Addr1": "Jon Hollis", "Addr2": "7 Dock Road", "City": "Astoria", "State": "OR",
                             "PostalCode": "97103", "Country": "US"}},
            {"ListID": "80000202-1700000000", "Name": "Greta M\u00fcller", "FirstName": "Greta",
             "LastName": "M\u00fcller", "Email": "greta@example.com",
             "BillAddress": {"Addr1": "Greta M\u00fcller", "Addr2": "3 Birch Lane", "City": "Salem", "State": "OR",
                             "PostalCode": "97301", "Country": "US"}},
        ],
        # Customers share their name space with these three lists.
        "vendors": [
            {"ListID": "80000301-1700000000", "Name": "Cascade Timber Supply", "CompanyName": "Cascade Timber Supply"},
            {"ListID": "80000302-1700000000", "Name": "Oregon Dept. of Revenue"},
        ],
        "employees": [
            {"ListID": "80000303-1700000000", "Name": "Nora Whitfield", "FirstName": "Nora", "LastName": "Whitfield"},
        ],
        "other_names": [{"ListID": "80000304-1700000000", "Name": "Petty Cash"}],
        "invoices": [], "sales_receipts": [], "sales_orders": [],
        "data_ext_defs": [],
        "subscriptions": [], "faults": [],
    }


def write(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    write(STORE_FILE, store())
    write(COMPANY_FILE, company())
    print(STORE_FILE)
    print(COMPANY_FILE)
