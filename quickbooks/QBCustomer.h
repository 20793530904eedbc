// A QuickBooks customer (CustomerRet), read from customer queries and add
// and modify responses, and written by the customer requests.
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBAddress.h"
#include "quickbooks/QBDataExt.h"
#include "quickbooks/QBRecord.h"
#include "quickbooks/QBRef.h"

struct QBCustomerFields {
    QBListHeader m_header;
    char m_name[42];
    char m_fullName[210];
    int m_isActive;
    CQBChild<CQBRef> m_parentRef;
    int m_subLevel;
    char m_companyName[42];
    char m_salutation[16];
    char m_firstName[26];
    char m_middleName[6];
    char m_lastName[26];
    char m_suffix[16];
    CQBChild<CQBAddress> m_billAddress;
    CQBChild<CQBAddress> m_shipAddress;
    char m_printAs[42];
    char m_phone[22];
    char m_mobile[22];
    char m_pager[22];
    char m_altPhone[22];
    char m_fax[22];
    char m_email[100];
    char m_contact[42];
    char m_altContact[42];
    CQBChild<CQBRef> m_customerTypeRef;
    CQBChild<CQBRef> m_termsRef;
    CQBChild<CQBRef> m_salesRepRef;
    double m_balance;
    double m_totalBalance;
    CQBChild<CQBRef> m_salesTaxCodeRef;
    CQBChild<CQBRef> m_itemSalesTaxRef;
    CQBChild<CQBRef> m_jobTypeRef;
    CQBChild<CQBRef> m_currencyRef;
    CQBChild<CQBRef> m_preferredPaymentMethodRef;
    CQBChild<CQBRef> m_priceLevelRef;
    char m_resaleNumber[16];
    char m_accountNumber[100];
    double m_creditLimit;
    // Set only by SetField("creditlimit"): the add and modify requests write
    // CreditLimit only then, so a customer read from QuickBooks and sent
    // back keeps its QuickBooks credit limit.
    int m_creditLimitSet;
    // Set by the caller of a modification whose name stays as read: the
    // request then leaves Name out. A name that QuickBooks holds with a
    // character outside the programs' code page reads with another in its
    // place, and sent back it would rename the customer to that form.
    int m_keepName;
    CQBHeapText m_notes;
    int m_isStatementWithParent;
    char m_deliveryMethod[6];
    CQBChild<CQBDataExtList> m_dataExts;
};

class CQBCustomer : public CQBRecord, public QBCustomerFields {
public:
    typedef QBCustomerFields Fields;
    static const QBTable kTable;

    explicit CQBCustomer(CXmlElementHandler* parent);

    // Field access by lower-case mapping name ("fullname", "bill_addr1",
    // ...; any case). GetField returns a pointer to the value and writes its
    // type (VALUE_TEXT, VALUE_DOUBLE, VALUE_INT), or null for a name it does
    // not know. SetField converts the value into the field; unknown names
    // change nothing.
    virtual const void* GetField(const char* name, int* type);
    virtual void SetField(const char* name, const void* value, int type);
    // The element of a mapping name's field, and the child element around
    // it ("BillAddress"; empty for the customer's own); false for none.
    static bool FieldElement(const char* name, std::string* parent, std::string* element)
    {
        return MappedElement(kTable, name, parent, element);
    }

    CQBDataExt* FindDataExt(const char* name);

    const char* GetNotes() const { return m_notes.Get(); }
    void SetNotes(const char* notes) { m_notes.Set(notes); }

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBCustomer> CQBCustomerList;
