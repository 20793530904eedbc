"""The fault suite's own reading of what a run left: a Wine prefix's
registry file, the crash kind's points, the names of the requests points
hit, profiles and conflict rules, which edits a profile sends and the
bookkeeper's edits while a run works."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faults  # noqa: E402

# As Wine writes user.reg: doubled backslashes in key names, \x escapes
# (four digits when a hex digit follows), hex data over several lines.
USER_REG = r'''WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\Vant\\Vant Tandrel] 1797140755
#time=1dd8ac538b6c38c
"Last Customer"="M\xe1ire N\xed Bhriain"
"Last Product"="Caf\x00e9 au lait \"noir\" C:\\tmp"
"Order Total"=dword:000274aa
"Orders Downloaded"=dword:0000000a

[Software\\Vant\\Vant Tandrel\\{F2399886-7992-4eb0-B358-B74BFE4C5130}] 1797140756
"Last Order"=dword:000003f2
"Last Synchronization"="2026-12-13T05:45:56"
"Merchant Password"=hex:01,00,00,00,57,69,\
  6e,65
@="default"
"Log File"=str(2):"C:\\tandrel-e2e\\sync.log"

[Software\\Vant\\Vant Tandrel\\{F2399886-7992-4eb0-B358-B74BFE4C5130}\\Field Mappings\\Customers] 1797140751
"000"="login,name,288"
'''


class WineRegistry(unittest.TestCase):
    def test_values_read_as_the_native_file_reads_them(self):
        keys = faults.parse_wine_registry(USER_REG)
        program = keys["Software\\Vant\\Vant Tandrel"]
        self.assertEqual("M\u00e1ire N\u00ed Bhriain", program["Last Customer"])
        self.assertEqual('Caf\u00e9 au lait "noir" C:\\tmp', program["Last Product"])
        self.assertEqual(160938, program["Order Total"])
        self.assertEqual(10, program["Orders Downloaded"])
        store = keys["Software\\Vant\\Vant Tandrel\\{F2399886-7992-4eb0-B358-B74BFE4C5130}"]
        self.assertEqual(1010, store["Last Order"])
        self.assertEqual("2026-12-13T05:45:56", store["Last Synchronization"])
        self.assertEqual("0100000057696e65", store["Merchant Password"])
        self.assertEqual("default", store[""])
        self.assertEqual("C:\\tandrel-e2e\\sync.log", store["Log File"])

    def test_the_profile_summary_and_settings_come_from_it(self):
        keys = faults.parse_wine_registry(USER_REG)
        summary = faults.profile_summary(keys, since=faults.e2e.stamp_seconds("2026-12-13T05:45:00"))
        self.assertEqual({"program\\Order Total": 160938, "program\\Orders Downloaded": 10,
                          "profile\\Last Order": 1010, "profile\\Last Synchronization": "set", "profile\\": "default",
                          "profile\\Field Mappings\\Customers\\000": "login,name,288"}, summary)
        profile, mappings = faults.profile_settings(keys)
        self.assertEqual(1010, profile["Last Order"])
        self.assertEqual({"000": "login,name,288"}, mappings["Customers"])


class Stamps(unittest.TestCase):
    def test_a_stamp_counts_as_set_by_the_last_run_by_the_instant_it_names(self):
        key = "Software\\Vant\\Vant Tandrel\\{F2399886-7992-4eb0-B358-B74BFE4C5130}"
        # (stamp, the last run's start, whether that run set the stamp)
        cases = [
            # The night the clocks go back: a run stamped 01:50 EDT, the
            # next run begun at 01:10 EST, twenty minutes later.
            ("2026-11-01T01:50:00-04:00", "2026-11-01T01:10:00-05:00", False),
            ("2026-11-01T01:10:00-05:00", "2026-11-01T01:10:00-05:00", True),
            # An ordinary night.
            ("2026-10-25T01:50:00-04:00", "2026-10-25T02:10:00-04:00", False),
            ("2026-10-25T02:10:01-04:00", "2026-10-25T02:10:00-04:00", True),
            # Another zone, and an older copy's stamp (local time).
            ("2026-10-25T06:10:00Z", "2026-10-25T02:10:00-04:00", True),
            ("2026-12-13T05:45:56", "2026-12-13T05:45:56", True),
            ("2026-12-13T05:45:55", "2026-12-13T05:45:56", False),
            ("not a time", "2026-12-13T05:45:56", False),
        ]
        for stamp, since, set_by_it in cases:
            with self.subTest(stamp=stamp, since=since):
                summary = faults.profile_summary({key: {"Last Synchronization": stamp}},
                                                 since=faults.e2e.stamp_seconds(since))
                self.assertEqual("set" if set_by_it else "not set by the last run",
                                 summary["profile\\Last Synchronization"])


def _hex(text):
    return text.encode("cp1252").hex() or "-"


class NativeRegistryFile(unittest.TestCase):
    """The native driver's file: a snapshot, then one journal line per change."""
    STORE = "Software\\Vant\\Vant Tandrel\\{X}"
    SNAPSHOT = ("[Software]\n[Software\\Vant]\n[Software\\Vant\\Vant Tandrel]\n4 %s 0a000000\n[%s]\n"
                "4 %s f2030000\n1 %s %s\n" % (_hex("Orders Downloaded"), STORE, _hex("Last Order"),
                                                _hex("Last Synchronization"), _hex("2026-12-13T05:45:56\0")))

    def journal(self, *changes):
        out = ""
        for change in changes:
            op, path = change[0], _hex(change[1])
            if op == "=":
                out += "= %s %d %s %s\n" % (path, change[2], _hex(change[3]), change[4])
            elif op == "-":
                out += "- %s %s\n" % (path, _hex(change[2]))
            else:
                out += "%s %s\n" % (op, path)
        return out

    def read(self, text):
        path = os.path.join(self.tmp, "registry.txt")
        with open(path, "wb") as f:
            f.write(text.encode("ascii"))
        return faults.read_registry(path)

    def setUp(self):
        import tempfile
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        import shutil
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_each_change_reads_as_the_registry_holds_it(self):
        store, program = self.STORE, "Software\\Vant\\Vant Tandrel"
        writes = store + "\\Agreed Values"
        cases = [
            ("the snapshot alone", [], store, {"Last Order": 1010, "Last Synchronization": "2026-12-13T05:45:56"}),
            ("a value set", [("=", store, 4, "Orders Downloaded", "03000000")], store,
             {"Last Order": 1010, "Last Synchronization": "2026-12-13T05:45:56", "Orders Downloaded": 3}),
            ("a value overwritten, in another case", [("=", store.upper(), 4, "LAST ORDER", "f3030000")], store,
             {"Last Order": 1011, "Last Synchronization": "2026-12-13T05:45:56"}),
            ("a value deleted", [("-", store, "last synchronization")], store, {"Last Order": 1010}),
            ("a value deleted that was set in the journal",
             [("=", writes, 1, "80000001", _hex("7,,\0")), ("-", writes, "80000001")], writes, {}),
            ("a key created", [("+", store + "\\Field Mappings")], store + "\\Field Mappings", {}),
            ("a key deleted with its subkeys", [("=", writes, 1, "80000001", _hex("7,,\0")), ("!", store)], store,
             None),
            ("a subkey gone with its key", [("=", writes, 1, "80000001", _hex("7,,\0")), ("!", store)], writes,
             None),
            ("its parent kept", [("!", store)], program, {"Orders Downloaded": 10}),
            ("a key made again after its deletion", [("!", store), ("=", store, 4, "Last Order", "01000000")],
             store, {"Last Order": 1}),
            ("a value under a key new in the journal", [("=", writes, 1, "80000001", _hex("7,2026-12-13,\0"))],
             writes, {"80000001": "7,2026-12-13,"}),
        ]
        for what, changes, key, expected in cases:
            keys = self.read(self.SNAPSHOT + self.journal(*changes))
            self.assertEqual(expected, keys.get(key), what)

    def test_a_last_line_cut_by_a_kill_is_no_change(self):
        change = self.journal(("=", self.STORE, 4, "Last Order", "f3030000"))
        for cut in range(len(change)):
            keys = self.read(self.SNAPSHOT + change[:cut])
            self.assertEqual(1010, keys[self.STORE]["Last Order"], "cut at %d" % cut)
        self.assertEqual(1011, self.read(self.SNAPSHOT + change)[self.STORE]["Last Order"])

    def test_a_missing_file_is_an_empty_registry(self):
        self.assertEqual({}, faults.read_registry(os.path.join(self.tmp, "none.txt")))


class CrashPoints(unittest.TestCase):
    def test_every_request_is_killed_before_and_after(self):
        cases = [(1, (1, "before")), (2, (1, "after")), (25, (13, "before")), (26, (13, "after"))]
        for k, moment in cases:
            self.assertEqual(moment, faults.crash_moment(k), k)
        base = {"calls": [{}] * 53, "requests": [{}] * 20}
        self.assertEqual(106, faults.range_of(base, "qb", "crash"))
        self.assertEqual(40, faults.range_of(base, "store", "crash"))
        self.assertEqual(20, faults.range_of(base, "store", "http500"))

    def test_landmarks_kill_right_after_the_first_add_and_each_change_list(self):
        def call(body):
            return {"op": "ProcessRequest", "args": ["ticket", "<QBXML><QBXMLMsgsRq>%s</QBXMLMsgsRq></QBXML>" % body]}
        base = {"calls": [{"op": "BeginSession"}, call("<DataExtAddRq>"), call("<ItemQueryRq>"),
                          call("<CustomerAddRq>"), call("<InvoiceAddRq>")],
                "requests": [{"action": "ORDS"}, {"action": "PRDS"}, {"action": "PSYC"}, {"action": "CSTS"}]}
        self.assertEqual([("qb", 8), ("store", 4), ("store", 8)], faults.landmarks(base))


def process(*bodies):
    return {"op": "ProcessRequest", "args": ["ticket", "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRq onError=\"stopOnError\">"
                                             "%s</QBXMLMsgsRq></QBXML>" % "".join(bodies)]}


def link(owner, name, value, object_ref="<TxnID>1A-1</TxnID>"):
    kind = "TxnDataExtType" if owner in ("Invoice", "SalesReceipt", "SalesOrder") else "ListDataExtType"
    return ("<DataExtAddRq><DataExtAdd><OwnerID>0</OwnerID><DataExtName>%s-vxHyS3KvSga+Rd6w==</DataExtName>"
            "<%s>%s</%s>%s<DataExtValue>%s</DataExtValue></DataExtAdd></DataExtAddRq>"
            % (name, kind, owner, kind, object_ref, value))


class PointsByWhatTheyHit(unittest.TestCase):
    """A point's name must not move when another profile or engine makes
    more or fewer requests before it, and must tell apart the requests a
    known point is about."""

    def test_a_call_is_named_by_its_requests_and_what_they_are_about(self):
        cases = [
            ({"op": "BeginSession"}, "BeginSession"),
            (process("<ItemQueryRq><ListID>80000101-1797185097</ListID></ItemQueryRq>"), "ItemQuery"),
            (process("<DataExtDefAddRq/>", "<DataExtDefAddRq/>", "<DataExtDefModRq/>"), "DataExtDefAdd+DataExtDefMod"),
            # an order's link is about that order, whatever the transaction's id
            (process(link("SalesReceipt", "SyncID", "1001")), "DataExtAdd@SalesReceipt.SyncID.1001"),
            (process(link("Item", "SyncID", "54", "<ListID>8000015E-1</ListID>")), "DataExtAdd@Item.SyncID.54"),
            # a stock mark's value is a quantity, not a record
            (process(link("Item", "SyncIV", "7", "<ListID>8000015E-1</ListID>")), "DataExtAdd@Item.SyncIV"),
            (process("<InvoiceAddRq><InvoiceAdd><CustomerRef><ListID>8-1</ListID></CustomerRef>"
                     "<RefNumber>kx-1012</RefNumber></InvoiceAdd></InvoiceAddRq>"), "InvoiceAdd@kx-1012"),
            (process("<SalesOrderQueryRq><RefNumber>kx-1013</RefNumber></SalesOrderQueryRq>"),
             "SalesOrderQuery@kx-1013"),
            (process("<ItemInventoryModRq><ItemInventoryMod><ListID>8-1</ListID><EditSequence>1</EditSequence>"
                     "<Name>APRON-CLASSIC</Name></ItemInventoryMod></ItemInventoryModRq>"),
             "ItemInventoryMod@APRON-CLASSIC"),
            (process("<CustomerAddRq><CustomerAdd><Name>Ann  Lee 001</Name></CustomerAdd></CustomerAddRq>"),
             "CustomerAdd@Ann_Lee_001"),                                    # one word of the known list
            (process("<CustomerModRq><CustomerMod><ListID>8-1</ListID></CustomerMod></CustomerModRq>"), "CustomerMod"),
        ]
        for call, name in cases:
            self.assertEqual(name, faults.call_name(call), call)

    def test_a_store_request_is_named_by_its_action_screen_and_record(self):
        def request(action="", screen="", **fields):
            return {"action": action, "screen": screen, "script": "admin.vnx", "fields": list(fields.items())}
        cases = [(request("PRDS", "SUTL"), "PRDS"), (request("", "ABOU"), "ABOU"), (request(), "admin.vnx"),
                 (request("PSYC", "SUTL", Tandrel_Product_ID="6", Tandrel_Product_Code="APRON"), "PSYC@6"),
                 (request("ORDP", "SUTL", Tandrel_Order_ID="1003"), "ORDP@1003"),
                 (request("CSYC", "SUTL", Tandrel_Customer_ID="35"), "CSYC@35")]
        for entry, name in cases:
            self.assertEqual(name, faults.request_name(entry), entry)

    BASE = {"calls": [{"op": "Create"}, {"op": "BeginSession"}, process("<ItemQueryRq/>"),
                      process("<ItemQueryRq/>"), process(link("Invoice", "SyncID", "1012")), {"op": "EndSession"}],
            "requests": [{"action": "ORDS"}, {"action": "PRDS"}, {"action": "PSYC", "fields": [["Tandrel_Product_ID", "6"]]},
                         {"action": "PSYC", "fields": [["Tandrel_Product_ID", "6"]]}, {"action": "CSTS"}]}

    def test_each_point_names_the_request_and_how_it_fails(self):
        cases = [
            ("store", "http500", 2, "PRDS#1"),
            ("store", "http500", 4, "PSYC@6#2"),        # the second send of one product
            ("store", "crash", 9, "CSTS#1/before"),
            ("store", "crash", 10, "CSTS#1/after"),
            ("qb", "refused", 3, "ItemQuery#1"),         # odd k: the call fails
            ("qb", "refused", 4, "ItemQuery#2/status"),  # even k: its last request answers an error
            ("qb", "lost", 4, "ItemQuery#2/cut"),
            ("qb", "lost", 2, "BeginSession#1"),         # no request to answer: the call's reply is lost
            ("qb", "crash", 10, "DataExtAdd@Invoice.SyncID.1012#1/after"),
        ]
        for side, kind, k, name in cases:
            base = json.loads(json.dumps(self.BASE))
            self.assertEqual(name, faults.point_identity(base, side, kind, k), (side, kind, k))
            self.assertEqual(k, faults.find_point(base, side, kind, name), name)
        self.assertEqual(7, faults.find_point(self.BASE, "qb", "crash", "7"))
        self.assertIsNone(faults.find_point(self.BASE, "store", "http500", "CSTS#2"))

    def test_keys_with_a_rule_and_a_name_of_slashes_and_colons(self):
        cases = [
            ("incremental:qb:lost:41", (None, "incremental", "qb", "lost", "41")),
            ("store-wins/incremental:store:admin-page:PRDS#1",
             ("store-wins", "incremental", "store", "admin page", "PRDS#1")),
            ("fresh:qb:crash:DataExtAdd@Invoice.SyncID.1003#1/after",
             (None, "fresh", "qb", "crash", "DataExtAdd@Invoice.SyncID.1003#1/after")),
            ("fresh:qb:crash:CustomerAdd@Parent:Job#1", (None, "fresh", "qb", "crash", "CustomerAdd@Parent:Job#1")),
        ]
        for key, parsed in cases:
            self.assertEqual(parsed, faults.parse_key(key), key)
        for bad in ("incremental:qb:lost", "weekly:qb:lost:1", "fresh:qb:http500:1", "fresh:store:refused:1"):
            with self.assertRaises(ValueError, msg=bad):
                faults.parse_key(bad)

    def test_known_points_by_rule_or_for_any(self):
        known = {"incremental:store:http500:PRDS#1": "", "store-wins/incremental:edit:qb:x": "why"}
        cases = [("qb-wins", "incremental:store:http500:PRDS#1", True),
                 ("store-wins", "incremental:store:http500:PRDS#1", True),
                 ("store-wins", "incremental:edit:qb:x", True),
                 ("qb-wins", "incremental:edit:qb:x", False),
                 ("qb-wins", "incremental:store:http500:14", False)]
        for rule, key, listed in cases:
            self.assertEqual(listed, faults.is_known(known, rule, key), (rule, key))


class ProfilesAndRules(unittest.TestCase):
    def test_profile_values_and_the_rules_they_make(self):
        profile = faults.parse_profile(["Product Sync Direction=2", " Customer Sync Resolution = 0"])
        self.assertEqual({"Product Sync Direction": 2, "Customer Sync Resolution": 0}, profile)
        for bad in ("Product Sync Direction", "=1", "Product Sync Direction=two"):
            with self.assertRaises(ValueError, msg=bad):
                faults.parse_profile([bad])
        self.assertEqual([("products-qb-customers-store", profile)], faults.rule_profiles(profile, None))
        both = faults.rule_profiles(profile, "both")
        self.assertEqual(["qb-wins", "store-wins"], [name for name, _ in both])
        for (name, values), resolution in zip(both, (1, 0)):
            self.assertEqual(({"Product Sync Direction": 2}, resolution, resolution),
                             ({"Product Sync Direction": values["Product Sync Direction"]},
                              values["Product Sync Resolution"], values["Customer Sync Resolution"]), name)
            self.assertEqual(name, faults.rule_name(values))
        self.assertEqual("qb-wins", faults.rule_name({}))
        self.assertEqual("store-wins", faults.rule_name({"Product Sync Resolution": 2,
                                                         "Customer Sync Resolution": 0}))


class EditsAsTheProfileSays(unittest.TestCase):
    MAPPINGS = {"Customers": {"000": "ship_phone,phone,816", "001": "bill_email,email,272",
                              "002": "bill_phone,altphone,800"}}

    def edit(self, side, mapping):
        return faults.Edit(side, "customer", "ann phone", mapping, lambda c, s: None, "1", "0")

    def test_direction_and_mapping_decide(self):
        cases = [
            ("store", ("Customers", "ship_phone", "phone"), 0, True),
            ("store", ("Customers", "ship_phone", "phone"), 1, True),
            ("store", ("Customers", "ship_phone", "phone"), 2, False),
            ("store", ("Customers", "ship_phone", "phone"), 3, False),
            ("qb", ("Customers", "ship_phone", "phone"), 2, True),
            ("qb", ("Customers", "ship_phone", "phone"), 1, False),
            ("store", ("Customers", "bill_email", "email"), 0, False),   # QuickBooks to store, on create
            ("store", ("Customers", "bill_phone", "altphone"), 0, True),
            ("qb", ("Customers", "bill_phone", "altphone"), 0, False),   # store to QuickBooks only
            ("store", None, 1, True),                                   # a new record
        ]
        for side, mapping, direction, carried in cases:
            profile = {"Customer Sync Direction": direction}
            self.assertEqual(carried, self.edit(side, mapping).carried(profile, self.MAPPINGS),
                             (side, mapping, direction))

    def test_in_a_conflict_only_the_winner_crosses_where_both_directions_run(self):
        cases = [
            ("store", 0, 1, False), ("qb", 0, 1, True),     # QuickBooks wins
            ("store", 0, 0, True), ("qb", 0, 0, False),     # the store wins
            ("store", 1, 1, True), ("qb", 2, 0, True),      # one way: no conflict to decide
        ]
        for side, direction, resolution, carried in cases:
            edit = faults.Edit(side, "customer", "ann phone", ("Customers", "ship_phone", "phone"),
                               lambda c, s: None, "1", "2", conflict=True)
            profile = {"Customer Sync Direction": direction, "Customer Sync Resolution": resolution}
            self.assertEqual(carried, edit.carried(profile, {"Customers": {"000": "ship_phone,phone,816"}}),
                             (side, direction, resolution))

    def test_an_edit_not_carried_must_leave_the_other_side_as_it_was(self):
        registry = {"Software\\Vant\\Vant Tandrel\\{X}": {"Customer Sync Direction": 2},
                    "Software\\Vant\\Vant Tandrel\\{X}\\Field Mappings\\Customers": self.MAPPINGS["Customers"]}
        kept = faults.Edit("store", "customer", "ann ship_phone", ("Customers", "ship_phone", "phone"),
                           lambda c, s: "0", "1", "0")
        sent = faults.Edit("store", "customer", "bob ship_phone", ("Customers", "ship_phone", "phone"),
                           lambda c, s: "1", "1", "0")
        self.assertEqual(["store:bob-ship_phone"], [k for k, _ in faults.lost_edits([kept, sent], {}, {}, registry)])

    def test_an_edit_its_own_side_no_longer_holds_is_lost_though_the_other_side_agrees(self):
        # A run's own write read back as a QuickBooks edit puts the old value
        # on both sides: the other side then holds what it held before.
        registry = {"Software\\Vant\\Vant Tandrel\\{X}": {"Customer Sync Direction": 2},
                    "Software\\Vant\\Vant Tandrel\\{X}\\Field Mappings\\Customers": self.MAPPINGS["Customers"]}
        undone = faults.Edit("store", "customer", "ann ship_phone", ("Customers", "ship_phone", "phone"),
                             lambda c, s: "0", "1", "0", own=lambda c, s: "0", mine="1")
        kept = faults.Edit("store", "customer", "bob ship_phone", ("Customers", "ship_phone", "phone"),
                           lambda c, s: "0", "1", "0", own=lambda c, s: "1", mine="1")
        self.assertEqual(["store:ann-ship_phone"],
                         [k for k, _ in faults.lost_edits([undone, kept], {}, {}, registry)])


class EditsWhileTheRunWorks(unittest.TestCase):
    def test_an_ordered_item_a_phone_the_store_changed_too_and_one_nothing_touches(self):
        def linked(list_id, name, store_id, **fields):
            return dict(fields, ListID=list_id, Name=name,
                        DataExtRet=[{"DataExtName": "SyncID-x", "DataExtValue": str(store_id)}])
        company = {"items": [linked("I1", "BOWL", 1, _kind="ItemInventory", SalesPrice="10.00"),
                             linked("I2", "CUP", 2, _kind="ItemNonInventory"),
                             linked("I3", "DISH", 3, _kind="ItemInventory", SalesPrice="30.00"),
                             linked("I4", "EWER", 4, _kind="ItemInventory", SalesPrice="40.00"),
                             linked("I5", "FORK", 5, _kind="ItemInventory", SalesPrice="50.00"),
                             linked("I6", "GIFT", 6, _kind="ItemGroup", ItemGroupLine=[{"ItemRef": {"ListID": "I4"}}])],
                   "customers": [linked("C1", "ada", 1, AltPhone="503-555-0001"), linked("C2", "bob", 2),
                                 linked("C3", "cy", 3), linked("C4", "dee", 4), {"ListID": "C9", "Name": "walk-in"}]}
        store = {"stores": [{"products": [{"id": n, "code": code, "price": 1.0 + n}
                                          for n, code in enumerate(("BOWL", "CUP", "DISH", "EWER", "FORK"), start=1)],
                             "orders": [{"id": 1, "items": [{"product_id": 3}]},     # ordered before: not new
                                        {"id": 2, "items": [{"product_id": 1}, {"product_id": 2}]},
                                        {"id": 3, "items": [{"product_id": 4}, {"product_id": 5}]},
                                        {"id": 4, "items": [{"product_id": 3}]}],
                             "customers": [{"id": 1, "login": "ada", "ship_phone": "503-555-0999"},
                                           {"id": 2, "login": "bob"}, {"id": 3, "login": "cy"},
                                           {"id": 4, "login": "dee", "ship_phone": "503-555-0104"},
                                           {"id": 5, "login": "BOB"}]}]}
        ada = store["stores"][0]["customers"][0]
        mapping = ("Customers", "ship_phone", "phone")
        edits = [faults.Edit("store", "customer", "ada ship_phone", mapping, lambda c, s: None, "503-555-0999",
                             "503-555-0101", own=lambda c, s: "503-555-0999", mine="503-555-0999"),
                 faults.Edit("store", "customer", "ada bill_phone", ("Customers", "bill_phone", "altphone"),
                             lambda c, s: None, "503-555-0999", "503-555-0001"),
                 faults.Edit("qb", "customer", "cy phone", mapping, lambda c, s: None, "1", "0"),
                 faults.Edit("qb", "product", "DISH price", None, lambda c, s: None, "1", "0")]
        rules, during = faults.edits_during_run(company, store, edits, {"customer:1", "product:1"}, ada)
        # BOWL the store edited, CUP is no inventory item, DISH QuickBooks
        # edited before the run, EWER is in a group whose store price follows
        # it; bob shares his name with a new customer, cy is the one
        # QuickBooks edited before the run.
        self.assertEqual(["ItemInventoryModRq", "CustomerModRq"], [r["request"] for r in rules])
        self.assertIn("<ListID>I5</ListID><SalesPrice>54.00</SalesPrice>", rules[0]["qbxml"])
        self.assertIn("<ListID>C1</ListID><Phone>541-555-0166</Phone>", rules[1]["qbxml"])
        self.assertIn("<ListID>C4</ListID><Phone>541-555-0177</Phone>", rules[1]["qbxml"])
        self.assertEqual(["qb:FORK-price-during-the-run", "qb:ada-phone-during-the-run", "qb:dee-phone-during-the-run"],
                         [e.key for e in during])
        self.assertEqual([True, True, False, False], [e.rerun for e in edits])
        self.assertEqual(["541-555-0166", "503-555-0001"], [e.before for e in edits[:2]])
        self.assertEqual({("qb_customer", "ada", "phone"), ("qb_customer", "ada", "alt_phone"),
                          ("store_customer", "ada", "ship_phone"), ("store_customer", "ada", "bill_phone")},
                         set(edits[0].fields) | set(during[1].fields))
        mappings = {"Inventory Items": {"000": "price,salesprice,816"},
                    "Customers": {"000": "ship_phone,phone,816", "001": "bill_phone,altphone,800"}}
        cases = [(1, [False, False, True, True, True]),     # QuickBooks wins: its phone, the store's stays apart
                 (0, [True, True, True, False, True])]      # the store wins: both its phones
        for resolution, carried in cases:
            profile = {"Product Sync Direction": 0, "Customer Sync Direction": 0,
                       "Product Sync Resolution": resolution, "Customer Sync Resolution": resolution}
            self.assertEqual(carried, [e.carried(profile, mappings) for e in edits[:2] + during], resolution)


class WhatAPointIsJudgedOn(unittest.TestCase):
    def test_fields_the_fault_free_twin_lost_an_edit_in_are_left_out(self):
        expected = {"qb_customer": {"ada": {"phone": "1", "email": "a@x"}, "bob": {"phone": "2"}}}
        ignore = {("qb_customer", "ada", "phone")}
        cases = [
            ({"ada": {"phone": "9", "email": "a@x"}, "bob": {"phone": "2"}}, []),
            ({"ada": {"phone": "9", "email": "b@x"}, "bob": {"phone": "2"}},
             ['qb_customer ada: email expected "a@x", got "b@x"']),
            ({"ada": {"phone": "1", "email": "a@x"}, "bob": {"phone": "9"}},
             ['qb_customer bob: phone expected "2", got "9"']),
            ({"bob": {"phone": "2"}}, ["qb_customer ada: missing"]),
        ]
        for customers, lines in cases:
            self.assertEqual(lines, faults.compare(expected, {"qb_customer": customers}, ignore=ignore), customers)


class RecordsARunWrote(unittest.TestCase):
    def test_added_and_moved_partners_count_untouched_and_unlinked_ones_do_not(self):
        def record(list_id, sequence, link=None, modified="09:00"):
            ext = [] if link is None else [{"DataExtName": "SyncID-X", "DataExtValue": link}]
            return {"ListID": list_id, "EditSequence": sequence, "TimeModified": modified, "DataExtRet": ext}
        before = {"items": [record("I1", "1"), record("I2", "1", "2"), record("I3", "1")],
                  "customers": [record("C1", "1"), record("C2", "1", "2")]}
        after = {"items": [record("I1", "5", "1"),     # linked by the run: its SyncID- write moved it
                           record("I2", "1", "2"),     # linked before, untouched
                           record("I3", "6"),          # changed, but linked to nothing
                           record("I4", "7", "4"),     # added by the run
                           record("I5", "8", "-1")],   # marked deleted
                 "customers": [record("C1", "9", "1"),
                               record("C2", "1", "2", "10:00")]}  # a custom field written: its time moved alone
        self.assertEqual({"product:1", "product:4", "customer:1", "customer:2"},
                         faults.e2e.written_records(before, after))


if __name__ == "__main__":
    unittest.main()
