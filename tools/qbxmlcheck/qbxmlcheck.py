#!/usr/bin/env python3
"""Checks a qbXML request text the way QuickBooks does before it runs it.

QuickBooks validates every request message against the qbXML schema of the
version that the message declares (its <?qbxml version="X.Y" ?> line) and
rejects the whole message when an element is out of order, misnamed, of the
wrong type, or newer than that version. Two checks together stand for that:

- the qbXML 13.0 XSD (through xmllint): element order, names, types, lengths
  and enumerations of the newest schema, of which every older one is a
  subset;
- Intuit's onscreen reference of the declared version (schema/qbxmlopsNN.xml.gz,
  the sample file that lists each element with "opt", "may rep", the version
  that brought it in and its enumerated values): elements, attributes and
  values that did not exist yet in that version, and the order and required
  elements of that version.

Module use:
    checker = Checker()
    errors = checker.check(text)            # [] when QuickBooks would accept it
    results = checker.check_many(texts)     # one xmllint run for the batch
Command line:
    qbxmlcheck.py [--as-version X.Y] FILE...   ("-" reads standard input)
exits 1 when a text is not valid, 2 on a usage or set-up error.

The XSD verdict of a text depends only on its element structure, its
attributes and, per leaf, the features of the value that the schema's types
look at (length against each maxLength of that element name, the shape of
numbers and dates, enumerated values exactly); verdicts are cached by that
signature, so a simulator that checks every request runs xmllint only for
shapes it has not seen.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ET
import xml.parsers.expat

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA_DIR = os.environ.get("QBXMLCHECK_SCHEMA_DIR", os.path.join(HERE, "schema"))
XSD_NAME = "qbxmlops130.xsd"
XS = "{http://www.w3.org/2001/XMLSchema}"

# Versions that QuickBooks knows; a text may declare only these.
KNOWN_VERSIONS = ("1.0", "1.1", "2.0", "2.1", "3.0", "4.0", "4.1", "5.0", "6.0", "6.1", "7.0", "8.0", "9.0",
                  "10.0", "11.0", "12.0", "13.0", "14.0", "15.0", "16.0")

VERSION_LINE = re.compile(r'<\?qbxml\s+version\s*=\s*"([^"]*)"\s*\?>')


def version_key(text):
    major, _, minor = text.partition(".")
    return (int(major), int(minor or 0))


class CheckError(Exception):
    """The checker cannot run (no xmllint, no schema files)."""


# ---------------------------------------------------------------- reference

class RefElement:
    __slots__ = ("name", "children", "by_name", "opt", "rep", "since", "not_qbd", "in_or", "values", "max_len",
                 "min_value", "max_value", "leaf", "attrs", "attr_values", "rep_group")

    def __init__(self, name, attrs):
        self.name = name
        self.children = []
        self.by_name = {}
        self.opt = False
        self.rep = False
        self.since = None
        self.not_qbd = False
        self.in_or = False
        self.values = None
        self.max_len = None
        self.min_value = None
        self.max_value = None
        self.leaf = False
        self.attrs = set(attrs)
        self.attr_values = {}
        self.rep_group = None  # the "0 or more A OR B" group it belongs to

    def add(self, child):
        self.by_name.setdefault(child.name, []).append(len(self.children))
        self.children.append(child)


ENUM_COMMENT = re.compile(r"^(\w+) may have one of the following values: (.*)$")
ATTR_COMMENT = re.compile(r"^'(\w+)' is (?:required|optional)(?: and)? (?:may|must) have one of the following values: (.*)$")
SINCE = re.compile(r"^v(\d+\.\d+)$")
QBD_MAX = re.compile(r"^(?:max length = (\d+) for ([A-Z|]+)|QBD max = (\d+))$")


def split_values(text):
    # The reference marks the default value "[DEFAULT]", in a few 12.0 and
    # 13.0 lists "[Default]" (PreferredDeliveryMethod: "None [Default]").
    return [re.sub(r"\s*\[DEFAULT\]", "", v, flags=re.IGNORECASE).strip() for v in text.split(",") if v.strip()]


def apply_annotation(element, text):
    for part in (p.strip() for p in text.split(",")):
        if part == "opt":
            element.opt = True
        elif part in ("may rep", "rep (1 or more)"):
            element.rep = True
        elif SINCE.match(part):
            element.since = SINCE.match(part).group(1)
        elif part.startswith("not in ") or part.startswith("not supported by "):
            if "QBD" in part.rsplit(" ", 1)[-1].split("|"):
                element.not_qbd = True
        elif part.startswith("min value = "):
            element.min_value = float(part[len("min value = "):])
        elif part.startswith("max value = "):
            element.max_value = float(part[len("max value = "):])
        else:
            m = QBD_MAX.match(part)
            if m and (m.group(3) or "QBD" in m.group(2).split("|")):
                element.max_len = int(m.group(1) or m.group(3))


def parse_reference(data):
    """The QBXML element of an onscreen-reference file, annotated."""
    parser = xml.parsers.expat.ParserCreate()
    root = RefElement("#document", ())
    stack = [root]
    # Per open element: the versions of the OR groups open inside it.
    groups = [[]]
    last = [None, 0]  # the element of the last start or end tag, and its line
    pending_values = {}
    pending_attr_values = {}

    def start(name, attrs):
        element = RefElement(name, attrs)
        parent = stack[-1]
        if groups[-1]:
            element.in_or = True
            since = [v for v, _ in groups[-1] if v]
            if since:
                element.since = max(since, key=version_key)
            repeating = [g for _, g in groups[-1] if g is not None]
            if repeating:
                element.rep_group = repeating[0]
        if name in pending_values:
            element.values = pending_values.pop(name)
        element.attr_values = dict(pending_attr_values)
        pending_attr_values.clear()
        parent.add(element)
        stack.append(element)
        groups.append([])
        last[0], last[1] = element, parser.CurrentLineNumber

    def end(name):
        element = stack.pop()
        groups.pop()
        last[0], last[1] = element, parser.CurrentLineNumber

    def chars(data):
        if data.strip():
            stack[-1].leaf = True

    def comment(data):
        text = " ".join(data.split())
        if last[0] is not None and last[1] == parser.CurrentLineNumber:
            own_since = last[0].since
            apply_annotation(last[0], text)
            # A group's version holds for its elements unless they are newer.
            if own_since and last[0].since and version_key(own_since) > version_key(last[0].since):
                last[0].since = own_since
            return
        m = ENUM_COMMENT.match(text)
        if m:
            pending_values[m.group(1)] = split_values(m.group(2))
            return
        m = ATTR_COMMENT.match(text)
        if m:
            pending_attr_values[m.group(1)] = split_values(m.group(2))
            return
        if "BEGIN OR" in text:
            head = text.split("BEGIN OR", 1)[0]
            m = re.search(r"v(\d+\.\d+)", head)
            repeating = parser.CurrentLineNumber if "0 or more" in text or "1 or more" in text else None
            groups[-1].append((m.group(1) if m else None, repeating))
        elif text == "END OR" and groups[-1]:
            groups[-1].pop()

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    parser.CommentHandler = comment
    parser.Parse(data, True)
    for element in root.children:
        if element.name == "QBXML":
            return element
    raise CheckError("no QBXML element in the reference")


REFERENCE_FILES = {}


def reference_files():
    if not REFERENCE_FILES:
        for name in os.listdir(SCHEMA_DIR):
            m = re.match(r"^qbxmlops(\d+)(\d)\.xml\.gz$", name)
            if m:
                REFERENCE_FILES["%s.%s" % (int(m.group(1)), m.group(2))] = os.path.join(SCHEMA_DIR, name)
        if not REFERENCE_FILES:
            raise CheckError("no onscreen-reference files in " + SCHEMA_DIR)
    return REFERENCE_FILES


_references = {}
_reference_lock = threading.Lock()


def reference_for(version):
    """The reference that describes a version: its own file or, for a version
    without one (2.1, 6.1, 9.0), the next newer file read through its vX.Y
    annotations."""
    files = reference_files()
    candidates = sorted((v for v in files if version_key(v) >= version_key(version)), key=version_key)
    if not candidates:
        return None, None
    file_version = candidates[0]
    with _reference_lock:
        if file_version not in _references:
            with gzip.open(files[file_version], "rb") as f:
                _references[file_version] = parse_reference(f.read())
        return file_version, _references[file_version]


def check_against_reference(tree, version):
    file_version, reference = reference_for(version)
    if reference is None:
        # Newer than every reference here: only the XSD speaks for it.
        return []
    errors = []
    where = "qbXML %s" % version
    declared = version_key(version)

    def check(node, ref, path):
        for name, value in node.attrib.items():
            if name not in ref.attrs:
                errors.append("%s: attribute %s does not exist in %s" % (path, name, where))
            elif name in ref.attr_values and value not in ref.attr_values[name]:
                errors.append("%s: attribute %s=\"%s\" is not a value of %s" % (path, name, value, where))
        children = list(node)
        if ref.leaf:
            if children:
                errors.append("%s: holds elements, but is a simple element in %s" % (path, where))
                return
            value = node.text or ""
            if ref.values is not None and value not in ref.values:
                errors.append("%s: \"%s\" is not one of its values in %s" % (path, value, where))
            return
        if (node.text or "").strip():
            errors.append("%s: text in an element that holds elements" % path)
        # The envelope holds one message set; a message set holds its
        # requests in any order and number.
        envelope = ref.name == "QBXML"
        message_set = ref.name.endswith("MsgsRq") or ref.name.endswith("MsgsRs") or ref.name == "QBXMLEvents"
        if envelope and len(children) != 1:
            errors.append("QBXML: holds %d message sets, not one" % len(children))
        last = -1
        used = set()
        for child in children:
            child_path = path + "/" + child.tag
            indexes = ref.by_name.get(child.tag)
            if not indexes:
                errors.append("%s: element %s does not exist here in %s" % (path, child.tag, where))
                continue
            group = ref.children[last].rep_group if last >= 0 else None
            later = [i for i in indexes
                     if envelope or message_set or i >= last or group is not None and ref.children[i].rep_group == group]
            if not later:
                errors.append("%s: out of order in %s, it belongs before %s" % (child_path, where,
                                                                              ref.children[last].name))
                continue
            index = later[0]
            child_ref = ref.children[index]
            if index == last and not child_ref.rep and not message_set and child_ref.rep_group is None:
                errors.append("%s: repeated, but occurs once in %s" % (child_path, where))
            last = -1 if message_set else index
            used.add(index)
            if child_ref.since and version_key(child_ref.since) > declared:
                errors.append("%s: exists only from qbXML %s, the text declares %s" % (child_path, child_ref.since,
                                                                                       version))
            check(child, child_ref, child_path)
        for index, child_ref in enumerate(ref.children):
            if envelope or message_set:
                break
            if index not in used and not child_ref.opt and not child_ref.in_or:
                errors.append("%s: required element %s is missing in %s" % (path, child_ref.name, where))

    if tree.tag != "QBXML":
        return ["the root element is %s, not QBXML" % tree.tag]
    check(tree, reference, "QBXML")
    return errors


# ---------------------------------------------------------------- XSD

# The simple types of qbxmltypes130.xsd whose lexical space is a pattern or
# a number, as regular expressions over the value; the empty text is valid
# for each of them.
_WS = " \t\r\n"
_PATTERNS = {
    "AMTTYPE": (re.compile(r"([+\-]?[0-9]{1,13}(\.[0-9]{2})?)?\Z"), False),
    "PRICETYPE": (re.compile(r"([+\-]?[0-9]{1,10}(\.[0-9]{1,5})?)?\Z"), False),
    "QUANTYPE": (re.compile(r"([+\-]?[0-9]{1,10}(\.[0-9]{1,5})?)?\Z"), False),
    "PERCENTTYPE": (re.compile(r"([+\-]?[0-9]{1,10}(\.[0-9]{1,5})?)?\Z"), False),
    "DATETIMETYPE": (re.compile(r"([0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(T[0-9]{1,2}(:[0-9]{1,2}(:[0-9]{1,2}"
                                r"([+\-][0-9]{1,2}:[0-9]{1,2})?)?)?)?)?\Z"), False),
    "GUIDTYPE": (re.compile(r"(0|\{[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}\})\Z"), False),
    # xsd:integer and xsd:decimal collapse white space first.
    "INTTYPE": (re.compile(r"[+\-]?[0-9]+\Z"), True),
    "xsd:integer": (re.compile(r"[+\-]?[0-9]+\Z"), True),
    "FLOATTYPE": (re.compile(r"([+\-]?([0-9]+(\.[0-9]*)?|\.[0-9]+))?\Z"), True),
    "xsd:decimal": (re.compile(r"[+\-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)\Z"), True),
}
_FREE = {"STRTYPE", "UUIDTYPE", "MACROTYPE", "ENUMTYPE", "xsd:string"}


def _matches(type_name, value):
    pattern, collapse = _PATTERNS[type_name]
    if collapse:
        value = value.strip(_WS)
    elif type_name not in ("AMTTYPE", "PRICETYPE", "QUANTYPE", "PERCENTTYPE", "GUIDTYPE") and not value.strip(_WS):
        return True  # the union's empty token
    return bool(pattern.match(value))


class ValueKinds:
    """What the 13.0 XSD looks at in the value of each element name, merged
    over every declaration of that name: whether only the exact value tells
    (enumerations, booleans, dates, facets of their own), which typed
    lexical spaces it must match. Lengths do not count: QuickBooks answers
    a text longer than its field with a status, not as a parse failure."""

    def __init__(self, schema_dir):
        self.kinds = {}  # name -> [exact, types, max lengths, simple base types]
        for name in ("qbxml130.xsd", "qbxmlops130.xsd", "qbxmlso130.xsd"):
            path = os.path.join(schema_dir, name)
            for element in ET.parse(path).getroot().iter(XS + "element"):
                if element.get("name"):
                    self.note(element)

    def note(self, element):
        entry = self.kinds.setdefault(element.get("name"), [False, set(), set(), set()])
        type_name = element.get("type")
        if type_name:
            self.note_base(entry, type_name)
            return
        simple = element.find(XS + "simpleType")
        if simple is None:
            complex_type = element.find(XS + "complexType")
            content = complex_type.find(XS + "simpleContent") if complex_type is not None else None
            if content is not None:
                for derived in content:
                    self.note_base(entry, derived.get("base", ""))
            return
        restriction = simple.find(XS + "restriction")
        if restriction is None:
            entry[0] = True
            return
        if restriction.find(XS + "enumeration") is not None:
            entry[3].add("ENUMTYPE")
        self.note_base(entry, restriction.get("base", ""))
        for facet in restriction:
            tag = facet.tag[len(XS):]
            if tag == "maxLength":
                entry[2].add(int(facet.get("value")))
            elif tag in ("enumeration", "minInclusive", "maxInclusive", "pattern", "minLength", "length"):
                entry[0] = True

    @staticmethod
    def note_base(entry, base):
        if base and (base.isupper() or base.startswith("xsd:")):
            entry[3].add(base)
        if base == "IDTYPE":
            entry[2].add(36)
        elif base in _PATTERNS:
            entry[1].add(base)
        elif base in _FREE:
            pass
        elif base and not base.startswith("xsd:") and not base.isupper():
            pass  # a complex type ("...RqType"): the element holds elements
        elif base:
            entry[0] = True

    def bases(self, name):
        """The simple types an element of this name is declared with."""
        entry = self.kinds.get(name)
        return set(entry[3]) if entry else set()

    def token(self, name, value):
        entry = self.kinds.get(name)
        if entry is None or entry[0]:
            return "=" + value
        return "~" + "".join("1" if _matches(t, value) else "0" for t in sorted(entry[1]))


def structure_signature(tree, kinds):
    out = []

    def walk(node):
        attrs = "".join(" %s=%r" % item for item in sorted(node.attrib.items()))
        children = list(node)
        if children:
            text = (node.text or "") + "".join(c.tail or "" for c in children)
            out.append("<%s%s%s>" % (node.tag, attrs, "!" + text.strip() if text.strip() else ""))
            for child in children:
                walk(child)
            out.append("</>")
        else:
            out.append("<%s%s %s/>" % (node.tag, attrs, kinds.token(node.tag, node.text or "")))

    walk(tree)
    return "".join(out)


# What xmllint says of a value its type refuses (and nothing else): the
# element, the value and, for a pattern or a set, the facet.
_VALUE_FAULT = (
    re.compile(r"^Element '([\w:]+)': '(.*)' is not a valid value of the (?:atomic|union|list) type '([\w:]+)'\.$", re.S),
    re.compile(r"^Element '([\w:]+)': \[facet '(\w+)'\] The value '(.*)' (?:is not accepted by the pattern|is not an "
               r"element of the set|is (?:less|greater) than)", re.S),
)


def value_fault(message):
    """(element, value) when an error of the XSD check is about a simple
    element's value alone (its type, pattern, set or range), else None."""
    m = _VALUE_FAULT[0].match(message)
    if m:
        return m.group(1), m.group(2)
    m = _VALUE_FAULT[1].match(message)
    if m:
        return m.group(1), m.group(3)
    return None


_REFERENCE_VALUE = re.compile(r'^(?:.*/)?(\w+): "(.*)" is not one of its values in qbXML [\d.]+$', re.S)


def reference_value_fault(message):
    """(element, value) when an error of the reference check is a value that
    the declared version does not have, else None."""
    m = _REFERENCE_VALUE.match(message)
    return (m.group(1), m.group(2)) if m else None


XMLLINT_LINE = re.compile(r"^(.*?):(\d+): (.*)$")


def run_xmllint(texts, schema):
    """Errors per text from one xmllint run over all of them."""
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        raise CheckError("xmllint is missing (Debian package libxml2-utils)")
    results = [[] for _ in texts]
    with tempfile.TemporaryDirectory(prefix="qbxmlcheck-") as folder:
        paths = []
        for i, text in enumerate(texts):
            path = os.path.join(folder, "t%05d.xml" % i)
            with open(path, "wb") as f:
                f.write(text)
            paths.append(path)
        index = {p: i for i, p in enumerate(paths)}
        done = set()
        failed = set()
        lengths_only = set()
        # Few arguments at a time keep the command line short.
        for start in range(0, len(paths), 500):
            chunk = paths[start:start + 500]
            run = subprocess.run([xmllint, "--noout", "--nonet", "--schema", schema] + chunk,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for line in run.stderr.decode("utf-8", "replace").splitlines():
                for path in chunk:
                    if line == path + " validates":
                        done.add(path)
                    elif line == path + " fails to validate":
                        done.add(path)
                        failed.add(path)
                    elif line.startswith(path + ":"):
                        m = XMLLINT_LINE.match(line)
                        message = m.group(3) if m else line[len(path) + 1:]
                        message = re.sub(r"^element (\w+): Schemas validity error : ", "", message)
                        # QuickBooks answers a text longer than its field with a
                        # status (3070), not as a parse failure.
                        if "[facet 'maxLength']" not in message:
                            results[index[path]].append(message)
                        else:
                            lengths_only.add(path)
                    else:
                        continue
                    break
            if run.returncode not in (0, 3, 4) and len(done) < start + len(chunk):
                raise CheckError("xmllint failed: " + run.stderr.decode("utf-8", "replace")[:500])
        for path in paths:
            if path not in done:
                raise CheckError("xmllint gave no verdict on a text")
            if path in failed and not results[index[path]] and path not in lengths_only:
                results[index[path]].append("not valid against the qbXML 13.0 schema")
    return results


# ---------------------------------------------------------------- the checker

class Checker:
    def __init__(self, schema_dir=None):
        self.schema_dir = schema_dir or SCHEMA_DIR
        self.schema = os.path.join(self.schema_dir, XSD_NAME)
        if not os.path.exists(self.schema):
            raise CheckError("the qbXML 13.0 schema is missing: " + self.schema)
        self._kinds = None
        self._verdicts = {}
        # A refusal names the text's own values: it is handed only to the very
        # same text, while an acceptance holds for every text of its shape.
        self._refusals = {}
        self._lock = threading.Lock()
        self.xmllint_runs = 0

    def kinds(self):
        if self._kinds is None:
            self._kinds = ValueKinds(self.schema_dir)
        return self._kinds

    def check(self, text, as_version=None):
        return self.check_many([text], as_version)[0]

    def check_many(self, texts, as_version=None):
        """A list of error lists, one per text (bytes or str); an empty list
        means QuickBooks would accept the text. as_version checks the texts
        as if they declared that version instead."""
        results = []
        misses = {}  # signature -> [indexes]
        for i, text in enumerate(texts):
            data = text.encode("utf-8") if isinstance(text, str) else text
            errors, signature = self._prepare(data, as_version)
            results.append(errors)
            if signature is not None:
                with self._lock:
                    cached = self._verdicts.get(signature)
                    if cached:
                        cached = self._refusals.get((signature, data))
                if cached is None:
                    misses.setdefault(signature, []).append((i, data))
                else:
                    errors.extend(cached)
        if misses:
            # One text per signature, and every text of a refused shape on its own:
            # a refusal names the values of the text it was made for.
            batch = []
            for signature, texts in misses.items():
                seen = set()
                for i, data in texts:
                    if data not in seen:
                        seen.add(data)
                        batch.append((signature, data))
            first = {}
            for signature, data in batch:
                first.setdefault(signature, data)
            todo = [(s, d) for s, d in batch if first[s] == d]
            verdicts = run_xmllint([d for _, d in todo], self.schema)
            known = {key: verdict for key, verdict in zip(todo, verdicts)}
            again = [(s, d) for s, d in batch if (s, d) not in known and known[(s, first[s])]]
            if again:
                for key, verdict in zip(again, run_xmllint([d for _, d in again], self.schema)):
                    known[key] = verdict
            with self._lock:
                self.xmllint_runs += 2 if again else 1
                for (signature, data), verdict in known.items():
                    self._verdicts[signature] = verdict
                    if verdict:
                        self._refusals[(signature, data)] = verdict
            for signature, texts in misses.items():
                for i, data in texts:
                    results[i].extend(known.get((signature, data), known[(signature, first[signature])]))
        return results

    def _prepare(self, data, as_version):
        try:
            tree = ET.fromstring(data)
        except ET.ParseError as e:
            return ["not well-formed XML: %s" % e], None
        m = VERSION_LINE.search(data[:200].decode("ascii", "replace"))
        if not m:
            return ["no <?qbxml version=\"X.Y\" ?> line"], None
        version = as_version or m.group(1)
        if version not in KNOWN_VERSIONS:
            return ["qbXML version \"%s\" does not exist" % version], None
        errors = check_against_reference(tree, version)
        return errors, structure_signature(tree, self.kinds())


def with_version(data, version):
    """The text with its qbXML version line set to version."""
    text = data.decode("ascii") if isinstance(data, bytes) else data
    return VERSION_LINE.sub('<?qbxml version="%s" ?>' % version, text, count=1)


def main(argv):
    args = list(argv)
    as_version = None
    if len(args) >= 2 and args[0] == "--as-version":
        as_version = args[1]
        args = args[2:]
    if not args or any(a in ("-h", "--help") for a in args):
        sys.stderr.write("usage: qbxmlcheck.py [--as-version X.Y] FILE... (- for standard input)\n")
        return 2
    texts = []
    for name in args:
        if name == "-":
            texts.append(sys.stdin.buffer.read())
        else:
            with open(name, "rb") as f:
                texts.append(f.read())
    try:
        results = Checker().check_many(texts, as_version)
    except CheckError as e:
        sys.stderr.write("qbxmlcheck: %s\n" % e)
        return 2
    bad = 0
    for name, errors in zip(args, results):
        if errors:
            bad += 1
            for error in errors:
                print("%s: %s" % (name, error))
        else:
            print("%s: valid" % name)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
