"""The wire: calls, sessions, faults, the journal, persistence and the
command line."""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from server import QBSimulator, send
import support
from support import OWNER, answers, golden, request, sample, status, subscription

HERE = os.path.dirname(os.path.abspath(__file__))
# QuickBooks' schema wants a service item's sales or purchase block.
ADD_ITEM = ("<ItemServiceAddRq><ItemServiceAdd><Name>%s</Name><SalesOrPurchase><Price>1.00</Price>"
            "</SalesOrPurchase></ItemServiceAdd></ItemServiceAddRq>")


def setUpModule():
    support.without_schema_gate()


def tearDownModule():
    support.restore_schema_gate()


class Client:
    """The calls a session makes, as the proxy makes them."""

    def __init__(self, sim, cls="newer"):
        self.sim = sim
        self.cls = cls
        self.object = 0
        self.ticket = None

    def call(self, op, *args):
        return send(self.sim.address, {"op": op, "object": self.object, "class": self.cls,
                                       "args": list(args)})

    def begin(self):
        answer = self.call("Create")
        assert answer["ok"], answer
        self.object = answer["result"]
        assert self.call("OpenConnection", None, "Kestrine")["ok"]
        answer = self.call("BeginSession", "", 2)
        assert answer["ok"], answer
        self.ticket = answer["result"]
        return self

    def process(self, text):
        return self.call("ProcessRequest", self.ticket, text)

    def end(self):
        self.call("EndSession", self.ticket)
        self.call("CloseConnection")
        self.call("Release")


class WireTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = QBSimulator(sample()).start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.reset()

    def control(self, command, args=None):
        answer = send(self.sim.address, {"op": "Control", "command": command, "args": args or {}})
        self.assertTrue(answer["ok"], answer)
        return answer["result"]


class Sessions(WireTest):
    def test_a_session_round_trip(self):
        client = Client(self.sim).begin()
        answer = client.process(golden("QueryHost.xml"))
        self.assertTrue(answer["ok"])
        self.assertIn("<SupportedQBXMLVersion>13.0</SupportedQBXMLVersion>", answer["result"])
        answer = client.process(golden("AddCustomer.xml"))
        self.assertEqual(status(answer["result"])[0], 0)
        answer = client.process(golden("AddCustomer.xml"))
        self.assertEqual(status(answer["result"]),
                         (3100, "Error", 'The name "Baker, Ann" of the list element is already '
                                         'in use.'))
        client.end()
        names = [c["Name"] for c in self.control("state")["customers"]]
        self.assertIn("Baker, Ann", names)

    def test_call_order_and_ticket_failures(self):
        client = Client(self.sim)
        client.object = client.call("Create")["result"]
        cases = [
            (("BeginSession", "", 2), 0x8004040F),                  # no connection yet
            (("OpenConnection", None, ""), 0x80040415),             # no application name
            (("OpenConnection", None, "Kestrine"), None),
            (("OpenConnection", None, "Kestrine"), 0x80040412),     # twice
            (("ProcessRequest", "x", golden("QueryHost.xml")), 0x8004040C),   # no session
            (("BeginSession", "", 2), None),
            (("BeginSession", "", 2), 0x80040411),
            (("ProcessRequest", "wrong", golden("QueryHost.xml")), 0x8004040D),
            (("CloseConnection",), 0x80040411),                     # session still open
        ]
        for (op, *args), code in cases:
            with self.subTest(op=op, code=code):
                answer = client.call(op, *args)
                if code is None:
                    self.assertTrue(answer["ok"], answer)
                else:
                    self.assertFalse(answer["ok"])
                    self.assertEqual(answer["hresult"], code)
                    self.assertEqual(answer["mode"], "exception")
                    self.assertTrue(answer["description"])

    def test_parse_failure_is_a_failing_call(self):
        client = Client(self.sim).begin()
        answer = client.process(request("<CustomerAddRq><CustomerAdd></CustomerAdd>"
                                        "</CustomerAddRq>"))
        self.assertEqual((answer["ok"], answer["hresult"], answer["description"]),
                         (False, 0x80040400, "QuickBooks found an error when parsing the "
                                             "provided XML text stream."))

    def test_malformed_call_lines(self):
        for line in (b"not json\n", b"[1, 2]\n", b"\xff\xfe\n"):
            with self.subTest(line):
                with socket.create_connection(("127.0.0.1", self.sim.port), timeout=5) as s:
                    s.sendall(line)
                    answer = json.loads(s.makefile("rb").readline())
                self.assertEqual((answer["ok"], answer["hresult"], answer["mode"]),
                                 (False, 0x80004005, "return"))

    def test_subscriptions_need_the_newer_class_but_no_session(self):
        body = ("<SubscriptionDelRq><SubscriberID>%s</SubscriberID><SubscriptionType>UIExtension"
                "</SubscriptionType></SubscriptionDelRq>" % OWNER)
        for cls, ok in (("older", False), ("newer", True)):
            client = Client(self.sim, cls)
            client.object = client.call("Create")["result"]
            client.call("OpenConnection", "", "Kestrine")
            answer = client.call("ProcessSubscription", subscription(body))
            self.assertEqual(answer["ok"], ok, answer)
        self.assertNotEqual(status(answer["result"])[0], 0)      # nothing to delete

    def test_unicode_texts_cross_the_wire(self):
        client = Client(self.sim).begin()
        name = "Caf\u00e9 \u201cNo\u00ebl\u201d"
        answer = client.process(request(ADD_ITEM % name))
        self.assertEqual(answers(answer["result"])[0][2][0].findtext("Name"), name)


class Faults(WireTest):
    def test_create_fails_for_one_class(self):
        self.control("fault", {"kind": "create", "class": "newer", "hresult": "0x80040154"})
        newer, older = Client(self.sim, "newer"), Client(self.sim, "older")
        answer = newer.call("Create")
        self.assertEqual((answer["ok"], answer["hresult"]), (False, 0x80040154))
        self.assertTrue(older.call("Create")["ok"])
        self.assertTrue(newer.call("Create")["ok"])       # once

    def test_hresult_on_the_nth_call_once_or_always(self):
        client = Client(self.sim).begin()
        self.control("fault", {"kind": "hresult", "call": "ProcessRequest", "nth": 2,
                               "hresult": 0x80040414})
        results = [client.process(golden("QueryHost.xml")) for _ in range(3)]
        self.assertEqual([r["ok"] for r in results], [True, False, True])
        self.assertEqual(results[1]["hresult"], 0x80040414)
        self.assertEqual(results[1]["description"][:40], "A modal dialog box is showing in the Qui")
        self.control("fault", {"kind": "hresult", "call": "BeginSession", "repeat": "always",
                               "hresult": 0x80040408, "mode": "return"})
        for _ in range(2):
            answer = Client(self.sim).call("Create")
            c = Client(self.sim)
            c.object = answer["result"]
            c.call("OpenConnection", None, "Kestrine")
            answer = c.call("BeginSession", "", 2)
            self.assertEqual((answer["hresult"], answer["mode"]), (0x80040408, "return"))

    def test_status_on_the_nth_request_element(self):
        client = Client(self.sim).begin()
        self.control("fault", {"kind": "status", "request": "Item*AddRq", "nth": 3,
                               "statusCode": 3200})
        body = "".join(ADD_ITEM % n for n in ("A", "B", "C", "D"))
        text = client.process(request(body, on_error="continueOnError"))["result"]
        self.assertEqual([a[1]["statusCode"] for a in answers(text)], ["0", "0", "3200", "0"])
        self.assertEqual(status(text, 2)[1], "Error")
        names = {i["Name"] for i in self.control("state")["items"]}
        self.assertTrue({"A", "B", "D"} <= names and "C" not in names)

    def test_a_rule_that_names_a_text_fires_only_where_the_request_holds_it(self):
        # Among requests of one kind, the one about a given record: counted
        # only where the text stands (a call's text for call faults, the
        # request element's own texts for a status).
        client = Client(self.sim).begin()
        self.control("fault", [{"kind": "status", "request": "Item*AddRq", "holds": "C", "statusCode": 3200},
                               {"kind": "cutoff", "holds": "<Name>E</Name>", "at": 40}])
        body = "".join(ADD_ITEM % n for n in ("A", "B", "C", "D"))
        text = client.process(request(body, on_error="continueOnError"))["result"]
        self.assertEqual([a[1]["statusCode"] for a in answers(text)], ["0", "0", "3200", "0"])
        self.assertEqual(len(client.process(request(ADD_ITEM % "E"))["result"]), 40)
        self.assertGreater(len(client.process(request(ADD_ITEM % "F"))["result"]), 40)

    def test_status_warning_and_message(self):
        client = Client(self.sim).begin()
        self.control("fault", {"kind": "status", "request": "CustomerQueryRq", "statusCode": 500,
                               "statusSeverity": "Warn", "statusMessage": "partly"})
        text = client.process(golden("QueryAllCustomers.xml"))["result"]
        self.assertEqual(status(text), (500, "Warn", "partly"))

    def test_no_status_cut_off_and_delay(self):
        client = Client(self.sim).begin()
        self.control("fault", {"kind": "nostatus", "request": "HostQueryRq"})
        text = client.process(golden("QueryHost.xml"))["result"]
        self.assertIsNone(status(text))
        self.assertIn("<HostRet>", text)
        self.control("fault", {"kind": "cutoff", "at": 60})
        answer = client.process(golden("QueryHost.xml"))
        self.assertTrue(answer["ok"])
        self.assertEqual(len(answer["result"]), 60)
        self.control("fault", {"kind": "delay", "seconds": 0.3, "call": "EndSession"})
        started = time.time()
        self.assertTrue(client.call("EndSession", client.ticket)["ok"])
        self.assertGreaterEqual(time.time() - started, 0.3)

    def test_a_lost_reply_or_a_killed_caller_after_the_request_ran(self):
        # The request runs and changes the company; only its answer is lost.
        client = Client(self.sim).begin()
        self.control("fault", {"kind": "lost", "call": "ProcessRequest"})
        answer = client.process(request(ADD_ITEM % "Lost"))
        self.assertEqual((answer["ok"], answer["hresult"]), (False, 0x80010108))
        cases = [("before", "Before", False), ("after", "After", True)]
        for when, name, performed in cases:
            with self.subTest(when=when):
                caller = subprocess.Popen(["sleep", "30"])
                self.control("fault", {"kind": "kill", "call": "ProcessRequest", "pid": caller.pid,
                                       "when": when})
                self.assertFalse(client.process(request(ADD_ITEM % name))["ok"])
                self.assertEqual(-9, caller.wait(timeout=10))
                names = {i["Name"] for i in self.control("state")["items"]}
                self.assertEqual(performed, name in names)
        self.assertIn("Lost", {i["Name"] for i in self.control("state")["items"]})
        self.assertEqual(3, sum(1 for e in self.control("journal") if e.get("faults")))

    def test_faults_from_the_state_file_and_bad_rules(self):
        state = sample()
        state["faults"] = [{"kind": "hresult", "call": "OpenConnection", "hresult": 0x8004041A}]
        with QBSimulator(state) as sim:
            client = Client(sim)
            client.object = client.call("Create")["result"]
            self.assertEqual(client.call("OpenConnection", None, "Kestrine")["hresult"],
                             0x8004041A)
        for rule in ({"kind": "explode"}, {"kind": "hresult", "call": "Frob"},
                     {"kind": "status", "repeat": "twice"}, {"kind": "edit"},
                     {"kind": "edit", "qbxml": "", "when": "during"}):
            answer = send(self.sim.address, {"op": "Control", "command": "fault", "args": rule})
            self.assertFalse(answer["ok"], rule)


class PersonsEdits(WireTest):
    """An edit made in QuickBooks' own windows while an application works,
    at the moment a given request comes in."""

    PRICE = ("<ItemInventoryModRq><ItemInventoryMod><ListID>80000043-1700000000</ListID>"
             "<SalesPrice>%s</SalesPrice></ItemInventoryMod></ItemInventoryModRq>")
    QUERY = "<ItemQueryRq><ListID>80000043-1700000000</ListID></ItemQueryRq>"
    PHONE = ("<CustomerModRq><CustomerMod><ListID>80000005-1700000000</ListID><Phone>541-555-0199</Phone>"
             "</CustomerMod></CustomerModRq>")

    def item(self):
        return next(i for i in self.control("state")["items"] if i["ListID"] == "80000043-1700000000")

    def test_the_edit_comes_before_or_after_the_nth_matching_call(self):
        # Before: the call that brings it already sees it; after: the call
        # answers the record as it was, and the company holds the edit.
        cases = [("before", 1, "47.00", ["47.00", "47.00", "47.00"]),
                 ("after", 1, "47.00", ["45.00", "47.00", "47.00"]),
                 ("before", 2, "48.00", ["45.00", "48.00", "48.00"])]
        for when, nth, price, seen in cases:
            with self.subTest(when=when, nth=nth):
                self.sim.reset()
                client = Client(self.sim).begin()
                edit_id = self.control("fault", {"kind": "edit", "request": "ItemQueryRq", "nth": nth,
                                                 "when": when, "qbxml": self.PRICE % price})[0]
                answers_seen = [client.process(request(self.QUERY))["result"] for _ in range(3)]
                self.assertEqual(seen, [re.search(r"<SalesPrice>([^<]*)</SalesPrice>", a).group(1)
                                        for a in answers_seen])
                client.end()
                self.assertEqual(price, self.item()["SalesPrice"])
                noted = [e["seq"] for e in self.control("journal") if e.get("edits") == [edit_id]]
                self.assertEqual(1, len(noted))
                self.assertEqual([[0, "Info", "Status OK"]],
                                 [r["_statuses"] for r in self.control("faults") if r["id"] == edit_id][0])

    def test_a_mod_without_an_edit_sequence_edits_the_record_as_it_is_now(self):
        # An application's write moved the record's edit sequence since the
        # rule was given: a window edits the record as it finds it.
        client = Client(self.sim).begin()
        self.control("fault", {"kind": "edit", "request": "CustomerQueryRq", "qbxml": self.PRICE % "50.00"
                               + self.PHONE})
        before = self.item()["EditSequence"]
        moved = client.process(request(
            "<ItemInventoryModRq><ItemInventoryMod><ListID>80000043-1700000000</ListID><EditSequence>%s"
            "</EditSequence><SalesPrice>46.00</SalesPrice></ItemInventoryMod></ItemInventoryModRq>" % before))
        self.assertEqual(0, status(moved["result"])[0])
        client.process(golden("QueryAllCustomers.xml"))
        client.end()
        item = self.item()
        self.assertEqual("50.00", item["SalesPrice"])
        self.assertNotEqual(before, item["EditSequence"])
        customer = next(c for c in self.control("state")["customers"] if c["ListID"] == "80000005-1700000000")
        self.assertEqual(("541-555-0199", False), (customer["Phone"], customer["EditSequence"] == "1700000555"))

    def test_an_edit_whose_call_never_came_is_made_when_told_once(self):
        client = Client(self.sim).begin()
        came, never = self.control("fault", [
            {"kind": "edit", "call": "EndSession", "when": "after", "qbxml": self.PHONE},
            {"kind": "edit", "request": "InvoiceAddRq", "qbxml": self.PRICE % "51.00"}])
        client.end()
        self.assertEqual("45.00", self.item()["SalesPrice"])
        self.assertEqual([never], self.control("run_edits"))
        self.assertEqual([], self.control("run_edits"))
        self.assertEqual("51.00", self.item()["SalesPrice"])
        self.assertEqual([[came], [never]],
                         [[r["id"]] for r in self.control("faults") if "_applied" in r])
        self.assertEqual(["EndSession"], [e["op"] for e in self.control("journal") if e.get("edits")])

    def test_a_refused_edit_keeps_its_status_and_changes_nothing(self):
        unknown = self.PRICE.replace("80000043-1700000000</ListID>",
                                     "8000FFFF-1700000000</ListID><EditSequence>1</EditSequence>")
        self.control("fault", {"kind": "edit", "qbxml": unknown % "52.00"})
        Client(self.sim).begin().end()
        statuses = self.control("faults")[0]["_statuses"]
        self.assertEqual(3120, statuses[0][0])
        self.assertEqual("45.00", self.item()["SalesPrice"])
        self.assertNotIn("faults", self.control("journal")[0])    # an edit is no fault of the call


class InternalErrors(WireTest):
    def test_a_fault_of_the_simulator_answers_and_is_journalled(self):
        client = Client(self.sim).begin()
        # A fixture time that does not read breaks the modified-date filter.
        self.sim.company.state["invoices"][0]["TimeModified"] = "soon"
        text = client.process(request("<InvoiceQueryRq><ModifiedDateRangeFilter><FromModifiedDate>"
                                      "2024-01-01</FromModifiedDate></ModifiedDateRangeFilter>"
                                      "</InvoiceQueryRq><HostQueryRq />",
                                      on_error="continueOnError"))["result"]
        self.assertEqual(status(text)[:2], (1000, "Error"))
        self.assertEqual(status(text, 1)[0], 0)
        self.assertIn("Traceback", self.control("journal")[-1]["detail"])


class Control(WireTest):
    def test_load_faults_and_clear(self):
        state = sample()
        state["host"]["SupportedQBXMLVersion"] = ["2.0"]
        self.control("load", {"state": state})
        client = Client(self.sim).begin()
        self.assertEqual(client.process(golden("QueryAllItems.xml"))["hresult"], 0x80040423)
        ids = self.control("fault", [{"kind": "delay", "seconds": 0},
                                     {"kind": "cutoff", "call": "ProcessRequest", "at": 5}])
        self.assertEqual([r["id"] for r in self.control("faults")], ids)
        self.assertEqual(len(client.process(golden("QueryHost.xml"))["result"]), 5)
        self.control("clear_faults")
        self.assertEqual(self.control("faults"), [])
        self.assertIn("</QBXML>", client.process(golden("QueryHost.xml"))["result"])
        answer = send(self.sim.address, {"op": "Control", "command": "frob"})
        self.assertFalse(answer["ok"])


class Journal(WireTest):
    def test_every_call_and_request_text_is_journalled(self):
        client = Client(self.sim).begin()
        text = golden("QueryHost.xml")
        client.process(text)
        client.end()
        entries = self.control("journal")
        self.assertEqual([e["op"] for e in entries],
                         ["Create", "OpenConnection", "BeginSession", "ProcessRequest",
                          "EndSession", "CloseConnection", "Release"])
        self.assertEqual(entries[3]["args"][1], text)
        self.assertIn("<HostRet>", entries[3]["answer"]["result"])
        self.assertEqual(self.control("journal", {"since": entries[5]["seq"]})[0]["op"], "Release")


class Persistence(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qbsim-test-")
        # A cleanup, not tearDown: cleanups run after tearDown, and a
        # simulator's stop needs the pid and port files in this folder.
        self.addCleanup(shutil.rmtree, self.dir)

    def test_state_is_saved_and_loaded(self):
        source = os.path.join(self.dir, "in.json")
        saved = os.path.join(self.dir, "out.json")
        with open(source, "w", encoding="utf-8") as f:
            json.dump(sample(), f)
        with QBSimulator(state_path=source, save_to=saved) as sim:
            client = Client(sim).begin()
            client.process(request(ADD_ITEM % "Kettle"))
            client.end()
            send(sim.address, {"op": "Control", "command": "reset"})
            self.assertNotIn("Kettle", [i["Name"] for i in sim.snapshot()["items"]])
            client = Client(sim).begin()
            client.process(request(ADD_ITEM % "Teapot"))
        with open(saved, encoding="utf-8") as f:
            state = json.load(f)
        with QBSimulator(state_path=saved) as sim:
            client = Client(sim).begin()
            text = client.process(request("<ItemQueryRq><FullName>Teapot</FullName>"
                                          "</ItemQueryRq>"))["result"]
            self.assertEqual(status(text)[0], 0)
            # Identifiers and EditSequences keep rising across a restart.
            again = client.process(request(ADD_ITEM % "Mug"))["result"]
            new_id = answers(again)[0][2][0].findtext("ListID")
            self.assertNotIn(new_id, [i["ListID"] for i in state["items"]])

    def test_reset_goes_back_to_the_start_when_saving_into_the_state_file(self):
        path = os.path.join(self.dir, "state.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(sample(), f)
        with QBSimulator(state_path=path, save_to=path) as sim:
            client = Client(sim).begin()
            client.process(request(ADD_ITEM % "Kettle"))
            with open(path, encoding="utf-8") as f:
                self.assertIn("Kettle", [i["Name"] for i in json.load(f)["items"]])
            sim.reset()
            self.assertNotIn("Kettle", [i["Name"] for i in sim.snapshot()["items"]])

    def test_command_line_start_control_stop(self):
        run_dir = os.path.join(self.dir, "run")
        script = os.path.join(HERE, "qbsim.py")
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        started = subprocess.run([sys.executable, script, "start", "--dir", run_dir, "--state",
                                  os.path.join(HERE, "fixtures", "sample.json")],
                                 capture_output=True, text=True, env=env, timeout=30)
        # Also a start that failed late may have left one serving.
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", run_dir],
                        capture_output=True, env=env, timeout=30)
        self.assertEqual(started.returncode, 0, started.stderr)
        try:
            with open(os.path.join(run_dir, "address"), encoding="utf-8") as f:
                address = f.read().strip()
            self.assertEqual(address, "127.0.0.1:%s" % started.stdout.strip())
            answer = send(address, {"op": "Create", "object": 0, "class": "older", "args": []})
            self.assertTrue(answer["ok"])
            shown = subprocess.run([sys.executable, script, "control", "--dir", run_dir, "save"],
                                   capture_output=True, text=True, env=env, timeout=30)
            self.assertEqual(shown.returncode, 0, shown.stdout + shown.stderr)
            self.assertTrue(os.path.exists(os.path.join(run_dir, "state.json")))
            shown = subprocess.run([sys.executable, script, "control", "--dir", run_dir,
                                    '{"command": "journal", "args": {"since": 0}}'],
                                   capture_output=True, text=True, env=env, timeout=30)
            self.assertEqual(json.loads(shown.stdout)["result"][0]["op"], "Create")
        finally:
            stopped = subprocess.run([sys.executable, script, "stop", "--dir", run_dir],
                                     capture_output=True, text=True, env=env, timeout=30)
        self.assertEqual(stopped.stdout.strip(), "stopped")
        self.assertFalse(os.path.exists(os.path.join(run_dir, "pid")))
        with open(os.path.join(run_dir, "journal.jsonl"), encoding="utf-8") as f:
            self.assertEqual(json.loads(f.readline())["op"], "Create")

    def test_stale_files_stop_no_other_simulator(self):
        # A test killed before its stop() leaves files whose pid and port
        # another folder's simulator may hold later.
        script = os.path.join(HERE, "qbsim.py")
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        live, stale = os.path.join(self.dir, "live"), os.path.join(self.dir, "stale")
        state = os.path.join(HERE, "fixtures", "sample.json")
        started = subprocess.run([sys.executable, script, "start", "--dir", live, "--state", state],
                                 capture_output=True, text=True, env=env, timeout=30)
        self.assertEqual(started.returncode, 0, started.stderr)
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", live],
                        capture_output=True, env=env, timeout=30)
        address = "127.0.0.1:" + started.stdout.strip()
        os.makedirs(stale)
        # The start below serves from the stale folder: stopped however the test ends.
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", stale],
                        capture_output=True, env=env, timeout=30)
        for name in ("pid", "port", "address"):
            shutil.copy(os.path.join(live, name), os.path.join(stale, name))
        for command in (["stop"], ["start", "--state", state]):
            done = subprocess.run([sys.executable, script, command[0], "--dir", stale] + command[1:],
                                  capture_output=True, text=True, env=env, timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(send(address, {"op": "Control", "command": "journal", "args": {}})["ok"])

    def test_a_simulator_ends_with_its_owner(self):
        # A test that crashes never reaches its stop: the simulator it named
        # as owner ends by itself.
        script = os.path.join(HERE, "qbsim.py")
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        run_dir = os.path.join(self.dir, "owned")
        owner = subprocess.Popen(["sleep", "60"])
        self.addCleanup(owner.kill)
        started = subprocess.run([sys.executable, script, "start", "--dir", run_dir, "--owner", str(owner.pid)],
                                 capture_output=True, text=True, env=env, timeout=30)
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", run_dir],
                        capture_output=True, env=env, timeout=30)
        self.assertEqual(started.returncode, 0, started.stderr)
        address = "127.0.0.1:" + started.stdout.strip()
        time.sleep(1)
        self.assertTrue(send(address, {"op": "Control", "command": "journal", "args": {}})["ok"])
        owner.kill()
        owner.wait()
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                send(address, {"op": "Control", "command": "journal", "args": {}}, timeout=2)
            except (OSError, ValueError):
                return
            time.sleep(0.2)
        self.fail("the simulator kept serving after its owner ended")


if __name__ == "__main__":
    unittest.main()
