"""Helpers the simulator's own tests share: the sample company, request
texts in the product's layout, and reading answers."""

import copy
import json
import os
import re
import xml.etree.ElementTree as ET

import validate

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "..", "tests", "quickbooks", "golden")
OWNER = "{9A51ABD8-69EC-4292-81BB-FFF91A36F2A9}"

with open(os.path.join(HERE, "fixtures", "sample.json"), encoding="utf-8") as _f:
    _SAMPLE = json.load(_f)


def sample():
    return copy.deepcopy(_SAMPLE)


def request(body, version="13.0", on_error="stopOnError"):
    return ('<?xml version="1.0" ?>\n<?qbxml version="%s" ?>\n<QBXML>\n'
            '\t<QBXMLMsgsRq onError = "%s">\n%s\n\t</QBXMLMsgsRq>\n</QBXML>\n'
            % (version, on_error, body))


def subscription(body, version="3.0"):
    return ('<?xml version="1.0" ?>\n<?qbxml version="%s" ?>\n<QBXML>\n'
            '\t<QBXMLSubscriptionMsgsRq>\n%s\n\t</QBXMLSubscriptionMsgsRq>\n</QBXML>\n'
            % (version, body))


def golden(name):
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as f:
        return f.read()


_LINE = re.compile(r"\t*<(\w+)LineAdd>(?:(?!</\1LineAdd>).)*</\1LineAdd>\n", re.S)


def accepted(text):
    """A golden text without its lines that name no item and without its
    references with an empty ListID, which QuickBooks refuses (3000, 3180)."""
    text = _LINE.sub(lambda m: m.group(0) if re.search(r"<ListID>[^<]+</ListID>", m.group(0)) else "",
                     text)
    return re.sub(r"\t*<(\w+Ref)>\s*<ListID></ListID>\s*</\1>\n", "", text)


def answers(text):
    """[(Rs element, {attributes}, [Ret elements])] of a response text."""
    root = ET.fromstring(text.encode("utf-8"))
    return [(rs.tag, dict(rs.attrib), list(rs)) for rs in root[0]]


def status(text, index=0):
    attributes = answers(text)[index][1]
    if "statusCode" not in attributes:
        return None
    return (int(attributes["statusCode"]), attributes["statusSeverity"],
            attributes["statusMessage"])


def program_defs(state):
    """The program's three custom-field definitions, as the program adds them."""
    state["data_ext_defs"] += [
        {"OwnerID": OWNER, "DataExtName": "SyncID-ASNFZ4mrze8BI0VniavN7w==",
         "DataExtType": "INTTYPE",
         "AssignToObject": ["Item", "Customer", "Invoice", "SalesReceipt"]},
        {"OwnerID": OWNER, "DataExtName": "SyncIV-ASNFZ4mrze8BI0VniavN7w==",
         "DataExtType": "INTTYPE", "AssignToObject": ["Item"]},
        {"OwnerID": OWNER, "DataExtName": "SyncCI-ASNFZ4mrze8BI0VniavN7w==",
         "DataExtType": "STR255TYPE", "AssignToObject": ["Company"]}]
    return state


_saved_checks = []


def without_schema_gate():
    """setUpModule of the tests of the company's own rules: QuickBooks' schema
    (validate.schema_check, one xmllint run per new shape of text) has its own
    tests in test_schema.py and test_golden.py; leaving it out here keeps the
    suite at a few seconds."""
    _saved_checks.append(list(validate.EXTRA_CHECKS))
    validate.EXTRA_CHECKS[:] = [c for c in validate.EXTRA_CHECKS
                                if c is not validate.schema_check]


def restore_schema_gate():
    validate.EXTRA_CHECKS[:] = _saved_checks.pop()
