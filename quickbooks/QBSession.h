// The connection to one QuickBooks company file for one operation: loads
// the qbXML request processor, opens a connection and a QuickBooks session,
// sends request texts, traces them, parses every response into the records
// the calling request method pointed the response root at, and turns every
// failure into a text. One request method per qbXML request.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "common/ErrorText.h"
#include "common/TraceMask.h"
#include "common/XmlParser.h"
#include "quickbooks/QBHost.h"
#include "quickbooks/QBRequestProcessor.h"
#include "quickbooks/QBResponseRoot.h"

// The program's own GUID: OwnerID of every custom field and definition the
// system creates or asks for, and SubscriberID of its menu subscription.
// Customers' company files hold it; it never changes.
extern const char QB_OWNER_ID[];
// The class id of Quillet's menu-event callback, named in the subscription
// as the COM class QuickBooks starts; Quillet registers its factory under
// it. A 38-character braced GUID text.
extern const char QB_CALLBACK_CLSID[];

class CAppendFile;

class CQBSession : public CXmlParser {
public:
    // Each argument may be null. A null factory means the real processor.
    CQBSession(const char* appId, const char* appName, const char* logPath, CQBProcessorFactory* factory = nullptr);
    ~CQBSession() override;

    // ---- connection life cycle ----
    int BeginSession(const char* companyFile, int openMode);
    int EndSession();
    int SendRequest(const char* request);
    int SendSubscription(const char* request);
    int QueryHost();
    int ParseEvent(const char* eventText, CQBUIExtensionEvent* event);

    // ---- the File submenu subscription (QBSubscriptionRequests.cpp) ----
    // Neither needs a company file; each is one exchange of its own.
    int AddUIExtension();
    int DeleteUIExtension();

    // Formats into the last-error text and returns 0.
    int SetError(const char* format, ...) TANDREL_PRINTF(2, 3);
    static std::string HResultText(QBResultCode code);

    const char* GetLastError() const { return m_lastError.Text(); }
    double GetHostQBXMLVersion() const { return m_hostQBXMLVersion; }
    // Whether the last request failed for another reason than "no match"
    // (statusCode 1, or nothing found under a Warn). A find hands back none
    // in both cases; a caller that would otherwise add a duplicate record or
    // take a failed query for an empty list asks this.
    int LastRequestFailed() const { return m_lastRequestFailed; }
    // The status QuickBooks answered the last request with; null when the
    // call failed or the reply could not be read whole (the request may or
    // may not have been performed).
    const CQBStatus* LastStatus() const { return m_root.m_status; }

    // XmlEscape with QuickBooks' name separator ':' dropped; the caller
    // frees the text. Returns its length.
    virtual int EscapeName(const char* source, char** out);

    // ---- items ----
    int AddOtherChargeItem(CQBItem* item);
    int AddSalesTaxItem(CQBItem* item);
    int AddInventoryItem(CQBItem* item);
    int ModifyInventoryItem(CQBItem* item);
    int AddNonInventoryItem(CQBItem* item);
    int AddNonInventoryItemSalesAndPurchase(CQBItem* item);
    int ModifyNonInventoryItem(CQBItem* item);
    int ModifyNonInventoryItemSalesAndPurchase(CQBItem* item);
    int ModifyAssemblyItem(CQBItem* item);
    int ModifyGroupItem(CQBItem* item);
    CQBItem* FindItemByListID(const char* listID);
    // Every item the ListIDs name, in one request (a group's or assembly's
    // components), without the custom fields. An item that no longer exists
    // makes QuickBooks answer the whole request with an error or a warning:
    // of the others, only those the list holds were answered.
    int QueryItemsByListID(const std::vector<std::string>& listIDs, CQBItemList* items);
    CQBItem* FindItemByName(const char* fullName, int withOwner);
    int QueryItemsModifiedSince(const char* date, CQBItemList* items);
    int QueryAllItems(CQBItemList* items);
    int QueryOtherChargeItems(CQBItemList* items);
    int QuerySalesTaxItems(CQBItemList* items);

    // ---- small lists ----
    int QueryAccounts(CQBAccountList* accounts);
    int QuerySalesReps(CQBSalesRepList* salesReps);
    int AddShipMethod(CQBShipMethod* shipMethod);
    CQBShipMethod* FindShipMethodByName(const char* name);
    int QueryShipMethods(CQBShipMethodList* shipMethods);
    int AddStandardTerms(CQBTerms* terms);
    CQBTerms* FindTermsByName(const char* name);
    int QueryTerms(CQBTermsList* terms);
    int AddPaymentMethod(CQBPaymentMethod* paymentMethod);
    CQBPaymentMethod* FindPaymentMethodByName(const char* name);
    int QueryPaymentMethods(CQBPaymentMethodList* paymentMethods);
    int QuerySalesTaxCodes(CQBSalesTaxCodeList* salesTaxCodes);

    // ---- transactions ----
    int AddInvoice(CQBInvoice* invoice);
    CQBInvoice* FindInvoiceByRefNumber(const char* refNumber);
    int AddSalesReceipt(CQBSalesReceipt* salesReceipt);
    CQBSalesReceipt* FindSalesReceiptByRefNumber(const char* refNumber);
    int AddSalesOrder(CQBSalesOrder* salesOrder);
    CQBSalesOrder* FindSalesOrderByRefNumber(const char* refNumber);
    // By the TxnID QuickBooks gave the transaction (none when it was deleted).
    CQBInvoice* FindInvoiceByTxnID(const char* txnID);
    CQBSalesReceipt* FindSalesReceiptByTxnID(const char* txnID);
    CQBSalesOrder* FindSalesOrderByTxnID(const char* txnID);
    // A customer's transactions of one date ("YYYY-MM-DD"), with their
    // custom fields.
    int QueryInvoicesOfCustomerOn(const char* customerListID, const char* date, CQBInvoiceList* invoices);
    int QuerySalesReceiptsOfCustomerOn(const char* customerListID, const char* date, CQBSalesReceiptList* receipts);
    int QuerySalesOrdersOfCustomerOn(const char* customerListID, const char* date, CQBSalesOrderList* orders);

    // ---- customers ----
    int AddCustomer(CQBCustomer* customer);
    int ModifyCustomer(CQBCustomer* customer);
    CQBCustomer* FindCustomerByListID(const char* listID);
    CQBCustomer* FindCustomerByName(const char* fullName);
    int QueryAllCustomers(CQBCustomerList* customers);
    int QueryCustomersModifiedSince(const char* date, CQBCustomerList* customers);
    // Every active customer's ListID and full name, and nothing else: what a
    // drop-down of customers needs.
    int QueryCustomerNames(CQBCustomerNameList* names);

    // ---- custom fields (data extensions) and their definitions ----
    int AddListDataExt(const char* listID, const char* listType, const CQBDataExt* dataExt);
    int AddTxnDataExt(const char* txnID, const char* txnType, const CQBDataExt* dataExt);
    int ModifyListDataExt(const char* listID, const char* listType, const CQBDataExt* dataExt);
    int DeleteListDataExt(const char* ownerID, const char* name, const char* listID, const char* listType);
    int QueryDataExtDefs(const char* objectType, CQBDataExtDefList* definitions);
    int AddDataExtDefs(const char* syncIdName, const char* syncIvName, const char* syncCiName);
    int RenameDataExtDef(const char* name, const char* newName);
    int AssignDataExtDef(const char* name, const char* objectType);
    int EnsureDataExtDefs(const char* syncIdName, const char* syncIvName, const char* syncCiName);

    // The response root's targets are set by the request methods for the
    // duration of one request; tests and the event parser reach it here.
    CQBResponseRoot& ResponseRoot() { return m_root; }
    CQBHost& Host() { return m_host; }
    // The "QB XML Log" trace masks the value of this custom field as it
    // does every password: one that carries a store customer's password.
    void AddSecretCustomField(const std::string& name) { m_traceMask.AddSecretCustomField(name); }
    // Likewise the text of this element inside the element named within.
    void AddSecretElement(const std::string& within, const std::string& name)
    {
        m_traceMask.AddSecretElement(within, name);
    }
    // The secret values the trace remembers and masks wherever they stand,
    // shared with the store's trace of the same run.
    void UseTraceSecrets(std::shared_ptr<CTraceSecrets> secrets) { m_traceMask.UseSecrets(std::move(secrets)); }

protected:
    CXmlElementHandler* CreateRootHandler() override { return &m_root; }

private:
    // Loads the processor of the given kind; records "Unable to load QBXML
    // object" with the COM error description on failure.
    int LoadProcessor(QBProcessorKind kind, bool fallBackToOlder);
    void ReleaseProcessor();
    int ProcessorFailure(QBResultCode code);
    // One request or response into the open trace, its secrets masked.
    void Trace(CAppendFile& trace, const std::string& text);
    // Parses a response; answers its status, or null after recording why
    // the response cannot tell the request's outcome.
    const CQBStatus* ParseResponse(const std::string& response, int restart);

    // Clears the root's targets however a request ends: a parse that throws
    // must not leave a find's local list, gone with its frame, as a target.
    struct TargetScope {
        explicit TargetScope(CQBResponseRoot& root) : m_root(root) {}
        ~TargetScope() { m_root.ClearTargets(); }
        CQBResponseRoot& m_root;
    };

    // Request methods share these: send with a single record target, with a
    // list target, or find the first record of a query.
    template <class Record>
    int SendForRecord(const std::string& request, Record* record, Record* CQBResponseRoot::*target);
    template <class List>
    int SendForList(const std::string& request, List* list, List* CQBResponseRoot::*target);
    template <class Record, class List>
    Record* SendFind(const std::string& request, List* CQBResponseRoot::*target);

    std::string QBXMLVersionForItems() const;

    char* m_appId;
    char* m_appName;
    std::string m_ticket;
    bool m_haveTicket;
    CQBProcessorFactory* m_factory;
    CQBRequestProcessor* m_processor;
    QBProcessorKind m_processorKind;
    CQBResponseRoot m_root;
    char* m_logPath;
    CTraceMask m_traceMask;
    CErrorText<8192> m_lastError;
    CQBHost m_host;
    double m_hostQBXMLVersion;
    int m_lastRequestFailed;
};

template <class Record>
int CQBSession::SendForRecord(const std::string& request, Record* record, Record* CQBResponseRoot::*target)
{
    // The record hands control back to the root at its closing tag.
    record->SetParent(&m_root);
    TargetScope scope(m_root);
    m_root.*target = record;
    return SendRequest(request.c_str());
}

template <class List>
int CQBSession::SendForList(const std::string& request, List* list, List* CQBResponseRoot::*target)
{
    TargetScope scope(m_root);
    m_root.*target = list;
    return SendRequest(request.c_str());
}

template <class Record, class List>
Record* CQBSession::SendFind(const std::string& request, List* CQBResponseRoot::*target)
{
    List found(1);
    int result;
    {
        TargetScope scope(m_root);
        m_root.*target = &found;
        result = SendRequest(request.c_str());
    }
    if (!result || found.GetCount() == 0)
        return nullptr;
    found.GetFirst();
    Record* first = found.Remove(LIST_HEAD);
    // The caller keeps the record after the session is gone.
    first->SetParent(nullptr);
    return first;
}
