// The QuickBooks session against the company simulator (tools/qbsim), the
// way the programs meet QuickBooks: under Wine through COM and the
// registered qbproxy DLL, in the native build through the socket factory of
// tests/support. A company that remembers what was added answers the later
// requests, refuses duplicates and stale edits, and fails calls on demand.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "quickbooks/QBAccount.h"
#include "quickbooks/QBCustomer.h"
#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBSession.h"
#include "support/QBSim.h"

namespace {

template <size_t N>
void Put(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text);
}

// cp1252 beyond ASCII, both in and out of the 0x80-0x9F block.
const char kCustomerName[] = "Baker, Ann \x93" "Caf\xE9\x94";
const char kSyncID[] = "SyncID-ASNFZ4mrze8BI0VniavN7w==";
const char kSyncIV[] = "SyncIV-ASNFZ4mrze8BI0VniavN7w==";
const char kSyncCI[] = "SyncCI-ASNFZ4mrze8BI0VniavN7w==";

class QBSimSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qbsim::UseInThisProcess()) << "the company simulator is not running (QBSIM_DIR)";
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_TRUE(qbsim::ClearFaults());
    }

    std::unique_ptr<CQBSession> NewSession()
    {
        return std::unique_ptr<CQBSession>(new CQBSession(nullptr, "Kestrine", nullptr, qbsim::ProcessorFactory()));
    }

    // The ListID of the company's first account of the type.
    static std::string AccountOfType(CQBSession& session, const char* type)
    {
        CQBAccountList accounts(1);
        EXPECT_EQ(1, session.QueryAccounts(&accounts)) << session.GetLastError();
        for (CQBAccount* a = accounts.GetFirst(); a != nullptr; a = accounts.GetNext()) {
            if (std::string(a->m_accountType) == type)
                return a->m_header.m_listID;
        }
        return std::string();
    }

    qbsim::CApartmentScope m_com;
};

TEST_F(QBSimSession, AddsFindsAndReadsBackWhatTheCompanyKeeps)
{
    std::unique_ptr<CQBSession> session = NewSession();
    CQBSession& s = *session;
    ASSERT_EQ(1, s.BeginSession("C:\\Company\\Caf\xE9 Shop.qbw", 2)) << s.GetLastError();
    EXPECT_NE(std::string(), s.Host().m_productName);
    EXPECT_GE(s.GetHostQBXMLVersion(), 12.0);  // the host's highest version, numerically

    // A customer, found again by its name.
    CQBCustomer customer(nullptr);
    Put(customer.m_name, kCustomerName);
    Put(customer.m_firstName, "Ann");
    customer.m_isActive = 1;
    ASSERT_EQ(1, s.AddCustomer(&customer)) << s.GetLastError();
    ASSERT_NE('\0', customer.m_header.m_listID[0]);
    std::unique_ptr<CQBCustomer> found(s.FindCustomerByName(kCustomerName));
    ASSERT_TRUE(found != nullptr) << s.GetLastError();
    EXPECT_STREQ(customer.m_header.m_listID, found->m_header.m_listID);
    EXPECT_STREQ(kCustomerName, found->m_fullName);  // cp1252 both ways

    // An item, found by its name and its ListID.
    const std::string income = AccountOfType(s, "Income");
    ASSERT_NE("", income) << "the company has no income account";
    CQBItem item(nullptr);
    Put(item.m_name, "Gift box");
    item.m_isActive = 1;
    CQBSalesOrPurchase& sop = item.m_salesOrPurchase.Edit();
    sop.SetDesc("Gift box, deluxe");
    sop.m_price = 4.5;
    sop.m_accountRef.Edit().SetListID(income.c_str());
    ASSERT_EQ(1, s.AddOtherChargeItem(&item)) << s.GetLastError();
    ASSERT_NE('\0', item.m_header.m_listID[0]);
    std::unique_ptr<CQBItem> byName(s.FindItemByName("Gift box", 0));
    ASSERT_TRUE(byName != nullptr) << s.GetLastError();
    EXPECT_STREQ(item.m_header.m_listID, byName->m_header.m_listID);
    std::unique_ptr<CQBItem> byID(s.FindItemByListID(item.m_header.m_listID));
    ASSERT_TRUE(byID != nullptr) << s.GetLastError();
    EXPECT_STREQ("Gift box", byID->m_name);

    // An invoice with a custom field, read back by its number.
    ASSERT_EQ(1, s.EnsureDataExtDefs(kSyncID, kSyncIV, kSyncCI)) << s.GetLastError();
    CQBInvoice invoice(nullptr);
    invoice.m_customerRef.Edit().SetListID(customer.m_header.m_listID);
    // QuickBooks refuses the empty ListID of an account left unset (3000).
    invoice.m_arAccountRef.Edit().SetListID("80000020-1600000000");
    Put(invoice.m_txnDate, "2024-03-01");
    Put(invoice.m_refNumber, "W10452");
    CQBInvoiceLine* line = new CQBInvoiceLine(nullptr);
    invoice.m_lines.Add(line, LIST_TAIL);
    line->m_itemRef.Edit().SetListID(item.m_header.m_listID);
    line->SetDesc("Gift box");
    line->m_quantity = 2;
    line->m_rate = 4.5;
    line->m_amount = 9;
    ASSERT_EQ(1, s.AddInvoice(&invoice)) << s.GetLastError();
    ASSERT_NE('\0', invoice.m_txnID[0]);
    CQBDataExt dataExt(nullptr);
    dataExt.Set(QB_OWNER_ID, kSyncID, "INTTYPE", "10452");
    ASSERT_EQ(1, s.AddTxnDataExt(invoice.m_txnID, "Invoice", &dataExt)) << s.GetLastError();
    std::unique_ptr<CQBInvoice> read(s.FindInvoiceByRefNumber("W10452"));
    ASSERT_TRUE(read != nullptr) << s.GetLastError();
    EXPECT_STREQ(invoice.m_txnID, read->m_txnID);
    CQBDataExt* readExt = read->FindDataExt(kSyncID);
    ASSERT_TRUE(readExt != nullptr);
    EXPECT_STREQ("10452", readExt->m_dataExtValue);

    EXPECT_EQ(1, s.EndSession());
}

TEST_F(QBSimSession, ADuplicateNameAndAStaleEditAreTheCompanysErrorTexts)
{
    std::unique_ptr<CQBSession> session = NewSession();
    CQBSession& s = *session;
    ASSERT_EQ(1, s.BeginSession("", 2)) << s.GetLastError();

    CQBCustomer first(nullptr);
    Put(first.m_name, "Hollis Woodworks");
    first.m_isActive = 1;
    ASSERT_EQ(1, s.AddCustomer(&first)) << s.GetLastError();
    CQBCustomer again(nullptr);
    Put(again.m_name, "Hollis Woodworks");
    again.m_isActive = 1;
    EXPECT_EQ(0, s.AddCustomer(&again));
    EXPECT_STREQ("The name \"Hollis Woodworks\" of the list element is already in use.", s.GetLastError());
    EXPECT_EQ(1, s.LastRequestFailed());

    // A change moves the edit sequence on; the old one is then stale.
    const std::string stale = first.m_header.m_editSequence;
    Put(first.m_phone, "541-555-0100");
    ASSERT_EQ(1, s.ModifyCustomer(&first)) << s.GetLastError();
    EXPECT_NE(stale, first.m_header.m_editSequence);
    Put(first.m_header.m_editSequence, stale.c_str());
    Put(first.m_phone, "541-555-0199");
    EXPECT_EQ(0, s.ModifyCustomer(&first));
    EXPECT_STREQ(("The provided edit sequence \"" + stale + "\" is out-of-date. ").c_str(), s.GetLastError());
    EXPECT_EQ(1, s.EndSession());
}

struct InjectedFailure {
    const char* rule;      // the fault rule
    bool atBegin;          // the failure shows in BeginSession, else in a later request
    const char* expected;  // the session's error text
};

TEST_F(QBSimSession, InjectedFailuresBecomeTheSessionsErrorTexts)
{
    const InjectedFailure cases[] = {
        // The code inside the exception, as the real processor reports.
        {"{\"kind\": \"hresult\", \"call\": \"OpenConnection\", \"hresult\": \"0x80040408\", \"mode\": \"exception\"}", true,
         "Error communicating with QuickBooks: Could not start QuickBooks."},
        {"{\"kind\": \"hresult\", \"call\": \"BeginSession\", \"hresult\": \"0x8004041A\", \"mode\": \"exception\"}", true,
         "Error communicating with QuickBooks: This application does not have permission to access this QuickBooks company "
         "data file. The QuickBooks administrator can grant access permission through the Integrated Application preferences."},
        // The code as Invoke's own result.
        {"{\"kind\": \"hresult\", \"call\": \"ProcessRequest\", \"hresult\": \"0x80040414\", \"mode\": \"return\"}", false,
         "Error communicating with QuickBooks: A modal dialog box is showing in the QuickBooks user interface.  Your "
         "application cannot access QuickBooks until the user dismisses the dialog box."},
        // Neither class can be created; the description is the COM error information.
        {"{\"kind\": \"create\", \"hresult\": \"0x80040408\", \"description\": \"QuickBooks is not installed here\", "
         "\"repeat\": \"always\"}",
         true, "Unable to load QBXML object: QuickBooks is not installed here"},
    };
    for (const InjectedFailure& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_TRUE(qbsim::ClearFaults());
        std::unique_ptr<CQBSession> session = NewSession();
        if (!c.atBegin) {
            ASSERT_EQ(1, session->BeginSession("", 2)) << session->GetLastError();
        }
        ASSERT_TRUE(qbsim::AddFault(c.rule));
        CQBAccountList accounts(1);
        const int result = c.atBegin ? session->BeginSession("", 2) : session->QueryAccounts(&accounts);
        EXPECT_EQ(0, result);
        EXPECT_STREQ(c.expected, session->GetLastError());
        session->EndSession();
    }
    ASSERT_TRUE(qbsim::ClearFaults());
}

}  // namespace

namespace {

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

// The program's QuickBooks menu: the company keeps one subscription per
// subscriber, so an add is preceded by the removal of the earlier one.
TEST_F(QBSimSession, MenuSubscriptionIsAddedReplacedAndRemoved)
{
    std::unique_ptr<CQBSession> session = NewSession();
    CQBSession& s = *session;

    // No subscription yet: the removal fails with the company's text, the
    // add that follows it succeeds.
    EXPECT_EQ(0, s.DeleteUIExtension());
    EXPECT_STRNE("", s.GetLastError());
    ASSERT_EQ(1, s.AddUIExtension()) << s.GetLastError();
    std::string state = qbsim::State();
    EXPECT_EQ(1, Occurrences(state, "RetrievePayment"));
    EXPECT_EQ(1, Occurrences(state, "Retrieve Payment Information"));
    EXPECT_EQ(1, Occurrences(state, "DownloadOrders"));
    EXPECT_EQ(1, Occurrences(state, QB_CALLBACK_CLSID));
    EXPECT_NE(std::string::npos, state.find(QB_OWNER_ID));

    // A second add without the removal is refused by the company ...
    EXPECT_EQ(0, s.AddUIExtension());
    EXPECT_NE(std::string::npos, std::string(s.GetLastError()).find("already has"));
    // ... so replacing is removal, then add, each answered.
    ASSERT_EQ(1, s.DeleteUIExtension()) << s.GetLastError();
    ASSERT_EQ(1, s.AddUIExtension()) << s.GetLastError();
    EXPECT_EQ(1, Occurrences(qbsim::State(), "RetrievePayment"));

    ASSERT_EQ(1, s.DeleteUIExtension()) << s.GetLastError();
    EXPECT_EQ(0, Occurrences(qbsim::State(), "RetrievePayment"));
}
