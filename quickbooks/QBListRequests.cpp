// The requests of CQBSession about QuickBooks' small lists: accounts, sales
// reps, ship methods, terms, payment methods and sales tax codes.
#include "quickbooks/QBSession.h"

#include <cstdlib>

#include "quickbooks/QBRequestText.h"

namespace {

// QuickBooks reads ':' in a list name as a level separator, so ship and
// payment methods named after the store's ("Air: Next Day") lose it.
std::string NameEscaped(CQBSession& session, const char* name)
{
    char* escaped = nullptr;
    // A null name is treated as empty text; the length returned is used because the escaped buffer
    // is copied before std::free releases it.
    int length = session.EscapeName(name ? name : "", &escaped);
    std::string text(escaped, static_cast<size_t>(length));
    std::free(escaped);
    return text;
}

std::string EmptyQuery(const char* element)
{
    // All requests in this file are sent as qbXML 2.0.
    CQBRequestText text("2.0");
    text.Empty(element);
    return text.Finish();
}

std::string FindByFullName(const char* element, const std::string& escapedName)
{
    CQBRequestText text("2.0");
    text.Open(element);
    // Literal writes the name as given, since every caller passes one that is already escaped.
    text.Literal("FullName", escapedName.c_str());
    return text.Finish();
}

}  // namespace

int CQBSession::QueryAccounts(CQBAccountList* accounts)
{
    // A query with no filters returns every account.
    return SendForList(EmptyQuery("AccountQueryRq"), accounts, &CQBResponseRoot::m_accountList);
}

int CQBSession::QuerySalesReps(CQBSalesRepList* salesReps)
{
    return SendForList(EmptyQuery("SalesRepQueryRq"), salesReps, &CQBResponseRoot::m_salesRepList);
}

int CQBSession::AddShipMethod(CQBShipMethod* shipMethod)
{
    CQBRequestText text("2.0");
    text.Open("ShipMethodAddRq").Open("ShipMethodAdd");
    // The name is escaped exactly as FindShipMethodByName escapes it, so a method added here can
    // later be found by the same store name.
    text.Literal("Name", NameEscaped(*this, shipMethod->m_name).c_str());
    text.Int("IsActive", shipMethod->m_isActive);
    return SendForRecord(text.Finish(), shipMethod, &CQBResponseRoot::m_shipMethod);
}

CQBShipMethod* CQBSession::FindShipMethodByName(const char* name)
{
    std::string request = FindByFullName("ShipMethodQueryRq", NameEscaped(*this, name));
    return SendFind<CQBShipMethod>(request, &CQBResponseRoot::m_shipMethodList);
}

int CQBSession::QueryShipMethods(CQBShipMethodList* shipMethods)
{
    return SendForList(EmptyQuery("ShipMethodQueryRq"), shipMethods, &CQBResponseRoot::m_shipMethodList);
}

int CQBSession::AddStandardTerms(CQBTerms* terms)
{
    CQBRequestText text("2.0");
    text.Open("StandardTermsAddRq").Open("StandardTermsAdd");
    text.Text("Name", terms->m_name);
    text.Int("IsActive", terms->m_isActive);
    text.Int("StdDueDays", terms->m_stdDueDays);
    text.Int("StdDiscountDays", terms->m_stdDiscountDays);
    // The discount percentage goes through Money, so it is written in the same decimal form as
    // amounts.
    text.Money("DiscountPct", terms->m_discountPct);
    return SendForRecord(text.Finish(), terms, &CQBResponseRoot::m_terms);
}

CQBTerms* CQBSession::FindTermsByName(const char* name)
{
    // Terms keep their colon, as AddStandardTerms writes it.
    std::string request = FindByFullName("TermsQueryRq", EscapedText(name));
    return SendFind<CQBTerms>(request, &CQBResponseRoot::m_termsList);
}

int CQBSession::QueryTerms(CQBTermsList* terms)
{
    return SendForList(EmptyQuery("TermsQueryRq"), terms, &CQBResponseRoot::m_termsList);
}

int CQBSession::AddPaymentMethod(CQBPaymentMethod* paymentMethod)
{
    CQBRequestText text("2.0");
    text.Open("PaymentMethodAddRq").Open("PaymentMethodAdd");
    // Escaped the same way as in FindPaymentMethodByName, for the same reason as ship methods.
    text.Literal("Name", NameEscaped(*this, paymentMethod->m_name).c_str());
    text.Int("IsActive", paymentMethod->m_isActive);
    return SendForRecord(text.Finish(), paymentMethod, &CQBResponseRoot::m_paymentMethod);
}

CQBPaymentMethod* CQBSession::FindPaymentMethodByName(const char* name)
{
    std::string request = FindByFullName("PaymentMethodQueryRq", NameEscaped(*this, name));
    return SendFind<CQBPaymentMethod>(request, &CQBResponseRoot::m_paymentMethodList);
}

int CQBSession::QueryPaymentMethods(CQBPaymentMethodList* paymentMethods)
{
    return SendForList(EmptyQuery("PaymentMethodQueryRq"), paymentMethods, &CQBResponseRoot::m_paymentMethodList);
}

int CQBSession::QuerySalesTaxCodes(CQBSalesTaxCodeList* salesTaxCodes)
{
    return SendForList(EmptyQuery("SalesTaxCodeQueryRq"), salesTaxCodes, &CQBResponseRoot::m_salesTaxCodeList);
}
