import unittest

from forms import Form, atof, atoi, encode_value, parse_multipart, parse_urlencoded


class UrlEncodedTest(unittest.TestCase):
    def test_splits_and_decodes_fields(self):
        cases = [
            (b"UserName=a+b&TemporarySession=1", [(b"UserName", b"a b"), (b"TemporarySession", b"1")]),
            (b"v=a+b%2Dc%2Ed", [(b"v", b"a b-c.d")]),
            (b"v=50%25", [(b"v", b"50%")]),
            (b"v=%E9%e9", [(b"v", b"\xe9\xe9")]),
            (b"v=a\nb", [(b"v", b"a\nb")]),
            (b"Modules[1]:assigned=Yes", [(b"Modules[1]:assigned", b"Yes")]),
            (b"empty=&bare&&x=%", [(b"empty", b""), (b"bare", b""), (b"x", b"%")]),
            (b"x=%4", [(b"x", b"%4")]),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(expected, parse_urlencoded(body))

    def test_client_encoding_examples(self):
        cases = [("a b-c.d", "a+b%2Dc%2Ed"), ("50%", "50%25"), ("", ""),
                 ("-._~", "%2D%2E%5F%7E"), (b"\xe9", "%E9"), ("a\nb", "a\nb"),
                 ("3,7,12", "3%2C7%2C12")]
        for value, wire in cases:
            with self.subTest(value=value):
                self.assertEqual(wire, encode_value(value))
                self.assertEqual(value if isinstance(value, bytes) else value.encode("latin-1"),
                                 parse_urlencoded(b"v=" + wire.encode())[0][1])


class MultipartTest(unittest.TestCase):
    def test_reads_fields_file_and_tail(self):
        b = b"--------------------123"
        body = (b"--" + b + b"\r\nContent-Disposition: form-data; name=\"UserName\"\r\n\r\nadmin\r\n"
                + b"--" + b + b"\r\nContent-Disposition: form-data; name=\"FileUpload_File\"; "
                b"filename=\"tandrel5.vnx\"\r\nContent-Type: application/x-binary\r\n\r\n\x00\r\n\x01\r\n"
                + b"--" + b + b"--\r\n&TemporarySession=1")
        fields, files, tail = parse_multipart(body, b)
        self.assertEqual([(b"UserName", b"admin")], fields)
        self.assertEqual([(b"FileUpload_File", b"tandrel5.vnx", b"application/x-binary", b"\x00\r\n\x01")],
                         files)
        self.assertEqual(b"&TemporarySession=1", tail)


class FormTest(unittest.TestCase):
    def test_texts_are_read_in_the_stores_encoding(self):
        cases = [
            ("utf-8", b"Beno\xc3\xaet \xe2\x80\x9cx\xe2\x80\x9d", "Beno\u00eet \u201cx\u201d"),
            # 8-bit text posted to a UTF-8 store is not guessed right.
            ("utf-8", b"Beno\xeet \x93x\x94", "Beno\ufffdt \ufffdx\ufffd"),
            ("iso-8859-1", b"Beno\xeet", "Beno\u00eet"),
            ("windows-1252", b"\x93x\x94", "\u201cx\u201d"),
        ]
        for charset, raw, text in cases:
            with self.subTest(charset=charset, raw=raw):
                self.assertEqual(text, Form([(b"v", raw)], charset=charset).text("v"))

    def test_lookup_and_unread_names(self):
        form = Form([(b"A", b"1"), (b"B", b"x"), (b"A", b"2"), (b"C", b"\xe9")], charset="iso-8859-1")
        self.assertEqual(1, form.int("A"))
        self.assertEqual("\u00e9", form.text("C"))
        self.assertEqual(2, form.count("A"))
        self.assertEqual(["B"], form.unread())

    def test_numbers_read_like_the_c_library(self):
        for text, value in [(" 42abc", 42), ("-7", -7), ("x", 0), ("", 0)]:
            self.assertEqual(value, atoi(text))
        for text, value in [("12.50", 12.5), ("3x", 3.0), ("", 0.0)]:
            self.assertEqual(value, atof(text))


if __name__ == "__main__":
    unittest.main()
