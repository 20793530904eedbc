// TEMPORARY link stubs for the phases that are still being written: each
// phase does nothing and succeeds. Whoever lands a phase's own source
// deletes its stubs here (and this file with the last of them).
#include "sync/SyncEngine.h"

// ---- customer phase: CustomerSync.cpp ----
int CSyncEngine::SyncCustomersFromQB(int64_t, int) { return 1; }
int CSyncEngine::SyncCustomersFromStore(int64_t, int) { return 1; }
