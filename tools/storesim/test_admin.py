import json
import unittest

import pages
import store
from forms import Form, parse_multipart, parse_urlencoded
from test_store import demo_state


def screen(state, fields):
    form = Form(parse_urlencoded("&".join("%s=%s" % f for f in fields).encode("latin-1")))
    return pages.admin_request(state, form).body.decode("utf-8")


def call(state, function, **extra):
    fields = [("Function", function), ("Session_Type", "admin")] + list(extra.items())
    form = Form(parse_urlencoded("&".join("%s=%s" % f for f in fields).encode("latin-1")))
    return pages.json_request(state, form).body.decode("utf-8")


UPLOAD_FIELDS = [(b"Module_Module", b"modules/util/tandrel5.vnx"), (b"Screen", b"MODS"),
                 (b"FileUpload_Type", b"Module"), (b"FileUpload_Overwrite", b"Yes"),
                 (b"Module_Active", b"Yes"), (b"Edit_Module", b"tandrel")]


def upload(state, action, content, **changes):
    b = b"-------------------- 1 2 3"
    parts = [(b"Action", action.encode())] + [(n, changes.get(n.decode(), v)) for n, v in UPLOAD_FIELDS]
    body = b"".join(b"--" + b + b"\r\nContent-Disposition: form-data; name=\"" + n + b"\"\r\n\r\n" + v + b"\r\n"
                    for n, v in parts)
    body += (b"--" + b + b"\r\nContent-Disposition: form-data; name=\"FileUpload_File\"; filename=\"tandrel5.vnx\""
             b"\r\nContent-Type: application/x-binary\r\n\r\n" + content + b"\r\n--" + b + b"--\r\n")
    fields, files, _ = parse_multipart(body, b)
    return pages.admin_request(state, Form(fields, files)).body.decode("utf-8")


class AdminScreenTest(unittest.TestCase):
    def setUp(self):
        self.state = demo_state()

    def test_about_page_in_each_version_form(self):
        for version, about_text, piece in [("10.05.00", None, "Kestrine 10.05.00 <"),
                                           ("9.07", None, "Kestrine 9.07 <"),
                                           ("5.08", None, "Production Release 8<"),
                                           ("10.00", "Kestrine 10 ", "Kestrine 10 <")]:
            self.state["platform"]["version"] = version
            if about_text:
                self.state["platform"]["about_text"] = about_text
            self.assertIn(piece, screen(self.state, [("Screen", "ABOU")]))

    def test_store_list_as_links_and_as_json(self):
        page = screen(self.state, [("Screen", "LNAV"), ("Expanded", "STOR:")])
        self.assertIn('href="admin.vnx?Screen=SFNT&Edit_Store=S1&Store_Code=S1">Main Store</a>', page)
        data = json.loads(call(self.state, "StoreList_Load_Query"))
        self.assertEqual([{"id": 1, "code": "S1", "name": "Main Store"}], data["data"]["data"])

    def test_module_search_version_upload_and_assignment(self):
        found = call(self.state, "ModuleList_Load_Query", Filter="search:code:CO:tandrel")
        self.assertIn('"module":\t"modules/util/tandrel5.vnx"', found)
        self.assertIn("Tandrel Connector", screen(self.state, [("Screen", "MOBE"), ("Module_Search", "tandrel")]))
        self.assertIn('<TandrelResponse version="5.0200">\n<Status success="1" message="17"/>',
                      screen(self.state, [("Screen", "DOMN")]))

        self.state["module"] = {"installed": False, "version": "", "install_id": 0}
        self.state["stores"][0]["module_assigned"] = False
        self.assertEqual('{"success":\t1,"data":\t{"total_count":\t0,"start_offset":\t0,"data":\t[]}}',
                         call(self.state, "ModuleList_Load_Query", Filter="tandrel"))
        self.assertNotIn("<Status", screen(self.state, [("Screen", "DOMN")]))
        upload(self.state, "IMOD", b"module text\nversion=5.0300\n")
        self.assertEqual(("5.0300", 17), (self.state["module"]["version"], self.state["module"]["install_id"]))
        self.state["module"]["report_version"] = "5.0100"
        upload(self.state, "UMOD", b"version=5.0400")
        self.assertEqual("5.0100", self.state["module"]["version"])

        smod = [("Store_Code", "S1"), ("Action", "SMOD"), ("Screen", "SMOD"), ("Module_Type", "util"),
                ("Module_Code[1]", "tandrel"), ("Module_Assigned[1]", "Yes"), ("Module_Count", "1")]
        screen(self.state, smod + [("StoreModule_Install_ID", "99")])
        self.assertFalse(self.state["stores"][0]["module_assigned"])
        screen(self.state, smod + [("Module_ID[1]", "17"), ("Modules[1]:id", "16"),
                                   ("StoreModule_Install_ID", "17")])
        self.assertFalse(self.state["stores"][0]["module_assigned"])
        screen(self.state, smod)
        self.assertFalse(self.state["stores"][0]["module_assigned"])
        screen(self.state, smod + [("Module_ID[1]", "17"), ("Modules[1]:assigned", "Yes"),
                                   ("Modules[1]:id", "17"), ("StoreModule_Install_ID", "17")])
        self.assertTrue(self.state["stores"][0]["module_assigned"])
        self.state["stores"][0]["module_assigned"] = False
        screen(self.state, [("Store_Code", "S1"), ("Action", "MMIN"), ("Screen", "MODM"),
                            ("ModuleManager_Install_ID", "17")])
        self.assertTrue(self.state["stores"][0]["module_assigned"])


    def test_upload_needs_the_module_fields(self):
        self.state["module"] = {"installed": False, "version": "", "install_id": 0}
        page = upload(self.state, "IMOD", b"version=5.0300", Module_Module=b"modules/util/other.vnx")
        self.assertIn("Upload refused: Module_Module", page)
        self.assertFalse(self.state["module"]["installed"])

    def test_functions_need_an_admin_session_and_honour_count_and_sort(self):
        self.state["stores"].append({"code": "A0", "name": "Zed"})
        form = Form(parse_urlencoded(b"Function=StoreList_Load_Query"))
        self.assertIn("invalid\\u005Fsession\\u005Ftype", pages.json_request(self.state, form).body.decode())
        data = json.loads(call(self.state, "StoreList_Load_Query", Sort="code"))["data"]["data"]
        self.assertEqual(["A0", "S1"], [d["code"] for d in data])
        data = json.loads(call(self.state, "StoreList_Load_Query", Sort="-name", Count="1"))["data"]["data"]
        self.assertEqual(["A0"], [d["code"] for d in data])


if __name__ == "__main__":
    unittest.main()
