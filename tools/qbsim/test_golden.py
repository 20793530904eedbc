"""Every request text the product sends today (tests/quickbooks/golden) is
accepted and answered with success by a company that holds what the text
names, except the texts QuickBooks refuses (an empty ListID, a line with an
amount and no item): the builders still write what they are given, and the
rest of those texts succeeds."""

import glob
import os
import re
import unittest

from company import Company, render
from support import GOLDEN, OWNER, accepted, answers, golden, program_defs, sample
import validate
from validate import validate_request

ITEM = "80000042-1700000000"


def as_kind(kind, **fields):
    def prepare(company):
        item = next(r for r in company.state["items"] if r["ListID"] == ITEM)
        for key in ("SalesOrPurchase", "SalesAndPurchase", "ParentRef"):
            item.pop(key, None)
        item["_kind"] = kind
        item.update(fields)
        item["FullName"] = item["Name"]
        item["Sublevel"] = "0"
    return prepare


def with_value(list_name, list_id, name):
    def prepare(company):
        program_defs(company.state)
        record = next(r for r in company.state[list_name] if r["ListID"] == list_id)
        record.setdefault("DataExtRet", []).append(
            {"OwnerID": OWNER, "DataExtName": name, "DataExtType": "INTTYPE", "DataExtValue": "1"})
    return prepare


# Texts that QuickBooks refuses: a line with an amount and no item (3180).
# The builders write what they are given; the engine never gives them such a
# line. (A reference without a ListID is left out by the writer.)
REFUSED = {"AddInvoice.xml": (3180, "must name an item"), "AddSalesOrder.xml": (3180, "must name an item"),
           "AddSalesReceipt.xml": (3180, "must name an item")}


def after(*texts):
    def prepare(company):
        for text in texts:
            send(company, accepted(golden(text)))
    return prepare


def with_txn_id(add, list_name, txn_id="1A2B-1700000000"):
    """The transaction the add text makes, under the TxnID the find names."""
    def prepare(company):
        send(company, accepted(golden(add)))
        company.state[list_name][-1]["TxnID"] = txn_id
        company.__init__(company.state)
    return prepare


def rename_source(company):
    program_defs(company.state)
    company.state["data_ext_defs"][-3]["DataExtName"] = "Kestrine ID"


PREPARE = {
    # The removal needs a subscription to remove.
    "DeleteUIExtension.xml": lambda c: send(c, golden("AddUIExtension.xml")),
    "AddListDataExt.xml": lambda c: program_defs(c.state),
    "AddTxnDataExt.xml": lambda c: program_defs(c.state),
    "AssignDataExtDef.xml": lambda c: program_defs(c.state),
    "DeleteListDataExt.xml": with_value("items", ITEM, "SyncIV-ASNFZ4mrze8BI0VniavN7w=="),
    "ModifyListDataExt.xml": with_value("customers", "80000005-1700000000",
                                        "SyncID-ASNFZ4mrze8BI0VniavN7w=="),
    "RenameDataExtDef.xml": rename_source,
    "ModifyAssemblyItem.xml": as_kind("ItemInventoryAssembly"),
    "ModifyGroupItem.xml": as_kind("ItemGroup", ItemGroupLine=[]),
    "ModifyNonInventoryItem.xml": as_kind(
        "ItemNonInventory", SalesOrPurchase={"Desc": "Gift wrap", "Price": "1.00"}),
    "ModifyNonInventoryItemSalesAndPurchase.xml": as_kind(
        "ItemNonInventory", SalesAndPurchase={
            "SalesDesc": "Shelf", "SalesPrice": "1.00",
            "IncomeAccountRef": {"ListID": "80000010-1600000000", "FullName": "Merchandise Sales"},
            "ExpenseAccountRef": {"ListID": "80000014-1600000000", "FullName": "Purchases"}}),
    "FindInvoiceByRefNumber.xml": after("AddInvoice.xml"),
    "FindSalesReceiptByRefNumber.xml": after("AddSalesReceipt.xml"),
    "FindSalesOrderByRefNumber.xml": after("AddSalesOrder.xml"),
    "FindInvoiceByTxnID.xml": with_txn_id("AddInvoice.xml", "invoices"),
    "FindSalesReceiptByTxnID.xml": with_txn_id("AddSalesReceipt.xml", "sales_receipts"),
    "FindSalesOrderByTxnID.xml": with_txn_id("AddSalesOrder.xml", "sales_orders"),
    "QueryInvoicesOfCustomerOn.xml": after("AddInvoice.xml"),
    "QuerySalesReceiptsOfCustomerOn.xml": after("AddSalesReceipt.xml"),
    "QuerySalesOrdersOfCustomerOn.xml": after("AddSalesOrder.xml"),
    "FindPaymentMethodByName.xml": after("AddPaymentMethod.xml"),
    "FindShipMethodByName.xml": after("AddShipMethod.xml"),
    "FindTermsByName.xml": after("AddStandardTerms.xml"),
    "QueryCustomersModifiedSince.xml": after("AddCustomer.xml"),
    "QueryItemsModifiedSince.xml": after("AddInventoryItem.xml"),
}

# Finds and queries that must come back with records.
FINDS = {"FindCustomerByListID.xml", "FindCustomerByName.xml", "FindInvoiceByRefNumber.xml",
         "FindItemByListID.xml", "FindItemByName_owner0.xml", "FindItemByName_owner1.xml",
         "FindPaymentMethodByName.xml", "FindSalesOrderByRefNumber.xml",
         "FindSalesReceiptByRefNumber.xml", "FindShipMethodByName.xml", "FindTermsByName.xml",
         "FindInvoiceByTxnID.xml", "FindSalesReceiptByTxnID.xml", "FindSalesOrderByTxnID.xml",
         "QueryInvoicesOfCustomerOn.xml", "QuerySalesReceiptsOfCustomerOn.xml", "QuerySalesOrdersOfCustomerOn.xml",
         "QueryCustomersModifiedSince.xml", "QueryItemsModifiedSince.xml",
         "QueryItemStamps_one.xml", "QueryCustomerStamps_one.xml", "QueryItemStamps.xml",
         "QueryCustomerStamps.xml"}


def send(company, text):
    parsed = validate_request(text, company.state["host"]["SupportedQBXMLVersion"],
                              subscription="<QBXMLSubscriptionMsgsRq>" in text)
    return render(company.process(parsed))


class GoldenRequests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # QuickBooks' schema checks every text too: one xmllint run for all of
        # them instead of one per text.
        validate.schema_check_many([golden(os.path.basename(p))
                                    for p in glob.glob(os.path.join(GOLDEN, "*.xml"))])

    def test_every_golden_text_succeeds(self):
        names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(GOLDEN, "*.xml")))
        self.assertGreater(len(names), 40)
        for name in names:
            with self.subTest(name):
                company = Company(sample())
                # Variants of a text (another qbXML version) need what the text needs.
                base = re.sub(r"_v\d+(?=\.xml$)", "", name)
                PREPARE.get(base, lambda c: None)(company)
                if name in REFUSED:
                    refused = answers(send(Company(company.state), golden(name)))
                    self.assertEqual(refused[0][1]["statusCode"], str(REFUSED[name][0]))
                    self.assertIn(REFUSED[name][1], refused[0][1]["statusMessage"])
                response = answers(send(company, accepted(golden(name))))
                for rs, attributes, rets in response:
                    self.assertEqual(attributes["statusCode"], "0",
                                     "%s: %s" % (rs, attributes["statusMessage"]))
                if base in FINDS:
                    self.assertTrue(response[0][2], "no record found")

    def test_a_query_of_several_list_ids_answers_each_and_no_more(self):
        """A group's or assembly's components in one query: each comes back
        whole, without custom fields (the query names no owner). One of them
        gone, QuickBooks answers the whole query with an error and no
        record, which says nothing of the others."""
        ids = ["80000042-1700000000", "80000043-1700000000", "80000044-1700000000"]
        company = Company(sample())
        rs, attributes, rets = answers(send(company, golden("QueryItemsByListID.xml")))[0]
        self.assertEqual(attributes["statusCode"], "0")
        self.assertEqual([r.findtext("ListID") for r in rets], ids)
        for ret in rets:
            self.assertTrue(ret.findtext("Name") and ret.findtext("EditSequence"))
            self.assertIsNone(ret.find("DataExtRet"))
        gone = golden("QueryItemsByListID.xml").replace(ids[-1], "8000FFFF-1700000000")
        rs, attributes, rets = answers(send(company, gone))[0]
        self.assertEqual((attributes["statusCode"], attributes["statusSeverity"]), ("3120", "Error"))
        self.assertEqual(rets, [])

if __name__ == "__main__":
    unittest.main()
