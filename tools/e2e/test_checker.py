"""The scenario checker's judgement on small hand-made states."""

import copy
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checker  # noqa: E402

SYNC = "SyncID-ABCDEFGHIJKLMNOPQRSTUVWX"


def ext(value):
    return [{"OwnerID": "0", "DataExtName": SYNC, "DataExtValue": str(value)}]


def states():
    """One linked product, one linked customer and one order made into a
    sales receipt, all as the settings ask."""
    store = {"stores": [{
        "products": [{"id": 1, "code": "TEA-1", "name": "Sencha", "price": 9.5, "active": 1, "qb_listid": "I1",
                      "inventory_stock": 4, "deleted": 0}],
        "customers": [{"id": 7, "login": "ann", "ship_phone": "503", "pw_email": "a@x", "ship_fname": "Ann",
                       "ship_lname": "Lee", "qb_listid": "C1", "deleted": 0}],
        "orders": [{"id": 11, "pay_method": "Visa", "cust_id": 7, "total": 21.0, "ship_fname": "Ann",
                    "ship_lname": "Lee", "items": [{"product_id": 1, "code": "TEA-1", "price": 9.5, "quantity": 2,
                                                    "options": []}]}]}]}
    company = {
        "items": [{"ListID": "I1", "_kind": "ItemInventory", "Name": "TEA-1", "SalesDesc": "Sencha",
                   "SalesPrice": "9.50", "QuantityOnHand": "4", "DataExtRet": ext(1)}],
        "customers": [{"ListID": "C1", "Name": "ann", "Phone": "503", "Email": "a@x", "FirstName": "Ann",
                       "LastName": "Lee", "DataExtRet": ext(7)}],
        "sales_receipts": [{"RefNumber": "kx-11", "CustomerRef": {"ListID": "C1"}, "TotalAmount": "21.00",
                            "DataExtRet": ext(11),
                            "_lines": [["SalesReceiptLineRet", {"ItemRef": {"ListID": "I1", "FullName": "TEA-1"},
                                                                "Quantity": "2", "Amount": "19.00"}],
                                       ["SalesReceiptLineRet", {"ItemRef": {"FullName": "kx-shipping"},
                                                                "Amount": "2.00"}]]}],
        "invoices": [], "sales_orders": []}
    return company, store


def judge(change=None, applied=(), profile=None, exit_code=0):
    company, store = states()
    before = {"company": copy.deepcopy(company), "store": copy.deepcopy(store), "last_order": 10}
    if change:
        change(company, store["stores"][0])
    after = {"company": company, "store": store, "last_order": 11}
    scenario = {"name": "t", "profile": profile or {}, "notes": {}}
    found = checker.Checker(scenario, SYNC[len("SyncID-"):]).check_run(
        1, before, after, list(applied), "", exit_code, [], [])
    return sorted(f.key for f in found)


class Judgement(unittest.TestCase):
    def test_a_run_as_the_settings_ask_has_no_finding(self):
        self.assertEqual(judge(), [])

    def test_each_fault_is_named_by_its_record(self):
        def wrong_document(company, shop):
            company["invoices"] = company.pop("sales_receipts")
        def doubled(company, shop):
            company["sales_receipts"].append(copy.deepcopy(company["sales_receipts"][0]))
        def bundle_amount(company, shop):
            company["sales_receipts"][0]["_lines"][0][1]["Amount"] = "23.00"
            company["sales_receipts"][0]["TotalAmount"] = "25.00"
        def merged(company, shop):
            shop["products"].append(dict(shop["products"][0], id=2, code="tea-1"))
        def erased(company, shop):
            shop["products"][0]["name"] = ""
            company["items"][0]["SalesDesc"] = ""
        def stock(company, shop):
            company["items"][0]["QuantityOnHand"] = "6"
        def renamed(company, shop):
            company["customers"][0]["Name"] = "ann 001"
        cases = [
            (wrong_document, ["t/1/order-document/11"]),
            (doubled, ["t/1/order-duplicated/11"]),
            (bundle_amount, ["t/1/order-line-amount/11.1", "t/1/order-total/11"]),
            (merged, ["t/1/product-link-back/tea-1", "t/1/product-merged/TEA-1"]),
            # A value filled on both sides ends empty on both.
            (erased, ["t/1/erased/item:TEA-1.desc", "t/1/erased/product:TEA-1.name", "t/1/value-blanked/TEA-1"]),
            (stock, ["t/1/stock/TEA-1"]),
            (renamed, ["t/1/renamed/ann"]),
        ]
        for change, keys in cases:
            with self.subTest(change.__name__):
                self.assertEqual(judge(change), keys)

    def test_product_lines_add_up_to_what_the_store_charged_for_them(self):
        # 1 x 2.125 with 2.00 shipping, which the store rounds half to even:
        # 4.12, so 2.12 for the product line (a cent off its own rounding).
        def lines(amount, total):
            def change(company, shop):
                order = shop["orders"][0]
                order.update(total=4.12, charges=[{"type": "SHIPPING", "amount": 2.0}])
                order["items"][0].update(price=2.125, quantity=1)
                receipt = company["sales_receipts"][0]
                receipt["_lines"][0][1].update(Quantity="1", Amount=amount)
                receipt["TotalAmount"] = total
            return change
        cases = [
            ("2.12", "4.12", []),
            ("2.13", "4.13", ["t/1/order-line-amount/11", "t/1/order-total/11"]),
            ("2.10", "4.10", ["t/1/order-line-amount/11", "t/1/order-line-amount/11.1", "t/1/order-total/11"]),
        ]
        for amount, total, keys in cases:
            with self.subTest(amount):
                self.assertEqual(judge(lines(amount, total)), keys)

    def test_edits_follow_the_direction_and_the_conflict_rule(self):
        def prices(store_price, qb_price):
            def change(company, shop):
                shop["products"][0]["price"] = store_price
                company["items"][0]["SalesPrice"] = "%.2f" % qb_price
            return change
        both = [("store", "product", "TEA-1", "price", 11.0), ("qb", "item", "TEA-1", "price", 12.0)]
        store_only = both[:1]
        cases = [
            # (direction, QuickBooks wins, edits, store after, QuickBooks after, finding)
            (0, False, both, 11.0, 11.0, False),
            (0, True, both, 12.0, 12.0, False),
            (0, True, both, 11.0, 11.0, True),
            (1, True, both, 11.0, 11.0, False),
            (2, False, both, 11.0, 12.0, False),
            (2, False, store_only, 11.0, 9.5, False),
            (1, False, store_only, 11.0, 9.5, True),
        ]
        for direction, qb_wins, applied, s, q, finding in cases:
            with self.subTest(direction=direction, qb_wins=qb_wins, edits=len(applied), store=s, qb=q):
                keys = judge(prices(s, q), applied, {"Product Sync Direction": direction,
                                                     "Product Sync Resolution": int(qb_wins)})
                self.assertEqual(keys != [], finding, keys)

    def test_what_quickbooks_limits_is_not_a_difference(self):
        def outside_code_page(company, shop):
            shop["customers"][0]["ship_lname"] = "W\u0105s"
            company["customers"][0]["LastName"] = "W?s"
        self.assertEqual(judge(outside_code_page), [])

        def nearest_letter(company, shop):  # Windows' conversion, under Wine
            shop["customers"][0]["ship_lname"] = "W\u0105s"
            company["customers"][0]["LastName"] = "Was"
        self.assertEqual(judge(nearest_letter), [])

        def bundle_adjusted(company, shop):
            lines = company["sales_receipts"][0]["_lines"]
            lines[0][1]["Amount"] = "23.00"
            lines.insert(1, ["SalesReceiptLineRet", {"ItemRef": {"FullName": "kx-other"}, "Amount": "-4.00",
                                                     "Desc": "Bundle price adjustment: Sencha"}])
        self.assertEqual(judge(bundle_adjusted), [])
        long_name = "Maximiliane-Josephine Wittelsbach-Hohenzollern"
        self.assertTrue(checker.Checker.customer_name_fits(long_name[:41], long_name, None))
        self.assertTrue(checker.Checker.customer_name_fits(long_name[:30] + " 002", long_name, None))
        self.assertFalse(checker.Checker.customer_name_fits(long_name[:40], long_name, None))

    def test_a_failed_run_is_judged_by_what_it_wrote(self):
        def unlinked(company, shop):
            shop["products"][0]["qb_listid"] = ""
            company["items"][0]["DataExtRet"] = []
        self.assertEqual(judge(unlinked, exit_code=1), ["t/1/run-failed/exit"])
        self.assertIn("t/1/product-unlinked/TEA-1", judge(unlinked))


PLACE = {"city": "Astoria", "state": "OR", "zip": "97101", "cntry": "US"}
QB_PLACE = {"City": "Astoria", "State": "OR", "PostalCode": "97101", "Country": "US"}
STREET = {"Addr1": "Jon Hollis", "Addr2": "11 Main Street"}


def first_link():
    """Before a shop's first run: the store's customer hollis and product
    CHISEL-SET, and a QuickBooks customer and item of their name, none of
    them linked. The QuickBooks customer has no phone and its addresses hold
    only a name and a street; the item sells at 9.00 against the store's
    12.00, has a cost where the store's is 0.00, and no ReorderPoint
    against the store's reorder point 3."""
    customer = {"id": 7, "login": "hollis", "pw_email": "jon@hollis.example", "ship_fname": "Jon",
                "ship_lname": "Hollis", "ship_phone": "503-555-0101", "qb_listid": "", "deleted": 0}
    for side in ("ship_", "bill_"):
        customer.update({side + field: value for field, value in PLACE.items()})
    store = {"stores": [{
        "products": [{"id": 1, "code": "CHISEL-SET", "name": "Chisel Set", "price": 12.0, "cost": 0.0, "active": 1,
                      "qb_listid": "", "inventory_stock": 4, "inventory_low": 3, "deleted": 0}],
        "customers": [customer], "orders": []}]}
    company = {
        "items": [{"ListID": "I1", "_kind": "ItemInventory", "Name": "CHISEL-SET", "SalesDesc": "Chisel Set",
                   "SalesPrice": "9.00", "PurchaseCost": "4.00", "QuantityOnHand": "4"}],
        "customers": [{"ListID": "C1", "Name": "hollis", "FirstName": "Jon", "LastName": "Hollis",
                       "Email": "jon@hollis.example", "BillAddress": dict(STREET), "ShipAddress": dict(STREET)}],
        "invoices": [], "sales_receipts": [], "sales_orders": []}
    return company, store


def as_the_first_link_asks(company, shop):
    """QuickBooks wins: its price and cost; the store's phone, places and
    reorder point copied across."""
    product, customer = shop["products"][0], shop["customers"][0]
    item, qb_customer = company["items"][0], company["customers"][0]
    product.update(qb_listid="I1", price=9.0, cost=4.0)
    item.update(DataExtRet=ext(1), ReorderPoint="3")
    customer["qb_listid"] = "C1"
    qb_customer.update(DataExtRet=ext(7), Phone="503-555-0101")
    for block in ("BillAddress", "ShipAddress"):
        qb_customer[block].update(QB_PLACE)


QB_WINS = {"Product Sync Direction": 0, "Product Sync Resolution": 1,
           "Customer Sync Direction": 0, "Customer Sync Resolution": 1}


def judge_first_link(before=None, change=None, applied=(), profile=QB_WINS):
    """The findings (key, detail) of the first run: before changes the state
    before it, change the result the first link asks."""
    company, store = first_link()
    if before:
        before(company, store["stores"][0])
    states = {"before": {"company": copy.deepcopy(company), "store": copy.deepcopy(store), "last_order": 0}}
    as_the_first_link_asks(company, store["stores"][0])
    if change:
        change(company, store["stores"][0])
    states["after"] = {"company": company, "store": store, "last_order": 0}
    scenario = {"name": "t", "profile": profile, "notes": {}, "checks": ["first-link", "value-blanked"]}
    found = checker.Checker(scenario, SYNC[len("SyncID-"):]).check_run(
        1, states["before"], states["after"], list(applied), "", 0, [], [])
    return sorted((f.key, f.detail) for f in found)


class FirstLink(unittest.TestCase):
    def test_a_first_link_as_the_rule_asks_has_no_finding(self):
        self.assertEqual(judge_first_link(), [])

    def test_a_value_filled_before_never_ends_empty_on_both_sides(self):
        places = ["%s_%s" % (side, field) for side in ("ship", "bill") for field in ("city", "state", "zip", "country")]

        def lost(company, shop):  # the store takes QuickBooks' empty values
            shop["customers"][0]["ship_phone"] = ""
            for side in ("ship_", "bill_"):
                shop["customers"][0].update({side + field: "" for field in PLACE})
            for block in ("BillAddress", "ShipAddress"):
                company["customers"][0][block] = dict(STREET)
            del company["customers"][0]["Phone"]
            shop["products"][0]["inventory_low"] = 0
            company["items"][0]["ReorderPoint"] = "0"

        def no_price(company, shop):  # 0.00 is no price
            shop["products"][0]["price"] = 0.0
            company["items"][0]["SalesPrice"] = "0.00"

        def no_phone(company, shop):
            shop["customers"][0]["ship_phone"] = ""
            company["customers"][0].pop("Phone", None)

        emptied = [("store", "customer", "hollis", "phone", "")]
        cases = [
            # (name, before, after, edits, {record: the fields reported})
            ("lost", None, lost, (), {"hollis": ["phone"] + places, "CHISEL-SET": ["reorder"]}),
            ("no price", None, no_price, (), {"CHISEL-SET": ["price"]}),
            ("emptied by an edit", None, no_phone, emptied, {}),
            ("empty on both sides before", no_phone, no_phone, (), {}),
        ]
        for name, before, after, applied, wanted in cases:
            with self.subTest(name):
                found = {key.split("/")[-1]: re.findall(r"(?:^|; |: )(\w+) \(", detail)
                         for key, detail in judge_first_link(before, after, applied)
                         if "/value-blanked/" in key}
                self.assertEqual(found, wanted)

    def test_a_value_of_one_side_is_copied_across_and_the_conflict_rule_decides_between_two(self):
        def values(price=9.0, qb_price="9.00", cost=4.0, qb_cost="4.00", phone="503-555-0101",
                   qb_phone="503-555-0101", low=3, reorder="3"):
            def change(company, shop):
                shop["products"][0].update(price=price, cost=cost, inventory_low=low)
                shop["customers"][0]["ship_phone"] = phone
                item, customer = company["items"][0], company["customers"][0]
                for record, field, value in ((item, "SalesPrice", qb_price), (item, "PurchaseCost", qb_cost),
                                             (item, "ReorderPoint", reorder), (customer, "Phone", qb_phone)):
                    if value is None:
                        record.pop(field, None)
                    else:
                        record[field] = value
            return change
        store_wins = dict(QB_WINS, **{"Product Sync Resolution": 0})
        cases = [
            # (name, after, profile, the fields reported)
            ("QuickBooks' price wins", values(), QB_WINS, []),
            ("the store's price stays", values(price=12.0, qb_price="12.00"), QB_WINS, ["product-field-price"]),
            ("the store wins", values(price=12.0, qb_price="12.00"), store_wins, []),
            ("QuickBooks' cost is not copied", values(cost=0.0), QB_WINS, ["product-field-cost"]),
            ("the store's phone is not copied", values(qb_phone=None), QB_WINS, ["customer-field-phone"]),
            ("the store's reorder point is not copied", values(reorder=None), QB_WINS, ["product-field-reorder"]),
            ("an absent ReorderPoint taken for 0", values(low=0, reorder="0"), QB_WINS,
             ["product-field-reorder", "value-blanked"]),
        ]
        for name, after, profile, kinds in cases:
            with self.subTest(name):
                found = judge_first_link(change=after, profile=profile)
                self.assertEqual(sorted({key.split("/")[2] for key, _ in found}), kinds, found)


LONG = "BAK-GIFT-HAMPER-SEASONAL-SELECTION-LARGE"


def two_stores():
    """Two stores on one company, as the settings ask: one person (login
    b.ivan6) and one product (a code QuickBooks cuts) are one QuickBooks
    record linked from both stores; store B also holds a record made for
    store A's customer ann.lee (under a login of its own) and a deleted
    record of b.ivan6; codes that meet in the 31-character cut are two
    products of store A with two items."""
    def links(**stores):
        return [{"DataExtName": "SyncID-" + store, "DataExtValue": str(value)} for store, value in stores.items()]
    red, blue = LONG[:31] + "-RED", LONG[:31] + "-BLUE"
    store = {"stores": [
        {"code": "A", "products": [{"id": 1, "code": LONG, "qb_listid": "I1"}, {"id": 2, "code": red, "qb_listid": "I2"},
                                   {"id": 3, "code": blue, "qb_listid": "I3"}],
         "customers": [{"id": 1, "login": "b.ivan6", "qb_listid": "C1"}, {"id": 2, "login": "ann.lee", "qb_listid": "C2"}]},
        {"code": "B", "products": [{"id": 5, "code": LONG, "qb_listid": "I1"}],
         "customers": [{"id": 7, "login": "b.ivan6", "qb_listid": "C1"},
                       {"id": 8, "login": "ann.lee@example.com", "qb_listid": "C2"},
                       {"id": 9, "login": "b.ivan6", "qb_listid": "", "deleted": 1}]}]}
    company = {"items": [{"ListID": "I1", "_kind": "ItemNonInventory", "Name": LONG[:31], "DataExtRet": links(A=1, B=5)},
                         {"ListID": "I2", "_kind": "ItemNonInventory", "Name": LONG[:27] + " 001",
                          "DataExtRet": links(A=2)},
                         {"ListID": "I3", "_kind": "ItemNonInventory", "Name": LONG[:27] + " 002",
                          "DataExtRet": links(A=3)}],
               "customers": [{"ListID": "C1", "Name": "b.ivan6", "DataExtRet": links(A=1, B=7)},
                             {"ListID": "C2", "Name": "ann.lee", "DataExtRet": links(A=2, B=8)}]}
    return company, store


def judge_two(change=None):
    company, store = two_stores()
    if change:
        change(company, store["stores"][1])
    found = checker.SharedCompany({"name": "t"}, [(0, "SyncID-A"), (1, "SyncID-B")]).check_run(
        1, {"company": company, "store": store})
    return sorted(f.key for f in found)


class SharedCompany(unittest.TestCase):
    def test_one_person_and_one_product_are_one_record_on_each_side(self):
        self.assertEqual(judge_two(), [])

        def made_again(company, b):
            # Store B's run made a store customer for A's QuickBooks customer
            # and sent its own b.ivan6 as "b.ivan6 001"; the same for the
            # product of the long code.
            b["customers"][0]["qb_listid"] = "C9"
            b["customers"].append({"id": 10, "login": "b.ivan6@example.com", "qb_listid": "C1"})
            company["customers"][0]["DataExtRet"][1]["DataExtValue"] = "10"
            company["customers"].append({"ListID": "C9", "Name": "b.ivan6 001",
                                         "DataExtRet": [{"DataExtName": "SyncID-B", "DataExtValue": "7"}]})
            b["products"][0]["qb_listid"] = "I9"
            b["products"].append({"id": 6, "code": LONG[:31], "qb_listid": "I1"})
            company["items"][0]["DataExtRet"][1]["DataExtValue"] = "6"
            company["items"].append({"ListID": "I9", "_kind": "ItemNonInventory", "Name": LONG[:27] + " 003",
                                     "DataExtRet": [{"DataExtName": "SyncID-B", "DataExtValue": "5"}]})

        def made_in_the_store_only(company, b):
            # Customers going QuickBooks to store: B's own b.ivan6 stays
            # unlinked beside the customer made for A's.
            b["customers"][0]["qb_listid"] = ""
            b["customers"].append({"id": 10, "login": "", "qb_listid": "C1"})
            company["customers"][0]["DataExtRet"][1]["DataExtValue"] = "10"

        cases = [
            (made_again, ["t/1/person-duplicated/b.ivan6", "t/1/product-duplicated/" + LONG]),
            (made_in_the_store_only, ["t/1/person-duplicated/b.ivan6"]),
        ]
        for change, keys in cases:
            with self.subTest(change.__name__):
                self.assertEqual(judge_two(change), keys)


class WrittenRound(unittest.TestCase):
    """The scenarios' round of store edits to what the run before wrote."""

    def test_it_edits_a_written_product_a_created_one_and_a_written_customer_and_leaves_later_edits_alone(self):
        import run_scenarios

        def item(list_id, sequence, kind="ItemInventory"):
            return {"ListID": list_id, "Name": list_id, "_kind": kind, "EditSequence": sequence}

        def product(pid, code, list_id, price=12.0):
            return {"id": pid, "code": code, "qb_listid": list_id, "price": price}

        def customer(cid, login, list_id):
            return {"id": cid, "login": login, "qb_listid": list_id, "ship_phone": "503-555-0100"}

        before = {"company": {"items": [item("A", "1"), item("B", "1"), item("C", "1"), item("G", "1", "ItemGroup")],
                              "customers": [{"ListID": "Q1", "EditSequence": "1"},
                                            {"ListID": "Q2", "EditSequence": "1"}]},
                  "store": {"stores": [{"products": [product(1, "A", "A"), product(2, "B", "B"),
                                                     product(3, "C", "C"), product(4, "G", "G")],
                                        "customers": []}]}}
        after = {"company": {"items": [item("A", "2"), item("B", "1"), item("C", "2"), item("G", "2", "ItemGroup"),
                                       item("N", "3")],
                             "customers": [{"ListID": "Q1", "EditSequence": "1"},
                                           {"ListID": "Q2", "EditSequence": "2"}]},
                 "store": {"stores": [{"products": [product(1, "A", "A"), product(2, "B", "B"),
                                                    product(3, "C", "C"), product(4, "G", "G"),
                                                    product(5, "N", "N", 7.5)],
                                       "customers": [customer(1, "ann", "Q1"), customer(2, "bob", "Q2")]}]}}
        later = [{"edits": {"store": [{"op": "set", "kind": "product", "key": "a", "field": "price", "value": 1}]}}]
        edits, reasons, missing = run_scenarios.written_round(before, after, later, {})
        # A: written but edited later; B: untouched; G: a group has no price
        # of its own; N: made by the run.
        self.assertEqual([("product", "C", 13.0), ("product", "N", 8.5), ("customer", "bob", "971-555-0002")],
                         [(e["kind"], e["key"], e["value"]) for e in edits["store"]], reasons)
        self.assertEqual([], missing)
        edits, reasons, missing = run_scenarios.written_round(before, after, later, {"Customer Sync Direction": 3})
        self.assertEqual(["C", "N"], [e["key"] for e in edits["store"]], reasons)
        self.assertEqual([], missing)


if __name__ == "__main__":
    unittest.main()
