// The customer requests of CQBSession: add, modification, finds and
// queries.
#include "quickbooks/QBSession.h"

#include <cstdlib>
#include <cstring>

#include "quickbooks/QBRequestText.h"
#include "quickbooks/XmlWriter.h"

namespace {

// CustomerAdd and CustomerMod carry the same fields after the Mod's ListID
// and EditSequence.
void WriteCustomerFields(CQBRequestText& text, const CQBCustomer& customer, bool modify)
{
    if (!modify || !customer.m_keepName)
        text.Text("Name", customer.m_name);
    text.Int("IsActive", customer.m_isActive ? 1 : 0);
    text.Text("CompanyName", customer.m_companyName);
    text.Text("Salutation", customer.m_salutation);
    text.Text("FirstName", customer.m_firstName);
    text.Text("MiddleName", customer.m_middleName);
    text.Text("LastName", customer.m_lastName);
    text.Text("Suffix", customer.m_suffix);
    if (modify) {
        WriteAddressBlockMod(text, "BillAddress", customer.m_billAddress.Get(), 5);
        WriteAddressBlockMod(text, "ShipAddress", customer.m_shipAddress.Get(), 5);
    } else {
        WriteAddressBlock(text, "BillAddress", customer.m_billAddress.Get(), 5, false);
        WriteAddressBlock(text, "ShipAddress", customer.m_shipAddress.Get(), 5, false);
    }
    text.Text("Phone", customer.m_phone);
    text.Text("Mobile", customer.m_mobile);
    text.Text("Pager", customer.m_pager);
    text.Text("AltPhone", customer.m_altPhone);
    text.Text("Fax", customer.m_fax);
    text.Text("Email", customer.m_email);
    text.Text("Contact", customer.m_contact);
    text.Text("AltContact", customer.m_altContact);
    text.Text("AccountNumber", customer.m_accountNumber);
    // Only a credit limit that a field mapping stored goes out, so a
    // customer read from QuickBooks and sent back keeps its own. QuickBooks'
    // schema has it straight after AccountNumber: after Notes it rejects the
    // whole request as unparsable. The line has always stood a tab deeper
    // than its siblings.
    if (customer.m_creditLimitSet) {
        char* line = nullptr;
        WriteXmlDoubleElement("CreditLimit", customer.m_creditLimit, 5, &line, nullptr);
        text.Append(line);
        std::free(line);
    }
    text.Text("Notes", customer.GetNotes());
}

// CustomerQueryRq with one filter element (none for a null name), and the
// customers' custom fields of both owners. A list (no ListID, no FullName)
// holds inactive customers too, as QuickBooks answers only active ones
// unless asked: a store customer linked to one made inactive still gets
// its edits.
std::string CustomerQuery(const char* filter, const char* value)
{
    CQBRequestText text("6.0");
    text.Open("CustomerQueryRq");
    const bool list = filter == nullptr || std::strcmp(filter, "FromModifiedDate") == 0;
    if (list)
        text.Literal("ActiveStatus", "All");
    if (filter != nullptr)
        text.Text(filter, value);
    WriteOwnerIDs(text);
    return text.Finish();
}

}  // namespace

int CQBSession::AddCustomer(CQBCustomer* customer)
{
    CQBRequestText text("6.0");
    text.Open("CustomerAddRq").Open("CustomerAdd");
    WriteCustomerFields(text, *customer, false);
    return SendForRecord(text.Finish(), customer, &CQBResponseRoot::m_customer);
}

int CQBSession::ModifyCustomer(CQBCustomer* customer)
{
    CQBRequestText text("6.0");
    text.Open("CustomerModRq").Open("CustomerMod");
    text.Text("ListID", customer->m_header.m_listID);
    text.Text("EditSequence", customer->m_header.m_editSequence);
    WriteCustomerFields(text, *customer, true);
    return SendForRecord(text.Finish(), customer, &CQBResponseRoot::m_customer);
}

CQBCustomer* CQBSession::FindCustomerByListID(const char* listID)
{
    return SendFind<CQBCustomer>(CustomerQuery("ListID", listID), &CQBResponseRoot::m_customerList);
}

CQBCustomer* CQBSession::FindCustomerByName(const char* fullName)
{
    return SendFind<CQBCustomer>(CustomerQuery("FullName", fullName), &CQBResponseRoot::m_customerList);
}

int CQBSession::QueryAllCustomers(CQBCustomerList* customers)
{
    return SendForList(CustomerQuery(nullptr, nullptr), customers, &CQBResponseRoot::m_customerList);
}

int CQBSession::QueryCustomersModifiedSince(const char* date, CQBCustomerList* customers)
{
    return SendForList(CustomerQuery("FromModifiedDate", date), customers, &CQBResponseRoot::m_customerList);
}

int CQBSession::QueryCustomerNames(CQBCustomerNameList* names)
{
    // QuickBooks leaves out every other element (addresses, balances, custom
    // fields), so the response stays small too; the reader still keeps only
    // the two texts should a QuickBooks send more.
    CQBRequestText text("4.0");
    text.Open("CustomerQueryRq");
    text.Literal("IncludeRetElement", "ListID");
    text.Literal("IncludeRetElement", "FullName");
    CQBCustomerNameReader reader(&m_root, names);
    return SendForList(text.Finish(), &reader, &CQBResponseRoot::m_customerNames);
}
