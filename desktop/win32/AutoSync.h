// The automatic synchronization worker: one thread run goes once through
// every store of the registry and synchronizes, unattended, each store
// whose interval has passed, telling the store list dialog by messages.
#pragma once

#include <windows.h>

class CHttpRequestFactory;
class CQBProcessorFactory;

// Thread entry; the parameter is the store list dialog (a CWnd, may be
// null: then nothing is sent or posted). Returns 0.
DWORD WINAPI AutoSyncThreadProc(LPVOID parameter);

// Test seam: the transports every worker engine uses (null: the real
// ones). Set before a worker starts.
void SetAutoSyncTransports(CQBProcessorFactory* qb, CHttpRequestFactory* http);
