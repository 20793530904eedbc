/*
 * Describes the address fields as a table for the store record code and builds the display names
 * derived from them. Each row ties a field name to its offset and size in StoreAddressData and to
 * a change bit, and MakeStoreFieldTable wraps the array. CStoreDerivedNames::Get matches the
 * requested name against six derived names and formats the result into one of four member buffers.
 * It returns a pointer into that buffer, so a later request for a name sharing it overwrites the
 * earlier result.
 */
#include "store/StoreAddress.h"

#include <cstddef>
#include <cstdio>

#include "common/TextCompare.h"

namespace {

// Expands to a member's offset and size, the two columns used to reach and bound each text;
// FIELD(m_shipZip), for example, gives its offset and 51.
#define FIELD(member) offsetof(StoreAddressData, member), sizeof(StoreAddressData::member)
// The bits double from one row to the next, so each of the 26 fields has its own bit.
const StoreField kAddressFields[] = {
    {"ship_fname", "ship_fname", FIELD_TEXT, FIELD(m_shipFname), 0x8,        0},
    {"ship_lname", "ship_lname", FIELD_TEXT, FIELD(m_shipLname), 0x10,       0},
    {"ship_email", "ship_email", FIELD_TEXT, FIELD(m_shipEmail), 0x20,       0},
    {"ship_comp",  "ship_comp",  FIELD_TEXT, FIELD(m_shipComp),  0x40,       0},
    {"ship_phone", "ship_phone", FIELD_TEXT, FIELD(m_shipPhone), 0x80,       0},
    {"ship_fax",   "ship_fax",   FIELD_TEXT, FIELD(m_shipFax),   0x100,      0},
    {"ship_addr",  "ship_addr",  FIELD_TEXT, FIELD(m_shipAddr),  0x200,      0},
    {"ship_addr1", "ship_addr1", FIELD_TEXT, FIELD(m_shipAddr1), 0x400,      0},
    {"ship_addr2", "ship_addr2", FIELD_TEXT, FIELD(m_shipAddr2), 0x800,      0},
    {"ship_city",  "ship_city",  FIELD_TEXT, FIELD(m_shipCity),  0x1000,     0},
    {"ship_state", "ship_state", FIELD_TEXT, FIELD(m_shipState), 0x2000,     0},
    {"ship_zip",   "ship_zip",   FIELD_TEXT, FIELD(m_shipZip),   0x4000,     0},
    {"ship_cntry", "ship_cntry", FIELD_TEXT, FIELD(m_shipCntry), 0x8000,     0},
    {"bill_fname", "bill_fname", FIELD_TEXT, FIELD(m_billFname), 0x10000,    0},
    {"bill_lname", "bill_lname", FIELD_TEXT, FIELD(m_billLname), 0x20000,    0},
    {"bill_email", "bill_email", FIELD_TEXT, FIELD(m_billEmail), 0x40000,    0},
    {"bill_comp",  "bill_comp",  FIELD_TEXT, FIELD(m_billComp),  0x80000,    0},
    {"bill_phone", "bill_phone", FIELD_TEXT, FIELD(m_billPhone), 0x100000,   0},
    {"bill_fax",   "bill_fax",   FIELD_TEXT, FIELD(m_billFax),   0x200000,   0},
    {"bill_addr",  "bill_addr",  FIELD_TEXT, FIELD(m_billAddr),  0x400000,   0},
    {"bill_addr1", "bill_addr1", FIELD_TEXT, FIELD(m_billAddr1), 0x800000,   0},
    {"bill_addr2", "bill_addr2", FIELD_TEXT, FIELD(m_billAddr2), 0x1000000,  0},
    {"bill_city",  "bill_city",  FIELD_TEXT, FIELD(m_billCity),  0x2000000,  0},
    {"bill_state", "bill_state", FIELD_TEXT, FIELD(m_billState), 0x4000000,  0},
    {"bill_zip",   "bill_zip",   FIELD_TEXT, FIELD(m_billZip),   0x8000000,  0},
    {"bill_cntry", "bill_cntry", FIELD_TEXT, FIELD(m_billCntry), 0x10000000, 0},
};
#undef FIELD

enum NameForm { NAME_FIRST_LAST, NAME_LAST_FIRST, NAME_COMPANY_OR_NAME };

// snprintf keeps at most size-1 characters and always terminates. A 50-character first name, a
// blank and a 50-character last name make 101 characters, of which 100 are kept.
void Join(char* scratch, size_t size, const char* first, const char* separator, const char* second)
{
    // Two 50-character names and a separator can exceed the 100 kept.
    std::snprintf(scratch, size, "%s%s%s", first, separator, second);
}

}  // namespace

StoreFieldTable StoreAddressTable()
{
    return MakeStoreFieldTable(kAddressFields);
}

CStoreDerivedNames::CStoreDerivedNames() : m_shipName{}, m_shipLastFirst{}, m_billName{}, m_billLastFirst{}
{
}

const char* CStoreDerivedNames::Get(const StoreAddressData& a, const char* name)
{
    // Built on each call because it points at the given address and at this object's buffers.
    const struct {
        const char* name;
        int form;
        char* scratch;
        const char* first;
        const char* last;
        const char* company;
    } kNames[] = {
        {"ship_name",      NAME_FIRST_LAST,      m_shipName,      a.m_shipFname, a.m_shipLname, a.m_shipComp},
        {"ship_lastfirst", NAME_LAST_FIRST,      m_shipLastFirst, a.m_shipFname, a.m_shipLname, a.m_shipComp},
        {"ship_comp_name", NAME_COMPANY_OR_NAME, m_shipName,      a.m_shipFname, a.m_shipLname, a.m_shipComp},
        {"bill_name",      NAME_FIRST_LAST,      m_billName,      a.m_billFname, a.m_billLname, a.m_billComp},
        {"bill_lastfirst", NAME_LAST_FIRST,      m_billLastFirst, a.m_billFname, a.m_billLname, a.m_billComp},
        {"bill_comp_name", NAME_COMPANY_OR_NAME, m_billName,      a.m_billFname, a.m_billLname, a.m_billComp},
    };
    // All four buffers have the same size, so one size serves every row.
    const size_t size = sizeof(m_shipName);
    for (const auto& n : kNames) {
        if (!TextEqualsNoCase(n.name, name))
            continue;
        // With first "Ann" and last "Lee", "bill_lastfirst" gives "Lee, Ann". "bill_comp_name"
        // gives the company when one is set, otherwise "Ann Lee" like "bill_name". Empty first and
        // last names still give a single blank.
        if (n.form == NAME_LAST_FIRST)
            Join(n.scratch, size, n.last, ", ", n.first);
        else if (n.form == NAME_COMPANY_OR_NAME && n.company[0] != 0)
            Join(n.scratch, size, n.company, "", "");
        else
            Join(n.scratch, size, n.first, " ", n.last);
        return n.scratch;
    }
    // An unknown name leaves every buffer as it was.
    return nullptr;
}
