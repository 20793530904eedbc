// What the order step puts on one kind of QuickBooks document (invoice,
// sales receipt or sales order) besides the order's lines: the number
// prefix, sales rep, fixed customer, terms or payment method, shipping,
// line items for charges and sales tax. The choices are read live from
// QuickBooks; the block is written only on OK.
#pragma once

#include <string>

#include "framework/win32/Dialog.h"
#include "quickbooks/QBCustomerName.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBPaymentMethod.h"
#include "quickbooks/QBSalesRep.h"
#include "quickbooks/QBShipMethod.h"
#include "quickbooks/QBTerms.h"

class COrderSettings;
class CProgramSettings;
class CStoreProfile;

class CInvoiceSettingsDlg : public CDialog {
public:
    // mode: the record type the block belongs to (ORDER_INVOICE,
    // ORDER_SALES_RECEIPT, ORDER_SALES_ORDER).
    CInvoiceSettingsDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile, COrderSettings* block,
                        int mode);

    // The QuickBooks lists the dialog offers, in the order they are queried.
    enum QBList {
        LIST_SALES_REPS,
        LIST_CUSTOMERS,
        LIST_TERMS,
        LIST_PAYMENT_METHODS,
        LIST_SHIP_METHODS,
        LIST_OTHER_CHARGE_ITEMS,
        LIST_SALES_TAX_ITEMS,
        LIST_COUNT
    };
    // The choices that may be missing, each with the control drawn red then.
    enum Mark {
        MARK_SALES_REP,
        MARK_FIXED_TERMS,
        MARK_FIXED_SHIP_METHOD,
        MARK_SHIPPING_ITEM,
        MARK_OTHER_ITEM,
        MARK_LINE_TAX_ITEM,
        MARK_INVOICE_TAX_ITEM,
        MARK_COUNT
    };

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;

    // Every radio button, check box and drop-down: read the controls, apply
    // the enabling rules, check the required choices.
    void OnChoiceChanged();
    void CheckRequired();

private:
    // FALSE when the session could not be begun (the dialog then ends).
    BOOL LoadLists(std::string& firstError);
    void FillLists();
    void ApplyEnablingRule();
    // The list that the fixed terms drop-down offers in this mode.
    QBList FixedTermsList() const;
    bool Missing(int mark);

    CProgramSettings* m_settings;
    CStoreProfile* m_profile;
    COrderSettings* m_block;
    int m_mode;

    CQBSalesRepList m_salesReps;
    CQBCustomerNameList m_customers;
    CQBTermsList m_terms;
    CQBPaymentMethodList m_paymentMethods;
    CQBShipMethodList m_shipMethods;
    CQBItemList m_otherChargeItems;
    CQBItemList m_salesTaxItems;
    bool m_loaded[LIST_COUNT];

    CString m_prefix;
    int m_shippingLine;
    int m_otherCharges;
    int m_syncTerms;
    int m_syncShipping;
    int m_syncTax;
    bool m_marks[MARK_COUNT];
    CString m_loadStatus;
};
