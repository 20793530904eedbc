#include "quickbooks/QBAddress.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "quickbooks/XmlWriter.h"

namespace {

// The first of Addr3, Addr2, Addr1 that begins with a digit: the line that
// holds the street when the others hold a company or a contact; null when
// none does.
const char* StreetLine(const void* block)
{
    const QBAddressFields& address = *static_cast<const QBAddressFields*>(block);
    for (const char* line : {address.m_addr3, address.m_addr2, address.m_addr1}) {
        if (line[0] >= '0' && line[0] <= '9')
            return line;
    }
    return nullptr;
}

using F = QBAddressFields;
// The elements in the order the requests write them.
constexpr QBField kAddressFields[] = {
    QBText("/Addr1",      QB_AT(F, m_addr1)).Map("addr1"),
    QBText("/Addr2",      QB_AT(F, m_addr2)).Map("addr2"),
    QBText("/Addr3",      QB_AT(F, m_addr3)).Map("addr3"),
    QBText("/Addr4",      QB_AT(F, m_addr4)).Map("addr4"),
    QBText("/Addr5",      QB_AT(F, m_addr5)).Map("addr5"),
    QBText("/City",       QB_AT(F, m_city)).Map("city"),
    QBText("/State",      QB_AT(F, m_state)).Map("state"),
    QBText("/PostalCode", QB_AT(F, m_postalCode)).Map("zip"),
    QBText("/Country",    QB_AT(F, m_country)).Map("cntry"),
    QBText("/Note",       QB_AT(F, m_note)).Map("note"),
    QBComputed("addr_smart", &StreetLine),
};
constexpr int kAddressRowCount = sizeof(kAddressFields) / sizeof(kAddressFields[0]);

struct FreeText {
    void operator()(char* text) const { std::free(text); }
};

}  // namespace

const QBTable CQBAddress::kTable = QBMakeTable(kAddressFields);

CQBAddress::CQBAddress(CXmlElementHandler* parent, const char* closingTag)
    : CQBRecord(parent, closingTag), QBAddressFields()
{
}

CXmlElementHandler* CQBAddress::RouteElement(const char* name)
{
    return Route(name, kTable, static_cast<Fields*>(this));
}

int CQBAddress::Write(int indent, char** out, int* lengthSum) const
{
    return WriteAddressElements(*this, indent, out, lengthSum, &WriteXmlElement);
}

int WriteAddressElements(const QBAddressFields& address, int indent, char** out, int* lengthSum,
                         QBElementWriter write)
{
    if (lengthSum != nullptr)
        *lengthSum = 0;
    const char* block = reinterpret_cast<const char*>(&address);
    // Each piece is owned here until it is copied: a later write that
    // throws must not leak the earlier ones.
    std::unique_ptr<char, FreeText> pieces[kAddressRowCount];
    int lengths[kAddressRowCount] = {};
    size_t total = 0;
    for (int i = 0; i < kAddressRowCount; ++i) {
        const QBField& f = kAddressFields[i];
        if (f.kind == QB_FIELD_COMPUTED)
            continue;
        char* piece = nullptr;
        lengths[i] = write(f.endTag + 1, block + f.offset, indent, &piece, lengthSum);
        pieces[i].reset(piece);
        total += static_cast<size_t>(lengths[i]);
    }
    char* text = static_cast<char*>(std::malloc(total + 1));
    if (text == nullptr)
        throw std::bad_alloc();
    size_t at = 0;
    for (int i = 0; i < kAddressRowCount; ++i) {
        if (pieces[i] == nullptr)
            continue;
        std::memcpy(text + at, pieces[i].get(), static_cast<size_t>(lengths[i]));
        at += static_cast<size_t>(lengths[i]);
    }
    text[at] = 0;
    *out = text;
    return static_cast<int>(at);
}
