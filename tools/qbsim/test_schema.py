"""QuickBooks' own schema as the last gate of every request: a text that
passes the simulator's table of request shapes but that QuickBooks' qbXML
schema refuses (order, type, an element or value newer than the declared
version) fails the call with the parse code and QuickBooks' message, over
the wire as in the company."""

import re
import unittest
from unittest import mock

import validate
from company import Company, render
from server import QBSimulator
from support import answers, golden, request, sample, status
from test_server import Client
from validate import CallFailure, validate_request

PARSE_MESSAGE = "QuickBooks found an error when parsing the provided XML text stream."


def refused_texts():
    customer = golden("ModifyCustomer.xml")
    credit = re.search(r"\t+<CreditLimit>.*</CreditLimit>\n", customer).group(0)
    notes = re.search(r"\t+<Notes>.*</Notes>\n", customer).group(0)
    return {
        "CreditLimit after Notes": customer.replace(credit, "").replace(notes, notes + credit),
        "part number in the 8.0 assembly change": golden("ModifyAssemblyItem.xml").replace(
            '<?qbxml version="12.0" ?>', '<?qbxml version="8.0" ?>'),
        "the query's filter after its owner": request(
            "<CustomerQueryRq><OwnerID>0</OwnerID><FullName>Baker, Ann</FullName>"
            "</CustomerQueryRq>"),
    }


# Values the schema's types refuse, each with the status QuickBooks answers:
# (request, field, value, status code).
VALUE_CASES = (
    ("<InvoiceAddRq><InvoiceAdd><CustomerRef><ListID>80000005-1700000000</ListID></CustomerRef>"
     "<TxnDate>2024-03-01</TxnDate><InvoiceLineAdd><ItemRef><ListID>80000042-1700000000</ListID>"
     "</ItemRef><Amount>97.5</Amount></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>", "Amount", "97.5", 3040),
    ("<InvoiceAddRq><InvoiceAdd><CustomerRef><ListID>80000005-1700000000</ListID></CustomerRef>"
     "<TxnDate>2024-03-01</TxnDate><InvoiceLineAdd><ItemRef><ListID>80000042-1700000000</ListID>"
     "</ItemRef><Amount>200.0</Amount></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>", "Amount", "200.0", 3040),
    ("<InvoiceAddRq><InvoiceAdd><CustomerRef><ListID>80000005-1700000000</ListID></CustomerRef>"
     "<TxnDate>2024-03-01</TxnDate><InvoiceLineAdd><ItemRef><ListID>80000042-1700000000</ListID>"
     "</ItemRef><Quantity>3</Quantity><Rate>0.333333333333333</Rate></InvoiceLineAdd></InvoiceAdd>"
     "</InvoiceAddRq>", "Rate", "0.333333333333333", 3045),
    ("<InvoiceAddRq><InvoiceAdd><CustomerRef><ListID>80000005-1700000000</ListID></CustomerRef>"
     "<TxnDate>2024-02-30</TxnDate></InvoiceAdd></InvoiceAddRq>", "TxnDate", "2024-02-30", 3020),
    ("<ShipMethodAddRq><ShipMethodAdd><Name>Air</Name><IsActive>2</IsActive></ShipMethodAdd>"
     "</ShipMethodAddRq>", "IsActive", "2", 3010),
    ("<CustomerQueryRq><FromModifiedDate>yesterday</FromModifiedDate></CustomerQueryRq>",
     "FromModifiedDate", "yesterday", 3020),
    # qbXML's DATETIMETYPE takes an offset "-05:00" but no "Z".
    ("<CustomerQueryRq><FromModifiedDate>2026-11-01T06:10:00Z</FromModifiedDate></CustomerQueryRq>",
     "FromModifiedDate", "2026-11-01T06:10:00Z", 3020),
    ("<CustomerQueryRq><ActiveStatus>Sometimes</ActiveStatus></CustomerQueryRq>", "ActiveStatus",
     "Sometimes", 3010),
    ("<StandardTermsAddRq><StandardTermsAdd><Name>N 10</Name><DiscountPct>1.1234567</DiscountPct>"
     "</StandardTermsAdd></StandardTermsAddRq>", "DiscountPct", "1.1234567", 3050),
    ("<ItemInventoryAddRq><ItemInventoryAdd><Name>Q</Name><QuantityOnHand>1.2345678</QuantityOnHand>"
     "</ItemInventoryAdd></ItemInventoryAddRq>", "QuantityOnHand", "1.2345678", 3060),
)
NEXT = "<ShipMethodAddRq><ShipMethodAdd><Name>Sea</Name></ShipMethodAdd></ShipMethodAddRq>"


class ValueStatuses(unittest.TestCase):
    """A value QuickBooks cannot convert is the request's status, not a
    failed call; with continueOnError the other requests run."""

    def test_each_refused_value_is_its_requests_status(self):
        for body, field, value, code in VALUE_CASES:
            with self.subTest(field=field, value=value):
                company = Company(sample())
                parsed = validate_request(request(body + NEXT, on_error="continueOnError"),
                                          company.state["host"]["SupportedQBXMLVersion"])
                text = render(company.process(parsed))
                first = status(text, 0)
                self.assertEqual(first[:2], (code, "Error"))
                self.assertIn('"%s" in the field "%s"' % (value, field), first[2])
                self.assertEqual(status(text, 1)[0], 0)
                self.assertIn("Sea", [r["Name"] for r in company.state["ship_methods"]])

    def test_stop_on_error_runs_nothing_after_it(self):
        company = Company(sample())
        parsed = validate_request(request(VALUE_CASES[0][0] + NEXT),
                                  company.state["host"]["SupportedQBXMLVersion"])
        self.assertEqual([a[0] for a in answers(render(company.process(parsed)))], ["InvoiceAddRs"])
        self.assertEqual(len(company.state["invoices"]), len(sample()["invoices"]))

    def test_a_value_newer_than_the_version_is_a_status(self):
        # "SalesOrder" joined AssignToObject's values in 2.1.
        company = Company(sample())
        parsed = validate_request(golden("AssignDataExtDef.xml").replace(
            '<?qbxml version="2.1" ?>', '<?qbxml version="2.0" ?>'), company.state["host"]["SupportedQBXMLVersion"])
        result = status(render(company.process(parsed)))
        self.assertEqual(result[0], 3010)
        self.assertIn('"SalesOrder" in the field "AssignToObject"', result[2])

    def test_each_status_names_its_own_value(self):
        # Two texts of one shape: the second's status must not name the first's value.
        company = Company(sample())
        for value in ("maybe", "perhaps"):
            parsed = validate_request(request(
                "<ShipMethodAddRq><ShipMethodAdd><Name>Air</Name><IsActive>%s</IsActive>"
                "</ShipMethodAdd></ShipMethodAddRq>" % value), company.state["host"]["SupportedQBXMLVersion"])
            self.assertIn('"%s"' % value, status(render(company.process(parsed)))[2])

    def test_a_misplaced_element_beside_a_wrong_value_fails_the_call(self):
        text = request(VALUE_CASES[0][0] + "<CustomerQueryRq><Colour>red</Colour></CustomerQueryRq>")
        with self.assertRaises(CallFailure) as caught:
            validate_request(text, Company(sample()).state["host"]["SupportedQBXMLVersion"])
        self.assertEqual(caught.exception.hresult, 0x80040400)


class SchemaGate(unittest.TestCase):
    def test_texts_the_schema_refuses_fail_with_the_parse_code(self):
        company = Company(sample())
        for what, text in refused_texts().items():
            with self.subTest(what):
                with self.assertRaises(CallFailure) as caught:
                    validate_request(text, company.state["host"]["SupportedQBXMLVersion"])
                self.assertEqual(caught.exception.hresult, 0x80040400)
                self.assertEqual(caught.exception.description, PARSE_MESSAGE)
                self.assertTrue(caught.exception.detail)
                # Only the schema refuses it: the shape table alone lets it
                # through (its version column knows the part number already).
                if what != "part number in the 8.0 assembly change":
                    with mock.patch.object(validate, "EXTRA_CHECKS", []):
                        validate_request(text, company.state["host"]["SupportedQBXMLVersion"])

    def test_the_mended_texts_pass(self):
        company = Company(sample())
        for name in ("ModifyCustomer.xml", "AddCustomer_creditLimit.xml", "AssignDataExtDef.xml",
                     "ModifyAssemblyItem.xml", "ModifyAssemblyItem_v8.xml"):
            with self.subTest(name):
                validate_request(golden(name), company.state["host"]["SupportedQBXMLVersion"])

    def test_over_the_wire(self):
        sim = QBSimulator(sample()).start()
        try:
            client = Client(sim).begin()
            for what, text in refused_texts().items():
                with self.subTest(what):
                    answer = client.process(text)
                    self.assertEqual((answer["ok"], answer["hresult"], answer["description"]),
                                     (False, 0x80040400, PARSE_MESSAGE))
            self.assertTrue(client.process(golden("ModifyCustomer.xml"))["ok"])
            client.end()
        finally:
            sim.stop()


if __name__ == "__main__":
    unittest.main()
