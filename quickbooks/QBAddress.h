// An address block (BillAddress, ShipAddress) of a customer or transaction.
#pragma once

#include "quickbooks/QBRecord.h"

struct QBAddressFields {
    char m_addr1[42];
    char m_addr2[42];
    char m_addr3[42];
    char m_addr4[42];
    char m_addr5[42];
    char m_city[32];
    char m_state[22];
    char m_postalCode[14];
    char m_country[32];
    char m_note[42];
};

class CQBAddress : public CQBRecord, public QBAddressFields {
public:
    typedef QBAddressFields Fields;
    // Mapping names without the owner's "bill_" or "ship_": addr1 to addr5,
    // city, state, zip, cntry, note, and the computed addr_smart.
    static const QBTable kTable;

    explicit CQBAddress(CXmlElementHandler* parent, const char* closingTag = nullptr);

    // The ten elements at indent tabs, Addr1 to Note, each a value line or
    // a null comment, in one new text that the caller frees. *lengthSum
    // (when given) receives the total length of the values, which tells
    // the request writers whether the address has any content.
    virtual int Write(int indent, char** out, int* lengthSum) const;

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

// What CQBAddress::Write does, with the element writer given
// (WriteXmlElement; tests pass one that fails part-way).
typedef int (*QBElementWriter)(const char* name, const char* value, int indent, char** out, int* total);
int WriteAddressElements(const QBAddressFields& address, int indent, char** out, int* lengthSum,
                         QBElementWriter write);
