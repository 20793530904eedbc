// A QuickBooks account (AccountRet).
#pragma once

#include "common/HashTable.h"
#include "common/LinkedList.h"
#include "quickbooks/QBDataExt.h"
#include "quickbooks/QBRecord.h"
#include "quickbooks/QBRef.h"

// The parsed values are kept apart from the handler so that QB_AT offsets count from this struct.
// Each char array's size is the room its element's text gets.
struct QBAccountFields {
    QBListHeader m_header;
    char m_name[32];
    char m_fullName[160];
    int m_isActive;
    CQBChild<CQBRef> m_parentRef;
    int m_subLevel;
    char m_accountType[128];
    char m_detailAccountType[128];
    char m_accountNumber[8];
    char m_bankNumber[26];
    char m_lastCheckNumber[22];
    char m_desc[30];
    double m_balance;
    double m_totalBalance;
    CQBChild<CQBDataExtList> m_dataExts;
};

// The element handling comes from CQBRecord and the values from QBAccountFields. The two bases
// must stay separate for the table offsets to hold.
class CQBAccount : public CQBRecord, public QBAccountFields {
public:
    typedef QBAccountFields Fields;
    // Shared by every account; RouteElement routes through it.
    static const QBTable kTable;

    explicit CQBAccount(CXmlElementHandler* parent);

    // 0 when key equals the account's FullName, case-insensitively.
    int CompareFullName(const char* key) const;

    // Searches the DataExtRet children by name.
    CQBDataExt* FindDataExt(const char* name);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBAccount> CQBAccountList;

struct QBAccountFullNameKey {
    // Adapts CompareFullName so a keyed list can find accounts by FullName.
    static int Compare(const char* key, const CQBAccount* account) { return account->CompareFullName(key); }
};
typedef CKeyedList<CQBAccount, const char*, QBAccountFullNameKey> CQBAccountKeyedList;

struct QBAccountTablePolicy {
    // The key is the ListID, with its length returned through length.
    static const char* Key(const CQBAccount* account, int* length);
    // Entries are removed with plain delete.
    static void Delete(CQBAccount* account) { delete account; }
};

// Accounts by ListID, case-insensitively; refers to accounts that a list
// owns.
class CQBAccountTable : public CHashTable<CQBAccount, QBAccountTablePolicy> {
public:
    CQBAccountTable() : CHashTable(0, 1, 12, 512) {}
};
