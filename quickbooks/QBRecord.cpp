#include "quickbooks/QBRecord.h"

#include <cstring>
#include <new>

#include "common/TextCompare.h"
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

const QBElementField kListHeaderElements[] = {
    QBText("/ListID",       offsetof(QBListHeader, m_listID),       sizeof(QBListHeader::m_listID)),
    QBText("/TimeCreated",  offsetof(QBListHeader, m_timeCreated),  sizeof(QBListHeader::m_timeCreated)),
    QBText("/TimeModified", offsetof(QBListHeader, m_timeModified), sizeof(QBListHeader::m_timeModified)),
    QBText("/EditSequence", offsetof(QBListHeader, m_editSequence), sizeof(QBListHeader::m_editSequence)),
};

}  // namespace

void CQBHeapText::Set(const char* text)
{
    std::free(m_text);
    m_text = nullptr;
    if (text == nullptr)
        return;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, text, length + 1);
    m_text = copy;
}

CQBRecord::CQBRecord(CXmlElementHandler* parent, const char* endTag)
    : CXmlElementHandler(parent), m_endTag(endTag), m_skipHash(0), m_skipDepth(0), m_skipOpened(0), m_entering(0), m_listsStarted(0)
{
}

CXmlElementHandler* CQBRecord::Enter(CXmlElementHandler* parent, const char* endTag)
{
    SetParent(parent);
    m_endTag = endTag;
    return Enter();
}

CXmlElementHandler* CQBRecord::Enter()
{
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

CXmlElementHandler* CQBRecord::RouteIn(const char* name, const QBElementField* table, int count, void* block)
{
    int first = FoldAscii(static_cast<unsigned char>(name[0]));
    unsigned int listBit = 1;
    for (int i = 0; i < count; ++i) {
        const QBElementField& f = table[i];
        const unsigned int bit = f.kind == QB_FIELD_LIST ? listBit : 0;
        if (bit != 0)
            listBit <<= 1;
        if (FoldAscii(static_cast<unsigned char>(f.endTag[1])) != first || !TextEqualsNoCase(name, f.endTag + 1))
            continue;
        void* field = static_cast<char*>(block) + f.offset;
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
            return f.open(*this, field, f.endTag, 0);
        case QB_FIELD_LIST: {
            // A record has at most a handful of lists; past eight every
            // entry would count as its list's first.
            const int firstEntry = (m_listsStarted & bit) == 0;
            m_listsStarted = static_cast<unsigned char>(m_listsStarted | bit);
            return f.open(*this, field, f.endTag, firstEntry);
        }
        }
    }
    return nullptr;
}

int QBValueType(QBFieldKind kind)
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

const void* QBReadField(QBFieldKind kind, const void* field)
{
    switch (kind) {
    case QB_FIELD_STRING:
        return static_cast<const CQBHeapText*>(field)->Get();
    case QB_FIELD_CHILD:
    case QB_FIELD_LIST:
        return nullptr;
    default:
        return field;
    }
}

void QBWriteField(QBFieldKind kind, int width, void* field, const void* value, int type)
{
    switch (kind) {
    case QB_FIELD_TEXT:
        ValueToBuffer(value, type, static_cast<char*>(field), width);
        break;
    case QB_FIELD_STRING:
        ValueToString(value, type, static_cast<CQBHeapText*>(field)->Slot());
        break;
    case QB_FIELD_INT:
    case QB_FIELD_FLAG:
        ValueToInt(value, type, static_cast<int*>(field));
        break;
    case QB_FIELD_DOUBLE:
        ValueToDouble(value, type, static_cast<double*>(field));
        break;
    case QB_FIELD_CHILD:
    case QB_FIELD_LIST:
        break;
    }
}

const QBMappedField* QBFindMappingIn(const QBMappedField* table, int count, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        if (TextEqualsNoCase(table[i].name, name))
            return &table[i];
    }
    return nullptr;
}

CXmlElementHandler* CQBRecord::RouteHeader(const char* name, QBListHeader& header)
{
    return Route(name, kListHeaderElements, &header);
}
