#include "sync/SyncEngine.h"

#include "common/StoreProfile.h"
#include "store/StoreCustomer.h"
#include "store/StoreOrder.h"
#include "store/StoreProduct.h"

// Placeholder bodies: the association layer follows.

int CSyncEngine::SetItemCustomField(CQBItem&, const char*, const char*, const char*) { return 1; }
int CSyncEngine::SetItemCustomFieldInt(CQBItem&, const char*, const char*, int) { return 1; }
int CSyncEngine::SetItemCustomFieldDouble(CQBItem&, const char*, const char*, double) { return 1; }
int CSyncEngine::SetCustomerCustomField(CQBCustomer&, const char*, const char*, const char*) { return 1; }
int CSyncEngine::SetCustomerCustomFieldInt(CQBCustomer&, const char*, const char*, int) { return 1; }
int CSyncEngine::SetCustomerCustomFieldDouble(CQBCustomer&, const char*, const char*, double) { return 1; }
int CSyncEngine::AddTxnCustomField(const char*, const char*, const char*, const char*, const char*) { return 1; }
int CSyncEngine::AddTxnCustomFieldInt(const char*, const char*, const char*, const char*, int) { return 1; }
int CSyncEngine::SetListCustomField(const char*, const char*, CQBDataExtList&, const char*, const char*, const char*)
{
    return 1;
}

int CSyncEngine::ApplyStoreToQB(CFieldMappingList&, CStoreRecord&, const QBFieldSetter&, int, bool) { return 0; }
void CSyncEngine::ApplyStoreToQBFields(CStoreCustomer&, CQBCustomer&, int) {}
void CSyncEngine::ApplyQBToStoreFields(CQBCustomer&, CStoreCustomer&, int) {}
int CSyncEngine::ApplyStoreLoginToQB(CStoreCustomer&, CQBCustomer&, int) { return 0; }
int CSyncEngine::ApplyStoreLoginToQBCustomFields(CStoreCustomer&, CQBCustomer&, int) { return 1; }
int CSyncEngine::ApplyStoreToQBCustomFields(CStoreRecord&, CQBCustomer&, int) { return 1; }
void CSyncEngine::ApplyStoreToQBItemFields(CStoreProduct&, CQBItem&, int) {}
void CSyncEngine::ApplyQBToStoreItemFields(CQBItem&, CStoreProduct&, int) {}
int CSyncEngine::ApplyStoreToQBItemCustomFields(CStoreProduct&, CQBItem&, int) { return 1; }
CFieldMappingList* CSyncEngine::ItemMappings(int) { return nullptr; }

bool CSyncEngine::GetMappedRefNumber(CFieldMappingList&, CStoreRecord&, char*, int) { return false; }
Lookup CSyncEngine::FindQBCustomerForOrder(CFieldMappingList&, CStoreOrder&, std::unique_ptr<CQBCustomer>*)
{
    return Lookup::None;
}
Lookup CSyncEngine::FindQBCustomerByMappedName(CStoreCustomer&, std::unique_ptr<CQBCustomer>*) { return Lookup::None; }
int CSyncEngine::AddQBCustomerUniqueName(CQBCustomer&) { return 0; }
