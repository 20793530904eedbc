"""The HTTP side of the simulator: one loopback listener that serves the
store's pages, a journal of raw requests, fault injection and the control
requests under /_storesim/."""

import base64
import ssl
import copy
import json
import os
import socket
import signal
import socketserver
import struct
import threading
import time
from urllib.parse import parse_qs, urlsplit

import pages
from forms import Form, parse_multipart, parse_urlencoded
from store import normalize_state

CONTROL_PREFIX = "/_storesim/"

CONTENT_FAULTS = ("attention", "error", "no_status", "pad", "replace", "status")
DELIVERY_FAULTS = ("truncate", "abort", "slow", "split", "drop", "reset", "delay", "endless", "kill")
MATCH_KEYS = ("action", "screen", "function", "script", "request", "path")


class Reply:
    """What the simulator is about to send, before the delivery faults."""

    def __init__(self, page):
        self.status = page.status
        self.reason = {200: "OK", 404: "Not Found", 500: "Internal Server Error"}.get(
            page.status, "Status")
        self.content_type = page.content_type
        self.body = page.body
        self.connector = page.connector
        self.prefix = b""        # text put before the reply (attention markers, padding)
        self.delay = 0.0
        self.pieces = None       # list of body lengths to send with a pause after each
        self.interval = 0.0
        self.cut_at = None       # send only this many body bytes
        self.end = "close"       # "close" (FIN) or "abort" (RST)
        self.send_length = True
        self.drop = None         # "close" or "reset": no reply at all
        self.endless = None      # filler streamed after the cut until the client hangs up
        self.endless_limit = 0


def closed_port():
    """A loopback port with nothing listening on it (refuses connections)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class StoreSimulator:
    def __init__(self, state=None, port=0, state_file=None, journal_file=None,
                 ssl_context=None):
        self.initial = normalize_state(state or {})
        self.state = copy.deepcopy(self.initial)
        self.requested_port = port
        self.state_file = state_file
        self.journal_file = journal_file
        self.ssl_context = ssl_context
        self.lock = threading.RLock()
        self.journal = []
        self.rules = []
        self.next_rule = 1
        self.next_seq = 1
        self.server = None
        self.thread = None
        self.stopped = threading.Event()

    # -- life ---------------------------------------------------------------

    def start(self):
        sim = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                sim._handle_connection(self.request)

        class Server(socketserver.ThreadingTCPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = Server(("127.0.0.1", self.requested_port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"poll_interval": 0.1}, daemon=True)
        self.thread.start()
        self._write_state()
        return self

    def stop(self):
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        self.stopped.set()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def port(self):
        return self.server.server_address[1]

    @property
    def scheme(self):
        return "https" if self.ssl_context else "http"

    def url(self, path="/mm5/admin.vnx"):
        return "%s://127.0.0.1:%d%s" % (self.scheme, self.port, path)

    # -- state, journal, faults --------------------------------------------

    def load_state(self, state, initial=False):
        with self.lock:
            self.state = normalize_state(state)
            if initial:
                self.initial = copy.deepcopy(self.state)
            self._write_state()

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.state)

    def reset(self):
        with self.lock:
            self.state = copy.deepcopy(self.initial)
            self.journal = []
            self.rules = []
            self._write_state()

    def clear_journal(self):
        with self.lock:
            self.journal = []

    def last(self):
        with self.lock:
            return self.journal[-1] if self.journal else None

    def add_fault(self, rule=None, **kwargs):
        rule = dict(rule or {}, **kwargs)
        kind = rule.get("fault")
        if kind not in CONTENT_FAULTS + DELIVERY_FAULTS:
            raise ValueError("unknown fault %r" % (kind,))
        if kind == "attention" and rule.get("page", "login") not in pages.ATTENTION:
            raise ValueError("unknown attention page %r" % (rule.get("page"),))
        with self.lock:
            rule["id"] = self.next_rule
            self.next_rule += 1
            rule.setdefault("times", 1)
            rule.setdefault("skip", 0)
            self.rules.append(rule)
            return rule["id"]

    def clear_faults(self):
        with self.lock:
            self.rules = []

    def _write_state(self):
        if not self.state_file:
            return
        tmp = self.state_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.state, f, indent=1, ensure_ascii=False)
        os.replace(tmp, self.state_file)

    # -- one connection ------------------------------------------------------

    def _handle_connection(self, sock):
        if self.ssl_context is not None:
            try:
                sock = self.ssl_context.wrap_socket(sock, server_side=True)
            except OSError:
                return
        sock.settimeout(30)
        try:
            request = _read_request(sock)
        except (OSError, ValueError):
            return
        if request is None:
            return
        method, target, headers, head, body = request
        path = urlsplit(target).path
        if path.startswith(CONTROL_PREFIX):
            status, ctype, data = self._control(method, target, body)
            _send_simple(sock, status, ctype, data)
            return
        reply = self._serve_store(method, target, headers, head, body)
        _deliver(sock, reply)

    def _serve_store(self, method, target, headers, head, body):
        split = urlsplit(target)
        ctype = _header(headers, "content-type")
        with self.lock:
            entry = {
                "seq": self.next_seq, "time": time.time(), "method": method,
                "target": target, "path": split.path,
                "headers": [[k, v] for k, v in headers],
                "head": head.decode("latin-1"), "body": body.decode("latin-1"),
            }
            self.next_seq += 1
            files = []
            if ctype.lower().startswith("multipart/form-data"):
                boundary = _boundary(ctype)
                fields, files, tail = parse_multipart(body, boundary)
                pairs = fields + parse_urlencoded(tail)
            elif method == "GET":
                pairs = parse_urlencoded(split.query.encode("latin-1"))
            else:
                pairs = parse_urlencoded(body)
            form = Form(pairs, files, self.state["encoding"])
            entry["fields"] = [[n.decode("latin-1"), v.decode("latin-1")] for n, v in pairs]
            entry["files"] = [{"name": n.decode("latin-1"), "filename": fn.decode("latin-1"),
                               "content_type": ct.decode("latin-1"), "size": len(d)}
                              for n, fn, ct, d in files]
            entry["action"] = form.text("Tandrel_Action")
            entry["screen"] = form.text("Screen")
            entry["function"] = form.text("Function")
            entry["script"] = split.path.rsplit("/", 1)[-1]
            if entry["script"] not in ("admin.vnx", "json.vnx"):
                entry["script"] = ""
            form.read.clear()

            chosen = self._choose_faults(entry)
            killed = [r for r in chosen if r["fault"] == "kill" and r.get("when", "after") == "before"]
            if killed:
                # The client dies before the store saw its request.
                _kill(killed[0])
                page = pages.Page(b"", "text/plain", 200)
            else:
                page = self._answer(entry["script"], form)
            entry["unread"] = form.unread()
            reply = Reply(page)
            entry["faults"] = self._apply_faults(chosen, reply)
            if killed:
                reply.drop = "close"
            entry["status"] = reply.status
            entry["reply"] = reply.body.decode("latin-1")
            self.journal.append(entry)
            if self.journal_file:
                with open(self.journal_file, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry) + "\n")
            self._write_state()
        return reply

    def _answer(self, page_kind, form):
        if page_kind == "":
            return pages.Page(b"Not Found\n", "text/plain", 404)
        # The platform keeps no session for these clients: a request is
        # served only with valid credentials and a temporary session.
        state = self.state
        signed_in = (form.raw("UserName") is not None
                     and form.text("UserName") == state["login"]
                     and form.text("Password") == state["password"]
                     and form.text("TemporarySession") == "1")
        if page_kind == "json.vnx":
            if not signed_in:
                return pages.attention_page("login", "json")
            return pages.json_request(state, form)
        if not signed_in:
            return pages.attention_page("login", "html")
        return pages.admin_request(state, form)

    def _matches(self, rule, entry):
        for key in MATCH_KEYS:
            if key not in rule:
                continue
            want = rule[key]
            if key == "request":
                if entry["seq"] != int(want):
                    return False
            elif key == "path":
                if want not in entry["path"]:
                    return False
            elif str(entry.get(key, "")).lower() != str(want).lower():
                return False
        return True

    def _choose_faults(self, entry):
        chosen = []
        for rule in list(self.rules):
            if not self._matches(rule, entry):
                continue
            if rule["skip"] > 0:
                rule["skip"] -= 1
                continue
            chosen.append(rule)
            if rule["times"]:
                rule["times"] -= 1
                if rule["times"] == 0:
                    self.rules.remove(rule)
        return chosen

    def _apply_faults(self, chosen, reply):
        # What is sent is settled first; how it is sent works on the result.
        for rule in chosen:
            if rule["fault"] in CONTENT_FAULTS:
                _apply_fault(rule, reply, self.state)
        if reply.connector is not None:
            reply.body = reply.connector.render(self.state["encoding"],
                                                self.state["module"]["version"])
        reply.body = reply.prefix + reply.body
        for rule in chosen:
            if rule["fault"] in DELIVERY_FAULTS:
                _apply_fault(rule, reply, self.state)
        return [rule["id"] for rule in chosen]

    # -- control requests ----------------------------------------------------

    def _control(self, method, target, body):
        split = urlsplit(target)
        parts = [p for p in split.path[len(CONTROL_PREFIX):].split("/") if p]
        query = parse_qs(split.query)
        try:
            return self._control_route(method, parts, query, body)
        except (ValueError, KeyError, IndexError) as e:
            return 400, "text/plain", ("%s\n" % e).encode("utf-8")

    def _control_route(self, method, parts, query, body):
        def as_json(value):
            return 200, "application/json", (json.dumps(value, indent=1) + "\n").encode("utf-8")

        what = parts[0] if parts else "ping"
        if what == "ping":
            return 200, "text/plain", b"ok\n"
        if what == "state":
            if method in ("PUT", "POST") and body:
                self.load_state(json.loads(body.decode("utf-8")))
            return as_json(self.snapshot())
        if what == "reset":
            self.reset()
            return as_json({"ok": True})
        if what == "journal":
            if len(parts) == 1:
                since = int(query.get("since", ["0"])[0])
                with self.lock:
                    return as_json([e for e in self.journal if e["seq"] > since])
            if parts[1] == "clear":
                self.clear_journal()
                return as_json({"ok": True})
            with self.lock:
                if parts[1] == "last":
                    entry = self.journal[-1] if self.journal else None
                else:
                    entry = next((e for e in self.journal if e["seq"] == int(parts[1])), None)
            if entry is None:
                return 404, "text/plain", b"no such request\n"
            if len(parts) == 2:
                return as_json(entry)
            if parts[2] == "request":
                return 200, "application/octet-stream", (entry["head"] + entry["body"]).encode("latin-1")
            if parts[2] == "body":
                return 200, "application/octet-stream", entry["body"].encode("latin-1")
            if parts[2] == "reply":
                return 200, "application/octet-stream", entry["reply"].encode("latin-1")
            raise ValueError("unknown journal view %r" % parts[2])
        if what == "faults":
            if len(parts) > 1 and parts[1] == "clear":
                self.clear_faults()
                return as_json({"ok": True})
            if method in ("PUT", "POST") and body:
                rules = json.loads(body.decode("utf-8"))
                if isinstance(rules, dict):
                    rules = [rules]
                return as_json({"ids": [self.add_fault(r) for r in rules]})
            with self.lock:
                return as_json(self.rules)
        if what == "shutdown":
            threading.Thread(target=self.stop, daemon=True).start()
            return as_json({"ok": True})
        raise ValueError("unknown control request %r" % what)


# ---------------------------------------------------------------------------
# Faults

def _apply_fault(rule, reply, state):
    kind = rule["fault"]
    if kind == "replace":
        if "body_base64" in rule:
            reply.body = base64.b64decode(rule["body_base64"])
        else:
            reply.body = rule.get("body", "").encode("latin-1")
        reply.content_type = rule.get("content_type", reply.content_type)
        reply.connector = None
        reply.prefix = b""
    elif kind == "status":
        reply.status = int(rule.get("code", 500))
        reply.reason = rule.get("reason", "Internal Server Error")
        if "body" in rule:
            reply.body = rule["body"].encode("latin-1")
            reply.content_type = rule.get("content_type", "text/html")
        else:
            reply.body = (b"<html><head><title>%d %s</title></head><body><h1>%s</h1>"
                          b"</body></html>\n" % (reply.status, reply.reason.encode(),
                                                  reply.reason.encode()))
            reply.content_type = "text/html"
        reply.connector = None
        reply.prefix = b""
    elif kind == "attention":
        name = rule.get("page", "login")
        style = rule.get("style", "html")
        offset = int(rule.get("offset", 0))
        if rule.get("keep"):
            marker, snippet = pages.attention_marker(name, style)
            pad = max(0, offset - len(reply.prefix) - snippet.index(marker))
            reply.prefix += b" " * pad + snippet.encode("utf-8")
        else:
            page = pages.attention_page(name, style)
            pad = max(0, offset - page.body.index(pages.attention_marker(name, style)[0].encode()))
            reply.body = b" " * pad + page.body
            reply.prefix = b""
            reply.content_type = page.content_type
            reply.connector = None
    elif kind in ("error", "no_status", "pad"):
        connector = reply.connector
        if connector is None:
            if kind == "pad":
                reply.prefix += b" " * int(rule.get("bytes", 8192))
            return
        if kind == "error":
            status = {"success": "0", "field": rule.get("field", ""),
                      "error": rule.get("error", "Simulated failure")}
            if rule.get("message"):
                status["message"] = rule["message"]
            connector.status = status
            if rule.get("passphrase") is not None:
                connector.passphrase = rule["passphrase"]
        elif kind == "no_status":
            connector.status = None
        else:
            connector.padding += int(rule.get("bytes", 8192))
    elif kind == "delay":
        reply.delay += float(rule.get("seconds", 1.0))
    elif kind == "slow":
        chunk = max(1, int(rule.get("chunk", 16)))
        reply.pieces = list(range(chunk, len(reply.body), chunk)) + [len(reply.body)]
        reply.interval = float(rule.get("interval", 0.02))
    elif kind == "split":
        points = sorted(int(p) for p in rule.get("at", []))
        reply.pieces = [p for p in points if 0 < p < len(reply.body)] + [len(reply.body)]
        reply.interval = float(rule.get("interval", 0.05))
    elif kind == "truncate":
        reply.cut_at = int(rule.get("at", len(reply.body) // 2))
        reply.send_length = rule.get("length", "full") != "none"
    elif kind == "abort":
        reply.cut_at = int(rule.get("at", len(reply.body) // 2))
        reply.end = "abort"
    elif kind in ("drop", "reset"):
        reply.drop = "reset" if kind == "reset" else "close"
    elif kind == "endless":
        reply.cut_at = int(rule.get("at", len(reply.body) // 2))
        reply.send_length = False
        reply.endless = rule.get("filler", "A").encode("latin-1") or b"A"
        reply.endless_limit = int(rule.get("limit", 4 << 30))
    elif kind == "kill":
        if rule.get("when", "after") == "after":
            # The store did the work; its client dies before the reply.
            _kill(rule)
            reply.drop = "close"


def _kill(rule):
    try:
        os.kill(int(rule["pid"]), signal.SIGKILL)
    except (KeyError, ValueError, OSError):
        pass


# ---------------------------------------------------------------------------
# HTTP

def _read_request(sock):
    if not isinstance(sock, ssl.SSLSocket) and sock.recv(1, socket.MSG_PEEK) == b"\x16":
        # A TLS handshake on the plain port: hang up at once rather than let
        # the client wait for a reply that never comes.
        return None
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 1 << 20:
            raise ValueError("request head too long")
    end = data.index(b"\r\n\r\n") + 4
    head, body = data[:end], data[end:]
    lines = head[:-4].split(b"\r\n")
    method, target, _ = lines[0].decode("latin-1").split(" ", 2)
    headers = []
    for line in lines[1:]:
        name, _, value = line.decode("latin-1").partition(":")
        headers.append((name.strip(), value.strip()))
    length = int(_header(headers, "content-length") or 0)
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk
    return method, target, headers, head, body[:length] if length else body


def _header(headers, name):
    for k, v in headers:
        if k.lower() == name:
            return v
    return ""


def _boundary(ctype):
    for item in ctype.split(";"):
        key, _, value = item.strip().partition("=")
        if key.lower() == "boundary":
            return value.strip('"').encode("latin-1")
    return b""


def _status_head(status, reason, ctype, length):
    head = "HTTP/1.1 %d %s\r\nServer: Kestrine\r\nContent-Type: %s\r\n" % (status, reason, ctype)
    if length is not None:
        head += "Content-Length: %d\r\n" % length
    return (head + "Connection: close\r\n\r\n").encode("latin-1")


def _send_simple(sock, status, ctype, data):
    reason = {200: "OK", 400: "Bad Request", 404: "Not Found"}.get(status, "Status")
    try:
        sock.sendall(_status_head(status, reason, ctype, len(data)) + data)
        _close(sock, "close")
    except OSError:
        pass


def _close(sock, how):
    try:
        if how == "abort":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            sock.shutdown(socket.SHUT_WR)
            # Let the client read everything before the socket goes away.
            sock.settimeout(2)
            try:
                while sock.recv(4096):
                    pass
            except OSError:
                pass
    except OSError:
        pass
    sock.close()


def _deliver(sock, reply):
    try:
        if reply.delay:
            time.sleep(reply.delay)
        if reply.drop:
            _close(sock, "abort" if reply.drop == "reset" else "close")
            return
        body = reply.body
        length = len(body) if reply.send_length else None
        head = _status_head(reply.status, reply.reason, reply.content_type, length)
        limit = len(body) if reply.cut_at is None else min(reply.cut_at, len(body))
        if reply.pieces:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.sendall(head)
            start = 0
            for end in reply.pieces:
                end = min(end, limit)
                if end > start:
                    sock.sendall(body[start:end])
                    start = end
                    time.sleep(reply.interval)
                if start >= limit:
                    break
        else:
            sock.sendall(head + body[:limit])
        if reply.endless:
            block = reply.endless * max(1, 65536 // len(reply.endless))
            sent = 0
            # Until the client hangs up (sendall fails), or the limit, so a
            # client that never stops does not keep the thread for ever.
            while sent < reply.endless_limit:
                sock.sendall(block)
                sent += len(block)
        _close(sock, reply.end)
    except OSError:
        try:
            sock.close()
        except OSError:
            pass
