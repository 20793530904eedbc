// The qbXML request processor reached through COM. Both of its interfaces
// are dual, so every operation is called through IDispatch by name; no
// type library or header of the processor is needed.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <memory>
#include <vector>

#include "quickbooks/QBRequestProcessor.h"

namespace {

// The newer and older processor classes, each with the interface to ask it for; Create picks one
// pair by QBProcessorKind.
const CLSID kNewerClass = {0x45F5708E, 0x3B43, 0x4FA8, {0xBE, 0x7E, 0xA5, 0xF1, 0x84, 0x92, 0x14, 0xCB}};
const IID kNewerInterface = {0x3B635BF7, 0x6DA9, 0x46C8, {0xA1, 0xF6, 0xF0, 0xC9, 0x3F, 0x10, 0xD5, 0x2F}};
const CLSID kOlderClass = {0x2D0E74B6, 0x021A, 0x11D5, {0x90, 0x54, 0x00, 0x50, 0x8B, 0xF7, 0x0A, 0x94}};
const IID kOlderInterface = {0xAC48EB1D, 0xE953, 0x446B, {0xA6, 0x3C, 0x77, 0xE7, 0x86, 0x2D, 0xE4, 0xB8}};

// In-process server, in-process handler, local server and remote server.
const DWORD kClassContext = 0x17;

// An 8-bit text of the ANSI code page as a BSTR; null stays null.
BSTR ToBstr(const char* text)
{
    if (text == nullptr)
        return nullptr;
    // With -1 as the length, the count includes the terminating NUL, so the BSTR is allocated one
    // character shorter. An empty text (count 1) or a failed count (0) gives an empty BSTR and
    // skips the second conversion.
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, length > 0 ? length - 1 : 0);
    if (result != nullptr && length > 1)
        MultiByteToWideChar(CP_ACP, 0, text, -1, result, length);
    return result;
}

std::string FromBstr(BSTR text)
{
    if (text == nullptr)
        return std::string();
    // The counted length is used instead of the terminator, so the std::string gets no trailing
    // NUL of its own.
    int wideLength = static_cast<int>(SysStringLen(text));
    int length = WideCharToMultiByte(CP_ACP, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text, wideLength, &result[0], length, nullptr, nullptr);
    return result;
}

// Owns one BSTR for the span of a call. The VARIANTs made from it only borrow it and are never
// cleared, so the string is freed once, here.
struct BstrArgument {
    explicit BstrArgument(const char* text) : value(ToBstr(text)) {}
    ~BstrArgument() { SysFreeString(value); }
    BSTR value;
};

class CComRequestProcessor : public CQBRequestProcessor {
public:
    explicit CComRequestProcessor(IDispatch* dispatch) : m_dispatch(dispatch) {}
    ~CComRequestProcessor() override { m_dispatch->Release(); }

    QBResultCode OpenConnection(const char* appId, const char* appName) override
    {
        // These arguments outlive Call, which keeps the borrowed strings valid through Invoke;
        // they are freed when the method returns.
        BstrArgument id(appId), name(appName);
        VARIANT args[2];
        args[0] = BstrVariant(name.value);  // IDispatch takes arguments last first
        args[1] = BstrVariant(id.value);
        return Call(L"OpenConnection", args, 2, nullptr);
    }

    QBResultCode BeginSession(const char* companyFile, int openMode, std::string& ticket) override
    {
        BstrArgument file(companyFile);
        VARIANT args[2];
        // openMode goes as a 4-byte integer; it is the last parameter and therefore args[0].
        VariantInit(&args[0]);
        args[0].vt = VT_I4;
        args[0].lVal = openMode;
        args[1] = BstrVariant(file.value);
        // The session ticket is the method's return value, converted to ANSI text.
        return Call(L"BeginSession", args, 2, &ticket);
    }

    QBResultCode ProcessRequest(const char* ticket, const char* request, std::string& response) override
    {
        BstrArgument t(ticket), r(request);
        VARIANT args[2];
        args[0] = BstrVariant(r.value);
        args[1] = BstrVariant(t.value);
        return Call(L"ProcessRequest", args, 2, &response);
    }

    QBResultCode EndSession(const char* ticket) override
    {
        BstrArgument t(ticket);
        VARIANT args[1];
        args[0] = BstrVariant(t.value);
        return Call(L"EndSession", args, 1, nullptr);
    }

    QBResultCode CloseConnection() override { return Call(L"CloseConnection", nullptr, 0, nullptr); }

    QBResultCode ProcessSubscription(const char* request, std::string& response) override
    {
        BstrArgument r(request);
        VARIANT args[1];
        args[0] = BstrVariant(r.value);
        return Call(L"ProcessSubscription", args, 1, &response);
    }

private:
    static VARIANT BstrVariant(BSTR value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = value;  // still owned by its BstrArgument
        return v;
    }

    // Calls a method by name. A failure's code is what Invoke returns or,
    // for an exception, the code the exception carries.
    QBResultCode Call(const wchar_t* method, VARIANT* args, UINT count, std::string* result)
    {
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(method);
        // The method's id is looked up by name on each call. A failed lookup returns its HRESULT
        // as the result code, and Invoke is never reached.
        HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        // Positional arguments only; none are named.
        DISPPARAMS params = {args, nullptr, count, 0};
        VARIANT returned;
        VariantInit(&returned);
        EXCEPINFO exception;
        ZeroMemory(&exception, sizeof(exception));
        UINT badArgument = 0;
        hr = m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &returned, &exception, &badArgument);
        // For DISP_E_EXCEPTION the processor's own code replaces the generic one: scode if it is
        // set, otherwise wCode as an interface-facility error, otherwise DISP_E_EXCEPTION stays.
        // The deferred fill-in runs first because the fields may be empty until it does.
        if (hr == DISP_E_EXCEPTION) {
            if (exception.pfnDeferredFillIn != nullptr)
                exception.pfnDeferredFillIn(&exception);
            if (exception.scode != 0)
                hr = exception.scode;
            else if (exception.wCode != 0)
                hr = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, exception.wCode);
        }
        // These run on every path. The structure was zeroed, so fields Invoke never filled are
        // null, which SysFreeString ignores.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        if (SUCCEEDED(hr) && result != nullptr) {
            if (returned.vt == VT_BSTR) {
                *result = FromBstr(returned.bstrVal);
            } else {
                VARIANT text;
                VariantInit(&text);
                // A returned value that is not a string (an integer, say) is converted to text.
                // One that cannot be converted leaves the output empty while the call still
                // succeeds.
                if (SUCCEEDED(VariantChangeType(&text, &returned, 0, VT_BSTR)))
                    *result = FromBstr(text.bstrVal);
                else
                    result->clear();
                VariantClear(&text);
            }
        }
        // This releases whatever the method returned, including a string already copied out.
        VariantClear(&returned);
        return hr;
    }

    IDispatch* m_dispatch;
};

// The description carried by the thread's COM error object, or empty when there is none.
// GetErrorInfo hands over the object and clears it, so a second call finds nothing.
std::string CurrentErrorDescription()
{
    IErrorInfo* info = nullptr;
    std::string text;
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)))
            text = FromBstr(description);
        SysFreeString(description);
        info->Release();
    }
    return text;
}

class CComProcessorFactory : public CQBProcessorFactory {
public:
    CQBRequestProcessor* Create(QBProcessorKind kind, std::string* errorDescription) override
    {
        const CLSID& classId = kind == QB_PROCESSOR_NEWER ? kNewerClass : kOlderClass;
        const IID& interfaceId = kind == QB_PROCESSOR_NEWER ? kNewerInterface : kOlderInterface;
        IUnknown* unknown = nullptr;
        // IUnknown is asked for first so that OleRun can put the object into its running state.
        // Only after that is the specific interface queried.
        HRESULT hr = CoCreateInstance(classId, nullptr, kClassContext, IID_IUnknown, reinterpret_cast<void**>(&unknown));
        void* dispatch = nullptr;
        if (SUCCEEDED(hr))
            hr = OleRun(unknown);
        if (SUCCEEDED(hr))
            hr = unknown->QueryInterface(interfaceId, &dispatch);
        // The IUnknown reference is dropped on every path; on success the queried interface holds
        // its own reference.
        if (unknown != nullptr)
            unknown->Release();
        // A failure at any of the three steps, or a null interface, returns null and fills in the
        // COM error text when it is asked for.
        if (FAILED(hr) || dispatch == nullptr) {
            if (errorDescription != nullptr)
                *errorDescription = CurrentErrorDescription();
            return nullptr;
        }
        // A dual interface begins with IDispatch's methods.
        return new CComRequestProcessor(static_cast<IDispatch*>(dispatch));
    }
};

}  // namespace

// Returns the same function-local factory on every call; it is built on the first.
CQBProcessorFactory* DefaultQBProcessorFactory()
{
    static CComProcessorFactory factory;
    return &factory;
}
