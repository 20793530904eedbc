// A run killed at one QuickBooks call, against both simulators, as the
// process dies there: the call runs (or never goes out), no answer comes
// back, no later call reaches either side, and nothing the run would have written to
// the registry after it (what its writes left, "Agreed Through", the stamp,
// the retry lists) is there when the program starts again. A run that only
// fails at that call goes on to record how it ended, which a killed one
// never does.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "common/HttpRequest.h"
#include "common/RegistryApi.h"
#include "quickbooks/QBRequestProcessor.h"
#include "sync/RecordsKept.h"

#ifdef _WIN32
#include "common/win32/WinInetRequest.h"
#endif

namespace killed {

// RPC_E_DISCONNECTED: what the session sees of a server whose caller died
// (the caller sees nothing at all; the run must not learn more from it).
const QBResultCode kDisconnected = static_cast<QBResultCode>(0x80010108u);

// The registry as a killed process leaves it: once dead, no write reaches
// it. Keys may still be created (an empty key holds nothing a start reads).
class CKillableRegistry : public CRegistryApi {
public:
    explicit CKillableRegistry(CRegistryApi& inner) : m_inner(inner) {}
    void Die() { m_dead = true; }
    void Revive() { m_dead = false; }
    bool Dead() const { return m_dead; }

    int32_t OpenKey(RegKey parent, const char* path, int writable, RegKey* key) override
    {
        return m_inner.OpenKey(parent, path, writable, key);
    }
    int32_t CreateKey(RegKey parent, const char* path, RegKey* key) override
    {
        return m_inner.CreateKey(parent, path, key);
    }
    int32_t CloseKey(RegKey key) override { return m_inner.CloseKey(key); }
    int32_t QueryInfo(RegKey key, RegKeyInfo* info) override { return m_inner.QueryInfo(key, info); }
    int32_t QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size) override
    {
        return m_inner.QueryValue(key, name, type, data, size);
    }
    int32_t SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size) override
    {
        return m_dead ? kRegOk : m_inner.SetValue(key, name, type, data, size);
    }
    int32_t DeleteValue(RegKey key, const char* name) override
    {
        return m_dead ? kRegOk : m_inner.DeleteValue(key, name);
    }
    int32_t EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                      unsigned char* data, uint32_t* size) override
    {
        return m_inner.EnumValue(key, index, name, nameLength, type, data, size);
    }
    int32_t EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength) override
    {
        return m_inner.EnumKey(key, index, name, nameLength);
    }
    int32_t DeleteKey(RegKey parent, const char* path) override
    {
        return m_dead ? kRegOk : m_inner.DeleteKey(parent, path);
    }
    int32_t DeleteTree(RegKey parent, const char* path) override
    {
        return m_dead ? kRegOk : m_inner.DeleteTree(parent, path);
    }

private:
    CRegistryApi& m_inner;
    bool m_dead = false;
};

// Where the process dies: at the first request of that element whose text
// holds a given text (a ListID), before QuickBooks gets it or after it ran.
// No element: at no QuickBooks request.
struct KillPoint {
    std::string element;  // "DataExtAddRq"
    std::string holds;    // "80000101-1"
    bool after = true;
};

// The simulator's processors, through which the run dies at its kill point.
class CKillingFactory : public CQBProcessorFactory {
public:
    CKillingFactory(CQBProcessorFactory* inner, KillPoint point, CKillableRegistry& registry)
        : m_inner(inner != nullptr ? inner : DefaultQBProcessorFactory()), m_point(std::move(point)),
          m_registry(registry)
    {
    }
    CQBRequestProcessor* Create(QBProcessorKind kind, std::string* errorDescription) override
    {
        if (m_registry.Dead())
            return nullptr;
        CQBRequestProcessor* processor = m_inner->Create(kind, errorDescription);
        return processor != nullptr ? new CProcessor(processor, *this) : nullptr;
    }
    bool Killed() const { return m_registry.Dead(); }

private:
    class CProcessor : public CQBRequestProcessor {
    public:
        CProcessor(CQBRequestProcessor* inner, CKillingFactory& owner) : m_inner(inner), m_owner(owner) {}
        QBResultCode OpenConnection(const char* appId, const char* appName) override
        {
            return Dead() ? kDisconnected : m_inner->OpenConnection(appId, appName);
        }
        QBResultCode BeginSession(const char* companyFile, int openMode, std::string& ticket) override
        {
            return Dead() ? kDisconnected : m_inner->BeginSession(companyFile, openMode, ticket);
        }
        QBResultCode ProcessRequest(const char* ticket, const char* request, std::string& response) override
        {
            if (Dead())
                return kDisconnected;
            const KillPoint& point = m_owner.m_point;
            const bool here = !point.element.empty() && request != nullptr &&
                              std::strstr(request, ("<" + point.element + ">").c_str()) != nullptr &&
                              std::strstr(request, point.holds.c_str()) != nullptr;
            if (here && !point.after) {
                m_owner.m_registry.Die();
                return kDisconnected;
            }
            const QBResultCode result = m_inner->ProcessRequest(ticket, request, response);
            if (!here)
                return result;
            m_owner.m_registry.Die();
            response.clear();
            return kDisconnected;
        }
        QBResultCode EndSession(const char* ticket) override
        {
            return Dead() ? kDisconnected : m_inner->EndSession(ticket);
        }
        QBResultCode CloseConnection() override { return Dead() ? kDisconnected : m_inner->CloseConnection(); }
        QBResultCode ProcessSubscription(const char* request, std::string& response) override
        {
            return Dead() ? kDisconnected : m_inner->ProcessSubscription(request, response);
        }

    private:
        bool Dead() const { return m_owner.m_registry.Dead(); }
        std::unique_ptr<CQBRequestProcessor> m_inner;
        CKillingFactory& m_owner;
    };

    CQBProcessorFactory* m_inner;
    KillPoint m_point;
    CKillableRegistry& m_registry;
};

// The store's side of a dead process: no request of it goes out any more.
// With diesAtBrokenReply, the process dies where a store reply breaks (a
// store fault the test set, such as "drop" on an action: the store did the
// work and its client dies before the reply).
class CKillableHttpFactory : public CHttpRequestFactory {
public:
    CKillableHttpFactory(CHttpRequestFactory* inner, CKillableRegistry& registry, bool diesAtBrokenReply = false)
        : m_inner(inner), m_registry(registry), m_diesAtBrokenReply(diesAtBrokenReply)
    {
    }
    CHttpRequest* CreateRequest() override
    {
        if (m_registry.Dead())
            return new CDeadRequest();
        CHttpRequest* request = m_inner != nullptr ? m_inner->CreateRequest() :
#ifdef _WIN32
                                                   new CWinInetRequest();
#else
                                                   new CDeadRequest();
#endif
        return m_diesAtBrokenReply ? new CDyingRequest(request, m_registry) : request;
    }

private:
    class CDyingRequest : public CHttpRequest {
    public:
        CDyingRequest(CHttpRequest* inner, CKillableRegistry& registry) : m_inner(inner), m_registry(registry) {}
        int Send(const char* host, int port, int secure, const char* verb, const char* objectName, const char* body,
                 const char* contentType, int bodyLength) override
        {
            return Alive(m_inner->Send(host, port, secure, verb, objectName, body, contentType, bodyLength) != 0);
        }
        int Read(char* buffer, int size) override
        {
            // A reply cut before its first byte reads as an empty one
            // through WinInet: no reply of the store is empty.
            const int read = m_inner->Read(buffer, size);
            m_received += read > 0 ? read : 0;
            return Alive(read > 0 || (read == 0 && m_received > 0)) ? read : -1;
        }
        const char* ErrorText() override { return m_inner->ErrorText(); }

    private:
        int Alive(bool ok)
        {
            if (!ok)
                m_registry.Die();
            return ok ? 1 : 0;
        }
        std::unique_ptr<CHttpRequest> m_inner;
        CKillableRegistry& m_registry;
        long m_received = 0;
    };
    class CDeadRequest : public CHttpRequest {
    public:
        int Send(const char*, int, int, const char*, const char*, const char*, const char*, int) override
        {
            SetError("the process was killed");
            return 0;
        }
        int Read(char*, int) override { return -1; }
    };

    CHttpRequestFactory* m_inner;
    CKillableRegistry& m_registry;
    bool m_diesAtBrokenReply;
};

}  // namespace killed

// Runs that may be killed: the fixture's registry dies with the run.
class KillableRuns : public FaultedRuns {
protected:
    KillableRuns() : m_killable(m_registry) { SetRegistryApi(&m_killable); }
    ~KillableRuns() override
    {
        m_engine.reset();
        SetRegistryApi(&m_registry);
    }

    // One run that dies at the kill point (a run that ends before it is an
    // error of the test's), and the next start: the profile as the registry
    // holds it.
    void RunKilledAt(const killed::KillPoint& point, CSyncWindow* window = nullptr)
    {
        killed::CKillingFactory factory(qbsim::ProcessorFactory(), point, m_killable);
        killed::CKillableHttpFactory http(qbsim::HttpRequestFactory(), m_killable);
        CSyncEngine& engine = MakeEngine(window);
        engine.SetTransports(&factory, &http);
        RunAndStamp(engine);
        m_engine.reset();
        const bool killed = factory.Killed();
        m_killable.Revive();
        ASSERT_TRUE(killed) << "the run never came to " << point.element << " of " << point.holds;
        ASSERT_EQ(kRegOk, m_profile.Reload());
    }

    // One run that dies where a store reply breaks (the store fault the
    // test set), and the next start.
    void RunKilledAtBrokenStoreReply(CSyncWindow* window = nullptr)
    {
        killed::CKillingFactory factory(qbsim::ProcessorFactory(), killed::KillPoint{}, m_killable);
        killed::CKillableHttpFactory http(qbsim::HttpRequestFactory(), m_killable, true);
        CSyncEngine& engine = MakeEngine(window);
        engine.SetTransports(&factory, &http);
        RunAndStamp(engine);
        m_engine.reset();
        const bool killed = factory.Killed();
        m_killable.Revive();
        ASSERT_TRUE(killed) << "no store reply broke";
        ASSERT_EQ(kRegOk, m_profile.Reload());
    }

    killed::CKillableRegistry m_killable;
};
