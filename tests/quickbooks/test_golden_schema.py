"""Every golden request text (golden/*.xml) checked as QuickBooks checks a
request before it runs it: against the qbXML 13.0 schema and against the
onscreen reference of the version the text declares (tools/qbxmlcheck). A
text QuickBooks would reject as unparsable cannot be pinned by a golden file,
and a request text cannot be added without a golden file that is checked."""

import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
GOLDEN = os.path.join(HERE, "golden")
sys.path.insert(0, os.path.join(ROOT, "tools", "qbxmlcheck"))

import qbxmlcheck  # noqa: E402

VERSION = re.compile(rb'<\?qbxml version="([0-9.]+)" \?>')

# Request methods that send no text of their own.
NOT_A_TEXT = {
    # sends the AddDataExtDefs and AssignDataExtDef texts
    "EnsureDataExtDefs",
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def declared_version(data):
    m = VERSION.search(data)
    return m.group(1).decode() if m else None


class GoldenSchema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.names = sorted(n[:-4] for n in os.listdir(GOLDEN) if n.endswith(".xml"))
        cls.texts = {n: read(os.path.join(GOLDEN, n + ".xml")) for n in cls.names}
        cls.request_test = read(os.path.join(HERE, "QBRequestsTest.cpp")).decode()
        cls.session_header = read(os.path.join(ROOT, "quickbooks", "QBSession.h")).decode()

    def test_every_golden_text_is_valid_for_its_declared_version(self):
        checker = qbxmlcheck.Checker()
        results = checker.check_many([self.texts[n] for n in self.names])
        checked = set()
        for name, errors in zip(self.names, results):
            with self.subTest(name):
                self.assertEqual([], errors)
                checked.add(name)
        # A golden file that this test did not see is a text nobody checked.
        self.assertEqual(set(self.names), checked)
        self.assertGreater(len(checked), 60)

    def test_every_12_item_text_has_a_valid_8_form(self):
        twelve = [n for n in self.names if declared_version(self.texts[n]) == "12.0"]
        self.assertGreaterEqual(len(twelve), 8)
        checker = qbxmlcheck.Checker()
        for name in twelve:
            with self.subTest(name):
                eight = name + "_v8"
                self.assertIn(eight, self.texts, "a 12.0 item text needs its 8.0 form golden/%s.xml" % eight)
                self.assertEqual("8.0", declared_version(self.texts[eight]))
                self.assertEqual([], checker.check(self.texts[eight]))
        for name in self.names:
            if name.endswith("_v8"):
                self.assertIn(name[:-3], twelve, name)

    def test_the_checker_refuses_the_texts_it_was_written_for(self):
        # The three texts as they were before QuickBooks' schema was checked:
        # each must fail, or the check above proves nothing.
        checker = qbxmlcheck.Checker()
        customer = self.texts["ModifyCustomer"].decode()
        credit = "\t\t\t\t\t<CreditLimit>0.00</CreditLimit>\n"
        self.assertIn(credit, customer)
        notes_line = re.search(r"\t+<Notes>.*</Notes>\n", customer).group(0)
        late_credit = customer.replace(credit, "").replace(notes_line, notes_line + credit)
        assign_20 = qbxmlcheck.with_version(self.texts["AssignDataExtDef"], "2.0")
        assembly_8 = qbxmlcheck.with_version(self.texts["ModifyAssemblyItem"], "8.0")
        for what, text, expected in (
                ("CreditLimit after Notes", late_credit, "CreditLimit"),
                ("SalesOrder in 2.0", assign_20, "SalesOrder"),
                ("ManufacturerPartNumber in 8.0", assembly_8, "ManufacturerPartNumber")):
            with self.subTest(what):
                errors = checker.check(text)
                self.assertTrue(errors)
                self.assertIn(expected, " ".join(errors))

    def test_every_golden_file_is_written_by_the_request_test(self):
        literals = set(re.findall(r'"(\w+)"', self.request_test))
        for name in self.names:
            with self.subTest(name):
                base = name[:-3] if name.endswith("_v8") else name
                self.assertIn(base, literals, "no request case in QBRequestsTest.cpp writes golden/%s.xml" % name)

    def test_every_request_method_has_a_golden_text(self):
        start = self.session_header.index("// ---- items ----")
        end = self.session_header.index("ResponseRoot()")
        methods = re.findall(r"^\s+\w[\w\s*]*?\b(\w+)\(", self.session_header[start:end], re.M)
        self.assertIn("AddInvoice", methods)
        cases = self.request_test[self.request_test.index("kGoldenCases[] = {"):]
        cases = cases[:cases.index("\n};")]
        for method in methods:
            if method in NOT_A_TEXT:
                continue
            with self.subTest(method):
                self.assertRegex(cases, r"(CQBSession::|\bs\.)%s\b" % method,
                                 "QBRequestsTest.cpp's kGoldenCases sends no %s text" % method)


if __name__ == "__main__":
    unittest.main()
