// Test seam: the transports that Tandrel's engines use, the manual run's
// and the worker's alike. Null (the default) means the real ones: COM for
// QuickBooks, WinInet for the store.
#pragma once

class CHttpRequestFactory;
class CQBProcessorFactory;
class CSyncEngine;

// Set before a run starts; the worker thread reads them when it builds an
// engine.
void SetSyncTransports(CQBProcessorFactory* qb, CHttpRequestFactory* http);
// Hands the current transports to a new engine.
void ApplySyncTransports(CSyncEngine& engine);
