/*
 * Sets up a customer's fields and the form rows that a customer send writes. The constructor
 * registers the customer table and the shared address table, each against its own data base.
 * Mappings then read and set fields through CStoreCustomFieldOwner, which records change bits.
 * WriteChanges writes the send rows selected by m_changeBits, WriteAllFields writes every row, and
 * SentField maps a form name back to its field.
 */
#include "store/StoreCustomer.h"

#include <cstddef>
#include <iterator>


namespace {

#define FIELD(member) offsetof(StoreCustomerData, member), sizeof(StoreCustomerData::member)
// Rows with change bit 0 (id, pgrpcount, qb_listid, deleted) add no bit when set, and no send row
// names them.
const StoreField kCustomerFields[] = {
    {"id",        "id",       FIELD_INT,  FIELD(m_id),        0,   0},
    {"pgrpcount", nullptr,    FIELD_INT,  FIELD(m_pgrpCount), 0,   0},
    {"login",     "login",    FIELD_TEXT, FIELD(m_login),     0x1, 0},
    {"pw_email",  "pw_email", FIELD_TEXT, FIELD(m_pwEmail),   0x2, 0},
    {"password",  "password", FIELD_TEXT, FIELD(m_password),  0x4, 0},
    // The address fields (0x8 to 0x10000000) are the shared address table.
    {"qb_listid", nullptr,    FIELD_TEXT, FIELD(m_qbListId),  0,   0},
    {"deleted",   nullptr,    FIELD_INT,  FIELD(m_deleted),   0,   0},
};
#undef FIELD

// The password goes before the recovery address.
const StoreSendField kCustomerSendFields[] = {
    {0x1,        "Tandrel_Customer_Login",          "login"},
    {0x4,        "Tandrel_Customer_Password",       "password"},
    {0x2,        "Tandrel_Customer_PW_Email",       "pw_email"},
    {0x8,        "Tandrel_Customer_ShipFirstName",  "ship_fname"},
    {0x10,       "Tandrel_Customer_ShipLastName",   "ship_lname"},
    {0x20,       "Tandrel_Customer_ShipEmail",      "ship_email"},
    {0x40,       "Tandrel_Customer_ShipCompany",    "ship_comp"},
    {0x80,       "Tandrel_Customer_ShipPhone",      "ship_phone"},
    {0x100,      "Tandrel_Customer_ShipFax",        "ship_fax"},
    {0x200,      "Tandrel_Customer_ShipAddr",       "ship_addr"},
    {0x400,      "Tandrel_Customer_ShipAddr1",      "ship_addr1"},
    {0x800,      "Tandrel_Customer_ShipAddr2",      "ship_addr2"},
    {0x1000,     "Tandrel_Customer_ShipCity",       "ship_city"},
    {0x2000,     "Tandrel_Customer_ShipState",      "ship_state"},
    {0x4000,     "Tandrel_Customer_ShipZip",        "ship_zip"},
    {0x8000,     "Tandrel_Customer_ShipCountry",    "ship_cntry"},
    {0x10000,    "Tandrel_Customer_BillFirstName",  "bill_fname"},
    {0x20000,    "Tandrel_Customer_BillLastName",   "bill_lname"},
    {0x40000,    "Tandrel_Customer_BillEmail",      "bill_email"},
    {0x80000,    "Tandrel_Customer_BillCompany",    "bill_comp"},
    {0x100000,   "Tandrel_Customer_BillPhone",      "bill_phone"},
    {0x200000,   "Tandrel_Customer_BillFax",        "bill_fax"},
    {0x400000,   "Tandrel_Customer_BillAddr",       "bill_addr"},
    {0x800000,   "Tandrel_Customer_BillAddr1",      "bill_addr1"},
    {0x1000000,  "Tandrel_Customer_BillAddr2",      "bill_addr2"},
    {0x2000000,  "Tandrel_Customer_BillCity",       "bill_city"},
    {0x4000000,  "Tandrel_Customer_BillState",      "bill_state"},
    {0x8000000,  "Tandrel_Customer_BillZip",        "bill_zip"},
    {0x10000000, "Tandrel_Customer_BillCountry",    "bill_cntry"},
};

}  // namespace

CStoreCustomer::CStoreCustomer(CXmlElementHandler* parent)
    : StoreCustomerData(), StoreAddressData(), CStoreCustomFieldOwner(parent, "/Customer")
{
    // The table's offsets are relative to StoreCustomerData, so the cast supplies that base's
    // address, which differs from this under multiple inheritance. offsetof needs the
    // standard-layout data struct rather than the class.
    AddFields(MakeStoreFieldTable(kCustomerFields), static_cast<StoreCustomerData*>(this), sizeof(StoreCustomerData));
    // The address rows carry the bits 0x8 to 0x10000000 that the ship_ and bill_ send rows test.
    AddFields(StoreAddressTable(), static_cast<StoreAddressData*>(this), sizeof(StoreAddressData));
}

const char* CStoreCustomer::GetDerivedField(const char* name)
{
    // Names the tables don't hold go to m_names, which builds them from this customer. Null lets
    // GetField fall through to the custom fields.
    return m_names.Get(*this, name);
}

void CStoreCustomer::WriteChanges(const StoreFormWriter& write) const
{
    // Rows are written in table order, not bit order, filtered by m_changeBits.
    WriteChangedFields(kCustomerSendFields, static_cast<int>(std::size(kCustomerSendFields)), m_changeBits, write);
}

void CStoreCustomer::WriteAllFields(const StoreFormWriter& write) const
{
    // ~0 has every bit set, so each of the 29 rows passes the filter.
    WriteChangedFields(kCustomerSendFields, static_cast<int>(std::size(kCustomerSendFields)), ~0, write);
}

const StoreField* CStoreCustomer::SentField(const char* formName) const
{
    return FieldOfForm(kCustomerSendFields, static_cast<int>(std::size(kCustomerSendFields)), formName);
}
