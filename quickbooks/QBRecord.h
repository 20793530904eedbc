// The base of every QuickBooks record read from a qbXML element. A record
// keeps its data in a plain field block (a struct it derives from, so that
// offsetof is defined for it) and describes it with ONE table: a row per
// field with its element, its mapping name, how it is stored, where and how
// wide. Reading an element (binding simple children, opening child records,
// skipping what the record does not know), GetField and SetField all walk
// that table, so adding a field is one row.
//
// Child records, lists and heap texts are held in small owning slots, so a
// record that a response did not give a reference, an address or a price
// block pays one pointer for it: QueryAllItems keeps every item of the
// company in memory at once.
#pragma once

#include <cstddef>
#include <string>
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

// How a row's field is stored.
enum QBFieldKind : unsigned char {
    QB_FIELD_TEXT,      // char[width]: decoded, cut to width - 1 characters
    QB_FIELD_STRING,    // CQBHeapText: decoded, whole
    QB_FIELD_INT,       // int: decimal, a fraction truncated
    QB_FIELD_FLAG,      // int: 1 for "true" in any case, else 0
    QB_FIELD_DOUBLE,    // double
    QB_FIELD_CHILD,     // CQBChild<record>: a child record, opened again when the element repeats
    QB_FIELD_LIST,      // CQBChild<list>: one new entry per element
    QB_FIELD_BLOCK,     // fields of the record's own block with a table of their own (the list header; one per table)
    QB_FIELD_COMPUTED,  // no element: a text that GetField works out from the block
};

// The mapping columns of a record: GetField and SetField answer a name only
// in the columns its row lists. Items have one column per group of kinds
// (QBItem.cpp); every other record reads and writes in all of them.
enum : unsigned char { QB_ALL_COLUMNS = 0xFF };

// Row flags.
enum : unsigned char {
    QB_MARK = 1,  // SetField also marks the field as set for the requests
};

struct QBTable;

// The part of a child, list or block row that depends on the child's type.
struct QBChildType {
    // Opens the child for an element: slot is the row's field, endTag the
    // element's end tag (a literal of the table), first 1 for a list's
    // first entry in the element that the owner is reading.
    CXmlElementHandler* (*open)(CQBRecord& owner, void* slot, const char* endTag, int first);
    // The child's own table: the mappings reach its named rows through the
    // owning row's name as a prefix; a block's rows are routed as the owner's.
    const QBTable* table;
    // The child's field block; read gives an empty one when there is no child,
    // edit creates the child.
    const void* (*read)(const void* slot);
    void* (*edit)(void* slot);
};

typedef const char* (*QBComputeFunction)(const void* block);

struct QBField {
    const char* endTag;     // "/ListID": the element's name follows the slash; "/" for no element
    const char* name;       // mapping name (a child's: the prefix of its rows' names); null: none
    QBFieldKind kind;
    unsigned char getIn;    // columns in which GetField answers the name
    unsigned char setIn;    // columns in which SetField writes it
    unsigned char flags;
    unsigned short width;   // text fields: bytes, NUL included
    size_t offset;          // in the record's field block
    const QBChildType* child;   // child, list and block rows
    QBComputeFunction compute;  // computed rows

    // The row with a mapping name, answered by GetField in the columns get
    // and written by SetField in the columns set.
    constexpr QBField Map(const char* mappingName, unsigned char get = QB_ALL_COLUMNS,
                          unsigned char set = QB_ALL_COLUMNS, unsigned char rowFlags = 0) const
    {
        QBField f = *this;
        f.name = mappingName;
        f.getIn = get;
        f.setIn = set;
        f.flags = rowFlags;
        return f;
    }
};

struct QBTable {
    const QBField* fields;
    int count;
    int block;  // the row of the table's block of fields (the list header); -1: none
};

template <size_t N>
constexpr QBTable QBMakeTable(const QBField (&fields)[N])
{
    int block = -1;
    for (size_t i = 0; i < N; ++i) {
        if (fields[i].kind == QB_FIELD_BLOCK)
            block = static_cast<int>(i);
    }
    return QBTable{fields, static_cast<int>(N), block};
}

// offset, size of a member of a field block, for the row makers.
#define QB_AT(Block, member) offsetof(Block, member), sizeof(Block::member)

constexpr QBField QBRow(const char* endTag, QBFieldKind kind, size_t offset, size_t width,
                        const QBChildType* child = nullptr)
{
    return {endTag, nullptr, kind, 0, 0, 0, static_cast<unsigned short>(width), offset, child, nullptr};
}
constexpr QBField QBText(const char* endTag, size_t offset, size_t width) { return QBRow(endTag, QB_FIELD_TEXT, offset, width); }
constexpr QBField QBString(const char* endTag, size_t offset, size_t) { return QBRow(endTag, QB_FIELD_STRING, offset, 0); }
constexpr QBField QBInt(const char* endTag, size_t offset, size_t) { return QBRow(endTag, QB_FIELD_INT, offset, 0); }
constexpr QBField QBFlag(const char* endTag, size_t offset, size_t) { return QBRow(endTag, QB_FIELD_FLAG, offset, 0); }
constexpr QBField QBDouble(const char* endTag, size_t offset, size_t) { return QBRow(endTag, QB_FIELD_DOUBLE, offset, 0); }
// A text that GetField works out from the block; never set.
constexpr QBField QBComputed(const char* name, QBComputeFunction compute)
{
    return {"/", name, QB_FIELD_COMPUTED, QB_ALL_COLUMNS, 0, 0, 0, 0, nullptr, compute};
}

// The four fields that every list record begins with.
struct QBListHeader {
    char m_listID[128];
    char m_timeCreated[128];
    char m_timeModified[128];
    char m_editSequence[17];
};

extern const QBChildType kQBListHeaderType;

// ListID, TimeCreated, TimeModified, EditSequence of the header at offset.
constexpr QBField QBHeader(size_t offset, size_t) { return QBRow("/", QB_FIELD_BLOCK, offset, 0, &kQBListHeaderType); }

class CQBRecord : public CXmlElementHandler {
public:
    ~CQBRecord() override {}

    CXmlElementHandler* OnTag(const char* name) override;
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    // Makes the record the handler of an element whose start tag was just
    // read: it hands control back to parent at endTag. Returns the record.
    CXmlElementHandler* Enter(CXmlElementHandler* parent, const char* endTag);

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

    // RouteElement of a record described by table, its field block at block.
    CXmlElementHandler* Route(const char* name, const QBTable& table, void* block);

    // GetField and SetField over a table: the row of the mapping name in the
    // record's column (any case). Get returns a pointer to the value and
    // writes its type (VALUE_TEXT, VALUE_DOUBLE, VALUE_INT), or null for a
    // name it does not answer (a computed text writes its type always). Set
    // converts the value into the field and returns its row, or null when
    // it wrote nothing.
    static const void* GetMapped(const QBTable& table, const void* block, unsigned char column, const char* name,
                                 int* type);
    static const QBField* SetMapped(const QBTable& table, void* block, unsigned char column, const char* name,
                                    const void* value, int type);
    // The element that holds a mapping name's field ("Notes") and, for a
    // child's field, the child's element around it ("BillAddress"; empty for
    // the record's own); false for a name that no element holds.
    static bool MappedElement(const QBTable& table, const char* name, std::string* parent, std::string* element);

private:
    CXmlElementHandler* RouteEmptyElement(const char* name);
    CXmlElementHandler* SkipTag(const char* name);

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

// The child types of the tables. A record type T names its field block
// (T::Fields) and its table (T::kTable).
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
const void* QBReadChild(const void* slot)
{
    return static_cast<const typename T::Fields*>(&static_cast<const CQBChild<T>*>(slot)->Get());
}

template <class T>
void* QBEditChild(void* slot)
{
    return static_cast<typename T::Fields*>(&static_cast<CQBChild<T>*>(slot)->Edit());
}

template <class T>
constexpr QBChildType kQBChildType = {&QBOpenChild<T>, &T::kTable, &QBReadChild<T>, &QBEditChild<T>};

template <class T, class List>
constexpr QBChildType kQBListType = {&QBOpenListEntry<T, List>, &T::kTable, nullptr, nullptr};

// A child record of type T (a reference, an address, a price block).
template <class T>
constexpr QBField QBChildField(const char* endTag, size_t offset, size_t)
{
    return QBRow(endTag, QB_FIELD_CHILD, offset, 0, &kQBChildType<T>);
}

// A list of T entries, one per element.
template <class T, class List>
constexpr QBField QBListField(const char* endTag, size_t offset, size_t)
{
    return QBRow(endTag, QB_FIELD_LIST, offset, 0, &kQBListType<T, List>);
}
