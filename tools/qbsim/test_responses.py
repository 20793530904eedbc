"""Responses as QuickBooks writes them: in the qbXML version of the request
(only the elements that version has, in its order; from 11.0 on every
element the schema requires), and valid against QuickBooks' 13.0 schema."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

import support
from company import Company, _qbxmlcheck, render
from support import GOLDEN, accepted, golden, program_defs, request, sample
import test_golden
from validate import validate_request

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qbxmlcheck", "schema",
                      "qbxmlops130.xsd")
# Every kind of record the company holds, and statuses of every kind.
QUERIES = ("<HostQueryRq /><CompanyQueryRq><OwnerID>0</OwnerID></CompanyQueryRq>"
           "<ItemQueryRq><ActiveStatus>All</ActiveStatus><OwnerID>0</OwnerID></ItemQueryRq>"
           "<CustomerQueryRq><ActiveStatus>All</ActiveStatus><OwnerID>0</OwnerID></CustomerQueryRq>"
           "<InvoiceQueryRq><IncludeLineItems>true</IncludeLineItems><OwnerID>0</OwnerID></InvoiceQueryRq>"
           "<AccountQueryRq /><SalesRepQueryRq /><ShipMethodQueryRq /><TermsQueryRq />"
           "<PaymentMethodQueryRq /><SalesTaxCodeQueryRq /><DataExtDefQueryRq />"
           "<CustomerQueryRq><FullName>Nobody</FullName></CustomerQueryRq>"
           "<CustomerQueryRq><ListID>bogus</ListID></CustomerQueryRq>"
           "<ShipMethodAddRq><ShipMethodAdd><Name>Air</Name><IsActive>2</IsActive></ShipMethodAdd>"
           "</ShipMethodAddRq>")


def send(company, text):
    subscription = "<QBXMLSubscriptionMsgsRq>" in text
    parsed = validate_request(text, company.state["host"]["SupportedQBXMLVersion"],
                              subscription=subscription)
    return render(company.process(parsed), subscription=subscription, version=parsed.version)


def golden_responses(as_version=None):
    """(name, declared version, response) of every golden text (without the
    parts QuickBooks refuses), sent to a company that holds what it names."""
    check = _qbxmlcheck()
    result = []
    for path in sorted(glob.glob(os.path.join(GOLDEN, "*.xml"))):
        name = os.path.basename(path)
        base = re.sub(r"_v\d+(?=\.xml$)", "", name)
        company = Company(sample())
        test_golden.PREPARE.get(base, lambda c: None)(company)
        text = accepted(golden(name))
        if as_version:
            text = check.with_version(text, as_version)
        result.append((name, check.VERSION_LINE.search(text).group(1), send(company, text)))
    return result


def rets(text, tag):
    return ET.fromstring(text.encode("utf-8")).iter(tag)


class ResponseVersions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        support.without_schema_gate()

    @classmethod
    def tearDownClass(cls):
        support.restore_schema_gate()

    def query(self, version, body=QUERIES):
        return send(Company(program_defs(sample())), request(body, version, "continueOnError"))

    def test_only_the_elements_of_the_requests_version(self):
        old, new = self.query("2.0"), self.query("13.0")
        host = next(rets(old, "HostRet"))
        for tag in ("Country", "IsAutomaticLogin", "QBFileMode"):
            with self.subTest(tag=tag):
                self.assertIsNone(host.find(tag))
                self.assertIsNotNone(next(rets(new, "HostRet")).find(tag))
        self.assertIsNone(next(rets(old, "DataExtDefRet")).find("DataExtID"))
        self.assertEqual([], list(rets(old, "ItemFixedAssetRet")))
        self.assertEqual(1, len(list(rets(new, "ItemFixedAssetRet"))))
        assembly = self.query("8.0", "<ItemInventoryAssemblyQueryRq />")
        self.assertIsNone(next(rets(assembly, "ItemInventoryAssemblyRet")).find("ManufacturerPartNumber"))
        assembly = self.query("12.0", "<ItemInventoryAssemblyQueryRq />")
        self.assertIsNotNone(next(rets(assembly, "ItemInventoryAssemblyRet")).find("ManufacturerPartNumber"))

    def test_customer_responses_hold_only_their_versions_values(self):
        # PreferredDeliveryMethod came with 12.0, whose schema lists "None"
        # (QuickBooks' default, written for a customer without one) among its
        # values: older responses leave it out.
        check = _qbxmlcheck()
        bodies = {
            "a query naming two customers, one missing":
                "<CustomerQueryRq><FullName>Carver, Tom</FullName><FullName>Nobody</FullName>"
                "</CustomerQueryRq>",
            "an add of a name with a colon":
                "<CustomerAddRq><CustomerAdd><Name>Ivy:Lane</Name></CustomerAdd></CustomerAddRq>",
        }
        for version in ("2.0", "2.1", "6.0", "8.0", "11.0", "12.0", "13.0"):
            for what, body in bodies.items():
                with self.subTest(version=version, request=what):
                    text = send(Company(sample()), request(body, version))
                    self.assertEqual([], check.check_against_reference(ET.fromstring(text.encode("utf-8")),
                                                                       version))
                    since = check.version_key(version) >= check.version_key("12.0")
                    customer = next(rets(text, "CustomerRet"))
                    self.assertEqual(customer.findtext("PreferredDeliveryMethod"), "None" if since else None)

    def test_from_11_0_the_required_children_are_written(self):
        for version, present in (("10.0", False), ("11.0", True), ("13.0", True)):
            text = self.query(version, "<CompanyQueryRq /><DataExtDefQueryRq />")
            definition = next(rets(text, "DataExtDefRet"))
            with self.subTest(version=version):
                self.assertEqual([definition.find(t) is not None for t in (
                    "DataExtID", "DataExtListRequire", "DataExtTxnRequire", "DataExtFormatString")],
                    [present] * 4)
                if present:
                    self.assertEqual(definition.findtext("DataExtListRequire"), "false")
                    self.assertEqual(next(rets(text, "CompanyRet")).findtext("IsSampleCompany"), "false")

    def test_golden_responses_follow_the_reference_of_their_version(self):
        check = _qbxmlcheck()
        for name, version, text in golden_responses():
            if "IncludeRetElement" in golden(name):
                continue        # QuickBooks leaves out what the request does not ask for
            with self.subTest(name):
                self.assertEqual([], check.check_against_reference(ET.fromstring(text.encode("utf-8")),
                                                                   version))


class RealShapes(unittest.TestCase):
    """What real QuickBooks responses carry beside the fields a request sets."""

    @classmethod
    def setUpClass(cls):
        support.without_schema_gate()

    @classmethod
    def tearDownClass(cls):
        support.restore_schema_gate()

    def test_records_carry_what_quickbooks_derives(self):
        company = Company(sample())
        text = send(company, request(
            "<CustomerAddRq><CustomerAdd><Name>Ivy Lane</Name><BillAddress><Addr1>Ivy Lane</Addr1>"
            "<Addr2>4 Elm St</Addr2><City>Salem</City><State>OR</State><PostalCode>97301</PostalCode>"
            "</BillAddress><SalesTaxCodeRef><FullName>Tax</FullName></SalesTaxCodeRef></CustomerAdd>"
            "</CustomerAddRq><AccountQueryRq />"))
        customer = next(rets(text, "CustomerRet"))
        self.assertEqual([(c.tag, c.text) for c in customer.find("BillAddressBlock")],
                         [("Addr1", "Ivy Lane"), ("Addr2", "4 Elm St"), ("Addr3", "Salem OR 97301")])
        self.assertEqual(customer.findtext("PreferredDeliveryMethod"), "None")
        self.assertEqual((customer.findtext("Balance"), customer.findtext("TotalBalance")), ("0.00", "0.00"))
        accounts = {a.findtext("Name"): a for a in rets(text, "AccountRet")}
        self.assertEqual(accounts["Accounts Receivable"].findtext("CashFlowClassification"), "Operating")
        self.assertEqual(accounts["Merchandise Sales"].findtext("CashFlowClassification"), "None")
        for account in accounts.values():
            self.assertRegex(account.findtext("Balance"), r"^-?\d+\.\d\d$")
            self.assertIsNotNone(account.find("TotalBalance"))
        invoice = next(rets(send(company, request(
            "<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Ivy Lane</FullName></CustomerRef>"
            "<TxnDate>2024-03-01</TxnDate><InvoiceLineAdd><ItemRef><ListID>80000042-1700000000</ListID>"
            "</ItemRef><Quantity>1</Quantity></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>")), "InvoiceRet"))
        self.assertEqual(invoice.find("TemplateRef").findtext("FullName"), "Intuit Product Invoice")
        self.assertEqual([invoice.findtext(t) for t in ("IsFinanceCharge", "ShipDate", "IsToBeEmailed")],
                         ["false", "2024-03-01", "false"])
        self.assertEqual(invoice.find("CustomerSalesTaxCodeRef").findtext("FullName"), "Tax")
        self.assertIsNotNone(invoice.find("BillAddressBlock"))
        stamp = invoice.findtext("TxnID").split("-")[1]
        self.assertEqual(invoice.find("InvoiceLineRet").findtext("TxnLineID").split("-")[1], stamp)
        self.assertRegex(invoice.findtext("TxnID"), r"^[0-9A-F]{1,6}-\d+$")

    def test_percentages_have_two_decimals(self):
        text = send(Company(sample()), request("<ItemQueryRq><ActiveStatus>All</ActiveStatus></ItemQueryRq>"))
        values = [e.text for tag in ("TaxRate", "DiscountRate") for e in rets(text, tag)]
        self.assertTrue(values)
        for value in values:
            self.assertRegex(value, r"^-?\d+\.\d{2,5}$")


class ResponseSchema(unittest.TestCase):
    def test_every_response_validates_against_the_13_0_schema(self):
        support.without_schema_gate()
        try:
            texts = [(name, text) for name, _, text in golden_responses("13.0")]
            texts.append(("queries", send(Company(program_defs(sample())),
                                          request(QUERIES, "13.0", "continueOnError"))))
        finally:
            support.restore_schema_gate()
        self.assertGreater(len(texts), 40)
        xmllint = shutil.which("xmllint")
        self.assertIsNotNone(xmllint, "xmllint (libxml2-utils) is missing")
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for i, (name, text) in enumerate(texts):
                paths.append(os.path.join(folder, "%02d-%s" % (i, name if name.endswith(".xml") else
                                                                name + ".xml")))
                with open(paths[-1], "w", encoding="utf-8") as f:
                    f.write(text)
            # One xmllint run for all of them; every error line is a failure.
            run = subprocess.run([xmllint, "--noout", "--nonet", "--schema", SCHEMA] + paths,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            errors = [line for line in run.stderr.decode("utf-8", "replace").splitlines()
                      if not line.endswith(" validates")]
        self.assertEqual([], errors)
        self.assertEqual(0, run.returncode)


if __name__ == "__main__":
    unittest.main()
