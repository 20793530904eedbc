// Base of every record that the XML push parser fills. A handler receives
// the parser's callbacks while it is current and returns the handler that
// receives the next one: a child it created, itself, or its parent at its
// own end tag. The binding calls let a record capture the text of a simple
// child element straight into one of its fields.
#pragma once

#include <cstddef>

enum XmlEncodingMode {
    XML_ENCODING_UTF8 = 0,
    XML_ENCODING_OTHER = 1,
    XML_ENCODING_UNKNOWN = 2,
};

class CXmlElementHandler {
public:
    explicit CXmlElementHandler(CXmlElementHandler* parent);
    virtual ~CXmlElementHandler();

    CXmlElementHandler(const CXmlElementHandler&) = delete;
    CXmlElementHandler& operator=(const CXmlElementHandler&) = delete;

    // A tag name ended; end tags keep their slash ("/Name"). The base
    // completes a pending binding whose closing tag this is.
    virtual CXmlElementHandler* OnTag(const char* name);
    // The '>' of a tag; selfClosing is 1 for "/>". The base completes a
    // binding that this very start tag made with an empty text, as for
    // <X></X>: left pending, it would take the texts up to a later element's
    // end tag of the same name. Overrides call it first.
    virtual CXmlElementHandler* OnStartTagEnd(int selfClosing);
    // The text since the previous '>', delivered whole at the next '<'.
    virtual void OnText(const char* text, size_t length);
    // An attribute with its raw (undecoded) value; the base learns the
    // document's encoding from the XML declaration.
    virtual void OnAttribute(const char* name, const char* value);

    void SetParent(CXmlElementHandler* parent) { m_parent = parent; }
    CXmlElementHandler* GetParent() const { return m_parent; }

    // Each returns the handler itself so that OnTag can return the call.
    // closingTag must outlive the binding (records pass literals).
    CXmlElementHandler* BindText(const char* closingTag, char* buffer, int size);
    CXmlElementHandler* BindString(const char* closingTag, char** target);
    CXmlElementHandler* BindInt(const char* closingTag, int* target);
    CXmlElementHandler* BindDouble(const char* closingTag, double* target);
    CXmlElementHandler* BindBool(const char* closingTag, int* target);

    // 0 for a document declared "utf-8", 1 for another declared encoding,
    // 2 when nothing was declared (callers treat 2 like 1).
    int GetEncodingMode();

    // Copies XML character data into a bounded buffer: markup skipped,
    // references decoded to code page 1252, tab/CR/LF/'|' as blanks.
    // length -1 means up to the NUL. Returns the number of bytes written.
    static int DecodeXmlText(const char* text, int length, char* destination, int size);
    // Folds UTF-8 in place into 8-bit text; returns the new length.
    static int FoldUtf8(char* text);

protected:
    // A root handler that reads one document after another starts each
    // with the encoding undetermined again.
    void SetEncodingMode(int mode) { m_encodingMode = mode; }

private:
    enum BindingKind { BIND_TEXT, BIND_STRING, BIND_INT, BIND_DOUBLE, BIND_BOOL };

    CXmlElementHandler* Bind(const char* closingTag, void* target, int kind, int size);
    void CompleteBinding();
    void ClearBinding();

    CXmlElementHandler* m_parent;
    int m_encodingMode;
    // The pending binding. The capture buffer exists only while a binding
    // is pending and has received text: a record that holds a buffer all its
    // life costs hundreds of bytes for every item of a large company.
    const char* m_closingTag;
    char* m_capture;
    unsigned int m_capturedLength;
    unsigned int m_captureCapacity;
    void* m_target;
    int m_targetSize;
    unsigned char m_bindingKind;
    unsigned char m_bindingOpening;  // the binding's start tag has not ended yet
};
