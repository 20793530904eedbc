// What the traces ("Kestrine XML Log", "QB XML Log") must not keep: every
// value the programs hold as a password or a payment secret (the store
// login and password, the payment passphrase, a customer account's
// password, the payment data of an order) and the QuickBooks custom fields
// that carry a customer's password. One table of their names serves every
// place they stand: a field of a store request, and in any XML text (store
// replies, qbXML requests and responses) an attribute or an element of
// that name, in any letter case. Each such value is written as one fixed
// mask, whatever its length.
//
// A secret also stands where no name says so: a customer's password mapped
// to an address line comes back in QuickBooks' printed address block, and
// a value carried from one side reaches the other under a field of its own.
// So every value masked by its name is remembered (CTraceSecrets, shared by
// both traces of a run), and any other value that holds one of them is
// masked too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern const char kTraceMask[];

// The secret values met so far, as they read (entities and url escapes
// undone).
class CTraceSecrets {
public:
    void Add(const std::string& value);
    // Whether the value holds one of them.
    bool Reveals(const std::string& value) const;

private:
    std::vector<std::string> m_values;
};

// A store request's body as it goes to the trace: the secret fields'
// values masked, in a url-encoded form or in a multipart one (by the
// content type); every other byte as sent. With secrets, the values of
// secret fields are remembered there, and a field whose value holds one is
// masked too.
std::string MaskTraceBody(const char* body, size_t length, const char* contentType,
                          CTraceSecrets* secrets = nullptr);

// An XML document as it goes to the trace, piece by piece as it arrives:
// the value of every secret attribute and the text of every secret element
// masked, however the pieces split them; every other byte as received.
class CTraceMask {
public:
    CTraceMask() { Reset(); }
    // A custom field (DataExtName) whose value (the DataExtValue beside it)
    // is a secret too: one that carries a store customer's password.
    void AddSecretCustomField(const std::string& name);
    // An element whose text is a secret too, inside the element named
    // within: a QuickBooks field that carries a store customer's password.
    void AddSecretElement(const std::string& within, const std::string& name);
    // The values masked by name are remembered in these (shared with the
    // other trace of the run), and any value that holds one is masked.
    void UseSecrets(std::shared_ptr<CTraceSecrets> secrets) { m_secrets = std::move(secrets); }
    const std::shared_ptr<CTraceSecrets>& Secrets() const { return m_secrets; }
    // A new document starts; the secret custom fields and values stay.
    void Reset();
    // The bytes to write for this piece (a value is written when it ends,
    // so a value split across pieces never shows).
    std::string Feed(const char* bytes, size_t length);
    // The end of the document: what is still held back.
    std::string Flush();
    // Reads a whole document for the secrets it names, writing nothing: a
    // value that stands before the field that names it is then masked too.
    void Learn(const std::string& document);

private:
    enum State {
        TEXT, TAG_NAME, END_TAG, ATTRIBUTES, ATTRIBUTE_NAME, BEFORE_EQUALS, BEFORE_VALUE, VALUE,
        COMMENT, CDATA, MASKED_TEXT, MASKED_TEXT_LT, MASKED_CDATA
    };
    void Step(char c, std::string& out);
    void StartTagEnds(bool empty);
    void EndTag();
    bool IsSecretElement(const std::string& name) const;
    bool IsSecretCustomField(const std::string& text) const;
    // Writes an element's text or an attribute's value that no name marks.
    void WriteValue(std::string& value, std::string& out);
    void Remember(const std::string& raw);

    State m_state;
    std::string m_name;                 // the tag or attribute name being read
    std::string m_element;              // the name of the start tag being read
    std::vector<std::string> m_open;    // the elements open around the text
    bool m_emptyTag;                    // a '/' seen last in a start tag
    bool m_masking;                     // inside a secret attribute value
    bool m_dropped;                     // masked text has lost bytes
    char m_quote;
    int m_marks;                        // '-' or ']' in a row, for "-->" and "]]>"
    std::string m_pending;              // a '<' in masked text, maybe a CDATA section's
    bool m_capturing;                   // reading a DataExtName's text
    std::string m_captured;
    size_t m_secretLevel;               // the DataExtValue at this depth is secret; npos: none
    std::vector<std::string> m_customFields;
    std::vector<std::pair<std::string, std::string>> m_secretElements;  // (within, name)
    std::string m_value;                // the text or attribute value being read
    bool m_cdataSeen;                   // masked text held a CDATA section
    std::shared_ptr<CTraceSecrets> m_secrets = std::make_shared<CTraceSecrets>();
};
