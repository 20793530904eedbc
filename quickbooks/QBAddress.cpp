#include "quickbooks/QBAddress.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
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
    if (lengthSum != nullptr)
        *lengthSum = 0;
    const char* block = reinterpret_cast<const char*>(static_cast<const QBAddressFields*>(this));
    char* pieces[kAddressElementCount];
    int lengths[kAddressElementCount];
    size_t total = 0;
    for (int i = 0; i < kAddressElementCount; ++i) {
        const QBElementField& f = kAddressElements[i];
        lengths[i] = WriteXmlElement(f.endTag + 1, block + f.offset, indent, &pieces[i], lengthSum);
        total += static_cast<size_t>(lengths[i]);
    }
    char* text = static_cast<char*>(std::malloc(total + 1));
    if (text == nullptr) {
        for (char* piece : pieces)
            std::free(piece);
        throw std::bad_alloc();
    }
    size_t at = 0;
    for (int i = 0; i < kAddressElementCount; ++i) {
        std::memcpy(text + at, pieces[i], static_cast<size_t>(lengths[i]));
        at += static_cast<size_t>(lengths[i]);
        std::free(pieces[i]);
    }
    text[at] = 0;
    *out = text;
    return static_cast<int>(at);
}
