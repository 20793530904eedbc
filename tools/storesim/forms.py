"""Form bodies as the store's administration pages receive them.

Values stay bytes until the store decides how to read them, so a test can
look at exactly what the client put on the wire.
"""


def _unquote(raw):
    out = bytearray()
    i = 0
    n = len(raw)
    while i < n:
        c = raw[i]
        if c == 0x2B:  # '+'
            out.append(0x20)
            i += 1
        elif c == 0x25 and _is_hex(raw[i + 1:i + 3]):  # '%'
            out.append(int(raw[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(c)
            i += 1
    return bytes(out)


def _is_hex(two):
    return len(two) == 2 and all(b in b"0123456789abcdefABCDEF" for b in two)


def parse_urlencoded(body):
    """Splits an application/x-www-form-urlencoded body into (name, value)
    byte pairs in wire order. Names are decoded too, although the client
    sends them unencoded; an empty segment (a doubled '&') is skipped."""
    pairs = []
    for segment in body.split(b"&"):
        if not segment:
            continue
        name, sep, value = segment.partition(b"=")
        pairs.append((_unquote(name), _unquote(value) if sep else b""))
    return pairs


def encode_value(value):
    """The client's own value encoding (punctuation and bytes >= 0x80 as
    %XX, blank as '+'), for building expected bodies in tests."""
    if isinstance(value, str):
        value = value.encode("latin-1")
    out = []
    for b in value:
        if b >= 0x80 or (0x21 <= b <= 0x7E and not chr(b).isalnum()):
            out.append("%%%02X" % b)
        elif b == 0x20:
            out.append("+")
        else:
            out.append(chr(b))
    return "".join(out)


def parse_multipart(body, boundary):
    """Reads the parts of a multipart/form-data body. Returns (fields, files,
    tail): fields as (name, value) byte pairs, files as (name, filename,
    content type, data), and whatever follows the closing delimiter (the
    client appends "&TemporarySession=1" there)."""
    delimiter = b"--" + boundary
    fields, files = [], []
    tail = b""
    pos = body.find(delimiter)
    if pos < 0:
        return fields, files, body
    while True:
        pos += len(delimiter)
        if body[pos:pos + 2] == b"--":
            tail = body[pos + 2:]
            if tail.startswith(b"\r\n"):
                tail = tail[2:]
            break
        if body[pos:pos + 2] == b"\r\n":
            pos += 2
        end = body.find(b"\r\n" + delimiter, pos)
        if end < 0:
            tail = body[pos:]
            break
        part = body[pos:end]
        head, _, data = part.partition(b"\r\n\r\n")
        name = filename = None
        ctype = b""
        for line in head.split(b"\r\n"):
            key, _, val = line.partition(b":")
            key = key.strip().lower()
            if key == b"content-disposition":
                for item in val.split(b";"):
                    k, _, v = item.strip().partition(b"=")
                    v = v.strip().strip(b'"')
                    if k == b"name":
                        name = v
                    elif k == b"filename":
                        filename = v
            elif key == b"content-type":
                ctype = val.strip()
        if filename is not None:
            files.append((name, filename, ctype, data))
        elif name is not None:
            fields.append((name, data))
        pos = end + 2
    return fields, files, tail


class Form:
    """The fields of one request, looked up by name (case-sensitive, the
    first occurrence wins) with a record of which names a handler read, so
    the journal can list the fields nobody understood."""

    def __init__(self, pairs, files=(), charset="utf-8"):
        self.pairs = list(pairs)
        self.files = list(files)
        self.charset = charset
        self.read = set()

    def raw(self, name, default=None):
        key = name.encode("latin-1") if isinstance(name, str) else name
        self.read.add(key)
        for n, v in self.pairs:
            if n == key:
                return v
        return default

    def has(self, name):
        key = name.encode("latin-1")
        self.read.add(key)
        return any(n == key for n, _ in self.pairs)

    def text(self, name, default=""):
        value = self.raw(name)
        if value is None:
            return default
        return decode_text(value, self.charset)

    def int(self, name, default=0):
        return atoi(self.text(name, ""), default)

    def float(self, name, default=0.0):
        return atof(self.text(name, ""), default)

    def count(self, name):
        key = name.encode("latin-1")
        return sum(1 for n, _ in self.pairs if n == key)

    def unread(self):
        return [n.decode("latin-1") for n, _ in self.pairs if n not in self.read]

    def names(self):
        return [n.decode("latin-1") for n, _ in self.pairs]


def decode_text(value, charset):
    # Posted bytes are read in the store's own encoding, as a real store
    # reads them: bytes that are not valid in it (8-bit text sent to a
    # UTF-8 store) become U+FFFD, so a client that sends the wrong
    # encoding leaves visible marks instead of being guessed right.
    return value.decode(charset, errors="replace")


def atoi(text, default=0):
    """Leading white space, an optional sign, digits: like the C library."""
    s = text.lstrip()
    i = 0
    if i < len(s) and s[i] in "+-":
        i += 1
    j = i
    while j < len(s) and s[j].isdigit():
        j += 1
    if j == i:
        return default
    return int(s[:j])


def atof(text, default=0.0):
    s = text.strip()
    best = None
    for end in range(len(s), 0, -1):
        try:
            best = float(s[:end])
            break
        except ValueError:
            continue
    return default if best is None else best
