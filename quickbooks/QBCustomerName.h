// The customers of a company as a drop-down needs them: the ListID and the
// full name of each, nothing more. A full CQBCustomer costs kilobytes; a
// company of a hundred thousand customers read that way to fill one
// drop-down would take hundreds of megabytes. Here each customer costs a
// pointer and its two texts, packed into large shared blocks as the
// response streams in.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "quickbooks/QBRecord.h"

class CQBCustomerNameList {
public:
    CQBCustomerNameList();
    ~CQBCustomerNameList();
    CQBCustomerNameList(const CQBCustomerNameList&) = delete;
    CQBCustomerNameList& operator=(const CQBCustomerNameList&) = delete;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The texts of an entry (0 <= index < GetCount()); they stay where they
    // are until the list is emptied, so a drop-down may point at them.
    const char* ListID(int index) const { return m_entries[static_cast<size_t>(index)]; }
    const char* FullName(int index) const;
    // The entry whose ListID equals listID ignoring case, or -1.
    int Find(const char* listID) const;

    // Keeps copies of both texts (null reads as "").
    void Add(const char* listID, const char* fullName);
    void RemoveAll();

    // What the list holds on the heap: the entries' array with its spare
    // room and every text block.
    size_t BytesHeld() const;

private:
    // Room for one "ListID\0FullName\0" text.
    char* Reserve(size_t size);

    // Each entry is its ListID; the full name follows its NUL.
    std::vector<const char*> m_entries;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<size_t> m_blockSizes;
    size_t m_used;  // bytes used in the last block
};

// Reads every CustomerRet element of a response into a CQBCustomerNameList:
// one reader for all the elements. Only the ListID and FullName directly
// inside CustomerRet count; those inside references (ParentRef, ...) and
// everything else are skipped.
class CQBCustomerNameReader : public CQBRecord {
public:
    CQBCustomerNameReader(CXmlElementHandler* parent, CQBCustomerNameList* names);
    ~CQBCustomerNameReader() override;

    // Makes the reader the handler of the element whose start tag was just
    // read; it hands control back to parent at endTag.
    CXmlElementHandler* Begin(CXmlElementHandler* parent, const char* endTag);

    CXmlElementHandler* OnTag(const char* name) override;

protected:
    CXmlElementHandler* RouteElement(const char* name) override;

private:
    void Forget();

    CQBCustomerNameList* m_names;
    char* m_listID;
    char* m_fullName;
};
