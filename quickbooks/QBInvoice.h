// QuickBooks sales transactions: the invoice, and the sales receipt and
// sales order that derive from it. A transaction is built from a store
// order, sent with its add request and filled back from the add response,
// or read by a find by reference number.
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBAddress.h"
#include "quickbooks/QBDataExt.h"
#include "quickbooks/QBRecord.h"
#include "quickbooks/QBRef.h"

enum QBTxnKind {
    QB_TXN_INVOICE = 0,
    QB_TXN_SALES_RECEIPT = 1,
    QB_TXN_SALES_ORDER = 2,
};

struct QBInvoiceLineFields {
    CQBChild<CQBRef> m_itemRef;
    CQBChild<CQBRef> m_itemGroupRef;
    char m_desc[4097];
    int m_quantity;
    double m_rate;
    double m_ratePercent;
    CQBChild<CQBRef> m_classRef;
    double m_amount;
    char m_serviceDate[128];
    CQBChild<CQBRef> m_salesTaxCodeRef;
    CQBChild<CQBRef> m_overrideItemAccountRef;
};

// One line of a transaction, built by the order synchronization and
// written by the add requests; never filled from a response.

class CQBInvoiceLine : public CXmlElementHandler, public QBInvoiceLineFields {
public:
    explicit CQBInvoiceLine(CXmlElementHandler* parent);

    // A bounded copy (at most 4096 characters).
    void SetDesc(const char* desc);
};

typedef CLinkedList<CQBInvoiceLine> CQBInvoiceLineList;

struct QBInvoiceFields {
    char m_txnID[37];
    char m_timeCreated[128];
    char m_timeModified[128];
    CQBChild<CQBRef> m_customerRef;
    CQBChild<CQBRef> m_classRef;
    CQBChild<CQBRef> m_arAccountRef;
    char m_txnDate[128];
    char m_refNumber[22];
    CQBChild<CQBAddress> m_billAddress;
    CQBChild<CQBAddress> m_shipAddress;
    int m_isPending;
    char m_poNumber[26];
    CQBChild<CQBRef> m_termsRef;
    char m_dueDate[128];
    CQBChild<CQBRef> m_salesRepRef;
    char m_fob[14];
    char m_shipDate[128];
    CQBChild<CQBRef> m_shipMethodRef;
    CQBChild<CQBRef> m_itemSalesTaxRef;
    CQBHeapText m_memo;
    CQBChild<CQBRef> m_customerMsgRef;
    int m_isToBePrinted;
    CQBChild<CQBRef> m_customerSalesTaxCodeRef;
    CQBChild<CQBDataExtList> m_dataExts;
};

class CQBInvoice : public CQBRecord, public QBInvoiceFields {
public:
    typedef QBInvoiceFields Fields;
    static const QBTable kTable;

    explicit CQBInvoice(CXmlElementHandler* parent);
    // A new transaction for a store order: no parent, TxnDate from the
    // order's date, everything else left for the order synchronization.

    virtual int GetKind() const { return QB_TXN_INVOICE; }

    // Field writes by lower-case mapping name ("refnumber", "bill_city",
    // ...); transactions have no getter: mappings only ever copy store
    // order fields into them.
    virtual void SetField(const char* name, const void* value, int type);

    // TxnDate of a new transaction from the store order's date (seconds
    // since 1970 UTC as decimal text), as the local date "%04d-%02d-%02d";
    // 0000-00-00 when the time cannot be broken down.
    void SetTxnDateFromOrderDate(const char* orderDate);

    const char* GetMemo() const { return m_memo.Get(); }
    void SetMemo(const char* memo) { m_memo.Set(memo); }

    CQBDataExt* FindDataExt(const char* name);

    // Filled by the order synchronization only; a response never adds to it.
    CQBInvoiceLineList m_lines;

protected:
    CQBInvoice(CXmlElementHandler* parent, const char* endTag);

    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBInvoice> CQBInvoiceList;
