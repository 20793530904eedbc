#include "quickbooks/QBRecord.h"

#include <cstring>
#include <new>

#include "common/TextCompare.h"
#include "common/TextCopy.h"
#include "common/Value.h"

namespace {

// FNV-1a over the name with ASCII capitals lowered, as names compare.
unsigned int NameHash(const char* name)
{
    unsigned int hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        hash = (hash ^ static_cast<unsigned int>(FoldAscii(*p))) * 16777619u;
    return hash;
}

// "<Name/>" arrives as "Name/": an empty element with nothing inside.
bool IsEmptyElement(const char* name)
{
    size_t length = std::strlen(name);
    return length > 0 && name[length - 1] == '/';
}

// Comments, declarations and processing instructions are read as tags
// whose names begin with '!' or '?'; they never end with an end tag.
bool IsMarkup(const char* name)
{
    return name[0] == '!' || name[0] == '?';
}

constexpr QBField kListHeaderFields[] = {
    QBText("/ListID",       QB_AT(QBListHeader, m_listID)),
    QBText("/TimeCreated",  QB_AT(QBListHeader, m_timeCreated)),
    QBText("/TimeModified", QB_AT(QBListHeader, m_timeModified)),
    QBText("/EditSequence", QB_AT(QBListHeader, m_editSequence)),
};
constexpr QBTable kListHeaderTable = QBMakeTable(kListHeaderFields);

// The field of a row in a block, and the block of a mapping's child.
inline char* At(void* block, size_t offset) { return static_cast<char*>(block) + offset; }
inline const char* At(const void* block, size_t offset) { return static_cast<const char*>(block) + offset; }

// The row of a mapping name in column for a get or a set, and the child row
// whose block holds it (null when it lies in the record's own block).
const QBField* FindMapping(const QBTable& table, const char* name, unsigned char column, bool set,
                           const QBField** childRow)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < table.count; ++i) {
        const QBField& f = table.fields[i];
        if (f.name == nullptr || ((set ? f.setIn : f.getIn) & column) == 0)
            continue;
        if (f.kind == QB_FIELD_CHILD) {
            // The child's rows answer under the row's name as a prefix.
            size_t prefix = std::strlen(f.name);
            if (TextCompareNoCaseN(name, f.name, prefix) != 0)
                continue;
            const QBField* inner = FindMapping(*f.child->table, name + prefix, column, set, nullptr);
            if (inner != nullptr && childRow != nullptr) {
                *childRow = &f;
                return inner;
            }
            continue;
        }
        if (TextEqualsNoCase(name, f.name))
            return &f;
    }
    return nullptr;
}

// The bit of m_listsStarted for the list row at index: lists are numbered
// in table order. A record has at most a handful of lists; past eight every
// entry would count as its list's first.
unsigned int ListBit(const QBTable& table, int index)
{
    int lists = 0;
    for (int i = 0; i < index; ++i)
        lists += table.fields[i].kind == QB_FIELD_LIST;
    return lists < 8 ? 1u << lists : 0u;
}

int ValueTypeOf(QBFieldKind kind)
{
    switch (kind) {
    case QB_FIELD_INT:
    case QB_FIELD_FLAG:
        return VALUE_INT;
    case QB_FIELD_DOUBLE:
        return VALUE_DOUBLE;
    default:
        return VALUE_TEXT;
    }
}

}  // namespace

const QBChildType kQBListHeaderType = {nullptr, &kListHeaderTable, nullptr, nullptr};

void CQBHeapText::Set(const char* text)
{
    char* copy = DuplicateText(text);
    std::free(m_text);
    m_text = copy;
}

CQBRecord::CQBRecord(CXmlElementHandler* parent, const char* endTag)
    : CXmlElementHandler(parent),
      m_endTag(endTag),
      m_skipHash(0),
      m_skipDepth(0),
      m_skipOpened(0),
      m_entering(0),
      m_listsStarted(0)
{
}

CXmlElementHandler* CQBRecord::Enter(CXmlElementHandler* parent, const char* endTag)
{
    SetParent(parent);
    m_endTag = endTag;
    m_skipDepth = 0;
    m_skipOpened = 0;
    m_entering = 1;
    m_listsStarted = 0;
    return this;
}

bool CQBRecord::IsEndTag(const char* name) const
{
    return m_endTag != nullptr && m_endTag[0] != 0 && TextEqualsNoCase(name, m_endTag);
}

CXmlElementHandler* CQBRecord::OnTag(const char* name)
{
    if (m_skipDepth != 0)
        return SkipTag(name);
    if (name[0] == '/') {
        if (IsEndTag(name)) {
            CXmlElementHandler* parent = GetParent();
            return parent ? parent : this;
        }
        // Completes the binding of a simple child.
        return CXmlElementHandler::OnTag(name);
    }
    if (IsEmptyElement(name))
        return RouteEmptyElement(name);
    if (CXmlElementHandler* next = RouteElement(name))
        return next;
    if (IsMarkup(name))
        return CXmlElementHandler::OnTag(name);
    m_skipHash = NameHash(name);
    m_skipDepth = 1;
    m_skipOpened = 1;
    return this;
}

CXmlElementHandler* CQBRecord::SkipTag(const char* name)
{
    if (name[0] == '/') {
        // A record's own end tag ends it even inside a skipped element that
        // was never closed, so the rest of the response is not lost.
        if (IsEndTag(name)) {
            m_skipDepth = 0;
            CXmlElementHandler* parent = GetParent();
            return parent ? parent : this;
        }
        if (NameHash(name + 1) == m_skipHash)
            --m_skipDepth;
        // A simple child whose text held the skipped element still ends.
        return CXmlElementHandler::OnTag(name);
    }
    m_skipOpened = 0;
    if (!IsEmptyElement(name) && !IsMarkup(name) && NameHash(name) == m_skipHash && m_skipDepth < 0xFFFF) {
        ++m_skipDepth;
        m_skipOpened = 1;
    }
    return this;
}

CXmlElementHandler* CQBRecord::RouteEmptyElement(const char* name)
{
    // "<Name/>" means what "<Name></Name>" means: routed under its bare
    // name, it is ended by the '>' that follows at once.
    char bare[512];
    size_t length = std::strlen(name) - 1;
    if (length >= sizeof(bare))
        return CXmlElementHandler::OnTag(name);
    std::memcpy(bare, name, length);
    bare[length] = 0;
    if (CXmlElementHandler* next = RouteElement(bare))
        return next;
    return CXmlElementHandler::OnTag(name);
}

CXmlElementHandler* CQBRecord::OnStartTagEnd(int selfClosing)
{
    CXmlElementHandler::OnStartTagEnd(selfClosing);
    if (m_entering) {
        // <CustomerRef attr="x"/>: the element ends with its start tag.
        m_entering = 0;
        if (selfClosing) {
            CXmlElementHandler* parent = GetParent();
            return parent ? parent : this;
        }
    }
    if (m_skipOpened) {
        m_skipOpened = 0;
        if (selfClosing && m_skipDepth != 0)
            --m_skipDepth;
    }
    return this;
}

CXmlElementHandler* CQBRecord::Route(const char* name, const QBTable& table, void* block)
{
    char* fields = static_cast<char*>(block);
    if (table.block >= 0) {
        const QBField& b = table.fields[table.block];
        if (CXmlElementHandler* next = Route(name, *b.child->table, fields + b.offset))
            return next;
    }
    // The loop runs for every element of a response: one byte compared per
    // row that cannot match (rows without an element have the end tag "/").
    int first = FoldAscii(static_cast<unsigned char>(name[0]));
    for (int i = 0; i < table.count; ++i) {
        const QBField& f = table.fields[i];
        if (FoldAscii(static_cast<unsigned char>(f.endTag[1])) != first || !TextEqualsNoCase(name, f.endTag + 1))
            continue;
        void* field = fields + f.offset;
        switch (f.kind) {
        case QB_FIELD_TEXT:
            return BindText(f.endTag, static_cast<char*>(field), f.width);
        case QB_FIELD_STRING:
            return BindString(f.endTag, static_cast<CQBHeapText*>(field)->Slot());
        case QB_FIELD_INT:
            return BindInt(f.endTag, static_cast<int*>(field));
        case QB_FIELD_FLAG:
            return BindBool(f.endTag, static_cast<int*>(field));
        case QB_FIELD_DOUBLE:
            return BindDouble(f.endTag, static_cast<double*>(field));
        case QB_FIELD_CHILD:
            return f.child->open(*this, field, f.endTag, 0);
        case QB_FIELD_LIST: {
            const unsigned int bit = ListBit(table, i);
            const int firstEntry = (m_listsStarted & bit) == 0;
            m_listsStarted = static_cast<unsigned char>(m_listsStarted | bit);
            return f.child->open(*this, field, f.endTag, firstEntry);
        }
        case QB_FIELD_BLOCK:
        case QB_FIELD_COMPUTED:
            break;
        }
    }
    return nullptr;
}

const void* CQBRecord::GetMapped(const QBTable& table, const void* block, unsigned char column, const char* name,
                                 int* type)
{
    const QBField* childRow = nullptr;
    const QBField* f = FindMapping(table, name, column, false, &childRow);
    if (f == nullptr)
        return nullptr;
    if (childRow != nullptr)
        block = childRow->child->read(At(block, childRow->offset));
    if (f->kind == QB_FIELD_COMPUTED) {
        if (type != nullptr)
            *type = VALUE_TEXT;
        return f->compute(block);
    }
    if (type != nullptr)
        *type = ValueTypeOf(f->kind);
    const char* field = At(block, f->offset);
    if (f->kind == QB_FIELD_STRING)
        return reinterpret_cast<const CQBHeapText*>(field)->Get();
    return field;
}

bool CQBRecord::MappedElement(const QBTable& table, const char* name, std::string* parent, std::string* element)
{
    const QBField* childRow = nullptr;
    const QBField* f = FindMapping(table, name, QB_ALL_COLUMNS, false, &childRow);
    if (f == nullptr || f->endTag == nullptr || f->endTag[0] != '/' || f->endTag[1] == '\0')
        return false;
    *element = f->endTag + 1;
    *parent = childRow != nullptr ? childRow->endTag + 1 : "";
    return true;
}

const QBField* CQBRecord::SetMapped(const QBTable& table, void* block, unsigned char column, const char* name,
                                    const void* value, int type)
{
    const QBField* childRow = nullptr;
    const QBField* f = FindMapping(table, name, column, true, &childRow);
    if (f == nullptr)
        return nullptr;
    if (childRow != nullptr)
        block = childRow->child->edit(At(block, childRow->offset));
    char* field = At(block, f->offset);
    switch (f->kind) {
    case QB_FIELD_TEXT:
        ValueToBuffer(value, type, field, f->width);
        break;
    case QB_FIELD_STRING:
        ValueToString(value, type, reinterpret_cast<CQBHeapText*>(field)->Slot());
        break;
    case QB_FIELD_INT:
    case QB_FIELD_FLAG:
        ValueToInt(value, type, reinterpret_cast<int*>(field));
        break;
    case QB_FIELD_DOUBLE:
        ValueToDouble(value, type, reinterpret_cast<double*>(field));
        break;
    default:
        return nullptr;
    }
    return f;
}
