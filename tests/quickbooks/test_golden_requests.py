"""The golden qbXML request texts (golden/*.xml), read by a parser that is
not the program's own: each must be well-formed XML in the qbXML envelope,
so a golden file cannot pin a request that QuickBooks would refuse to parse."""

import os
import re
import unittest
import xml.dom.minidom

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")


def element_children(node):
    return [c for c in node.childNodes if c.nodeType == c.ELEMENT_NODE]


class GoldenRequests(unittest.TestCase):
    def golden_files(self):
        names = sorted(n for n in os.listdir(GOLDEN) if n.endswith(".xml"))
        self.assertGreater(len(names), 50)
        return names

    def test_every_request_is_well_formed_qbxml(self):
        for name in self.golden_files():
            with self.subTest(name), open(os.path.join(GOLDEN, name), "rb") as f:
                data = f.read()
                doc = xml.dom.minidom.parseString(data)

                pis = [n for n in doc.childNodes if n.nodeType == n.PROCESSING_INSTRUCTION_NODE]
                self.assertEqual(["qbxml"], [p.target for p in pis])
                self.assertRegex(pis[0].data, r'^version="\d+\.\d" $')

                root = doc.documentElement
                self.assertEqual("QBXML", root.tagName)
                messages = element_children(root)
                if name.endswith("UIExtension.xml"):
                    # Subscription requests have their own envelope, without onError.
                    self.assertEqual(["QBXMLSubscriptionMsgsRq"], [m.tagName for m in messages])
                    self.assertFalse(messages[0].hasAttribute("onError"))
                else:
                    self.assertEqual(["QBXMLMsgsRq"], [m.tagName for m in messages])
                    self.assertIn(messages[0].getAttribute("onError"), ("stopOnError", "continueOnError"))
                requests = element_children(messages[0])
                self.assertTrue(requests)
                for request in requests:
                    self.assertTrue(request.tagName.endswith("Rq"), request.tagName)

    def test_lines_are_tab_indented_and_end_in_a_line_feed(self):
        for name in self.golden_files():
            with self.subTest(name), open(os.path.join(GOLDEN, name), "rb") as f:
                text = f.read().decode("ascii")
                self.assertNotIn("\r", text)
                self.assertTrue(text.startswith('<?xml version="1.0" ?>\n<?qbxml version="'))
                for line in text.split("\n"):
                    self.assertTrue(line == "" or re.match(r"^\t*( {2})?<", line), repr(line))


if __name__ == "__main__":
    unittest.main()
