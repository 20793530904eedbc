// The base of every QuickBooks record read from a qbXML element. A record
// keeps its data in a plain field block (a struct it derives from, so that
// offsetof is defined for it) and describes it with a table: one line per
// child element (its end tag, how it is stored, where, how wide). The
// generic routing here binds simple children into fields, opens child
// records for complex ones, and skips elements the record does not know.
//
// Child records, lists and heap texts are held in small owning slots, so a
// record that a response did not give a reference, an address or a price
// block pays one pointer for it: QueryAllItems keeps every item of the
// company in memory at once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "common/LinkedList.h"
#include "common/XmlElementHandler.h"

class CQBRecord;

// An owned heap text: null until set, read as "" while null.
class CQBHeapText {
public:
    CQBHeapText() : m_text(nullptr) {}
    ~CQBHeapText() { std::free(m_text); }
    CQBHeapText(const CQBHeapText&) = delete;
    CQBHeapText& operator=(const CQBHeapText&) = delete;

    const char* Get() const { return m_text ? m_text : ""; }
    bool IsNull() const { return m_text == nullptr; }
    // Frees the old text and keeps a copy of text (null leaves none).
    void Set(const char* text);
    // The pointer itself, for BindString and ValueToString.
    char** Slot() { return &m_text; }

private:
    char* m_text;
};

// An owned child record or list that exists once a response carried it or
// a caller edited it. Get() reads an absent child as an empty record
// without allocating; Edit() creates it.
template <class T>
class CQBChild {
public:
    CQBChild() : m_child(nullptr) {}
    ~CQBChild() { delete m_child; }
    CQBChild(const CQBChild&) = delete;
    CQBChild& operator=(const CQBChild&) = delete;

    bool Exists() const { return m_child != nullptr; }
    T* Peek() const { return m_child; }
    T& Edit()
    {
        if (m_child == nullptr)
            m_child = Create();
        return *m_child;
    }
    // Records only (lists are walked through a cursor, so use Peek or Edit).
    const T& Get() const
    {
        if (m_child != nullptr)
            return *m_child;
        static const T empty(nullptr);
        return empty;
    }
    void Reset()
    {
        delete m_child;
        m_child = nullptr;
    }

private:
    static T* Create()
    {
        if constexpr (std::is_constructible_v<T, CXmlElementHandler*>)
            return new T(nullptr);
        else
            return new T(1);  // an owning list
    }

    T* m_child;
};

// How a child element fills its field.
enum QBFieldKind : unsigned char {
    QB_FIELD_TEXT,    // char[width]: decoded, cut to width - 1 characters
    QB_FIELD_STRING,  // CQBHeapText: decoded, whole
    QB_FIELD_INT,     // int: decimal, a fraction truncated
    QB_FIELD_FLAG,    // int: 1 for "true" in any case, else 0
    QB_FIELD_DOUBLE,  // double
    QB_FIELD_CHILD,   // a child handler that the entry's open function returns
    QB_FIELD_LIST,    // a list; the open function adds an entry per element
};

// Opens the child handler of a complex element: slot is the field, endTag
// the element's end tag (a literal of the table); first is 1 for a list's
// first entry in the element the record is reading.
typedef CXmlElementHandler* (*QBOpenFunction)(CQBRecord& owner, void* slot, const char* endTag, int first);

struct QBElementField {
    const char* endTag;     // "/ListID": the element's name follows the slash
    QBFieldKind kind;
    unsigned short width;   // text fields: bytes, NUL included
    size_t offset;          // in the record's field block
    QBOpenFunction open;    // QB_FIELD_CHILD only
};

constexpr QBElementField QBText(const char* endTag, size_t offset, size_t width)
{
    return {endTag, QB_FIELD_TEXT, static_cast<unsigned short>(width), offset, nullptr};
}
constexpr QBElementField QBString(const char* endTag, size_t offset) { return {endTag, QB_FIELD_STRING, 0, offset, nullptr}; }
constexpr QBElementField QBInt(const char* endTag, size_t offset) { return {endTag, QB_FIELD_INT, 0, offset, nullptr}; }
constexpr QBElementField QBFlag(const char* endTag, size_t offset) { return {endTag, QB_FIELD_FLAG, 0, offset, nullptr}; }
constexpr QBElementField QBDouble(const char* endTag, size_t offset) { return {endTag, QB_FIELD_DOUBLE, 0, offset, nullptr}; }

// The four fields that every list record begins with.
struct QBListHeader {
    char m_listID[128];
    char m_timeCreated[128];
    char m_timeModified[128];
    char m_editSequence[17];
};

class CQBRecord : public CXmlElementHandler {
public:
    ~CQBRecord() override {}

    CXmlElementHandler* OnTag(const char* name) override;
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    // Makes the record the handler of an element whose start tag was just
    // read: it hands control back to parent at endTag. Returns the record.
    CXmlElementHandler* Enter(CXmlElementHandler* parent, const char* endTag);
    // The same keeping the parent and end tag (single targets).
    CXmlElementHandler* Enter();

    const char* GetEndTag() const { return m_endTag; }

protected:
    // endTag: the record's own end tag ("/CustomerRet"), a text that
    // outlives the record; null or empty for a record that never ends.
    CQBRecord(CXmlElementHandler* parent, const char* endTag);

    // Whether name is the record's own end tag.
    virtual bool IsEndTag(const char* name) const;
    // Binds or opens a child element that the record knows; null for a
    // name it does not know (end tags never reach it).
    virtual CXmlElementHandler* RouteElement(const char* name) = 0;

    template <size_t N>
    CXmlElementHandler* Route(const char* name, const QBElementField (&table)[N], void* block)
    {
        return RouteIn(name, table, static_cast<int>(N), block);
    }
    // ListID, TimeCreated, TimeModified, EditSequence.
    CXmlElementHandler* RouteHeader(const char* name, QBListHeader& header);

private:
    CXmlElementHandler* RouteIn(const char* name, const QBElementField* table, int count, void* block);
    CXmlElementHandler* SkipTag(const char* name);
    CXmlElementHandler* RouteEmptyElement(const char* name);

    const char* m_endTag;
    // An element the record does not know is skipped whole, so that the
    // ListID and FullName inside an unknown reference (an item's ClassRef, a
    // payment item's DepositToAccountRef) cannot overwrite the record's own.
    // The skipped element is known by the hash of its name.
    unsigned int m_skipHash;
    unsigned short m_skipDepth;
    unsigned char m_skipOpened : 1;  // the last start tag opened a skipped level
    unsigned char m_entering : 1;    // no tag has ended since the record's start tag
    // The lists (by their order in the table) that already received an
    // entry from the element being read: the first entry replaces the list.
    unsigned char m_listsStarted;
};

// The open functions of the tables: one owned child, opened again when the
// element repeats, and one new list entry per element.
template <class T>
CXmlElementHandler* QBOpenChild(CQBRecord& owner, void* slot, const char* endTag, int /*first*/)
{
    return static_cast<CQBChild<T>*>(slot)->Edit().Enter(&owner, endTag);
}

// A record refilled by a response (a single target) holds what the response
// says: the list's first entry of an element replaces what the list held.
template <class T, class List>
CXmlElementHandler* QBOpenListEntry(CQBRecord& owner, void* slot, const char* endTag, int first)
{
    List& list = static_cast<CQBChild<List>*>(slot)->Edit();
    if (first)
        list.RemoveAll();
    T* entry = new T(&owner);
    try {
        list.Add(entry, LIST_TAIL);
    } catch (...) {
        delete entry;
        throw;
    }
    return entry->Enter(&owner, endTag);
}

template <class T>
constexpr QBElementField QBChildField(const char* endTag, size_t offset)
{
    return {endTag, QB_FIELD_CHILD, 0, offset, &QBOpenChild<T>};
}

template <class T, class List>
constexpr QBElementField QBListField(const char* endTag, size_t offset)
{
    return {endTag, QB_FIELD_LIST, 0, offset, &QBOpenListEntry<T, List>};
}

// Field access by mapping name (GetField / SetField). access bits:
enum QBMappingAccess : unsigned char {
    QB_GET = 1,
    QB_SET = 2,
    QB_GET_SET = 3,
    QB_MARK = 4,    // a set also marks the field as set for the requests
    QB_STREET = 8,  // computed: the street line of the row's address block
};

// One mapping name of a record: where its field lies (block is the
// record's own numbering of its field blocks) and which operations take it.
struct QBMappedField {
    const char* name;
    QBFieldKind kind;
    unsigned char access;
    unsigned char block;
    unsigned short width;
    size_t offset;
};

constexpr QBMappedField QBMapped(const char* name, unsigned char access, unsigned char block, const QBElementField& field)
{
    return {name, field.kind, access, block, field.width, field.offset};
}

const QBMappedField* QBFindMappingIn(const QBMappedField* table, int count, const char* name);

template <size_t N>
const QBMappedField* QBFindMapping(const QBMappedField (&table)[N], const char* name)
{
    return QBFindMappingIn(table, static_cast<int>(N), name);
}

// The value type under which a field of this kind is handed out:
// VALUE_TEXT, VALUE_DOUBLE or VALUE_INT.
int QBValueType(QBFieldKind kind);
// A pointer to the field's value as GetField hands it out (a heap text as
// its text, "" when it has none).
const void* QBReadField(QBFieldKind kind, const void* field);
// Converts value into the field: a text field cut to width - 1 characters,
// a heap text copied whole, numbers converted.
void QBWriteField(QBFieldKind kind, int width, void* field, const void* value, int type);
