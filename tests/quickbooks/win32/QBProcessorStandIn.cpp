/*
 * Implements CQBProcessorStandIn with two COM classes: a class factory for each processor kind,
 * registered in the constructor and revoked in the destructor, and an IDispatch object that the
 * factory creates. A client resolves a method name through GetIDsOfNames and then calls Invoke.
 * Invoke journals the call with its arguments as 8-bit text, applies any scripted failure, and
 * otherwise answers from the owner's ticket, its scripted responses or its subscription response.
 * Each object reports its construction and destruction to the owner, which lets tests count live
 * objects.
 */
#include "QBProcessorStandIn.h"

#include <oleauto.h>

#include <cstring>

namespace {

// The class ids the two factories are registered under, and the interface ids every object answers
// to.
const CLSID kNewerClass = {0x45F5708E, 0x3B43, 0x4FA8, {0xBE, 0x7E, 0xA5, 0xF1, 0x84, 0x92, 0x14, 0xCB}};
const IID kNewerInterface = {0x3B635BF7, 0x6DA9, 0x46C8, {0xA1, 0xF6, 0xF0, 0xC9, 0x3F, 0x10, 0xD5, 0x2F}};
const CLSID kOlderClass = {0x2D0E74B6, 0x021A, 0x11D5, {0x90, 0x54, 0x00, 0x50, 0x8B, 0xF7, 0x0A, 0x94}};
const IID kOlderInterface = {0xAC48EB1D, 0xE953, 0x446B, {0xA6, 0x3C, 0x77, 0xE7, 0x86, 0x2D, 0xE4, 0xB8}};

// Dispatch ids start at 1. GetIDsOfNames hands them out and Invoke matches on them.
enum MethodId {
    ID_OPEN_CONNECTION = 1,
    ID_BEGIN_SESSION,
    ID_PROCESS_REQUEST,
    ID_END_SESSION,
    ID_CLOSE_CONNECTION,
    ID_PROCESS_SUBSCRIPTION,
};

// Each method's wide name is used for name lookup, its narrow text for the journal and the failure
// map, and newerOnly hides it from objects of the older kind.
struct MethodName {
    const wchar_t* name;
    const char* text;
    MethodId id;
    bool newerOnly;
};

const MethodName kMethods[] = {
    {L"OpenConnection", "OpenConnection", ID_OPEN_CONNECTION, false},
    {L"BeginSession", "BeginSession", ID_BEGIN_SESSION, false},
    {L"ProcessRequest", "ProcessRequest", ID_PROCESS_REQUEST, false},
    {L"EndSession", "EndSession", ID_END_SESSION, false},
    {L"CloseConnection", "CloseConnection", ID_CLOSE_CONNECTION, false},
    {L"ProcessSubscription", "ProcessSubscription", ID_PROCESS_SUBSCRIPTION, true},
};

// Turns one argument into journal text. VT_I4 becomes decimal text, so 2 gives "2". A BSTR is
// converted through the ANSI code page, a null BSTR gives "<null>", and any other type gives "<vt
// N>". The length comes from SysStringLen, so an empty BSTR gives "".
std::string Narrow(const VARIANT& v)
{
    if (v.vt == VT_I4)
        return std::to_string(v.lVal);
    if (v.vt != VT_BSTR)
        return "<vt " + std::to_string(v.vt) + ">";
    if (v.bstrVal == nullptr)
        return "<null>";
    int wideLength = static_cast<int>(SysStringLen(v.bstrVal));
    // The first call measures the converted length and the second converts. A length of zero skips
    // the second call and leaves the text empty.
    int length = WideCharToMultiByte(CP_ACP, 0, v.bstrVal, wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(length, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, v.bstrVal, wideLength, &text[0], length, nullptr, nullptr);
    return text;
}

BSTR Wide(const std::string& text)
{
    // Converts ANSI bytes to a new BSTR that the caller owns. Empty text gives a zero-length BSTR,
    // not a null one, which is how "" reaches the journal as "".
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, length);
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result, length);
    return result;
}

class CStandInObject : public IDispatch {
public:
    // The count starts at 1 for the creator. Construction and destruction move the owner's
    // live-object count, which is what LiveObjects reports.
    CStandInObject(CQBProcessorStandIn* owner, bool newer) : m_refs(1), m_owner(owner), m_newer(newer) { owner->ObjectCreated(); }
    virtual ~CStandInObject() { m_owner->ObjectDestroyed(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        // Both interface ids are answered, whichever class made the object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kNewerInterface) ||
            IsEqualIID(riid, kOlderInterface)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Deletion at zero runs the destructor, which lowers the owner's live count.
        ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        // Only single-name lookups are answered, so named arguments cannot be resolved.
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        for (const auto& m : kMethods) {
            // Matches names case-insensitively. An older-kind object skips ProcessSubscription, so
            // that name ends in DISP_E_UNKNOWNNAME.
            if (_wcsicmp(names[0], m.name) == 0 && (m_newer || !m.newerOnly)) {
                ids[0] = m.id;
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT*) override
    {
        const MethodName* method = nullptr;
        // Finds the method by dispatch id. Calls without DISPATCH_METHOD, such as property gets,
        // are refused.
        for (const auto& m : kMethods) {
            if (m.id == id)
                method = &m;
        }
        if (method == nullptr || !(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;

        StandInCall call;
        call.method = method->text;
        // For BeginSession(path, 2), rgvarg[0] is 2 and rgvarg[1] is the path, so counting down
        // puts the path first.
        for (UINT i = params->cArgs; i > 0; --i)  // arguments arrive last first
            call.arguments.push_back(Narrow(params->rgvarg[i - 1]));
        // The call is journaled before the failure check, so failed calls appear in the journal
        // too.
        m_owner->Record(call);

        if (const CQBProcessorStandIn::Failure* failure = m_owner->FailureOf(method->text)) {
            // A return-code failure comes straight back from Invoke. An exception failure puts the
            // code in the EXCEPINFO scode field and returns DISP_E_EXCEPTION, so the caller must
            // read the code from there.
            if (!failure->asException)
                return failure->code;
            if (exception != nullptr) {
                ZeroMemory(exception, sizeof(*exception));
                exception->scode = failure->code;
                exception->bstrDescription = SysAllocString(L"stand-in failure");
            }
            return DISP_E_EXCEPTION;
        }

        std::string answer;
        bool returnsText = true;
        // Only these three methods return text. The other methods leave the result as VT_EMPTY
        // after VariantInit.
        switch (id) {
        case ID_BEGIN_SESSION: answer = m_owner->Ticket(); break;
        // The request is the second argument. A call with any other number of arguments is
        // answered as if the request were empty.
        case ID_PROCESS_REQUEST: answer = m_owner->Respond(call.arguments.size() == 2 ? call.arguments[1] : ""); break;
        case ID_PROCESS_SUBSCRIPTION: answer = m_owner->SubscriptionResponse(); break;
        default: returnsText = false; break;
        }
        if (result != nullptr) {
            VariantInit(result);
            if (returnsText) {
                result->vt = VT_BSTR;
                result->bstrVal = Wide(answer);
            }
        }
        return S_OK;
    }

private:
    ULONG m_refs;
    CQBProcessorStandIn* m_owner;
    bool m_newer;
};

class CStandInFactory : public IClassFactory {
public:
    CStandInFactory(CQBProcessorStandIn* owner, QBProcessorKind kind) : m_refs(1), m_owner(owner), m_kind(kind) {}
    virtual ~CStandInFactory() {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        *out = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        // A scripted creation failure sets the thread's COM error information to the description
        // and returns E_FAIL, so the caller can read the text through GetErrorInfo.
        if (const std::string* description = m_owner->CreationFailure(m_kind)) {
            ICreateErrorInfo* create = nullptr;
            if (SUCCEEDED(CreateErrorInfo(&create))) {
                BSTR text = Wide(*description);
                create->SetDescription(text);
                SysFreeString(text);
                IErrorInfo* info = nullptr;
                if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                    SetErrorInfo(0, info);
                    info->Release();
                }
                create->Release();
            }
            return E_FAIL;
        }
        // The new object starts with one reference. QueryInterface adds one on success, and the
        // Release below drops the creator's reference. The caller is then the only owner, or, if
        // QueryInterface failed, the object is deleted at once.
        CStandInObject* object = new CStandInObject(m_owner, m_kind == QB_PROCESSOR_NEWER);
        HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    // Does nothing; server lifetime is not tracked.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ULONG m_refs;
    CQBProcessorStandIn* m_owner;
    QBProcessorKind m_kind;
};

}  // namespace

CQBProcessorStandIn::CQBProcessorStandIn() : m_ticket("{stand-in-ticket}"), m_liveObjects(0)
{
    // Index 0 is the newer kind and index 1 the older kind. REGCLS_MULTIPLEUSE lets every creation
    // go through the same registered factory.
    const CLSID* classes[2] = {&kNewerClass, &kOlderClass};
    for (int i = 0; i < 2; ++i) {
        m_factories[i] = new CStandInFactory(this, i == 0 ? QB_PROCESSOR_NEWER : QB_PROCESSOR_OLDER);
        // The cookie is zeroed first, so the destructor revokes only registrations that produced a
        // cookie.
        m_cookies[i] = 0;
        CoRegisterClassObject(*classes[i], m_factories[i], CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                              &m_cookies[i]);
    }
}

CQBProcessorStandIn::~CQBProcessorStandIn()
{
    for (int i = 0; i < 2; ++i) {
        if (m_cookies[i] != 0)
            CoRevokeClassObject(m_cookies[i]);
        // Drops the reference that the constructor's new created.
        m_factories[i]->Release();
    }
}

void CQBProcessorStandIn::SetResponse(const std::string& requestElement, const std::string& response)
{
    // Setting the same element again replaces the earlier response.
    m_responses[requestElement] = response;
}

void CQBProcessorStandIn::FailCall(const std::string& method, HRESULT code, bool asException)
{
    // A later call for the same method replaces the earlier failure, and the failure applies to
    // every later call of that method.
    m_failures[method] = Failure{code, asException};
}

void CQBProcessorStandIn::FailCreation(QBProcessorKind kind, const std::string& description)
{
    // Failures are keyed by kind, so each kind fails or succeeds on its own.
    m_creationFailures[kind] = description;
}

const CQBProcessorStandIn::Failure* CQBProcessorStandIn::FailureOf(const std::string& method) const
{
    // Returns null when no failure is scripted, and Invoke then answers normally.
    auto it = m_failures.find(method);
    return it == m_failures.end() ? nullptr : &it->second;
}

const std::string* CQBProcessorStandIn::CreationFailure(QBProcessorKind kind) const
{
    auto it = m_creationFailures.find(kind);
    return it == m_creationFailures.end() ? nullptr : &it->second;
}

std::vector<std::string> CQBProcessorStandIn::Methods() const
{
    std::vector<std::string> names;
    for (const auto& call : m_journal)
        names.push_back(call.method);
    return names;
}

std::string CQBProcessorStandIn::FirstRequestElement(const std::string& request)
{
    // Takes the name after each '<' up to whitespace, '/' or '>' and returns the first name longer
    // than 2 that ends in "Rq" and is not the envelope "QBXMLMsgsRq". For
    // "<QBXMLMsgsRq><HostQueryRq/>" that is "HostQueryRq". A closing tag yields an empty name and
    // is passed over. If no such name is found, the result is empty.
    for (size_t at = request.find('<'); at != std::string::npos; at = request.find('<', at + 1)) {
        size_t end = request.find_first_of(" \t\r\n/>", at + 1);
        if (end == std::string::npos)
            break;
        std::string name = request.substr(at + 1, end - at - 1);
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "Rq") == 0 && name != "QBXMLMsgsRq")
            return name;
    }
    return std::string();
}

std::string CQBProcessorStandIn::Respond(const std::string& request) const
{
    // A scripted response is returned as stored. Otherwise the reply is named after the request,
    // so "HostQueryRq" becomes "HostQueryRs", and a request with no request element gets
    // "UnknownRs".
    std::string element = FirstRequestElement(request);
    auto it = m_responses.find(element);
    if (it != m_responses.end())
        return it->second;
    std::string rs = element.empty() ? std::string("UnknownRs") : element.substr(0, element.size() - 2) + "Rs";
    return "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n<" + rs +
           " statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\" />\n</QBXMLMsgsRs>\n</QBXML>\n";
}
