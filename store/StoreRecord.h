// Base of the store-side records. The connector answers every action with
// an XML document whose elements carry their fields as attributes; each
// record describes its fields in a table (attribute, mapping name, kind,
// place, width, change bit), and reading attributes, the field getters and
// setters and writing changed fields back to the store all walk that table.
#pragma once

#include <cstddef>
#include <functional>

#include "common/TextCopy.h"
#include "common/XmlElementHandler.h"

enum StoreFieldKind {
    FIELD_INT,       // atoi of the raw value
    FIELD_DOUBLE,    // atof of the raw value
    FIELD_TEXT,      // fixed width; the decoded value, cut to width - 1
    FIELD_HEAP_TEXT, // char* to a heap copy of the whole decoded value
};

// Every text field is decoded and, when the reply declared "utf-8",
// converted to the programs' 8-bit code page (cp1252).
enum StoreFieldFlags {
    FIELD_RAW = 0x2,       // stored as it came: no entity decoding, no conversion
};

struct StoreField {
    const char* attribute; // reply attribute; null when replies do not carry it
    const char* name;      // GetField/SetField name; null when mappings cannot reach it
    int kind;
    size_t offset;         // in the record's field block
    size_t width;          // text fields: bytes, NUL included
    int changeBit;         // set by SetField; 0: SetField leaves the field alone
    int flags;
};

struct StoreFieldTable {
    const StoreField* fields;
    int count;

    // Names compare without regard to case; null when the table has none.
    const StoreField* FindAttribute(const char* attribute) const;
    const StoreField* FindName(const char* name) const;
};

template <size_t N>
constexpr StoreFieldTable MakeStoreFieldTable(const StoreField (&fields)[N])
{
    return StoreFieldTable{fields, static_cast<int>(N)};
}

// One field that goes back to the store when its change bit is set, in the
// order the connector expects them.
struct StoreSendField {
    int changeBit;
    const char* formName;  // e.g. "Tandrel_Product_Code"
    const char* attribute; // the record field that holds the value
};

// Receives one form field: value points at a text (VALUE_TEXT), a double
// (VALUE_DOUBLE, sent as "%.2f") or an int (VALUE_INT, sent in decimal).
typedef std::function<void(const char* formName, const void* value, int type)> StoreFormWriter;

class CStoreRecord : public CXmlElementHandler {
public:
    explicit CStoreRecord(CXmlElementHandler* parent);
    ~CStoreRecord() override;

    // Makes the record current for one more element of its kind (a target
    // receives every element of its kind in a reply); returns the record.
    CXmlElementHandler* Enter();

    // Leaf records take attributes only: the parent is current again as
    // soon as the start tag ends. Records with children override it.
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;
    // Stores the attributes that the record's tables know; others are ignored.
    void OnAttribute(const char* name, const char* value) override;

    // Field access by lower-case mapping name (products, customers and
    // orders; other records know no names):
    // a pointer to the value and its VALUE_ type, or null for an unknown
    // name. The type is written only when a value is returned.
    virtual const void* GetField(const char* name, int* type);
    // Converts the value to the field's type, stores it and sets the
    // field's change bit; unknown and read-only names are ignored.
    virtual void SetField(const char* name, const void* value, int type);

    // The characters a text field of this mapping name keeps; 0 for a field
    // that keeps any length (a heap text, a custom field), a number or an
    // unknown name.
    size_t TextCapacity(const char* name) const;

    // A field by its reply attribute name, whether mappings reach it or not.
    const void* GetAttributeValue(const char* attribute, int* type) const;

    // Every table field in table order with its value (traces, tests).
    void ForEachField(const std::function<void(const StoreField& field, const void* value, int type)>& visit) const;

    // Writes every field of rows whose change bit is in changeBits, in row order.
    void WriteChangedFields(const StoreSendField* rows, int count, int changeBits, const StoreFormWriter& write) const;
    // The table field that the row of this form name sends, or null.
    const StoreField* FieldOfForm(const StoreSendField* rows, int count, const char* formName) const;

protected:
    // Registers a block of fields described by table; a record has at most
    // two. The block must outlive this base, so records declare their field
    // blocks as bases before this one: the heap texts are freed here.
    void AddFields(const StoreFieldTable& table, void* block, size_t size);
    // Frees the heap texts and zeroes every registered field.
    void ClearFields();

    // The table fields that mappings reach.
    const void* GetNamedField(const char* name, int* type) const;
    // The change bit of the table field of a mapping name; 0 for none.
    int ChangeBitOf(const char* name) const;
    // Returns the change bit of the field it set, 0 when it set nothing.
    int SetNamedField(const char* name, const void* value, int type);

    // For records with children: the end of the record's own start tag
    // returns the parent when it was self-closing; every later tag end
    // (a child's, or an end tag) keeps the record current.
    CXmlElementHandler* EndOwnStartTag(int selfClosing);
    CXmlElementHandler* Parent();

private:
    struct Block {
        StoreFieldTable table;
        char* data;
        size_t size;
    };
    const StoreField* FindByName(const char* name, const Block** block) const;
    const StoreField* FindByAttribute(const char* attribute, const Block** block) const;
    static const void* ValueAt(const StoreField& field, const Block& block, int* type);
    void StoreAttribute(const StoreField& field, char* data, const char* value);
    void FreeHeapTexts();

    Block m_blocks[2];
    int m_blockCount;
    int m_startTagOpen;
};
