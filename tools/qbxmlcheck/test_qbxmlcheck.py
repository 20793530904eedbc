"""The checker itself: what it refuses, what it lets through, and that its
verdict cache never hands one text's verdict to a text that differs in
anything the schema looks at."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import qbxmlcheck  # noqa: E402

ITEM_MOD = """<?xml version="1.0" ?>
<?qbxml version="%(version)s" ?>
<QBXML>
	<QBXMLMsgsRq onError = "stopOnError">
		<ItemInventoryAssemblyModRq>
			<ItemInventoryAssemblyMod>
				<ListID>80000042-1700000000</ListID>
				<EditSequence>1700000123</EditSequence>
				<Name>%(name)s</Name>
				<IsActive>1</IsActive>
%(extra)s				<SalesTaxCodeRef>
					<ListID>80000001-1600000000</ListID>
				</SalesTaxCodeRef>
				<SalesDesc>Oak</SalesDesc>
				<SalesPrice>%(price)s</SalesPrice>
				<BuildPoint>2</BuildPoint>
			</ItemInventoryAssemblyMod>
		</ItemInventoryAssemblyModRq>
	</QBXMLMsgsRq>
</QBXML>
"""

INVOICE = """<?xml version="1.0" ?>
<?qbxml version="6.0" ?>
<QBXML>
	<QBXMLMsgsRq onError = "stopOnError">
		<InvoiceAddRq>
			<InvoiceAdd>
				<CustomerRef>
					<ListID>80000005-1700000000</ListID>
				</CustomerRef>
				<TxnDate>2024-03-01</TxnDate>
%s
			</InvoiceAdd>
		</InvoiceAddRq>
	</QBXMLMsgsRq>
</QBXML>
"""
LINE = "<InvoiceLineAdd><Desc>a</Desc><Amount>1.00</Amount></InvoiceLineAdd>"
GROUP = "<InvoiceLineGroupAdd><ItemGroupRef><ListID>1</ListID></ItemGroupRef><Quantity>2</Quantity></InvoiceLineGroupAdd>"


def item(version="12.0", name="Oak Cabinet", price="349.95", extra=True):
    part = "\t\t\t\t<ManufacturerPartNumber>OC-1</ManufacturerPartNumber>\n" if extra else ""
    return ITEM_MOD % {"version": version, "name": name, "price": price, "extra": part}


class Checks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.checker = qbxmlcheck.Checker()

    def errors(self, text):
        return " | ".join(self.checker.check(text))

    def test_refusals(self):
        swapped = item().replace("<IsActive>1</IsActive>\n", "").replace(
            "<BuildPoint>2</BuildPoint>", "<BuildPoint>2</BuildPoint><IsActive>1</IsActive>")
        cases = [
            ("an element newer than the declared version", item(version="8.0"), "ManufacturerPartNumber"),
            ("an element out of order", swapped, "IsActive"),
            ("a misnamed element", item().replace("BuildPoint>", "BuildPoints>"), "BuildPoints"),
            ("a value of the wrong type", item(price="3.x"), "SalesPrice"),
            ("a required element missing", item().replace("<ListID>80000042-1700000000</ListID>", ""), "ListID"),
            ("a version that does not exist", item(version="12.5"), "12.5"),
            ("a version newer than every reference, still against the XSD", item(version="14.0", price="x"),
             "SalesPrice"),
            ("no version line", item().replace('<?qbxml version="12.0" ?>\n', ""), "version"),
            ("text that is not XML", item().replace("</Name>", ""), "well-formed"),
            ("two message sets", item().replace("</QBXML>", "<QBXMLMsgsRq onError=\"stopOnError\"/></QBXML>"),
             "QBXML"),
            ("an attribute that does not exist", item().replace("<ItemInventoryAssemblyModRq>",
                                                                '<ItemInventoryAssemblyModRq colour="red">'),
             "colour"),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                errors = self.checker.check(text)
                self.assertTrue(errors, what)
                if expected:
                    self.assertIn(expected, " | ".join(errors))

    def test_a_salesorder_assignment_is_valid_from_21(self):
        text = """<?xml version="1.0" ?>
<?qbxml version="%s" ?>
<QBXML><QBXMLMsgsRq onError = "continueOnError"><DataExtDefModRq><DataExtDefMod>
<OwnerID>{9A51ABD8-69EC-4292-81BB-FFF91A36F2A9}</OwnerID><DataExtName>SyncID-1</DataExtName>
<AssignToObject>SalesOrder</AssignToObject></DataExtDefMod></DataExtDefModRq></QBXMLMsgsRq></QBXML>"""
        self.assertIn("SalesOrder", self.errors(text % "2.0"))
        for version in ("2.1", "3.0", "13.0"):
            self.assertEqual("", self.errors(text % version), version)

    def test_a_default_the_reference_spells_default_is_a_value(self):
        text = """<?xml version="1.0" ?>
<?qbxml version="12.0" ?>
<QBXML><QBXMLMsgsRq onError = "stopOnError"><CustomerAddRq><CustomerAdd><Name>Ivy</Name>
<PreferredDeliveryMethod>%s</PreferredDeliveryMethod></CustomerAdd></CustomerAddRq></QBXMLMsgsRq></QBXML>"""
        for value in ("None", "Email", "Fax"):
            self.assertEqual("", self.errors(text % value), value)
        self.assertIn("Print", self.errors(text % "Print"))

    def test_lines_and_line_groups_repeat_in_any_order(self):
        self.assertEqual("", self.errors(INVOICE % (LINE + GROUP + LINE + LINE + GROUP)))
        self.assertEqual("", self.errors(INVOICE % ""))

    def test_the_8_form_without_the_part_number_is_valid(self):
        self.assertEqual("", self.errors(item(version="8.0", extra=False)))
        self.assertEqual("", self.errors(item()))
        self.assertIn("ManufacturerPartNumber", " ".join(self.checker.check(item(), as_version="8.0")))


class Cache(unittest.TestCase):
    def test_texts_of_one_shape_share_one_xmllint_run(self):
        checker = qbxmlcheck.Checker()
        self.assertEqual([], checker.check(item(name="Oak")))
        self.assertEqual([], checker.check(item(name="Oak Cabinet")))
        runs = checker.xmllint_runs
        for name in ("B", "Walnut Shelf", "B &amp; C", "x" * 13):
            self.assertEqual([], checker.check(item(name=name)))
        for price in ("1.00", "-7.5", "12345.12345", ""):
            self.assertEqual([], checker.check(item(price=price)))
        self.assertEqual(runs, checker.xmllint_runs)

    def test_values_the_schema_looks_at_are_not_shared(self):
        checker = qbxmlcheck.Checker()
        self.assertEqual([], checker.check(item(price="1.00")))
        # Same element structure, but values of another validity.
        for text in (item(price="1.x0"), item(price="12345678901.5")):
            self.assertTrue(checker.check(text))

    def test_a_refusal_names_the_values_of_its_own_text(self):
        checker = qbxmlcheck.Checker()
        # One shape (a price with one decimal too many), asked one by one and
        # in one batch: each verdict quotes its own text's price.
        for price in ("1.123456", "2.123456"):
            errors = checker.check(item(price=price))
            self.assertEqual([qbxmlcheck.value_fault(e) for e in errors], [("SalesPrice", price)])
        prices = ("3.123456", "4.123456", "3.123456")
        for price, errors in zip(prices, checker.check_many([item(price=p) for p in prices])):
            self.assertEqual([qbxmlcheck.value_fault(e) for e in errors], [("SalesPrice", price)])

    def test_lengths_are_no_parse_failure(self):
        # QuickBooks answers a text longer than its field with a status.
        self.assertEqual([], qbxmlcheck.Checker().check(item(name="x" * 300)))

    def test_a_batch_runs_xmllint_once(self):
        checker = qbxmlcheck.Checker()
        texts = [item(price=p) for p in ("1.00", "1.x0", "2", "-3.25")] + [item(version="8.0")]
        results = checker.check_many(texts)
        self.assertEqual(1, checker.xmllint_runs)
        self.assertEqual([False, True, False, False, True], [bool(r) for r in results])


class CommandLine(unittest.TestCase):
    def run_tool(self, *args, stdin=b""):
        return subprocess.run([sys.executable, os.path.join(HERE, "qbxmlcheck.py")] + list(args), input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_exit_codes(self):
        good = self.run_tool("-", stdin=item().encode())
        self.assertEqual(0, good.returncode, good.stdout)
        self.assertIn(b"-: valid", good.stdout)
        bad = self.run_tool("--as-version", "8.0", "-", stdin=item().encode())
        self.assertEqual(1, bad.returncode)
        self.assertIn(b"ManufacturerPartNumber", bad.stdout)
        self.assertEqual(2, self.run_tool().returncode)


if __name__ == "__main__":
    unittest.main()
