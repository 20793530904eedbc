"""The gate every request text passes before the company sees it.

`validate_request` is the one place where a request text is judged as a
text: well-formed XML, the qbXML version against the host's, the message
set, known request elements, the children QuickBooks knows for them (and
the qbXML version each child appeared in) and the children it requires.
Stricter checks (a full schema check with element order and types) plug in
through `EXTRA_CHECKS`: each is called as check(text, version) and raises
`CallFailure` (or returns a description of the fault, which becomes a parse
failure) when it refuses the text, or returns a `ValueFaults` when only
values of some requests are wrong: QuickBooks answers each of those
requests with a status and runs the others as the message's onError says.
"""

import re
import xml.etree.ElementTree as ET

from qbxml_tables import REQUEST_SHAPES

PARSE_ERROR = 0x80040400
VERSION_UNSUPPORTED = 0x80040423
ROLLBACK_UNSUPPORTED = 0x80040413

# Every qbXML version QuickBooks ever defined (the US editions).
KNOWN_VERSIONS = ("1.0", "1.1", "2.0", "2.1", "3.0", "4.0", "4.1", "5.0", "6.0", "7.0",
                  "8.0", "9.0", "10.0", "11.0", "12.0", "13.0", "14.0", "15.0", "16.0")

# Extra checks of the text (see the module's description).
EXTRA_CHECKS = []

_QBXML_PI = re.compile(r'<\?qbxml\s+version\s*=\s*"([^"]*)"\s*\?>')
_XML_DECL_ENCODING = re.compile(r'^(\s*<\?xml[^>]*?)\sencoding\s*=\s*["\'][^"\']*["\']')


class CallFailure(Exception):
    """A failing HRESULT of the request processor."""

    def __init__(self, hresult, description, detail=""):
        super().__init__("0x%08X %s" % (hresult, description))
        self.hresult = hresult
        self.description = description
        self.detail = detail      # why, for the journal only


class ValueFaults(dict):
    """Request index -> (statusCode, statusSeverity, statusMessage) for the
    requests whose values QuickBooks cannot convert."""


class ParsedRequest:
    def __init__(self, version, root, message_set, on_error, requests, value_faults=None):
        self.version = version            # text, "6.0"
        self.root = root                  # the QBXML element
        self.message_set = message_set    # QBXMLMsgsRq or QBXMLSubscriptionMsgsRq
        self.on_error = on_error          # stopOnError / continueOnError (None for subscriptions)
        self.requests = requests          # the request elements in order
        self.value_faults = value_faults or ValueFaults()


def version_number(text):
    try:
        major, minor = text.split(".")
        return (int(major), int(minor))
    except (ValueError, AttributeError):
        return None


def _parse_failure(detail):
    from hresults import text_of
    return CallFailure(PARSE_ERROR, text_of(PARSE_ERROR), detail)


def validate_request(text, host_versions, subscription=False):
    """Checks one request text; returns a ParsedRequest or raises CallFailure."""
    from hresults import text_of
    if text is None:
        raise _parse_failure("no request text")
    match = _QBXML_PI.search(text)
    if not match:
        raise _parse_failure("no qbxml version processing instruction")
    version = match.group(1)
    wanted = version_number(version)
    if version not in KNOWN_VERSIONS or wanted is None:
        raise CallFailure(VERSION_UNSUPPORTED, text_of(VERSION_UNSUPPORTED),
                          "unknown qbXML version %r" % version)
    highest = max((version_number(v) for v in host_versions if version_number(v)),
                  default=(0, 0))
    if wanted > highest:
        raise CallFailure(VERSION_UNSUPPORTED, text_of(VERSION_UNSUPPORTED),
                          "qbXML %s is above the host's %d.%d" % ((version,) + highest))
    body = _XML_DECL_ENCODING.sub(r"\1", text, count=1)
    try:
        root = ET.fromstring(body.encode("utf-8"))
    except ET.ParseError as e:
        raise _parse_failure("not well-formed: %s" % e)
    if root.tag != "QBXML":
        raise _parse_failure("root element %s" % root.tag)
    sets = list(root)
    expected = "QBXMLSubscriptionMsgsRq" if subscription else "QBXMLMsgsRq"
    if len(sets) != 1 or sets[0].tag != expected:
        raise _parse_failure("message set must be one %s" % expected)
    message_set = sets[0]
    on_error = None
    if not subscription:
        on_error = message_set.get("onError")
        if on_error == "rollbackOnError":
            raise CallFailure(ROLLBACK_UNSUPPORTED, text_of(ROLLBACK_UNSUPPORTED))
        if on_error not in ("stopOnError", "continueOnError"):
            raise _parse_failure("onError %r" % on_error)
    requests = list(message_set)
    known = {row[0]: row for row in REQUEST_SHAPES[""]}
    for request in requests:
        row = known.get(request.tag)
        if row is None:
            raise _parse_failure("unknown request element %s" % request.tag)
        if row[4] and version_number(row[4]) > wanted:
            raise _parse_failure("%s needs qbXML %s" % (request.tag, row[4]))
        _check_children(request, request.tag, wanted)
    value_faults = ValueFaults()
    for check in EXTRA_CHECKS:
        fault = check(text, version)
        if isinstance(fault, ValueFaults):
            for index, status in fault.items():
                value_faults.setdefault(index, status)
        elif fault:
            raise _parse_failure(str(fault))
    return ParsedRequest(version, root, message_set.tag, on_error, requests, value_faults)


def _check_children(element, path, wanted):
    shape = REQUEST_SHAPES.get(path)
    children = list(element)
    if shape is None:
        if children:
            raise _parse_failure("%s has no children in qbXML" % path)
        return
    rows = {row[0]: row for row in shape}
    seen = set()
    for child in children:
        row = rows.get(child.tag)
        if row is None:
            raise _parse_failure("unknown element %s in %s" % (child.tag, path))
        if row[4] and version_number(row[4]) > wanted:
            raise _parse_failure("%s/%s needs qbXML %s" % (path, child.tag, row[4]))
        seen.add(child.tag)
        _check_children(child, path + "/" + child.tag, wanted)
    for row in shape:
        if row[1] and row[0] not in seen:
            raise _parse_failure("%s lacks the required %s" % (path, row[0]))


def max_length(path):
    """QuickBooks' length limit of a request field, by its path, or None."""
    parent, _, name = path.rpartition("/")
    for row in REQUEST_SHAPES.get(parent, ()):
        if row[0] == name:
            return row[3]
    return None


# ---- QuickBooks' own schema (tools/qbxmlcheck) ----
#
# QuickBooks validates each request against the qbXML schema of the version
# it declares: the 13.0 XSD for order, names and types, and the onscreen
# reference of the declared version for elements and values that did not
# exist yet. A misplaced, unknown or missing element fails the whole call
# with the parse code; a value that its type refuses (an amount with one
# decimal, a boolean "2", a date that does not exist, a word outside an
# enumeration) is that request's status, as QuickBooks' status table says.

_schema_checker = []

# Status of a refused value by the element's simple type: code, and what
# QuickBooks calls the value in its message.
VALUE_STATUS = (("BOOLTYPE", 3010, "boolean value"), ("DATETYPE", 3020, "date value"),
                ("DATETIMETYPE", 3020, "date value"), ("AMTTYPE", 3040, "amount"),
                ("PRICETYPE", 3045, "price"), ("PERCENTTYPE", 3050, "percent"),
                ("QUANTYPE", 3060, "quantity"), ("INTTYPE", 3060, "quantity"),
                ("xsd:integer", 3060, "quantity"), ("FLOATTYPE", 3060, "quantity"),
                ("ENUMTYPE", 3010, "enumerated value"))


def value_status(bases, element, value):
    for base, code, word in VALUE_STATUS:
        if base in bases:
            break
    else:
        code, word = 3010, "value"
    # (The company's own check writes the boolean message without a full stop.)
    stop = "" if code == 3010 and word == "boolean value" else "."
    return (code, "Error", 'There was an error when converting the %s "%s" in the field "%s"%s'
            % (word, value, element, stop))


def _checker():
    if not _schema_checker:
        import os
        import sys
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qbxmlcheck"))
        import qbxmlcheck
        _schema_checker.append((qbxmlcheck, qbxmlcheck.Checker()))
    return _schema_checker[0]


def _split(text, version):
    """The message's requests, each as a text of its own in the same envelope."""
    body = _XML_DECL_ENCODING.sub(r"\1", text, count=1)
    root = ET.fromstring(body.encode("utf-8"))
    message_set = root[0]
    head = '<?xml version="1.0" ?>\n<?qbxml version="%s" ?>\n<QBXML><%s%s>' % (
        version, message_set.tag,
        "".join(' %s="%s"' % item for item in message_set.attrib.items()))
    tail = "</%s></QBXML>\n" % message_set.tag
    texts = []
    for request in message_set:
        saved, request.tail = request.tail, None
        texts.append((head + ET.tostring(request, encoding="unicode") + tail).encode("utf-8"))
        request.tail = saved
    return body, texts


def schema_check_many(texts):
    """Checks many request texts in one xmllint run (it fills the verdict cache)."""
    _, checker = _checker()
    pieces = []
    for text in texts:
        m = _QBXML_PI.search(text)
        pieces += _split(text, m.group(1) if m else "13.0")[1]
    return checker.check_many(pieces)


def schema_check(text, version):
    """Checks each request of the message on its own (one xmllint run for all
    of them): a fault of structure anywhere refuses the whole text, faults of
    values only are statuses of their requests."""
    qbxmlcheck, checker = _checker()
    body, texts = _split(text, version)
    if not texts:
        errors = checker.check(body.encode("utf-8"))
        return "; ".join(errors[:5]) if errors else None
    structural = []
    faults = ValueFaults()
    kinds = checker.kinds()
    for index, errors in enumerate(checker.check_many(texts)):
        for message in errors:
            fault = qbxmlcheck.value_fault(message) or qbxmlcheck.reference_value_fault(message)
            if fault is None:
                structural.append(message)
            elif index not in faults:
                faults[index] = value_status(kinds.bases(fault[0]), fault[0], fault[1])
    if structural:
        return "; ".join(structural[:5])
    return faults


EXTRA_CHECKS.append(schema_check)
