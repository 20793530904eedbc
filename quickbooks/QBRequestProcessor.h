// The seam between the QuickBooks session and QuickBooks' qbXML request
// processor, a COM server outside the system. The Windows build reaches the
// real one through IDispatch by method name; tests put a scripted one in
// its place. Texts cross the seam as 8-bit (ANSI) texts; results are COM
// failure codes (HRESULTs), 0 for success.
#pragma once

#include <cstdint>
#include <string>

typedef int32_t QBResultCode;

const QBResultCode QB_S_OK = 0;
const QBResultCode QB_E_POINTER = static_cast<QBResultCode>(0x80004003u);

inline bool QBFailed(QBResultCode code) { return code < 0; }

// One loaded processor, holding one interface. Null texts are passed on as
// "no string", which the processor tells apart from an empty one.
class CQBRequestProcessor {
public:
    virtual ~CQBRequestProcessor() {}
    virtual QBResultCode OpenConnection(const char* appId, const char* appName) = 0;
    virtual QBResultCode BeginSession(const char* companyFile, int openMode, std::string& ticket) = 0;
    virtual QBResultCode ProcessRequest(const char* ticket, const char* request, std::string& response) = 0;
    virtual QBResultCode EndSession(const char* ticket) = 0;
    virtual QBResultCode CloseConnection() = 0;
    // Only the newer interface has the subscription call.
    virtual QBResultCode ProcessSubscription(const char* request, std::string& response) = 0;
};

enum QBProcessorKind {
    QB_PROCESSOR_NEWER,  // the version-2 class and interface
    QB_PROCESSOR_OLDER,
};

class CQBProcessorFactory {
public:
    virtual ~CQBProcessorFactory() {}
    // Creates, runs and asks for the interface of the given kind. On failure
    // returns null with *errorDescription set to the calling thread's COM
    // error description, or empty when there is none.
    virtual CQBRequestProcessor* Create(QBProcessorKind kind, std::string* errorDescription) = 0;
};

// The factory that sessions use unless a test gives them another: COM in
// the Windows build. The native build has none and returns null.
CQBProcessorFactory* DefaultQBProcessorFactory();
