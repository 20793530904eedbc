/*
 * Keeps each customer's ListID and full name as one "ListID\0FullName\0" text carved from large
 * shared blocks, with m_entries pointing at each text's start, and fills that list from the
 * CustomerRet elements of a streamed response. Reserve hands out room from the last block or
 * starts a new one, and Add copies both texts there before recording the entry. The reader binds
 * only ListID and FullName, adds the pair at each CustomerRet end tag and frees its own copies
 * between elements, so one reader serves the whole response. The packed texts never move until
 * RemoveAll drops every block.
 */
#include "quickbooks/QBCustomerName.h"

#include <cstdlib>
#include <cstring>

#include "common/TextCompare.h"

namespace {

// Large enough that the blocks cost nothing per customer, small enough that
// a company of a few customers does not pay for a megabyte.
const size_t kBlockSize = 64 * 1024;

}  // namespace

CQBCustomerNameList::CQBCustomerNameList() : m_used(0) {}

CQBCustomerNameList::~CQBCustomerNameList() {}

// The full name starts one byte past the ListID's NUL: a ListID of 4 characters puts it at offset
// 5 of the entry's text.
const char* CQBCustomerNameList::FullName(int index) const
{
    const char* listID = ListID(index);
    return listID + std::strlen(listID) + 1;
}

int CQBCustomerNameList::Find(const char* listID) const
{
    // An empty or null ListID finds nothing, even an entry that Add stored with an empty one.
    if (listID == nullptr || *listID == 0)
        return -1;
    // A linear scan where the first match wins, so of two entries with the same ListID the earlier
    // is found.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (TextEqualsNoCase(m_entries[i], listID))
            return static_cast<int>(i);
    }
    return -1;
}

char* CQBCustomerNameList::Reserve(size_t size)
{
    // The text fits when the last block's unused room is at least size: in a 65536-byte block with
    // m_used 65530, a text of 6 bytes fits and one of 7 does not.
    if (!m_blocks.empty() && m_blockSizes.back() - m_used >= size) {
        char* at = m_blocks.back().get() + m_used;
        m_used += size;
        return at;
    }
    // A text longer than a block gets a block of its own.
    size_t blockSize = size > kBlockSize ? size : kBlockSize;
    std::unique_ptr<char[]> block(new char[blockSize]);
    // The size's slot is made before the block goes into m_blocks, so the later push_back into
    // m_blockSizes cannot fail after m_blocks already holds the block and leave the two vectors
    // with unequal lengths; capacity grows 0, 4, 12, 28.
    if (m_blockSizes.size() == m_blockSizes.capacity())
        m_blockSizes.reserve(m_blockSizes.size() * 2 + 4);
    m_blocks.push_back(std::move(block));
    m_blockSizes.push_back(blockSize);
    m_used = size;
    return m_blocks.back().get();
}

void CQBCustomerNameList::Add(const char* listID, const char* fullName)
{
    if (listID == nullptr)
        listID = "";
    if (fullName == nullptr)
        fullName = "";
    size_t idLength = std::strlen(listID);
    size_t nameLength = std::strlen(fullName);
    // The entry first, so that a failing allocation leaves no text without
    // an entry behind.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.size() * 2 + 16);
    // Two NULs follow the two texts: ListID "80-1" with full name "Smith" takes 4 + 5 + 2 = 11
    // bytes.
    char* text = Reserve(idLength + nameLength + 2);
    std::memcpy(text, listID, idLength + 1);
    std::memcpy(text + idLength + 1, fullName, nameLength + 1);
    m_entries.push_back(text);
}

void CQBCustomerNameList::RemoveAll()
{
    // Swapping with empty vectors releases the capacity as well, which clear would keep; every
    // pointer handed out by ListID or FullName is invalid afterwards.
    std::vector<const char*>().swap(m_entries);
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    std::vector<size_t>().swap(m_blockSizes);
    m_used = 0;
}

size_t CQBCustomerNameList::BytesHeld() const
{
    // Capacities count, not sizes, since the spare room is held too.
    size_t bytes = m_entries.capacity() * sizeof(const char*) + m_blocks.capacity() * sizeof(m_blocks[0]) +
                   m_blockSizes.capacity() * sizeof(size_t);
    for (size_t size : m_blockSizes)
        bytes += size;
    return bytes;
}

CQBCustomerNameReader::CQBCustomerNameReader(CXmlElementHandler* parent, CQBCustomerNameList* names)
    : CQBRecord(parent, "/CustomerRet"), m_names(names), m_listID(nullptr), m_fullName(nullptr)
{
}

CQBCustomerNameReader::~CQBCustomerNameReader()
{
    Forget();
}

// Frees the texts of the element in progress, so a CustomerRet without a ListID does not take the
// previous one's.
void CQBCustomerNameReader::Forget()
{
    std::free(m_listID);
    m_listID = nullptr;
    std::free(m_fullName);
    m_fullName = nullptr;
}

CXmlElementHandler* CQBCustomerNameReader::Begin(CXmlElementHandler* parent, const char* endTag)
{
    // Leftovers from an element cut short are dropped before the new one starts.
    Forget();
    return Enter(parent, endTag);
}

CXmlElementHandler* CQBCustomerNameReader::OnTag(const char* name)
{
    // A customer is taken only at this record's own end tag, once the base class hands control
    // elsewhere; Add copies the texts (a missing full name becomes ""), so Forget can free them
    // right after.
    CXmlElementHandler* next = CQBRecord::OnTag(name);
    if (next != this && name[0] == '/' && IsEndTag(name)) {
        // A customer without a ListID could never be chosen by it.
        if (m_listID != nullptr && *m_listID != 0)
            m_names->Add(m_listID, m_fullName);
        Forget();
    }
    return next;
}

CXmlElementHandler* CQBCustomerNameReader::RouteElement(const char* name)
{
    // Any other name returns null, so ParentRef and every other element binds nothing here.
    if (TextEqualsNoCase(name, "ListID"))
        return BindString("/ListID", &m_listID);
    if (TextEqualsNoCase(name, "FullName"))
        return BindString("/FullName", &m_fullName);
    return nullptr;
}
