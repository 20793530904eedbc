/*
 * Two atomic factory pointers are set together and handed to each new engine, so a worker thread
 * may read them while another thread sets them.
 */
#include "desktop/win32/SyncTransports.h"

#include <atomic>

#include "sync/SyncEngine.h"

namespace {

std::atomic<CQBProcessorFactory*> g_qb{nullptr};
std::atomic<CHttpRequestFactory*> g_http{nullptr};

}  // namespace

void SetSyncTransports(CQBProcessorFactory* qb, CHttpRequestFactory* http)
{
    g_qb = qb;
    g_http = http;
}

void ApplySyncTransports(CSyncEngine& engine)
{
    engine.SetTransports(g_qb.load(), g_http.load());
}
