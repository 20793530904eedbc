"""The fault suite's own reading of what a run left: a Wine prefix's
registry file, the crash kind's points, and which edits a profile sends."""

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
