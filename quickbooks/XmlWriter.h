// The texts that go into qbXML requests: every value is escaped so that
// QuickBooks accepts any 8-bit text, and one element line is made per value.
// Each function hands back a new heap text (free it with free()) and returns
// its length.
#pragma once

// Escapes source as XML character data. A `dropped` character other than 0
// is left out (the session drops the colon, QuickBooks' name separator).
int XmlEscape(const char* source, char** out, char dropped);

// indent tabs, then "<name>value</name>\n" with the value escaped, or
// "<!-- null name -->\n" for an empty value. The value's raw length is added
// to *total when total is given.
int WriteXmlElement(const char* name, const char* value, int indent, char** out, int* total);
// The same, with an empty value as an empty element: in a modification
// request that clears the field, where a left-out one keeps what it held.
int WriteXmlElementClearing(const char* name, const char* value, int indent, char** out, int* total);

// As above with the value in decimal or as "%.2f"; zero is written as "0" or
// "0.00", never as a null comment. The length of the number's text is added
// to *total.
int WriteXmlIntElement(const char* name, int value, int indent, char** out, int* total);
int WriteXmlDoubleElement(const char* name, double value, int indent, char** out, int* total);
