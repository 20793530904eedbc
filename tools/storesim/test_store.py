import json
import os
import re
import unittest

import store
from forms import Form, parse_urlencoded, encode_value

HERE = os.path.dirname(os.path.abspath(__file__))


def demo_state():
    with open(os.path.join(HERE, "fixtures", "demo.json"), encoding="utf-8") as f:
        return store.normalize_state(json.load(f))


def action(state, code, fields=(), store_code="S1"):
    body = "&".join("%s=%s" % (n, encode_value(v)) for n, v in list(fields) + [
        ("UserName", "admin"), ("Password", "Secret 1!"), ("Store_Code", store_code),
        ("Module_Code", "tandrel"), ("Action", "SUTL"), ("Tandrel_Action", code),
        ("Screen", "SUTL"), ("TemporarySession", "1")])
    form = Form(parse_urlencoded(body.encode("latin-1")))
    reply = store.run_connector(state, form)
    return reply, form


def text(reply):
    return reply.render("utf-8", "5.0200").decode("utf-8")


def products(state):
    return state["stores"][0]["products"]


class ProductActionTest(unittest.TestCase):
    def setUp(self):
        self.state = demo_state()

    def test_new_product_gets_an_id_and_only_the_sent_fields(self):
        reply, form = action(self.state, "PSYC", [
            ("Tandrel_Product_List_ID", ""), ("Tandrel_Product_Code", "N-1"),
            ("Tandrel_Product_Price", "9.99")])
        self.assertEqual("1", reply.status["success"])
        self.assertEqual("Product added", reply.status["message"])
        added = products(self.state)[-1]
        self.assertEqual((4, "N-1", 9.99, ""), (added["id"], added["code"], added["price"], added["name"]))
        self.assertIn('<Product id="4"', text(reply))
        self.assertEqual([], form.unread())

    def test_update_paths(self):
        # (fields, success, error or message, product id checked, attribute, value)
        cases = [
            ([("Tandrel_Product_ID", "1"), ("Tandrel_Product_List_ID", "L9"),
              ("Tandrel_Product_Name", "Big Anvil")], "1", "Product updated", 1, "name", "Big Anvil"),
            ([("Tandrel_Product_List_ID", "80000001-1"), ("Tandrel_Product_Code", "b-2"),
              ("Tandrel_Product_Price", "4")], "1", "Product updated", 2, "price", 4.0),
            ([("Tandrel_Product_ID", "2"), ("Tandrel_Product_List_ID", "OTHER")],
             "0", "List ID mismatch", 2, "qb_listid", "80000001-1"),
            ([("Tandrel_Product_ID", "2"), ("Tandrel_Product_List_ID", "none"),
              ("Tandrel_Product_Overwrite", "1"), ("Tandrel_Product_Overwrite_List_ID", "1")],
             "1", "Product updated", 2, "qb_listid", "none"),
            ([("Tandrel_Product_ID", "99"), ("Tandrel_Product_List_ID", "")],
             "0", "Product #99 not found", None, None, None),
            ([("Tandrel_Product_ID", "3"), ("Tandrel_Product_List_ID", "")],
             "0", "Product #3 not found", None, None, None),
            ([("Tandrel_Product_List_ID", "")], "0", "A product code is required", None, None, None),
        ]
        for fields, ok, text_, pid, attr, value in cases:
            with self.subTest(fields=fields):
                self.state = demo_state()
                reply, _ = action(self.state, "PSYC", fields)
                self.assertEqual(ok, reply.status["success"])
                self.assertEqual(text_, reply.status["message" if ok == "1" else "error"])
                if pid:
                    product = next(p for p in products(self.state) if p["id"] == pid)
                    self.assertEqual(value, product[attr])

    def test_store_wins_over_a_plain_sync_of_a_product_changed_in_the_store(self):
        fields = [("Tandrel_Product_ID", "2"), ("Tandrel_Product_List_ID", "80000001-1"),
                  ("Tandrel_Product_Price", "8"), ("Tandrel_Product_Sync", "0")]
        action(self.state, "PSYC", fields)
        self.assertEqual(3.0, products(self.state)[1]["price"])
        action(self.state, "PSYC", fields + [("Tandrel_Product_Overwrite", "1")])
        self.assertEqual(8.0, products(self.state)[1]["price"])
        self.assertFalse(products(self.state)[1]["modified"])

    def test_custom_fields_groups_and_count(self):
        reply, _ = action(self.state, "PSYC", [
            ("Tandrel_Product_ID", "1"), ("Tandrel_Product_List_ID", ""),
            ("Tandrel_Product_PriceGroups", "3,7,12"), ("Tandrel_Product_AvailabilityGroups", ""),
            ("Tandrel_Product_CustomField_1_ID", "customfields:COLOR"),
            ("Tandrel_Product_CustomField_1_Value", "red"),
            ("Tandrel_Product_CustomField_2_ID", "customfields:size"),
            ("Tandrel_Product_CustomField_2_Value", ""),
            ("Tandrel_Product_CustomField_Count", "2")])
        self.assertEqual("1", reply.status["success"])
        anvil = products(self.state)[0]
        self.assertEqual({"customfields:color": "red", "customfields:size": ""}, anvil["custom_fields"])
        self.assertEqual([3, 7, 12], anvil["price_groups"])
        self.assertEqual([], anvil["availability_groups"])
        reply, _ = action(self.state, "PSYC", [
            ("Tandrel_Product_ID", "1"), ("Tandrel_Product_CustomField_1_ID", "x:y"),
            ("Tandrel_Product_CustomField_1_Value", "1"), ("Tandrel_Product_CustomField_Count", "2")])
        self.assertEqual("0", reply.status["success"])

    def test_modified_list_reports_changes_once_and_deletion_until_acknowledged(self):
        first = text(action(self.state, "PRDS")[0])
        self.assertEqual(["2", "3"], re.findall(r'<Product id="(\d+)"', first))
        second = text(action(self.state, "PRDS")[0])
        self.assertEqual(["3"], re.findall(r'<Product id="(\d+)"', second))
        self.assertEqual("1", action(self.state, "PDEL", [("Tandrel_Product_ID", "3")])[0].status["success"])
        self.assertEqual([1, 2], [p["id"] for p in products(self.state)])
        self.assertEqual(3, len(re.findall("<Product ", text(action(demo_state(), "PRDA")[0]))))


class OrderActionTest(unittest.TestCase):
    def setUp(self):
        self.state = demo_state()

    def test_new_orders_follow_the_last_id(self):
        for last, ids in [("0", ["11", "12"]), ("11", ["12"]), ("12", [])]:
            reply, _ = action(self.state, "ORDS", [("Tandrel_OrderList_Last_ID", last)])
            self.assertEqual(ids, re.findall(r'<Order id="(\d+)"', text(reply)))

    def test_order_carries_customer_lines_options_charges_but_no_payment(self):
        body = text(action(self.state, "ORDR", [("Tandrel_Order_ID", "11")])[0])
        for piece in ['total="30.1"', '<Customer id="1"', '<OrderItem order_id="11" line_id="1101"',
                      '<Product id="1"', '<OrderOption line_id="1101"', 'type="SHIPPING"']:
            self.assertIn(piece, body)
        self.assertNotIn("PaymentField", body)
        reply, _ = action(self.state, "ORDR", [("Tandrel_Order_ID", "5")])
        self.assertEqual("Order #5 not found", reply.status["error"])

    def test_payment_passphrase_and_processing(self):
        def pay(order, process, phrase):
            return action(self.state, "ORDP", [("Tandrel_Order_ID", order),
                                               ("Tandrel_Order_Process", process),
                                               ("Tandrel_Passphrase", phrase)])[0]
        reply = pay("11", "", "")
        self.assertEqual(("0", "Passphrase required"), (reply.status["success"], reply.status["error"]))
        self.assertIn("<Passphrase prompt=", text(reply))
        self.assertEqual("Invalid passphrase", pay("11", "", "wrong").status["error"])
        reply = pay("11", "mark", "open sesame")
        self.assertEqual("Payment marked as processed", reply.status["message"])
        self.assertIn('<PaymentField label="Card Number" value="4111111111111111"/>', text(reply))
        self.assertEqual(1, self.state["stores"][0]["orders"][0]["processed"])
        reply = pay("12", "process", "open sesame")
        self.assertEqual(("0", "Card declined"), (reply.status["success"], reply.status["message"]))
        self.assertNotIn("<Passphrase", text(reply))


class OtherActionTest(unittest.TestCase):
    def setUp(self):
        self.state = demo_state()

    def test_customer_send_matches_by_login(self):
        reply, _ = action(self.state, "CSYC", [("Tandrel_Customer_List_ID", "Q1"),
                                               ("Tandrel_Customer_Login", "ANN"),
                                               ("Tandrel_Customer_BillCity", "Oslo")])
        self.assertEqual("Customer updated", reply.status["message"])
        ann = self.state["stores"][0]["customers"][0]
        self.assertEqual(("Oslo", "Q1"), (ann["bill_city"], ann["qb_listid"]))
        reply, _ = action(self.state, "CDEL", [("Tandrel_Customer_ID", "2")])
        self.assertEqual(1, len(self.state["stores"][0]["customers"]))

    def test_customer_without_login_gets_an_account_of_the_stores_making(self):
        cases = [([("Tandrel_Customer_PW_Email", "ann@example.com")], "ann@example.com-2"),
                 ([("Tandrel_Customer_PW_Email", "zoe@example.com")], "zoe@example.com"),
                 ([("Tandrel_Customer_ShipFirstName", "Bo")], "customer3")]
        for fields, login in cases:
            with self.subTest(login=login):
                self.state = demo_state()
                customers = self.state["stores"][0]["customers"]
                customers[0]["login"] = "ann@example.com"
                reply, _ = action(self.state, "CSYC", [("Tandrel_Customer_List_ID", "Q9")] + fields)
                self.assertEqual("Customer added", reply.status["message"])
                added = customers[-1]
                self.assertEqual(login, added["login"])
                self.assertTrue(added["password"])
                self.assertIn('login="%s"' % login, text(reply))

    def test_customer_sent_again_without_login_is_the_one_with_its_list_id(self):
        reply, _ = action(self.state, "CSYC", [("Tandrel_Customer_List_ID", "Q7"),
                                               ("Tandrel_Customer_BillLastName", "Holt")])
        self.assertEqual("Customer added", reply.status["message"])
        # Sent again (the reply was lost): the same customer, by its List ID.
        reply, _ = action(self.state, "CSYC", [("Tandrel_Customer_List_ID", "Q7"),
                                               ("Tandrel_Customer_BillCity", "Bend")])
        self.assertEqual("Customer updated", reply.status["message"])
        self.assertEqual(3, len(self.state["stores"][0]["customers"]))
        self.assertEqual(("Holt", "Bend"), (self.state["stores"][0]["customers"][-1]["bill_lname"],
                                            self.state["stores"][0]["customers"][-1]["bill_city"]))

    def test_lists_and_switches(self):
        cases = [("PGRP", '<ListItem id="3" code="WHOLE" name="Wholesale"/>'),
                 ("AGRP", '<ListItem id="7" code="VIP"'), ("MLST", '<ListItem id="12"'),
                 ("PMTH", '<PaymentMethod module="cod" code="COD" name="Cash on Delivery"/>'),
                 ("PFLD", '<CustomField id="customfields:color" name="Color"/>'),
                 ("CFLD", '<CustomField id="customfields:tier" name="Tier"/>'),
                 ("CSTS", '<Customer id="2"')]
        for code, piece in cases:
            with self.subTest(code=code):
                self.assertIn(piece, text(action(self.state, code)[0]))
        action(self.state, "MNT1")
        self.assertTrue(self.state["stores"][0]["maintenance"])
        action(self.state, "MNT0")
        self.assertFalse(self.state["stores"][0]["maintenance"])
        self.assertEqual("1", action(self.state, "PATC", [("Patch_Code", "core-6")])[0].status["success"])
        self.assertEqual("0", action(self.state, "PATC", [("Patch_Code", "core-7")])[0].status["success"])

    def test_frame_errors(self):
        self.assertEqual("Unknown action 'XXXX'", action(self.state, "XXXX")[0].status["error"])
        self.assertEqual("Store 'S9' not found", action(self.state, "MNT1", store_code="S9")[0].status["error"])
        self.state["stores"][0]["module_assigned"] = False
        self.assertIsNone(action(self.state, "MNT1")[0])

    def test_reply_escapes_and_encodes(self):
        self.state["stores"][0]["price_groups"] = [{"id": 1, "code": "a&b", "name": "caf\u00e9 \"x\"\t<y>"}]
        body = action(self.state, "PGRP")[0].render("utf-8", "5.0200")
        self.assertIn(b'code="a&amp;b" name="caf\xc3\xa9 &quot;x&quot;&#9;&lt;y&gt;"', body)
        self.assertTrue(body.startswith(b'<?xml version="1.0" encoding="utf-8"?>\n<TandrelResponse version="5.0200">'))
        latin = action(self.state, "PGRP")[0].render("iso-8859-1", "5.0200")
        self.assertIn(b"caf\xe9 ", latin)


if __name__ == "__main__":
    unittest.main()
