// A QuickBooks sales tax code (SalesTaxCodeRet).
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBRecord.h"

// Field block kept separate so the table's offsets are measured within it and value-initialisation
// zeroes it.
struct QBSalesTaxCodeFields {
    QBListHeader m_header;
    char m_name[4];
    int m_isActive;
    int m_isTaxable;
    char m_desc[32];
};

class CQBSalesTaxCode : public CQBRecord, public QBSalesTaxCodeFields {
public:
    typedef QBSalesTaxCodeFields Fields;
    static const QBTable kTable;

    explicit CQBSalesTaxCode(CXmlElementHandler* parent);

    // 0 when key equals the code's Name, case-insensitively.
    int CompareName(const char* key) const;

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBSalesTaxCode> CQBSalesTaxCodeList;

// Adapts CompareName to the Compare(key, code) form the keyed list calls, passing the key as
// given.
struct QBSalesTaxCodeNameKey {
    static int Compare(const char* key, const CQBSalesTaxCode* code) { return code->CompareName(key); }
};
// A list of tax codes looked up by name, case-insensitively, through QBSalesTaxCodeNameKey.
typedef CKeyedList<CQBSalesTaxCode, const char*, QBSalesTaxCodeNameKey> CQBSalesTaxCodeKeyedList;
