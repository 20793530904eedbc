import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from forms import encode_value
from server import StoreSimulator, closed_port
from test_store import demo_state

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(code, password="Secret 1!"):
    return [("UserName", "admin"), ("Password", password), ("Store_Code", "S1"),
            ("Module_Code", "tandrel"), ("Action", "SUTL"), ("Tandrel_Action", code),
            ("Screen", "SUTL"), ("TemporarySession", "1")]


def form_body(fields):
    return "&".join("%s=%s" % (n, encode_value(v)) for n, v in fields).encode("latin-1")


def raw_post(port, path, body, ctype="application/x-www-form-urlencoded"):
    """Posts over a plain socket and returns (head, body bytes, error) as
    the client saw them, without any HTTP library smoothing over faults."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(b"POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n"
              b"Content-Type: %s\r\n\r\n" % (path.encode(), len(body), ctype.encode()) + body)
    data, error, reads = b"", None, 0
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
            reads += 1
    except OSError as e:
        error = e
    s.close()
    head, _, content = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), content, error


class SimulatorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = StoreSimulator(demo_state()).start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.reset()

    def post(self, fields, path="/mm5/admin.vnx"):
        return raw_post(self.sim.port, path, form_body(fields))

    def control(self, what, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        with urllib.request.urlopen(urllib.request.Request(self.sim.url("/_storesim/" + what),
                                                           data=data), timeout=10) as r:
            return r.read()

    def test_connector_reply_and_journal(self):
        head, body, error = self.post(frame("MNT1"))
        self.assertIsNone(error)
        self.assertIn("HTTP/1.1 200 OK", head)
        self.assertIn(b'<Status success="1" message="Maintenance mode enabled"/>', body)
        self.assertIn("Content-Length: %d" % len(body), head)
        entry = self.sim.last()
        self.assertEqual(("MNT1", "SUTL", "admin.vnx", []), (entry["action"], entry["screen"], entry["script"],
                                                         entry["unread"]))
        self.assertEqual(form_body(frame("MNT1")).decode("latin-1"), entry["body"])
        raw = self.control("journal/last/request")
        self.assertTrue(raw.startswith(b"POST /mm5/admin.vnx HTTP/1.1\r\n"))
        self.assertTrue(raw.endswith(form_body(frame("MNT1"))))
        self.assertEqual(body, self.control("journal/last/reply"))
        self.assertTrue(json.loads(self.control("state"))["stores"][0]["maintenance"])

    def test_sign_in_is_checked_on_both_pages(self):
        cases = [("/mm5/admin.vnx", frame("MNT1", "wrong"), b"<title>Kestrine Administration: Login</title>"),
                 ("/mm5/admin.vnx", frame("MNT1")[:-1], b"<title>Kestrine Administration: Login</title>"),
                 ("/mm5/json.vnx", frame("MNT1", "wrong"), b'"error_code":"access\\u005Fdenied"'),
                 ("/mm5/json.vnx", frame("MNT1"), b'invalid\\u005Ffunction'),
                 ("/mm5/admin.vnx", frame("MNT1")[:-2] + [("Screen", "XXXX"), ("TemporarySession", "1")],
                  b"<title>Kestrine Administration</title>")]
        for path, fields, piece in cases:
            with self.subTest(path=path, fields=fields[-3:]):
                self.assertIn(piece, self.post(fields, path)[1])
        self.assertFalse(self.sim.snapshot()["stores"][0]["maintenance"])

    def test_content_faults(self):
        ok = b'<Status success="1"'
        # (rule, expected piece, piece that must be gone)
        cases = [
            ({"fault": "error", "error": "Boom & bust", "field": "x"},
             b'<Status success="0" field="x" error="Boom &amp; bust"/>', ok),
            ({"fault": "no_status"}, b"<TandrelResponse", b"<Status"),
            ({"fault": "attention", "page": "twofactor"},
             b"<title>Kestrine Administration: Two-Factor Authentication</title>", ok),
            ({"fault": "attention", "page": "sessions", "style": "json"},
             b'"error_code":"too\\u005Fmany\\u005Fsessions"', ok),
            ({"fault": "attention", "page": "license", "keep": True},
             b"<title>Kestrine Administration: Accept License Agreement</title>\n<?xml", None),
            ({"fault": "status", "code": 500}, b"<h1>Internal Server Error</h1>", ok),
            ({"fault": "replace", "body": "plain"}, b"plain", ok),
        ]
        for rule, present, absent in cases:
            with self.subTest(rule=rule):
                self.sim.add_fault(rule, action="PRDA")
                head, body, _ = self.post(frame("PRDA"))
                self.assertIn(present, body)
                if absent:
                    self.assertNotIn(absent, body)
                self.assertEqual(rule["fault"] == "status", "500 Internal Server Error" in head)
                self.assertIn(ok, self.post(frame("PRDA"))[1])   # used up after one request

    def test_marker_and_padding_offsets(self):
        self.sim.add_fault(fault="attention", page="login", style="json", keep=True, offset=8190)
        body = self.post(frame("PMTH"))[1]
        self.assertEqual(8190, body.index(b"access\\u005Fdenied"))
        self.sim.add_fault(fault="pad", bytes=9000)
        body = self.post(frame("PMTH"))[1]
        self.assertGreater(body.index(b"<Status"), 9000)
        self.assertIn(b"<PaymentMethod", body)

    def test_delivery_faults(self):
        full = self.post(frame("PRDA"))[1]
        self.sim.add_fault(fault="truncate", at=100)
        head, body, error = self.post(frame("PRDA"))
        self.assertEqual((full[:100], None), (body, error))
        self.assertIn("Content-Length: %d" % len(full), head)
        self.sim.add_fault(fault="truncate", at=50, length="none")
        head, body, _ = self.post(frame("PRDA"))
        self.assertNotIn("Content-Length", head)
        self.assertEqual(full[:50], body)
        self.sim.add_fault(fault="abort", at=200)
        head, body, error = self.post(frame("PRDA"))
        self.assertTrue(error is not None or len(body) <= 200)
        self.sim.add_fault(fault="split", at=[10, 5000, 8192], interval=0.01)
        self.assertEqual(full, self.post(frame("PRDA"))[1])
        self.sim.add_fault(fault="slow", chunk=400, interval=0.01)
        start = time.time()
        self.assertEqual(full, self.post(frame("PRDA"))[1])
        self.assertGreater(time.time() - start, 0.01 * (len(full) // 400 - 1))
        self.sim.add_fault(fault="endless", at=100, filler="xy", limit=200000)
        head, body, _ = self.post(frame("PRDA"))
        self.assertNotIn("Content-Length", head)
        self.assertEqual(full[:100], body[:100])
        self.assertGreaterEqual(len(body), 100 + 200000)
        self.assertEqual(set(body[100:]), {ord("x"), ord("y")} if isinstance(body, bytes) else {"x", "y"})
        for kind in ("drop", "reset"):
            self.sim.add_fault(fault=kind)
            head, body, _ = self.post(frame("PRDA"))
            self.assertEqual(("", b""), (head, body))

    def test_a_client_killed_before_or_after_the_store_did_the_work(self):
        for when, code, performed in (("before", "K-1", False), ("after", "K-2", True)):
            with self.subTest(when=when):
                client = subprocess.Popen(["sleep", "30"])
                self.sim.add_fault(fault="kill", pid=client.pid, when=when, action="PSYC")
                head, body, _ = self.post(frame("PSYC") + [("Tandrel_Product_List_ID", ""),
                                                           ("Tandrel_Product_Code", code)])
                self.assertEqual(("", b""), (head, body))
                self.assertEqual(-9, client.wait(timeout=10))
                codes = [p["code"] for p in self.sim.snapshot()["stores"][0]["products"]]
                self.assertEqual(performed, code in codes)
                self.assertTrue(self.sim.last()["faults"])

    def test_rule_matching_skip_times_and_request_number(self):
        self.sim.add_fault(fault="error", error="second", action="PMTH", skip=1)
        self.sim.add_fault(fault="error", error="always", action="PGRP", times=0)
        seq = self.sim.next_seq
        by_number = self.sim.add_fault(fault="error", error="by number", request=seq + 1)
        results = [self.post(frame(code))[1] for code in ("PMTH", "PMTH", "PGRP", "PGRP")]
        self.assertNotIn(b"error=", results[0])
        self.assertIn(b'error="by number"', results[1])   # the first matching rule wins the Status
        self.assertIn(b'error="always"', results[2])
        self.assertIn(b'error="always"', results[3])
        self.assertEqual([by_number - 1], self.sim.last()["faults"])

    def test_control_requests(self):
        ids = json.loads(self.control("faults", [{"fault": "error", "action": "MNT1"},
                                                {"fault": "delay", "seconds": 0.1}]))["ids"]
        self.assertEqual(2, len(ids))
        self.assertEqual(2, len(json.loads(self.control("faults"))))
        self.control("faults/clear", {})
        self.assertEqual([], json.loads(self.control("faults")))
        state = demo_state()
        state["stores"][0]["code"] = "X1"
        self.control("state", state)
        self.assertEqual("X1", json.loads(self.control("state"))["stores"][0]["code"])
        self.control("journal/clear", {})
        self.assertEqual([], json.loads(self.control("journal")))
        with self.assertRaises(urllib.error.HTTPError):
            self.control("faults", {"fault": "nonsense"})


class CommandLineTest(unittest.TestCase):
    def test_start_serves_writes_state_and_stops(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        script = os.path.join(HERE, "storesim.py")
        out = subprocess.run([sys.executable, script, "start", "--dir", folder, "--fixture",
                              os.path.join(HERE, "fixtures", "demo.json")],
                             capture_output=True, text=True, timeout=30)
        # Also a start that failed late may have left one serving.
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", folder],
                        capture_output=True, timeout=30)
        self.assertEqual(0, out.returncode, out.stderr)
        port = int(out.stdout.strip())
        with open(os.path.join(folder, "port")) as f:
            self.assertEqual(port, int(f.read()))
        with open(os.path.join(folder, "info.json")) as f:
            info = json.load(f)
        self.assertNotEqual(port, info["closed_port"])
        raw_post(port, "/mm5/admin.vnx", form_body(frame("MNT1")))
        with open(os.path.join(folder, "state.json"), encoding="utf-8") as f:
            self.assertTrue(json.load(f)["stores"][0]["maintenance"])
        with open(os.path.join(folder, "journal.jsonl"), encoding="utf-8") as f:
            self.assertEqual("MNT1", json.loads(f.readline())["action"])
        out = subprocess.run([sys.executable, script, "stop", "--dir", folder],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(0, out.returncode)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", port), timeout=2)

    def test_a_stale_info_file_stops_no_other_simulator(self):
        # A test killed before its stop() leaves an info file whose pid and
        # port another folder's simulator may hold later.
        script = os.path.join(HERE, "storesim.py")
        live, stale = tempfile.mkdtemp(), tempfile.mkdtemp()
        for folder in (live, stale):
            self.addCleanup(shutil.rmtree, folder, True)
        out = subprocess.run([sys.executable, script, "start", "--dir", live],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(0, out.returncode, out.stderr)
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", live],
                        capture_output=True, timeout=30)
        port = int(out.stdout.strip())
        shutil.copy(os.path.join(live, "info.json"), os.path.join(stale, "info.json"))
        # The start below serves from the stale folder: stopped however the test ends.
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", stale],
                        capture_output=True, timeout=30)
        for command in ("stop", "start"):
            out = subprocess.run([sys.executable, script, command, "--dir", stale],
                                 capture_output=True, text=True, timeout=30)
            self.assertEqual(0, out.returncode, out.stderr)
            socket.create_connection(("127.0.0.1", port), timeout=5).close()

    def test_a_simulator_ends_with_its_owner(self):
        # A test that crashes never reaches its stop: the simulator it named
        # as owner ends by itself.
        script = os.path.join(HERE, "storesim.py")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        owner = subprocess.Popen(["sleep", "60"])
        self.addCleanup(owner.kill)
        out = subprocess.run([sys.executable, script, "start", "--dir", folder, "--owner", str(owner.pid)],
                             capture_output=True, text=True, timeout=30)
        self.addCleanup(subprocess.run, [sys.executable, script, "stop", "--dir", folder],
                        capture_output=True, timeout=30)
        self.assertEqual(0, out.returncode, out.stderr)
        port = int(out.stdout.strip())
        time.sleep(1)
        socket.create_connection(("127.0.0.1", port), timeout=5).close()
        owner.kill()
        owner.wait()
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=2).close()
            except OSError:
                return
            time.sleep(0.2)
        self.fail("the simulator kept serving after its owner ended")

    def test_closed_port_refuses(self):
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", closed_port()), timeout=2)


if __name__ == "__main__":
    unittest.main()
