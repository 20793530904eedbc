"""The company's answers, request by request, without the wire."""

import glob
import json
import os
import unittest

from company import LISTS, TXN_LISTS, Company, render
from qbxml_tables import RESPONSE_ORDER
import support
from support import OWNER, accepted, answers, golden, program_defs, request, sample, status, subscription
from validate import CallFailure, validate_request

ITEM = "80000042-1700000000"      # inventory "Cabinets:Oak & Pine", EditSequence 1700000123
CUSTOMER = "80000005-1700000000"  # "Baker, Ann & Co", EditSequence 1700000555


def setUpModule():
    support.without_schema_gate()


def tearDownModule():
    support.restore_schema_gate()


class CompanyTest(unittest.TestCase):
    def setUp(self):
        self.company = Company(sample())

    def send(self, text, subscription_call=False):
        parsed = validate_request(text, self.company.state["host"]["SupportedQBXMLVersion"],
                                  subscription=subscription_call)
        return render(self.company.process(parsed), subscription=subscription_call)

    def one(self, body, version="13.0"):
        """Sends one request; returns (status, Ret elements)."""
        text = self.send(request(body, version))
        return status(text), answers(text)[0][2]

    def item(self, list_id):
        return next(r for r in self.company.state["items"] if r["ListID"] == list_id)


class Parsing(CompanyTest):
    def test_refused_texts_fail_the_call_with_the_parse_code(self):
        cases = {
            "malformed": request("<HostQueryRq>"),
            "unknown request": request("<FrobQueryRq />"),
            "unknown child": request("<CustomerQueryRq><Colour>red</Colour></CustomerQueryRq>"),
            "missing required": request("<CustomerAddRq><CustomerAdd><IsActive>1</IsActive>"
                                        "</CustomerAdd></CustomerAddRq>"),
            "child newer than the version": request(
                "<ItemInventoryAddRq><ItemInventoryAdd><Name>A</Name><ManufacturerPartNumber>M"
                "</ManufacturerPartNumber></ItemInventoryAdd></ItemInventoryAddRq>", "6.0"),
            "no qbxml line": '<?xml version="1.0" ?><QBXML><QBXMLMsgsRq onError="stopOnError">'
                             '<HostQueryRq /></QBXMLMsgsRq></QBXML>',
            "no onError": request("<HostQueryRq />").replace(' onError = "stopOnError"', ""),
            "subscription set in a request call": subscription("<HostQueryRq />"),
        }
        for name, text in cases.items():
            with self.subTest(name):
                with self.assertRaises(CallFailure) as caught:
                    self.send(text)
                self.assertEqual(caught.exception.hresult, 0x80040400)
                self.assertEqual(caught.exception.description,
                                 "QuickBooks found an error when parsing the provided XML text "
                                 "stream.")

    def test_version_gate_follows_the_hosts_highest_version(self):
        self.company.state["host"]["SupportedQBXMLVersion"] = ["2.0", "8.0", "12.0", "13.0"]
        self.assertEqual(self.one("<HostQueryRq />", "13.0")[0][0], 0)
        self.assertEqual(self.one("<HostQueryRq />", "6.0")[0][0], 0)
        for version in ("14.0", "2.5"):
            with self.subTest(version):
                with self.assertRaises(CallFailure) as caught:
                    self.send(request("<HostQueryRq />", version))
                self.assertEqual(caught.exception.hresult, 0x80040423)
        self.company.state["host"]["SupportedQBXMLVersion"] = ["1.0", "2.0", "11.0"]
        with self.assertRaises(CallFailure) as caught:
            self.send(golden("QueryAllItems.xml"))          # 12.0
        self.assertEqual(caught.exception.hresult, 0x80040423)

    def test_rollback_on_error_is_refused(self):
        with self.assertRaises(CallFailure) as caught:
            self.send(request("<HostQueryRq />", on_error="rollbackOnError"))
        self.assertEqual(caught.exception.hresult, 0x80040413)

    def test_request_id_is_echoed(self):
        text = self.send(request('<HostQueryRq requestID="7" />'))
        self.assertEqual(answers(text)[0][1]["requestID"], "7")
        self.assertNotIn("requestID", answers(self.send(request("<HostQueryRq />")))[0][1])


class OnError(CompanyTest):
    BODY = ("<ShipMethodAddRq><ShipMethodAdd><Name>Air</Name></ShipMethodAdd></ShipMethodAddRq>"
            "<ShipMethodAddRq><ShipMethodAdd><Name>UPS Ground</Name></ShipMethodAdd></ShipMethodAddRq>"
            "<ShipMethodAddRq><ShipMethodAdd><Name>Sea</Name></ShipMethodAdd></ShipMethodAddRq>")

    def names(self):
        return sorted(r["Name"] for r in self.company.state["ship_methods"])

    def test_stop_on_error_keeps_earlier_requests_and_answers_nothing_later(self):
        text = self.send(request(self.BODY))
        self.assertEqual([int(a[1]["statusCode"]) for a in answers(text)], [0, 3100])
        self.assertEqual(self.names(), ["Air", "Pick Up", "UPS Ground"])

    def test_continue_on_error_answers_each(self):
        text = self.send(request(self.BODY, on_error="continueOnError"))
        self.assertEqual([int(a[1]["statusCode"]) for a in answers(text)], [0, 3100, 0])
        self.assertEqual(self.names(), ["Air", "Pick Up", "Sea", "UPS Ground"])

    def test_warnings_do_not_stop(self):
        body = ("<CustomerQueryRq><FullName>Nobody</FullName></CustomerQueryRq>"
                "<HostQueryRq />")
        self.assertEqual([a[0] for a in answers(self.send(request(body)))],
                         ["CustomerQueryRs", "HostQueryRs"])


class Names(CompanyTest):
    def add_item(self, kind, name):
        # QuickBooks' schema wants the sales or purchase block of these kinds.
        block = ("<SalesOrPurchase><Price>1.00</Price></SalesOrPurchase>"
                 if kind in ("Service", "NonInventory", "OtherCharge") else "")
        return self.one("<Item%sAddRq><Item%sAdd><Name>%s</Name>%s</Item%sAdd></Item%sAddRq>"
                        % (kind, kind, name, block, kind, kind))

    def test_items_share_one_name_space(self):
        self.assertEqual(self.add_item("Service", "Kettle")[0][0], 0)
        for kind, name in (("Inventory", "Kettle"), ("OtherCharge", "KETTLE"),
                           ("SalesTax", "assembly"), ("NonInventory", "Kitchen Kit")):
            with self.subTest(kind=kind, name=name):
                self.assertEqual(self.add_item(kind, name)[0],
                                 (3100, "Error", 'The name "%s" of the list element is already '
                                                 'in use.' % name))

    def test_jobs_share_the_customers_name_space(self):
        job = ("<CustomerAddRq><CustomerAdd><Name>Deck</Name><ParentRef><ListID>%s</ListID>"
               "</ParentRef></CustomerAdd></CustomerAddRq>" % CUSTOMER)
        result, rets = self.one(job)
        self.assertEqual(result[0], 0)
        self.assertEqual(rets[0].findtext("FullName"), "Baker, Ann & Co:Deck")
        self.assertEqual(rets[0].findtext("Sublevel"), "1")
        self.assertEqual(rets[0].find("ParentRef").findtext("FullName"), "Baker, Ann & Co")
        self.assertEqual(self.one(job)[0][0], 3100)
        # The same name at the top level is another full name.
        top = "<CustomerAddRq><CustomerAdd><Name>Deck</Name></CustomerAdd></CustomerAddRq>"
        self.assertEqual(self.one(top)[0][0], 0)

    def test_customers_share_their_name_space_with_vendors_employees_and_other_names(self):
        for name in ("Timber Wholesale", "ellis, mara", "County Recycling"):
            with self.subTest(name=name):
                self.assertEqual(self.one("<CustomerAddRq><CustomerAdd><Name>%s</Name></CustomerAdd>"
                                          "</CustomerAddRq>" % name)[0],
                                 (3100, "Error", 'The name "%s" of the list element is already '
                                                 'in use.' % name))
        rename = ("<CustomerModRq><CustomerMod><ListID>%s</ListID><EditSequence>1700000555"
                  "</EditSequence><Name>Timber Wholesale</Name></CustomerMod></CustomerModRq>" % CUSTOMER)
        self.assertEqual(self.one(rename)[0][0], 3100)
        # Items have a name space of their own.
        self.assertEqual(self.add_item("Service", "Timber Wholesale")[0][0], 0)

    def test_an_unknown_parent_is_3130(self):
        for ref in ("<ListID>8000FFFF-1</ListID>", "<FullName>Nobody</FullName>"):
            with self.subTest(ref=ref):
                result = self.one("<CustomerAddRq><CustomerAdd><Name>Deck</Name><ParentRef>%s"
                                  "</ParentRef></CustomerAdd></CustomerAddRq>" % ref)[0]
                self.assertEqual(result[:2], (3130, "Error"))
                self.assertIn("There is an invalid reference to a parent", result[2])
                self.assertIn("in the Customers list.", result[2])

    def test_renaming_a_customer_renames_its_jobs(self):
        self.one("<CustomerModRq><CustomerMod><ListID>%s</ListID><EditSequence>1700000555"
                 "</EditSequence><Name>Baker Ltd</Name></CustomerMod></CustomerModRq>" % CUSTOMER)
        job = next(r for r in self.company.state["customers"] if r["Name"] == "Kitchen Remodel")
        self.assertEqual(job["FullName"], "Baker Ltd:Kitchen Remodel")

    def test_length_limits_fail_with_the_too_long_status(self):
        cases = [
            ("<ItemServiceAddRq><ItemServiceAdd><Name>%s</Name><SalesOrPurchase><Price>1.00"
             "</Price></SalesOrPurchase></ItemServiceAdd></ItemServiceAddRq>", 31, "Name"),
            ("<CustomerAddRq><CustomerAdd><Name>%s</Name></CustomerAdd></CustomerAddRq>", 41, "Name"),
            ("<ShipMethodAddRq><ShipMethodAdd><Name>%s</Name></ShipMethodAdd></ShipMethodAddRq>",
             15, "Name"),
            ("<StandardTermsAddRq><StandardTermsAdd><Name>%s</Name></StandardTermsAdd>"
             "</StandardTermsAddRq>", 31, "Name"),
            ("<PaymentMethodAddRq><PaymentMethodAdd><Name>%s</Name></PaymentMethodAdd>"
             "</PaymentMethodAddRq>", 31, "Name"),
            ("<DataExtDefAddRq><DataExtDefAdd><OwnerID>%s</OwnerID><DataExtName>%%s</DataExtName>"
             "<DataExtType>STR255TYPE</DataExtType></DataExtDefAdd></DataExtDefAddRq>" % OWNER,
             31, "DataExtName"),
        ]
        for body, limit, field in cases:
            with self.subTest(body=body[:30]):
                self.assertEqual(self.one(body % ("x" * limit))[0][0], 0)
                value = "y" * (limit + 1)
                self.assertEqual(self.one(body % value)[0],
                                 (3070, "Error", 'The string "%s" in the field "%s" is too long.'
                                  % (value, field)))

    def test_booleans_and_numbers_are_checked(self):
        # QuickBooks' schema (test_schema.py) answers most of these with the
        # same statuses before the company runs; the company refuses them on
        # its own as well.
        result = self.one("<ShipMethodAddRq><ShipMethodAdd><Name>Air</Name><IsActive>yes"
                          "</IsActive></ShipMethodAdd></ShipMethodAddRq>")[0]
        self.assertEqual(result, (3010, "Error", 'There was an error when converting the boolean '
                                                 'value "yes" in the field "IsActive"'))
        body = ("<ItemInventoryModRq><ItemInventoryMod><ListID>%s</ListID><EditSequence>1700000123"
                "</EditSequence><%%s>%%s</%%s></ItemInventoryMod></ItemInventoryModRq>" % ITEM)
        for field, value, code in (("SalesPrice", "12.123456", 3045), ("SalesPrice", "1e", 3045),
                                   ("ReorderPoint", "x", 3060), ("SalesPrice", "12.12345", 0)):
            with self.subTest(field=field, value=value):
                self.assertEqual(self.one(body % (field, value, field))[0][0], code)
        self.assertEqual(self.item(ITEM)["SalesPrice"], "12.12345")


class Identifiers(CompanyTest):
    def test_fixed_clock_offset_and_identifier_forms(self):
        state = sample()
        state["clock"] = "2024-03-01T10:00:00"
        state["utc_offset"] = "-05:00"
        self.company = Company(state)
        ret = self.one("<ShipMethodAddRq><ShipMethodAdd><Name>Air</Name></ShipMethodAdd>"
                       "</ShipMethodAddRq>")[1][0]
        self.assertEqual(ret.findtext("TimeCreated"), "2024-03-01T10:00:00-05:00")
        self.assertEqual(ret.findtext("EditSequence"), "1709305200")
        self.assertRegex(ret.findtext("ListID"), r"^[0-9A-F]{8}-1709305200$")
        ret = self.one(accepted(golden("AddSalesReceipt.xml")).split('"stopOnError">')[1]
                       .split("</QBXMLMsgsRq>")[0], "6.0")[1][0]
        self.assertEqual(ret.findtext("TimeModified"), "2024-03-01T10:00:01-05:00")
        self.assertRegex(ret.findtext("TxnID"), r"^[0-9A-F]+-1709305201$")

    def test_a_stopped_clock_gives_every_change_one_time_and_still_new_edit_sequences(self):
        state = sample()
        state["clock"] = "2024-03-01T10:00:00"
        state["clock_step"] = 0
        state["utc_offset"] = "+00:00"
        self.company = Company(state)
        rets = [self.one("<ShipMethodAddRq><ShipMethodAdd><Name>%s</Name></ShipMethodAdd>"
                         "</ShipMethodAddRq>" % name)[1][0] for name in ("Air", "Sea")]
        self.assertEqual([r.findtext("TimeCreated") for r in rets], ["2024-03-01T10:00:00+00:00"] * 2)
        self.assertEqual([r.findtext("EditSequence") for r in rets], ["1709287200", "1709287201"])
        self.assertEqual(self.company.state["clock"], "2024-03-01T10:00:00")

    def test_a_fixture_may_name_references_by_full_name(self):
        state = sample()
        state["customers"].append({"Name": "Eve", "TermsRef": {"FullName": "net 30"}})
        self.company = Company(state)
        eve = self.company.state["customers"][-1]
        self.assertEqual(eve["TermsRef"], {"ListID": "80000030-1600000000", "FullName": "Net 30"})
        self.assertEqual((eve["FullName"], eve["Sublevel"], eve["IsActive"]), ("Eve", "0", "true"))
        self.assertEqual(self.one("<CustomerQueryRq><FullName>Eve</FullName></CustomerQueryRq>")
                         [0][0], 0)


class Modifications(CompanyTest):
    MOD = ("<ItemInventoryModRq><ItemInventoryMod><ListID>%s</ListID><EditSequence>%s"
           "</EditSequence><SalesPrice>%s</SalesPrice></ItemInventoryMod></ItemInventoryModRq>")

    def test_edit_sequence_is_checked_and_changed_on_every_modify(self):
        result, rets = self.one(self.MOD % (ITEM, "1700000123", "10"))
        self.assertEqual(result[0], 0)
        new_sequence = rets[0].findtext("EditSequence")
        self.assertNotEqual(new_sequence, "1700000123")
        self.assertEqual(rets[0].findtext("SalesPrice"), "10.00")
        self.assertEqual(self.one(self.MOD % (ITEM, "1700000123", "11"))[0],
                         (3200, "Error", 'The provided edit sequence "1700000123" is out-of-date. '))
        self.assertEqual(self.item(ITEM)["SalesPrice"], "10.00")
        # Changes within one second still get a new EditSequence.
        result, rets = self.one(self.MOD % (ITEM, new_sequence, "12"))
        self.assertEqual(result[0], 0)
        self.assertGreater(int(rets[0].findtext("EditSequence")), int(new_sequence))

    def test_modify_of_an_unknown_or_other_kind_of_item_is_not_found(self):
        for list_id in ("8000FFFF-1700000000", "80000046-1700000000"):   # none; a service
            with self.subTest(list_id):
                self.assertEqual(self.one(self.MOD % (list_id, "1", "1"))[0][0], 3120)

    def test_non_inventory_modify_in_the_other_blocks_form_fails(self):
        shelf = "80000045-1700000000"       # sales-and-purchase
        sequence = self.item(shelf)["EditSequence"]
        wrong = ("<ItemNonInventoryModRq><ItemNonInventoryMod><ListID>%s</ListID><EditSequence>%s"
                 "</EditSequence><SalesOrPurchaseMod><Price>1.00</Price></SalesOrPurchaseMod>"
                 "</ItemNonInventoryMod></ItemNonInventoryModRq>" % (shelf, sequence))
        self.assertEqual(self.one(wrong)[0][0], 3170)
        right = wrong.replace("SalesOrPurchaseMod><Price>", "SalesAndPurchaseMod><SalesPrice>") \
            .replace("</Price></SalesOrPurchaseMod", "</SalesPrice></SalesAndPurchaseMod")
        result, rets = self.one(right)
        self.assertEqual(result[0], 0)
        block = rets[0].find("SalesAndPurchase")
        self.assertEqual(block.findtext("SalesPrice"), "1.00")
        self.assertEqual(block.findtext("PurchaseCost"), "31.25")   # kept

    def test_an_empty_or_malformed_id_is_refused(self):
        # QuickBooks checks the form of every ListID and TxnID it is given:
        # an empty one names nothing and is refused (3000), as is one that is
        # not hexadecimal digits, a hyphen and a number.
        before = dict(self.item("80000043-1700000000"))
        text = golden("ModifyInventoryItem_bare.xml").split("<QBXMLMsgsRq")[1] \
            .split(">", 1)[1].split("</QBXMLMsgsRq>")[0]
        text = text.replace("</ManufacturerPartNumber>",
                            "</ManufacturerPartNumber><SalesTaxCodeRef><ListID></ListID></SalesTaxCodeRef>")
        result = self.one(text, "7.0")[0]
        self.assertEqual(result, (3000, "Error", 'The given object ID "" in the field "ListID" is invalid.'))
        self.assertEqual(self.item("80000043-1700000000"), before)
        for body, value, field in (
                ("<CustomerQueryRq><ListID>Baker</ListID></CustomerQueryRq>", "Baker", "ListID"),
                ("<InvoiceQueryRq><TxnID>12</TxnID></InvoiceQueryRq>", "12", "TxnID"),
                ("<InvoiceQueryRq><EntityFilter><ListID></ListID></EntityFilter></InvoiceQueryRq>", "", "ListID"),
                ("<DataExtDelRq><DataExtDel><OwnerID>0</OwnerID><DataExtName>Color</DataExtName>"
                 "<ListDataExtType>Customer</ListDataExtType><ListObjRef><ListID>8000 0005</ListID>"
                 "</ListObjRef></DataExtDel></DataExtDelRq>", "8000 0005", "ListID")):
            with self.subTest(body=body[:40]):
                self.assertEqual(self.one(body)[0][:2], (3000, "Error"))
                self.assertIn('"%s" in the field "%s"' % (value, field), self.one(body)[0][2])
        # A reference by full name alone is still fine.
        self.assertEqual(self.one("<CustomerQueryRq><FullName>Baker, Ann &amp; Co</FullName>"
                                  "</CustomerQueryRq>")[0][0], 0)


class Queries(CompanyTest):
    def test_no_match_statuses(self):
        cases = [
            ("<CustomerQueryRq><FromModifiedDate>2030-01-01</FromModifiedDate></CustomerQueryRq>",
             (1, "Info", "A query request did not find a matching object in QuickBooks")),
            ("<ItemQueryRq><NameFilter><MatchCriterion>StartsWith</MatchCriterion><Name>zz</Name>"
             "</NameFilter></ItemQueryRq>", (1, "Info", "A query request did not find a matching "
                                                        "object in QuickBooks")),
            # An object ID that names nothing is an error (as QuickBooks answers a
            # CustomerQuery by an unknown ListID); a name that names nothing a warning.
            ("<ItemQueryRq><ListID>8000FFFF-1</ListID></ItemQueryRq>",
             (3120, "Error", 'Object "8000FFFF-1" specified in the request cannot be found.  '
                             'QuickBooks error message: Invalid argument.  The specified record '
                             'does not exist in the list.')),
            ("<CustomerQueryRq><FullName>Nobody</FullName></CustomerQueryRq>",
             (500, "Warn", 'The query request has not been fully completed. There was a required '
                           'element ("Nobody") that could not be found in QuickBooks.')),
            ("<InvoiceQueryRq><TxnID>FFFF-1</TxnID></InvoiceQueryRq>", (3120, "Error", None)),
        ]
        for body, expected in cases:
            with self.subTest(body):
                result = self.one(body)[0]
                self.assertEqual(result[:2], expected[:2])
                if expected[2]:
                    self.assertEqual(result[2], expected[2])

    def test_active_status_and_kinds(self):
        def names(body):
            return [r.findtext("Name") for r in self.one(body)[1]]
        self.assertNotIn("Dunn Supply", names("<CustomerQueryRq />"))
        self.assertEqual(names("<CustomerQueryRq><ActiveStatus>InactiveOnly</ActiveStatus>"
                               "</CustomerQueryRq>"), ["Dunn Supply"])
        tags = {r.tag for r in self.one("<ItemQueryRq><ActiveStatus>All</ActiveStatus>"
                                        "</ItemQueryRq>")[1]}
        self.assertEqual(tags, {k + "Ret" for k in (
            "ItemInventory", "ItemNonInventory", "ItemService", "ItemOtherCharge",
            "ItemInventoryAssembly", "ItemGroup", "ItemSubtotal", "ItemDiscount", "ItemPayment",
            "ItemSalesTax", "ItemSalesTaxGroup", "ItemFixedAsset")})
        self.assertEqual(names("<ItemOtherChargeQueryRq />"), ["Shipping"])
        terms = self.one("<TermsQueryRq />")[1]
        self.assertEqual({t.tag for t in terms}, {"StandardTermsRet", "DateDrivenTermsRet"})

    def test_modified_date_range_uses_the_company_offset(self):
        # Every fixture record was last changed 2024-01-02T09:00:00, company time.
        state = sample()
        state["utc_offset"] = "-08:00"
        self.company = Company(state)
        for since, found in (("2024-01-02T09:00:00", True), ("2024-01-02T09:00:01", False),
                             ("2024-01-02T17:00:00+00:00", True), ("2024-01-02T17:00:01+00:00", False),
                             ("2024-01-02T12:00:00-05:00", True), ("2024-01-02T12:00:01-05:00", False)):
            with self.subTest(since):
                result = self.one("<CustomerQueryRq><FromModifiedDate>%s</FromModifiedDate>"
                                  "</CustomerQueryRq>" % since)[0]
                self.assertEqual(result[0], 0 if found else 1)

    def test_modified_dates_are_instants_also_when_the_clocks_go_back(self):
        # New York, 2026-11-01: a run stamped 01:50 EDT, a customer edited
        # twenty minutes later, at 01:10 EST, by the company's clock then.
        state = sample()
        state["utc_offset"] = "-05:00"
        for customer in state["customers"]:
            customer["TimeModified"] = "2026-10-01T00:00:00-04:00"
        state["customers"][0]["TimeModified"] = "2026-11-01T01:10:00-05:00"
        self.company = Company(state)
        for since, found in (("2026-11-01T01:50:00-04:00", True), ("2026-11-01T01:10:00-05:00", True),
                             ("2026-11-01T01:10:01-05:00", False),
                             # Without an offset: company time, 01:50 EST.
                             ("2026-11-01T01:50:00", False)):
            with self.subTest(since):
                result, rets = self.one("<CustomerQueryRq><FromModifiedDate>%s</FromModifiedDate>"
                                        "</CustomerQueryRq>" % since)
                self.assertEqual(result[0], 0 if found else 1)
                self.assertEqual(len(rets), 1 if found else 0)

    def test_data_extensions_of_the_requested_owners(self):
        self.company = Company(program_defs(sample()))
        self.one("<DataExtAddRq><DataExtAdd><OwnerID>%s</OwnerID><DataExtName>SyncID-ASNFZ4mrze8"
                 "BI0VniavN7w==</DataExtName><ListDataExtType>Customer</ListDataExtType>"
                 "<ListObjRef><ListID>80000007-1700000000</ListID></ListObjRef><DataExtValue>17"
                 "</DataExtValue></DataExtAdd></DataExtAddRq>" % OWNER)
        query = "<CustomerQueryRq><ListID>80000007-1700000000</ListID>%s</CustomerQueryRq>"
        for owners, expected in (("", []), ("<OwnerID>0</OwnerID>", ["Color"]),
                                 ("<OwnerID>0</OwnerID><OwnerID>%s</OwnerID>" % OWNER,
                                  ["Color", "SyncID-ASNFZ4mrze8BI0VniavN7w=="])):
            with self.subTest(owners):
                ret = self.one(query % owners)[1][0]
                self.assertEqual([d.findtext("DataExtName") for d in ret.findall("DataExtRet")],
                                 expected)

    def test_ret_children_come_in_quickbooks_order(self):
        for body in ("<CustomerQueryRq />", "<ItemQueryRq><ActiveStatus>All</ActiveStatus>"
                     "</ItemQueryRq>", "<InvoiceQueryRq><IncludeLineItems>true</IncludeLineItems>"
                     "</InvoiceQueryRq>", "<HostQueryRq />", "<AccountQueryRq />"):
            for ret in self.one(body)[1]:
                order = RESPONSE_ORDER[ret.tag]
                positions = [order.index(c.tag) for c in ret]
                with self.subTest(ret=ret.tag):
                    self.assertEqual(positions, sorted(positions))

    def test_fixed_asset_items_come_back(self):
        rets = self.one("<ItemQueryRq><FullName>Delivery Van</FullName></ItemQueryRq>")[1]
        self.assertEqual(rets[0].tag, "ItemFixedAssetRet")


class Transactions(CompanyTest):
    def test_invoice_totals_group_expansion_and_lines(self):
        # The golden invoice without its lines that name no item (which
        # QuickBooks refuses, see test_a_line_with_an_amount_needs_an_item).
        result, rets = self.one(accepted(golden("AddInvoice.xml")).split('"stopOnError">')[1]
                                .split("</QBXMLMsgsRq>")[0], "6.0")
        self.assertEqual(result[0], 0)
        invoice = rets[0]
        self.assertEqual(invoice.findtext("RefNumber"), "W10452")
        # 2 x 100 + group (2 x cabinet 100 + 4 x shelf 59.90)
        self.assertEqual(invoice.findtext("Subtotal"), "639.60")
        self.assertEqual(invoice.findtext("SalesTaxTotal"), "47.97")
        self.assertEqual(invoice.findtext("BalanceRemaining"), "687.57")
        self.assertEqual(invoice.findtext("DueDate"), "2024-03-31")
        group = invoice.find("InvoiceLineGroupRet")
        self.assertEqual([(l.find("ItemRef").findtext("FullName"), l.findtext("Quantity"))
                          for l in group.findall("InvoiceLineRet")],
                         [("Oak Cabinet", "2"), ("Walnut Shelf", "4")])
        self.assertEqual([c.tag for c in invoice if "Line" in c.tag],
                         ["InvoiceLineRet", "InvoiceLineGroupRet"])

    def test_a_line_with_an_amount_needs_an_item(self):
        add = ("<SalesReceiptAddRq><SalesReceiptAdd><CustomerRef><ListID>%s</ListID></CustomerRef>"
               "<SalesReceiptLineAdd><Desc>Gift note</Desc>%%s</SalesReceiptLineAdd></SalesReceiptAdd>"
               "</SalesReceiptAddRq>" % CUSTOMER)
        for extra, code in (("", 0), ("<Amount>0.00</Amount>", 3180), ("<Quantity>1</Quantity>", 3180),
                            ("<Rate>2.00</Rate>", 3180),
                            ("<ItemRef><ListID></ListID></ItemRef>", 3000)):
            with self.subTest(extra=extra):
                body = add % extra if "ItemRef" not in extra else add.replace(
                    "<Desc>Gift note</Desc>%s", extra + "<Desc>Gift note</Desc><Amount>12.50</Amount>")
                self.assertEqual(self.one(body)[0][0], code)
        self.assertEqual(len(self.company.state["sales_receipts"]), 1)

    def test_balances_and_quantities_follow_the_transactions(self):
        def on_hand(list_id):
            return self.item(list_id).get("QuantityOnHand"), \
                self.item(list_id).get("QuantityOnSalesOrder")
        cabinet, shelf = "80000001-1700000000", "80000045-1700000000"
        job = "80000006-1700000000"
        sequence = self.item(cabinet)["EditSequence"]
        add = ("<InvoiceAddRq><InvoiceAdd><CustomerRef><ListID>%s</ListID></CustomerRef>"
               "%%s<InvoiceLineAdd><ItemRef><ListID>%s</ListID></ItemRef><Quantity>3</Quantity>"
               "</InvoiceLineAdd><InvoiceLineGroupAdd><ItemGroupRef><ListID>8000000E-1700000000"
               "</ListID></ItemGroupRef><Quantity>1</Quantity></InvoiceLineGroupAdd>"
               "</InvoiceAdd></InvoiceAddRq>" % (job, cabinet))
        self.assertEqual(self.one(add % "")[0][0], 0)
        # 3 + 1 cabinets off hand (20); the shelf is no inventory item.
        self.assertEqual(on_hand(cabinet), ("16", "0"))
        self.assertNotIn("QuantityOnHand", self.item(shelf))
        customers = {c["ListID"]: c for c in self.company.state["customers"]}
        # 4 x 100 + 2 x 59.90 = 519.80; the job names no sales tax item, so no tax.
        self.assertEqual((customers[job]["Balance"], customers[job]["TotalBalance"]),
                         ("519.80", "519.80"))
        self.assertEqual((customers[CUSTOMER]["Balance"], customers[CUSTOMER]["TotalBalance"]),
                         ("0.00", "519.80"))
        self.assertEqual(self.item(cabinet)["EditSequence"], sequence)
        # A pending invoice books nothing; a sales order puts the items on order.
        self.one(add % "<IsPending>true</IsPending>")
        self.assertEqual(on_hand(cabinet), ("16", "0"))
        self.one(add.replace("Invoice", "SalesOrder") % "")
        self.assertEqual(on_hand(cabinet), ("16", "4"))

    def test_a_lines_item_must_exist_and_nothing_is_kept_on_failure(self):
        body = ("<SalesReceiptAddRq><SalesReceiptAdd><CustomerRef><ListID>%s</ListID>"
                "</CustomerRef><SalesReceiptLineAdd><ItemRef><ListID>8000FFFF-1</ListID></ItemRef>"
                "<Quantity>1</Quantity></SalesReceiptLineAdd></SalesReceiptAdd>"
                "</SalesReceiptAddRq>" % CUSTOMER)
        result = self.one(body)[0]
        self.assertEqual(result[0], 3140)
        self.assertIn('QuickBooks Item "8000FFFF-1"', result[2])
        self.assertEqual(self.company.state["sales_receipts"], [])

    def test_ref_numbers_may_repeat_and_are_found_with_their_data_extensions(self):
        self.company = Company(program_defs(sample()))
        add = accepted(golden("AddSalesOrder.xml")).split('"stopOnError">')[1].split("</QBXMLMsgsRq>")[0]
        first = self.one(add, "6.0")[1][0].findtext("TxnID")
        second = self.one(add, "6.0")[1][0].findtext("TxnID")
        self.assertNotEqual(first, second)
        self.company.state["data_ext_defs"][-3]["AssignToObject"].append("SalesOrder")
        self.one("<DataExtAddRq><DataExtAdd><OwnerID>%s</OwnerID><DataExtName>SyncID-ASNFZ4mrze8"
                 "BI0VniavN7w==</DataExtName><TxnDataExtType>SalesOrder</TxnDataExtType><TxnID>%s"
                 "</TxnID><DataExtValue>10452</DataExtValue></DataExtAdd></DataExtAddRq>"
                 % (OWNER, second))
        text = self.send(golden("FindSalesOrderByRefNumber.xml"))
        rets = answers(text)[0][2]
        self.assertEqual([r.findtext("TxnID") for r in rets], [first, second])
        self.assertEqual(rets[1].find("DataExtRet").findtext("DataExtValue"), "10452")


class CustomFields(CompanyTest):
    ADD = ("<DataExtAddRq><DataExtAdd><OwnerID>%s</OwnerID><DataExtName>%s</DataExtName>"
           "<ListDataExtType>Item</ListDataExtType><ListObjRef><ListID>%s</ListID></ListObjRef>"
           "<DataExtValue>%s</DataExtValue></DataExtAdd></DataExtAddRq>")

    def test_values_need_a_definition_and_are_added_once(self):
        name = "SyncID-ASNFZ4mrze8BI0VniavN7w=="
        self.assertEqual(self.one(self.ADD % (OWNER, name, ITEM, "5"))[0][0], 3120)
        self.company = Company(program_defs(sample()))
        before = self.item(ITEM)["TimeModified"]
        result, rets = self.one(self.ADD % (OWNER, name, ITEM, "5"))
        self.assertEqual(result[0], 0)
        self.assertEqual(rets[0].tag, "DataExtRet")
        self.assertNotEqual(self.item(ITEM)["TimeModified"], before)
        self.assertEqual(self.item(ITEM)["EditSequence"], "1700000123")
        self.assertEqual(self.one(self.ADD % (OWNER, name, ITEM, "6"))[0][0], 3100)
        # A definition that is not assigned to customers does not reach one.
        self.assertEqual(self.one((self.ADD % (OWNER, "SyncIV-ASNFZ4mrze8BI0VniavN7w==",
                                               CUSTOMER, "1")).replace(">Item<", ">Customer<"))
                         [0][0], 3120)

    def test_public_values_hold_thirty_characters(self):
        self.assertEqual(self.one(self.ADD % ("0", "Color", ITEM, "r" * 30))[0][0], 0)
        self.assertEqual(self.one(self.ADD.replace("DataExtAdd", "DataExtMod")
                                  % ("0", "Color", ITEM, "r" * 31))[0][0], 3070)

    def test_modify_and_delete_need_a_value(self):
        self.company = Company(program_defs(sample()))
        mod = (self.ADD % (OWNER, "SyncIV-ASNFZ4mrze8BI0VniavN7w==", ITEM, "3")).replace(
            "DataExtAdd", "DataExtMod")
        delete = ("<DataExtDelRq><DataExtDel><OwnerID>%s</OwnerID><DataExtName>SyncIV-ASNFZ4mrze8"
                  "BI0VniavN7w==</DataExtName><ListDataExtType>Item</ListDataExtType><ListObjRef>"
                  "<ListID>%s</ListID></ListObjRef></DataExtDel></DataExtDelRq>" % (OWNER, ITEM))
        self.assertEqual(self.one(mod)[0][0], 3120)
        self.assertEqual(self.one(delete)[0][0], 3120)
        self.one(mod.replace("DataExtMod", "DataExtAdd"))
        self.assertEqual(self.one(mod.replace(">3<", ">4<"))[1][0].findtext("DataExtValue"), "4")
        self.assertEqual(self.one(delete)[0][0], 0)
        self.assertEqual(self.item(ITEM).get("DataExtRet"), [])

    def test_definitions_add_rename_assign_and_query(self):
        text = self.send(golden("AddDataExtDefs.xml"))
        self.assertEqual([int(a[1]["statusCode"]) for a in answers(text)], [0, 0, 0])
        text = self.send(golden("AddDataExtDefs.xml"))
        self.assertEqual([int(a[1]["statusCode"]) for a in answers(text)], [3100, 3100, 3100])
        self.assertEqual(status(self.send(golden("AssignDataExtDef.xml")))[0], 0)
        defs = answers(self.send(request("<DataExtDefQueryRq><AssignToObject>SalesOrder"
                                         "</AssignToObject></DataExtDefQueryRq>")))[0][2]
        self.assertEqual([d.findtext("DataExtName") for d in defs],
                         ["SyncID-ASNFZ4mrze8BI0VniavN7w=="])
        self.company.state["data_ext_defs"][2]["DataExtName"] = "Kestrine ID"
        self.assertEqual(status(self.send(golden("RenameDataExtDef.xml")))[0], 3100)
        self.assertEqual(status(self.send(golden("QueryDataExtDefs.xml")))[0], 0)


class Subscriptions(CompanyTest):
    ADD = ("<UIExtensionSubscriptionAddRq><UIExtensionSubscriptionAdd><SubscriberID>%s"
           "</SubscriberID><COMCallbackInfo><AppName>Kestrine</AppName><CLSID>{11111111-2222-3333-"
           "4444-555555555555}</CLSID></COMCallbackInfo><MenuExtensionSubscription><AddToMenu>File"
           "</AddToMenu><Submenu><MenuItem><MenuText>Synchronize</MenuText><EventTag>Synchronize"
           "</EventTag></MenuItem></Submenu></MenuExtensionSubscription>"
           "</UIExtensionSubscriptionAdd></UIExtensionSubscriptionAddRq>" % OWNER)
    DELETE = ("<SubscriptionDelRq><SubscriberID>%s</SubscriberID><SubscriptionType>UIExtension"
              "</SubscriptionType></SubscriptionDelRq>" % OWNER)

    def sub(self, body):
        return status(self.send(subscription(body), subscription_call=True))

    def test_add_query_delete(self):
        self.assertNotEqual(self.sub(self.DELETE)[0], 0)
        text = self.send(subscription(self.ADD), subscription_call=True)
        self.assertEqual(status(text)[0], 0)
        self.assertEqual(answers(text)[0][2][0].findtext("SubscriberID"), OWNER)
        self.assertNotEqual(self.sub(self.ADD)[0], 0)
        text = self.send(subscription("<UIExtensionSubscriptionQueryRq><SubscriberID>%s"
                                      "</SubscriberID></UIExtensionSubscriptionQueryRq>" % OWNER),
                         subscription_call=True)
        ret = answers(text)[0][2][0]
        self.assertEqual(ret.find("COMCallbackInfo").findtext("AppName"), "Kestrine")
        self.assertEqual(len(self.company.state["subscriptions"]), 1)
        self.assertEqual(self.sub(self.DELETE)[0], 0)
        self.assertEqual(self.company.state["subscriptions"], [])


class Fixtures(unittest.TestCase):
    """A fixture field that no Ret element of QuickBooks has would be silently
    left out of every answer: catch the typo in the fixture instead."""

    def check(self, tag, record, path):
        order = RESPONSE_ORDER.get(tag)
        self.assertIsNotNone(order, path)
        for key, value in record.items():
            if key.startswith("_") or key in ("FullName", "Sublevel") and key not in order:
                continue      # derived; kinds without a hierarchy have neither
            self.assertIn(key, order, "%s: %s" % (path, key))
            for v in value if isinstance(value, list) else [value]:
                if isinstance(v, dict):
                    self.check(key, v, path + "/" + key)

    def test_every_fixture_field_is_answered(self):
        tags = {"accounts": "AccountRet", "customers": "CustomerRet",
                "sales_reps": "SalesRepRet", "sales_tax_codes": "SalesTaxCodeRet",
                "payment_methods": "PaymentMethodRet", "ship_methods": "ShipMethodRet",
                "vendors": "VendorRet", "employees": "EmployeeRet", "other_names": "OtherNameRet"}
        for path in glob.glob(os.path.join(os.path.dirname(__file__), "fixtures", "*.json")):
            with open(path, encoding="utf-8") as f:
                state = Company(json.load(f)).state
            for list_name in LISTS:
                for r in state[list_name]:
                    tag = r["_kind"] + "Ret" if "_kind" in r else tags[list_name]
                    self.check(tag, r, "%s %s %s" % (os.path.basename(path), list_name,
                                                     r.get("Name")))
            for kind, list_name in TXN_LISTS.items():
                for r in state[list_name]:
                    self.check(kind + "Ret", r, list_name)
                    for line_tag, line in r["_lines"]:
                        self.check(line_tag, line, list_name + " line")


if __name__ == "__main__":
    unittest.main()
