// The shipping and billing address that store customers and orders share
// field for field, and the names derived from it ("ship_name",
// "bill_lastfirst", ...) that field mappings may read.
#pragma once

#include "store/StoreRecord.h"

struct StoreAddressData {
    char m_shipFname[51];
    char m_shipLname[51];
    char m_shipEmail[51];
    char m_shipComp[51];
    char m_shipPhone[51];
    char m_shipFax[51];
    char m_shipAddr[201];
    char m_shipAddr1[101];
    char m_shipAddr2[101];
    char m_shipCity[51];
    char m_shipState[51];
    char m_shipZip[51];
    char m_shipCntry[51];
    char m_billFname[51];
    char m_billLname[51];
    char m_billEmail[51];
    char m_billComp[51];
    char m_billPhone[51];
    char m_billFax[51];
    char m_billAddr[201];
    char m_billAddr1[101];
    char m_billAddr2[101];
    char m_billCity[51];
    char m_billState[51];
    char m_billZip[51];
    char m_billCntry[51];
};

// The customer's change bits run through the table (0x8 for ship_fname to
// 0x10000000 for bill_cntry); an order has no setter and ignores them.
StoreFieldTable StoreAddressTable();

// Scratch texts for the derived names. The name and the company-or-name of
// one side share a text; each last-first form has its own. A result stays
// valid until the next request that uses the same text.
class CStoreDerivedNames {
public:
    CStoreDerivedNames();

    // The derived text for name (compared without regard to case), cut to
    // 100 characters, or null when name is not a derived name.
    const char* Get(const StoreAddressData& address, const char* name);

private:
    char m_shipName[101];
    char m_shipLastFirst[101];
    char m_billName[101];
    char m_billLastFirst[101];
};
