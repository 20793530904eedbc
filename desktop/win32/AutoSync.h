// The automatic synchronization worker: one thread run goes once through
// every store of the registry and synchronizes, unattended, each store
// whose interval has passed, telling the store list dialog by messages.
#pragma once

#include <windows.h>

// Thread entry; the parameter is the store list dialog (a CWnd, may be
// null: then nothing is sent or posted). Returns 0.
DWORD WINAPI AutoSyncThreadProc(LPVOID parameter);
