"""QuickBooks' own schema as the last gate of every request: a text that
passes the simulator's table of request shapes but that QuickBooks' qbXML
schema refuses (order, type, an element or value newer than the declared
version) fails the call with the parse code and QuickBooks' message, over
the wire as in the company."""

import re
import unittest
from unittest import mock

import validate
from company import Company
from server import QBSimulator
from support import golden, request, sample
from test_server import Client
from validate import CallFailure, validate_request

PARSE_MESSAGE = "QuickBooks found an error when parsing the provided XML text stream."


def refused_texts():
    customer = golden("ModifyCustomer.xml")
    credit = re.search(r"\t+<CreditLimit>.*</CreditLimit>\n", customer).group(0)
    notes = re.search(r"\t+<Notes>.*</Notes>\n", customer).group(0)
    return {
        "CreditLimit after Notes": customer.replace(credit, "").replace(notes, notes + credit),
        "SalesOrder assignment in qbXML 2.0": golden("AssignDataExtDef.xml").replace(
            '<?qbxml version="2.1" ?>', '<?qbxml version="2.0" ?>'),
        "part number in the 8.0 assembly change": golden("ModifyAssemblyItem.xml").replace(
            '<?qbxml version="12.0" ?>', '<?qbxml version="8.0" ?>'),
        "a boolean that is none": request(
            "<ShipMethodAddRq><ShipMethodAdd><Name>Air</Name><IsActive>maybe</IsActive>"
            "</ShipMethodAdd></ShipMethodAddRq>"),
        "a date QuickBooks does not read": request(
            "<CustomerQueryRq><FromModifiedDate>yesterday</FromModifiedDate></CustomerQueryRq>"),
        "the query's filter after its owner": request(
            "<CustomerQueryRq><OwnerID>0</OwnerID><FullName>Baker, Ann</FullName>"
            "</CustomerQueryRq>"),
    }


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
