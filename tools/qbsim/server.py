"""The request processor's side of the simulator: one loopback listener that
takes one call per connection (a line of JSON in, a line of JSON out),
keeps the processor objects, connections and sessions, injects faults,
journals every call and answers the control calls of tests."""

import copy
import json
import os
import re
import signal
import socket
import socketserver
import subprocess
import tempfile
import threading
import time
import traceback

from company import LISTS, Company, render, matches
from hresults import text_of
from validate import CallFailure, validate_request

E_FAIL = 0x80004005
DISP_E_UNKNOWNNAME = 0x80020006
REGDB_E_CLASSNOTREG = 0x80040154

CLASSES = {"newer": "{45F5708E-3B43-4FA8-BE7E-A5F1849214CB}",
           "older": "{2D0E74B6-021A-11D5-9054-00508BF70A94}"}
SOURCES = {"newer": "QBXMLRP2.RequestProcessor.1", "older": "QBXMLRP.RequestProcessor.1"}
OPS = ("Create", "OpenConnection", "BeginSession", "ProcessRequest", "EndSession",
       "CloseConnection", "ProcessSubscription", "Release")
FAULT_KINDS = ("hresult", "status", "nostatus", "cutoff", "delay", "create", "lost", "kill", "edit")
RPC_E_DISCONNECTED = 0x80010108

DEFAULT_MESSAGES = {
    500: 'The query request has not been fully completed. There was a required element '
         '("%s") that could not be found in QuickBooks.',
    3100: 'The name "%s" of the list element is already in use.',
    3170: 'There was an error when modifying a list element "%s".  QuickBooks error '
          'message: This list has been modified by another user.',
    3180: 'There was an error when saving a list element "%s".  QuickBooks error message: '
          'Cannot save the record.',
    3200: 'The provided edit sequence "%s" is out-of-date. ',
}

_REQUEST_NAMES = re.compile(r"<\s*(\w+Rq)\b")
_MOD_ELEMENT = re.compile(r"<(\w+Mod)>(.*?)</\1>", re.S)
_LIST_ID = re.compile(r"<ListID>([^<]*)</ListID>")


def parse_hresult(value):
    if isinstance(value, str):
        value = int(value, 0)
    return value & 0xFFFFFFFF


class Failure(Exception):
    def __init__(self, hresult, description=None, mode="exception", detail=""):
        super().__init__(description)
        self.hresult = hresult
        self.description = description if description is not None else text_of(hresult)
        self.mode = mode
        self.detail = detail


class QBSimulator:
    def __init__(self, state=None, state_path=None, port=0, save_to=None, journal_file=None):
        self.state_path = state_path
        if state is None and state_path:
            with open(state_path, encoding="utf-8") as f:
                state = json.load(f)
        self.initial = copy.deepcopy(state or {})
        self.requested_port = port
        self.save_to = save_to
        self.journal_file = journal_file
        self.lock = threading.RLock()
        self.server = None
        self.thread = None
        self.stopped = threading.Event()
        self._load(self.initial)

    def _load(self, state):
        self.company = Company(state)
        self.rules = []
        self.next_rule = 1
        for rule in self.company.state.get("faults", []):
            self.add_fault(rule)
        self.journal = []
        self.next_seq = 1
        self.objects = {}
        self.next_object = 1
        self.tickets = {}

    # -- life -----------------------------------------------------------------

    def start(self):
        sim = self

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                sim._serve_connection(self.rfile, self.wfile)

        class Server(socketserver.ThreadingTCPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = Server(("127.0.0.1", self.requested_port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"poll_interval": 0.1}, daemon=True)
        self.thread.start()
        return self

    def stop(self):
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
            if self.save_to:
                self.save()
        self.stopped.set()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def port(self):
        return self.server.server_address[1]

    @property
    def address(self):
        return "127.0.0.1:%d" % self.port

    # -- the wire -----------------------------------------------------------------

    def _serve_connection(self, rfile, wfile):
        try:
            line = rfile.readline(256 * 1024 * 1024)
        except OSError:
            return
        if not line:
            return
        answer = self.handle_line(line)
        data = json.dumps(answer, ensure_ascii=False).encode("utf-8") + b"\n"
        try:
            wfile.write(data)
            wfile.flush()
        except OSError:
            pass
        if answer.get("_shutdown"):
            threading.Thread(target=self.stop, daemon=True).start()

    def handle_line(self, line):
        try:
            call = json.loads(line.decode("utf-8") if isinstance(line, bytes) else line)
            if not isinstance(call, dict):
                raise ValueError("a call is a JSON object")
        except (ValueError, UnicodeDecodeError) as e:
            return {"ok": False, "hresult": E_FAIL, "mode": "return",
                    "description": "malformed call: %s" % e, "source": "qbsim"}
        if call.get("op") == "Control":
            try:
                result = self.control(call.get("command"), call.get("args") or {})
            except (ValueError, KeyError, TypeError, OSError) as e:
                return {"ok": False, "hresult": E_FAIL, "mode": "return",
                        "description": "control: %s" % e, "source": "qbsim"}
            answer = {"ok": True, "result": result}
            if call.get("command") == "shutdown":
                answer["_shutdown"] = True
            return answer
        return self.call(call)

    # -- calls --------------------------------------------------------------------

    def call(self, call):
        with self.lock:
            op = call.get("op")
            args = call.get("args") or []
            obj_id = call.get("object") or 0
            cls = call.get("class")
            entry = {"seq": self.next_seq, "time": time.time(), "op": op, "object": obj_id,
                     "class": cls, "args": args}
            self.next_seq += 1
            fired = []
            edits = []
            try:
                if op not in OPS:
                    raise Failure(E_FAIL, "unknown call %r" % (op,), "return")
                if op != "Create":
                    obj = self.objects.get(obj_id)
                    if obj is None:
                        raise Failure(E_FAIL, "no object %r" % (obj_id,), "return")
                    cls = obj["class"]
                    entry["class"] = cls
                text = args[1] if op == "ProcessRequest" and len(args) > 1 else \
                    args[0] if op == "ProcessSubscription" and args else None
                names = _REQUEST_NAMES.findall(text) if isinstance(text, str) else []
                # A person's edit comes at the call whatever then becomes of it.
                edits = self._fired(op, cls, names, ("edit",), text)
                for rule in edits:
                    if rule.get("when", "before") == "before":
                        self._apply_edit(rule, entry)
                delay = 0.0
                for rule in self._fired(op, cls, names, ("delay",), text):
                    fired.append(rule["id"])
                    delay += float(rule.get("seconds", 1))
                if delay:
                    time.sleep(delay)
                for rule in self._fired(op, cls, names, ("create", "hresult"), text):
                    fired.append(rule["id"])
                    default = REGDB_E_CLASSNOTREG if rule["kind"] == "create" else E_FAIL
                    code = parse_hresult(rule.get("hresult", default))
                    raise Failure(code, rule.get("description"), rule.get("mode", "exception"))
                after = []
                for rule in self._fired(op, cls, names, ("lost", "kill"), text):
                    fired.append(rule["id"])
                    if rule["kind"] == "kill" and rule.get("when", "before") == "before":
                        _kill(rule)
                        raise Failure(E_FAIL, "the caller was killed before the call ran", "return")
                    after.append(rule)
                result = getattr(self, "op_" + op)(obj_id, cls, args, names, fired)
                answer = {"ok": True, "result": result}
                for rule in after:
                    # The call ran and changed the company; its caller never
                    # learns so.
                    if rule["kind"] == "kill":
                        _kill(rule)
                    code = parse_hresult(rule.get("hresult", RPC_E_DISCONNECTED))
                    raise Failure(code, rule.get("description") or (
                        "The object invoked has disconnected from its clients." if code == RPC_E_DISCONNECTED
                        else None), rule.get("mode", "exception"))
            except Failure as e:
                answer = {"ok": False, "hresult": e.hresult, "mode": e.mode,
                          "description": e.description,
                          "source": SOURCES.get(cls, "qbsim")}
                if e.detail:
                    entry["detail"] = e.detail
            except CallFailure as e:
                answer = {"ok": False, "hresult": e.hresult, "mode": "exception",
                          "description": e.description, "source": SOURCES.get(cls, "qbsim")}
                entry["detail"] = e.detail
            except Exception:           # a fault of the simulator, never a silent hang
                answer = {"ok": False, "hresult": E_FAIL, "mode": "return",
                          "description": "qbsim internal error", "source": "qbsim"}
                entry["detail"] = traceback.format_exc()
            for rule in edits:
                # The call has run (or failed): the edit comes right after it,
                # whatever its caller then learns.
                if rule.get("when", "before") == "after":
                    self._apply_edit(rule, entry)
            if self.company.internal_errors:
                entry["detail"] = "\n".join(self.company.internal_errors)
                self.company.internal_errors = []
            entry["answer"] = answer
            if fired:
                entry["faults"] = fired
            self._journal(entry)
            if op in ("ProcessRequest", "ProcessSubscription") and self.save_to:
                self.save()
            return answer

    def _fired(self, op, cls, names, kinds, text=None):
        """The rules of these kinds that fire on this call (counting each match)."""
        result = []
        for rule in self.rules:
            if rule["kind"] not in kinds:
                continue
            if rule["kind"] == "create" and op != "Create":
                continue
            if rule.get("call") and rule["call"] != op:
                continue
            if rule.get("class") and rule["class"] != cls:
                continue
            if rule.get("request") and not any(matches(rule["request"], n) for n in names):
                continue
            if rule.get("holds") and rule["holds"] not in (text or ""):
                continue
            if self._count(rule):
                result.append(rule)
        return result

    @staticmethod
    def _count(rule):
        rule["_seen"] = rule.get("_seen", 0) + 1
        nth = int(rule.get("nth", 1))
        if rule.get("repeat", "once") == "always":
            return rule["_seen"] >= nth
        return rule["_seen"] == nth

    def op_Create(self, obj_id, cls, args, names, fired):
        if cls not in CLASSES:
            raise Failure(REGDB_E_CLASSNOTREG, "Class not registered", "return")
        new_id = self.next_object
        self.next_object += 1
        self.objects[new_id] = {"class": cls, "connected": False, "ticket": None, "app": None}
        return new_id

    def op_OpenConnection(self, obj_id, cls, args, names, fired):
        obj = self.objects[obj_id]
        if obj["connected"]:
            raise Failure(0x80040412)
        app_name = args[1] if len(args) > 1 else None
        if not app_name:
            raise Failure(0x80040415)
        obj["connected"] = True
        obj["app"] = app_name
        return None

    def op_BeginSession(self, obj_id, cls, args, names, fired):
        obj = self.objects[obj_id]
        if not obj["connected"]:
            raise Failure(0x8004040F)
        if obj["ticket"]:
            raise Failure(0x80040411)
        company_file = args[0] if args else None
        mode = args[1] if len(args) > 1 else 2
        if mode not in (0, 1, 2):
            raise Failure(0x80040425)
        open_file = self.company.state.get("company_file") or ""
        if company_file and open_file and company_file.lower() != open_file.lower():
            raise Failure(0x8004040A)
        ticket = "{%08X-0000-4000-8000-%012X}" % (obj_id, self.next_seq)
        obj["ticket"] = ticket
        self.tickets[ticket] = obj_id
        return ticket

    def _session(self, obj_id, ticket):
        obj = self.objects[obj_id]
        if not obj["connected"]:
            raise Failure(0x8004040F)
        if not obj["ticket"]:
            raise Failure(0x8004040C)
        if ticket != obj["ticket"]:
            raise Failure(0x8004040D)
        return obj

    def op_ProcessRequest(self, obj_id, cls, args, names, fired):
        self._session(obj_id, args[0] if args else None)
        text = args[1] if len(args) > 1 else None
        return self._process(text, names, fired, subscription=False)

    def op_ProcessSubscription(self, obj_id, cls, args, names, fired):
        if cls != "newer":
            raise Failure(DISP_E_UNKNOWNNAME, "Unknown name.", "return")
        if not self.objects[obj_id]["connected"]:
            raise Failure(0x8004040F)
        return self._process(args[0] if args else None, names, fired, subscription=True)

    def _process(self, text, names, fired, subscription):
        op = "ProcessSubscription" if subscription else "ProcessRequest"
        if not isinstance(text, str):
            text = None
        parsed = validate_request(text, self.company.state["host"]["SupportedQBXMLVersion"],
                                  subscription=subscription)
        strip = set()
        index = {"n": 0}

        def override(request):
            i = index["n"]
            index["n"] += 1
            status = None
            for rule in self._request_rules(op, request, ("status", "nostatus")):
                fired.append(rule["id"])
                if rule["kind"] == "nostatus":
                    strip.add(i)
                else:
                    status = self._rule_status(rule, request)
            return status

        answers = [list(a) for a in self.company.process(parsed, override)]
        for i in strip:
            if i < len(answers):
                answers[i][2] = None
        response = render(answers, subscription=subscription, version=parsed.version)
        for rule in self._fired(op, None, names, ("cutoff",), text):
            fired.append(rule["id"])
            at = rule.get("at")
            at = len(response) // 2 if at is None else int(at)
            response = response[:at]
        return response

    def _request_rules(self, op, request, kinds):
        tag = request.tag
        result = []
        for rule in self.rules:
            if rule["kind"] not in kinds:
                continue
            if rule.get("call") and rule["call"] != op:
                continue
            if not matches(rule.get("request"), tag):
                continue
            if rule.get("holds") and not any(rule["holds"] in text for text in request.itertext()):
                continue
            if self._count(rule):
                result.append(rule)
        return result

    @staticmethod
    def _rule_status(rule, request):
        code = int(rule.get("statusCode", 3180))
        severity = rule.get("statusSeverity") or ("Info" if code < 500 else
                                                   "Warn" if code < 1000 else "Error")
        message = rule.get("statusMessage")
        if message is None:
            subject = ""
            for tag in ("ListID", "TxnID", "EditSequence", "Name", "FullName"):
                found = request.find(".//" + tag)
                if found is not None and found.text:
                    subject = found.text
                    if code == 3200 and tag != "EditSequence":
                        continue
                    break
            template = DEFAULT_MESSAGES.get(code, "Status %d" % code)
            message = template % subject if "%s" in template else template
        return (code, severity, message)

    def op_EndSession(self, obj_id, cls, args, names, fired):
        obj = self._session(obj_id, args[0] if args else None)
        self.tickets.pop(obj["ticket"], None)
        obj["ticket"] = None
        return None

    def op_CloseConnection(self, obj_id, cls, args, names, fired):
        obj = self.objects[obj_id]
        if not obj["connected"]:
            raise Failure(0x8004040F)
        if obj["ticket"]:
            raise Failure(0x80040411)
        obj["connected"] = False
        return None

    def op_Release(self, obj_id, cls, args, names, fired):
        obj = self.objects.pop(obj_id)
        if obj["ticket"]:
            self.tickets.pop(obj["ticket"], None)
        return None

    # -- faults, journal, state ---------------------------------------------------

    def add_fault(self, rule=None, **kwargs):
        rule = dict(rule or {}, **kwargs)
        kind = rule.get("kind")
        if kind not in FAULT_KINDS:
            raise ValueError("unknown fault kind %r" % (kind,))
        if rule.get("call") and rule["call"] not in OPS:
            raise ValueError("unknown call %r" % (rule["call"],))
        if rule.get("repeat", "once") not in ("once", "always"):
            raise ValueError("repeat is once or always")
        if "hresult" in rule:
            parse_hresult(rule["hresult"])
        if kind == "edit" and not isinstance(rule.get("qbxml"), str):
            raise ValueError("an edit gives its request elements as qbxml")
        if kind == "edit" and rule.get("when", "before") not in ("before", "after"):
            raise ValueError("an edit comes before or after its call")
        with self.lock:
            rule["id"] = self.next_rule
            self.next_rule += 1
            rule["_seen"] = 0
            self.rules.append(rule)
            return rule["id"]

    def _apply_edit(self, rule, entry=None):
        """A person's edit in QuickBooks' own windows, made while an
        application works: the rule's request elements run as one message,
        each Mod that gives no EditSequence taking its record's current one
        (a window edits the record as it is). The statuses are kept with
        the rule, and the call it came at notes its id."""
        versions = self.company.state["host"]["SupportedQBXMLVersion"]
        version = max(versions, key=lambda v: tuple(int(p) for p in v.split(".")))
        text = ('<?xml version="1.0" ?>\n<?qbxml version="%s" ?>\n<QBXML>\n'
                '<QBXMLMsgsRq onError="stopOnError">\n%s\n</QBXMLMsgsRq>\n</QBXML>\n'
                % (version, self._with_current_sequences(rule.get("qbxml") or "")))
        try:
            parsed = validate_request(text, versions)
            statuses = [list(answer[2]) for answer in self.company.process(parsed)]
        except CallFailure as e:
            statuses = [[0x80040400, "Error", "%s: %s" % (e.description, e.detail)]]
        rule["_applied"] = time.time()
        rule["_statuses"] = statuses
        if entry is not None:
            entry.setdefault("edits", []).append(rule["id"])

    def _with_current_sequences(self, text):
        def fill(match):
            body = match.group(2)
            found = _LIST_ID.search(body)
            if "<EditSequence>" in body or not found:
                return match.group(0)
            for list_name in LISTS:
                record = self.company.find(list_name, list_id=found.group(1))
                if record is not None:
                    body = body.replace(found.group(0), "%s<EditSequence>%s</EditSequence>"
                                        % (found.group(0), record.get("EditSequence", "")), 1)
                    break
            return "<%s>%s</%s>" % (match.group(1), body, match.group(1))
        return _MOD_ELEMENT.sub(fill, text)

    def run_edits(self):
        """Applies every edit rule whose moment has not come (the call it
        waits for never came): the person edits now."""
        done = []
        for rule in self.rules:
            if rule["kind"] == "edit" and "_applied" not in rule:
                self._apply_edit(rule)
                done.append(rule["id"])
        return done

    def _journal(self, entry):
        self.journal.append(entry)
        if self.journal_file:
            with open(self.journal_file, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.company.state)

    def save(self, path=None):
        path = path or self.save_to
        if not path:
            raise ValueError("no file to save the state to")
        with self.lock:
            tmp = path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(self.company.state, f, indent=1, ensure_ascii=False)
                f.write("\n")
            os.replace(tmp, path)
        return path

    def reset(self):
        """Back to the state file given at start. When the simulator saves into
        that same file, back to the state as it was loaded at start instead."""
        with self.lock:
            state = self.initial
            if self.state_path and not (self.save_to and os.path.exists(self.save_to) and
                                        os.path.samefile(self.state_path, self.save_to)):
                with open(self.state_path, encoding="utf-8") as f:
                    state = json.load(f)
            self._load(state)

    def control(self, command, args):
        if command == "fire_event":
            # Not under the lock: the program that takes the event calls
            # back into this simulator while the helper still waits on it.
            return self.fire_event(args)
        with self.lock:
            if command == "fault":
                rules = args if isinstance(args, list) else [args]
                return [self.add_fault(r) for r in rules]
            if command == "run_edits":
                return self.run_edits()
            if command == "clear_faults":
                self.rules = []
                return None
            if command == "faults":
                return [{k: v for k, v in r.items()} for r in self.rules]
            if command == "reset":
                self.reset()
                return None
            if command == "state":
                return self.snapshot()
            if command == "load":
                self._load(args["state"])
                return None
            if command == "save":
                return self.save(args.get("path"))
            if command == "journal":
                since = int(args.get("since", 0))
                return [e for e in self.journal if e["seq"] > since]
            if command == "clear_journal":
                self.journal = []
                return None
            if command == "address":
                return self.address
            if command == "shutdown":
                return None
            raise ValueError("unknown control command %r" % (command,))


    # -- menu events -----------------------------------------------------------------

    EVENT_TEXT = ('<?xml version="1.0" encoding="utf-8"?>\n<QBXML>\n<QBXMLEvents>\n<UIExtensionEvent>\n'
                  '<CompanyFilePath>{path}</CompanyFilePath>\n'
                  '<HostInfo>\n<ProductName>{product}</ProductName>\n<MajorVersion>{major}</MajorVersion>\n'
                  '<MinorVersion>{minor}</MinorVersion>\n<Country>{country}</Country>\n{versions}</HostInfo>\n'
                  '<EventTag>{tag}</EventTag>\n</UIExtensionEvent>\n</QBXMLEvents>\n</QBXML>\n')

    def event_text(self, tag, company_file):
        host = self.company.state["host"]
        versions = "".join("<SupportedQBXMLVersion>%s</SupportedQBXMLVersion>\n" % escape(v)
                           for v in host.get("SupportedQBXMLVersion", []))
        return self.EVENT_TEXT.format(path=escape(company_file), product=escape(host.get("ProductName", "")),
                                      major=escape(str(host.get("MajorVersion", ""))),
                                      minor=escape(str(host.get("MinorVersion", ""))),
                                      country=escape(host.get("Country", "")), versions=versions,
                                      tag=escape(tag))

    def fire_event(self, args):
        """What QuickBooks does when the user picks a subscribed menu item:
        create the COM class of the stored UI extension subscription as a
        local server and call its callback with the event text. Runs
        tools/qbevent (QBSIM_EVENT_HELPER) under Wine (QBSIM_WINE_RUN)."""
        tag = args["tag"]
        with self.lock:
            subscriptions = [s for s in self.company.state["subscriptions"] if s.get("Type") == "UIExtension"]
            wanted = args.get("subscriber")
            if wanted:
                subscriptions = [s for s in subscriptions if s["SubscriberID"].upper() == wanted.upper()]
            if not subscriptions:
                raise ValueError("no UI extension subscription to fire %r at" % tag)
            info = subscriptions[0].get("COMCallbackInfo") or {}
            clsid = info.get("CLSID") if isinstance(info, dict) else None
            if not clsid:
                raise ValueError("the subscription names no CLSID")
            company_file = args.get("company_file")
            if company_file is None:
                company_file = self.company.state.get("company_file") or "C:\\Company Files\\Sample.qbw"
            text = self.event_text(tag, company_file)
        helper = os.environ.get("QBSIM_EVENT_HELPER")
        wine_run = os.environ.get("QBSIM_WINE_RUN")
        if not helper or not wine_run:
            raise ValueError("QBSIM_EVENT_HELPER and QBSIM_WINE_RUN must name the helper and the Wine runner")
        with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
            f.write(text.encode("utf-8"))
            event_file = f.name
        try:
            with tempfile.TemporaryFile() as out:
                # (TimeoutExpired is reported below as a failed firing.)
                # Output to a file: a pipe would be held open by Wine's own
                # processes and the read would wait for them.
                code = subprocess.call([wine_run, helper, clsid, event_file], stdout=out,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       timeout=float(args.get("timeout", 60)))
                out.seek(0)
                output = out.read().decode("utf-8", "replace").strip()
        except subprocess.TimeoutExpired:
            raise ValueError("firing %s: the helper did not end in time" % tag)
        finally:
            os.remove(event_file)
        last = output.splitlines()[-1] if output else ""
        if code != 0 or last != "ok":
            raise ValueError("firing %s failed (exit code %d): %s" % (tag, code, output[-500:]))
        return {"clsid": clsid, "company_file": company_file, "tag": tag}


def _kill(rule):
    """A kill fault: the calling program dies (SIGKILL) at this call."""
    try:
        os.kill(int(rule["pid"]), signal.SIGKILL)
    except (KeyError, ValueError, OSError):
        pass


def escape(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def send(address, message, timeout=30):
    """One call over the wire (for tests and the command line)."""
    host, _, port = address.rpartition(":")
    with socket.create_connection((host, int(port)), timeout=timeout) as s:
        s.sendall(json.dumps(message).encode("utf-8") + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    return json.loads(data.decode("utf-8"))
