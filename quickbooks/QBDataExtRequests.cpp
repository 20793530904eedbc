// The custom-field requests of CQBSession: the values (data extensions)
// that link QuickBooks records to store records, and their definitions.
#include "quickbooks/QBSession.h"

#include <cstring>

#include "quickbooks/QBRequestText.h"

namespace {

// The definition changes go on past a definition that already exists.
const char kContinueOnError[] = "continueOnError";

// The closing tags of the value modification and deletion have always
// carried two blanks.
const char kClosingBlanks[] = "  ";

void WriteValueHead(CQBRequestText& text, const CQBDataExt& dataExt)
{
    text.Text("OwnerID", dataExt.m_ownerID);
    text.Text("DataExtName", dataExt.m_dataExtName);
}

}  // namespace

int CQBSession::AddListDataExt(const char* listID, const char* listType, const CQBDataExt* dataExt)
{
    CQBRequestText text("3.0");
    text.Open("DataExtAddRq").Open("DataExtAdd");
    WriteValueHead(text, *dataExt);
    text.Text("ListDataExtType", listType);
    text.Ref("ListObjRef", listID);
    text.Text("DataExtValue", dataExt->m_dataExtValue);
    return SendRequest(text.Finish().c_str());
}

int CQBSession::AddTxnDataExt(const char* txnID, const char* txnType, const CQBDataExt* dataExt)
{
    CQBRequestText text("3.0");
    text.Open("DataExtAddRq").Open("DataExtAdd");
    WriteValueHead(text, *dataExt);
    text.Text("TxnDataExtType", txnType);
    text.Text("TxnID", txnID);
    text.Text("DataExtValue", dataExt->m_dataExtValue);
    return SendRequest(text.Finish().c_str());
}

int CQBSession::ModifyListDataExt(const char* listID, const char* listType, const CQBDataExt* dataExt)
{
    CQBRequestText text("3.0");
    text.Open("DataExtModRq").Open("DataExtMod");
    WriteValueHead(text, *dataExt);
    text.Text("ListDataExtType", listType);
    text.Ref("ListObjRef", listID);
    text.Text("DataExtValue", dataExt->m_dataExtValue);
    text.Close(kClosingBlanks);
    return SendRequest(text.Finish().c_str());
}

int CQBSession::DeleteListDataExt(const char* ownerID, const char* name, const char* listID, const char* listType)
{
    CQBRequestText text("3.0");
    text.Open("DataExtDelRq").Open("DataExtDel");
    text.Text("OwnerID", ownerID);
    text.Text("DataExtName", name);
    text.Text("ListDataExtType", listType);
    text.Ref("ListObjRef", listID);
    text.Close(kClosingBlanks);
    return SendRequest(text.Finish().c_str());
}

int CQBSession::QueryDataExtDefs(const char* objectType, CQBDataExtDefList* definitions)
{
    CQBRequestText text("2.0");
    text.Open("DataExtDefQueryRq");
    text.Text("AssignToObject", objectType);
    return SendForList(text.Finish(), definitions, &CQBResponseRoot::m_dataExtDefList);
}

int CQBSession::AddDataExtDefs(const char* syncIdName, const char* syncIvName, const char* syncCiName)
{
    struct Definition {
        const char* name;
        const char* type;
        const char* objects[4];
    };
    // SyncID links items, customers and transactions to their store records,
    // SyncIV keeps the quantity last sent for an item, SyncCI marks the
    // company file.
    const Definition definitions[] = {
        {syncIdName, "INTTYPE", {"Item", "Customer", "Invoice", "SalesReceipt"}},
        {syncIvName, "INTTYPE", {"Item", nullptr, nullptr, nullptr}},
        {syncCiName, "STR255TYPE", {"Company", nullptr, nullptr, nullptr}},
    };
    CQBRequestText text("2.0", kContinueOnError);
    for (const Definition& definition : definitions) {
        text.Open("DataExtDefAddRq").Open("DataExtDefAdd");
        text.Literal("OwnerID", QB_OWNER_ID);
        text.Text("DataExtName", definition.name);
        text.Literal("DataExtType", definition.type);
        for (const char* object : definition.objects) {
            if (object != nullptr)
                text.Literal("AssignToObject", object);
        }
        text.Close().Close();
    }
    // QuickBooks goes on after a failing definition; the last one's status
    // decides.
    return SendRequest(text.Finish(false).c_str());
}

int CQBSession::RenameDataExtDef(const char* name, const char* newName)
{
    CQBRequestText text("2.0", kContinueOnError);
    text.Open("DataExtDefModRq").Open("DataExtDefMod");
    text.Literal("OwnerID", QB_OWNER_ID);
    text.Text("DataExtName", name);
    text.Text("DataExtNewName", newName);
    return SendRequest(text.Finish(false).c_str());
}

int CQBSession::AssignDataExtDef(const char* name, const char* objectType)
{
    // "SalesOrder" is no AssignToObject value of qbXML 2.0 (sales orders came
    // with 2.1): QuickBooks rejects a 2.0 text that carries it.
    const char* version = std::strcmp(objectType, "SalesOrder") == 0 ? "2.1" : "2.0";
    CQBRequestText text(version, kContinueOnError);
    text.Open("DataExtDefModRq").Open("DataExtDefMod");
    text.Literal("OwnerID", QB_OWNER_ID);
    text.Text("DataExtName", name);
    text.Text("AssignToObject", objectType);
    return SendRequest(text.Finish(false).c_str());
}

int CQBSession::EnsureDataExtDefs(const char* syncIdName, const char* syncIvName, const char* syncCiName)
{
    int added = AddDataExtDefs(syncIdName, syncIvName, syncCiName);
    // Sales orders take custom fields from qbXML 2.1 on; below it the
    // assignment cannot be made and counts as failed.
    int assigned = 0;
    if (m_hostQBXMLVersion >= 2.1)
        assigned = AssignDataExtDef(syncIdName, "SalesOrder");
    return added && assigned ? 1 : 0;
}
