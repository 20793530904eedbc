// TEMPORARY link stubs for the phases that are still being written: each
// phase does nothing and succeeds. Whoever lands a phase's own source
// deletes its stubs here (and this file with the last of them).
#include "sync/SyncEngine.h"

// ---- order phase: OrderSync.cpp ----
int CSyncEngine::SyncOrders() { return 1; }
int CSyncEngine::SyncOrderList(const CIntList&) { return 1; }
int CSyncEngine::CreateTransactionFromOrder(CStoreOrder&) { return 1; }

// ---- product phase: ProductSync.cpp ----
int CSyncEngine::SyncProductsFromQB(int64_t, int) { return 1; }
int CSyncEngine::SyncProductsFromStore(int64_t, int) { return 1; }
std::unique_ptr<CQBItem> CSyncEngine::AddQBItemForProduct(CStoreProduct&) { return nullptr; }
CQBItemTable* CSyncEngine::GetItemTable(std::unique_ptr<CQBItemTable>& slot, CQBItemList&) { return slot.get(); }
void CSyncEngine::TotalGroupItem(CQBItem&, CQBItemTable&) {}
void CSyncEngine::SetAssemblyTaxCode(CQBItem&, CQBItemTable&) {}
int64_t CSyncEngine::LatestGroupChange(int64_t, CQBItem&, CQBItemTable&) { return 0; }
int64_t CSyncEngine::LatestAssemblyChange(int64_t, CQBItem&, CQBItemTable&) { return 0; }
void CSyncEngine::SetProductTaxable(CQBItem&, CStoreProduct&) {}
void CSyncEngine::SetItemTaxCode(CStoreProduct&, CQBItem&) {}

// ---- customer phase: CustomerSync.cpp ----
int CSyncEngine::SyncCustomersFromQB(int64_t, int) { return 1; }
int CSyncEngine::SyncCustomersFromStore(int64_t, int) { return 1; }
