#include "quickbooks/QBAddress.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "quickbooks/XmlWriter.h"

namespace {

using F = QBAddressFields;
// In the order the requests write them.
const QBElementField kAddressElements[] = {
    QBText("/Addr1",      offsetof(F, m_addr1),      sizeof(F::m_addr1)),
    QBText("/Addr2",      offsetof(F, m_addr2),      sizeof(F::m_addr2)),
    QBText("/Addr3",      offsetof(F, m_addr3),      sizeof(F::m_addr3)),
    QBText("/Addr4",      offsetof(F, m_addr4),      sizeof(F::m_addr4)),
    QBText("/Addr5",      offsetof(F, m_addr5),      sizeof(F::m_addr5)),
    QBText("/City",       offsetof(F, m_city),       sizeof(F::m_city)),
    QBText("/State",      offsetof(F, m_state),      sizeof(F::m_state)),
    QBText("/PostalCode", offsetof(F, m_postalCode), sizeof(F::m_postalCode)),
    QBText("/Country",    offsetof(F, m_country),    sizeof(F::m_country)),
    QBText("/Note",       offsetof(F, m_note),       sizeof(F::m_note)),
};
const int kAddressElementCount = sizeof(kAddressElements) / sizeof(kAddressElements[0]);

struct FreeText {
    void operator()(char* text) const { std::free(text); }
};

}  // namespace

CQBAddress::CQBAddress(CXmlElementHandler* parent, const char* closingTag)
    : CQBRecord(parent, closingTag), QBAddressFields()
{
}

CXmlElementHandler* CQBAddress::RouteElement(const char* name)
{
    return Route(name, kAddressElements, static_cast<QBAddressFields*>(this));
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
    std::unique_ptr<char, FreeText> pieces[kAddressElementCount];
    int lengths[kAddressElementCount];
    size_t total = 0;
    for (int i = 0; i < kAddressElementCount; ++i) {
        const QBElementField& f = kAddressElements[i];
        char* piece = nullptr;
        lengths[i] = write(f.endTag + 1, block + f.offset, indent, &piece, lengthSum);
        pieces[i].reset(piece);
        total += static_cast<size_t>(lengths[i]);
    }
    char* text = static_cast<char*>(std::malloc(total + 1));
    if (text == nullptr)
        throw std::bad_alloc();
    size_t at = 0;
    for (int i = 0; i < kAddressElementCount; ++i) {
        std::memcpy(text + at, pieces[i].get(), static_cast<size_t>(lengths[i]));
        at += static_cast<size_t>(lengths[i]);
    }
    text[at] = 0;
    *out = text;
    return static_cast<int>(at);
}
