// qbproxy: an in-process COM server that stands where QuickBooks' qbXML
// request processor is registered, under both of its class ids, and hands
// every call to the company simulator tools/qbsim over loopback (one TCP
// connection per call, one line of JSON each way). The programs under test
// load it exactly as they load the real processor; nothing in them knows.
//
// It answers IUnknown, IDispatch and the processor's two dual interfaces by
// method name, and gives back what the real processor gives: a result text,
// or a failing HRESULT either inside DISP_E_EXCEPTION (the code in
// EXCEPINFO.scode, as the real one reports its errors) or as Invoke's own
// result, whichever the simulator chose. A failed creation sets the thread's
// COM error information first.
//
// The simulator's address comes from the environment variable QBSIM_ADDRESS
// ("127.0.0.1:PORT") or, when that is unset, from the value Address of
// HKCU\Software\Tandrel Simulators\qbsim (local servers started by COM do
// not inherit a test's environment). QBSIM_ADDRESS=none, an empty one, or
// neither being set make the class behave as if QuickBooks were not
// installed: REGDB_E_CLASSNOTREG without error information.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "tools/qbproxy/QBSimWire.h"

namespace {

using qbsimwire::Answer;
using qbsimwire::Argument;

// The two class ids DllGetClassObject answers and the dual interface each class's objects also
// answer to; a processor made by one class never answers to the other class's interface.
const CLSID kNewerClass = {0x45F5708E, 0x3B43, 0x4FA8, {0xBE, 0x7E, 0xA5, 0xF1, 0x84, 0x92, 0x14, 0xCB}};
const IID kNewerInterface = {0x3B635BF7, 0x6DA9, 0x46C8, {0xA1, 0xF6, 0xF0, 0xC9, 0x3F, 0x10, 0xD5, 0x2F}};
const CLSID kOlderClass = {0x2D0E74B6, 0x021A, 0x11D5, {0x90, 0x54, 0x00, 0x50, 0x8B, 0xF7, 0x0A, 0x94}};
const IID kOlderInterface = {0xAC48EB1D, 0xE953, 0x446B, {0xA6, 0x3C, 0x77, 0xE7, 0x86, 0x2D, 0xE4, 0xB8}};

// HKEY_CLASSES_ROOT paths of the two classes; DllRegisterServer writes them, DllUnregisterServer
// deletes them with everything beneath.
const wchar_t kNewerClassKey[] = L"CLSID\\{45F5708E-3B43-4FA8-BE7E-A5F1849214CB}";
const wchar_t kOlderClassKey[] = L"CLSID\\{2D0E74B6-021A-11D5-9054-00508BF70A94}";
// HKEY_CURRENT_USER key read by FindAddress when QBSIM_ADDRESS is not set at all.
const wchar_t kAddressKey[] = L"Software\\Tandrel Simulators\\qbsim";
// Error source used by SetComError when the simulator's answer names none.
const wchar_t kSource[] = L"qbproxy";

// Set once in DllMain; DllRegisterServer needs it to find this DLL's own path.
HINSTANCE g_module = nullptr;
// Live CProcessor count, raised in its constructor and lowered in its final Release; together with
// g_locks it decides DllCanUnloadNow.
LONG g_objects = 0;
LONG g_locks = 0;

// ---- texts ----------------------------------------------------------------

std::string Utf8(const wchar_t* text, int length)
{
    // A null pointer or a length of zero or less gives an empty string without calling the
    // converter. Length is in wide characters and counts no terminator, so the result carries no
    // trailing NUL.
    if (text == nullptr || length <= 0)
        return std::string();
    // First call only measures the UTF-8 size; the second fills a string of exactly that size.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
    return out;
}

// Inverse of Utf8; an empty input, or bytes the converter reports zero characters for, gives an
// empty string.
std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(size > 0 ? size : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return out;
}

// Even an empty text yields a real zero-length BSTR rather than a null one.
BSTR NewBstr(const std::string& utf8)
{
    std::wstring wide = Wide(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Sets the calling thread's COM error information (what GetErrorInfo reads).
void SetComError(const std::string& description, const std::string& source)
{
    // Without a creatable error object, nothing is set and the failing HRESULT still reaches the
    // caller.
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)) || create == nullptr)
        return;
    // An empty source falls back to kSource.
    std::wstring d = Wide(description), s = Wide(source.empty() ? Utf8(kSource, lstrlenW(kSource)) : source);
    create->SetGUID(GUID_NULL);
    create->SetDescription(const_cast<LPOLESTR>(d.c_str()));
    create->SetSource(const_cast<LPOLESTR>(s.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info != nullptr) {
        // Replaces whatever error information the thread held; the thread now holds its own
        // reference, so ours is released.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

// ---- where qbsim is -------------------------------------------------------

// The configured address, or false when no company is configured.
bool FindAddress(std::string& address)
{
    // Holds either the environment value or the registry value; 512 wide characters includes the
    // terminator.
    wchar_t buffer[512];
    // Cleared first so that a zero length with no error afterwards can be told apart from a
    // missing variable.
    SetLastError(0);
    DWORD length = GetEnvironmentVariableW(L"QBSIM_ADDRESS", buffer, sizeof buffer / sizeof buffer[0]);
    // A value that fits is taken as is, even if malformed; SplitAddress in Exchange rejects it
    // later. "none" in any letter case means no company, though address is still filled.
    if (length > 0 && length < sizeof buffer / sizeof buffer[0]) {
        address = Utf8(buffer, static_cast<int>(length));
        return lstrcmpiW(buffer, L"none") != 0;
    }
    // Set but empty; only ERROR_ENVVAR_NOT_FOUND falls through to the registry.
    if (length == 0 && GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        return false;  // set but empty: no company

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddressKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof buffer - sizeof buffer[0];
    LONG status = RegQueryValueExW(key, L"Address", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // Only a plain REG_SZ counts; REG_EXPAND_SZ or a missing value means no company.
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // size is in bytes; dividing by the character size gives the index just past the data.
    buffer[size / sizeof buffer[0]] = L'\0';
    address = Utf8(buffer, lstrlenW(buffer));
    return !address.empty();
}

// ---- one call over loopback -----------------------------------------------

struct Socket {
    // Owns one socket and closes it on every return path of Exchange.
    SOCKET s = INVALID_SOCKET;
    ~Socket()
    {
        if (s != INVALID_SOCKET)
            closesocket(s);
    }
};

// Turns the thread's last Winsock error into both a message and an HRESULT; for example a refused
// connection, 10061 (0x274D), gives 0x8007274D, while a zero code gives E_FAIL.
HRESULT SocketFailure(const std::string& what, const std::string& address, std::string& error)
{
    int code = WSAGetLastError();
    error = "qbsim at " + address + ": " + what + " failed (Winsock error " + std::to_string(code) + ")";
    return code != 0 ? HRESULT_FROM_WIN32(code) : E_FAIL;
}

// Sends the line and reads one line back (without its newline).
HRESULT Exchange(const std::string& address, const std::string& line, std::string& reply, std::string& error)
{
    // Winsock is started once, on the first call, and never cleaned up.
    static bool started = false;
    if (!started) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            error = "WSAStartup failed";
            return E_FAIL;
        }
        started = true;
    }
    std::string host;
    int port = 0;
    // A malformed address fails here, before any look-up, with E_INVALIDARG.
    if (!qbsimwire::SplitAddress(address, host, port)) {
        error = "qbsim address \"" + address + "\" is not host:port";
        return E_INVALIDARG;
    }
    addrinfo hints = {};
    // IPv4 only; only the first address found is tried.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr)
        return SocketFailure("host look-up", address, error);
    Socket sock;
    sock.s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (sock.s == INVALID_SOCKET) {
        freeaddrinfo(found);
        return SocketFailure("socket", address, error);
    }
    int connected = connect(sock.s, found->ai_addr, static_cast<int>(found->ai_addrlen));
    // Freed before the connect result is checked, so no return path leaks it.
    freeaddrinfo(found);
    if (connected != 0)
        return SocketFailure("connect", address, error);
    size_t sent = 0;
    // send may take fewer bytes than offered; the loop resends the rest until the whole line is
    // gone.
    while (sent < line.size()) {
        int n = send(sock.s, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n <= 0)
            return SocketFailure("send", address, error);
        sent += static_cast<size_t>(n);
    }
    reply.clear();
    char buffer[16384];
    for (;;) {
        int n = recv(sock.s, buffer, sizeof buffer, 0);
        if (n < 0)
            return SocketFailure("recv", address, error);
        // Peer closed: whatever arrived without a newline is handled after the loop.
        if (n == 0)
            break;
        // Only the new bytes: a long answer arrives in thousands of pieces.
        const size_t from = reply.size();
        reply.append(buffer, static_cast<size_t>(n));
        size_t end = reply.find('\n', from);
        if (end != std::string::npos) {
            // Cuts at the first newline; any bytes after it are discarded with the connection.
            reply.resize(end);
            return S_OK;
        }
    }
    // Closed before any byte arrived: reported as a reset connection.
    if (reply.empty()) {
        error = "qbsim at " + address + " closed the connection without an answer";
        return HRESULT_FROM_WIN32(WSAECONNRESET);
    }
    return S_OK;  // a last line without its newline
}

// Exchange plus parsing: a failure of either is an answer with ok false.
Answer Call(const std::string& address, const std::string& line)
{
    std::string reply, error;
    // Every transport or parse failure becomes an answer with ok false, mode "exception" and
    // source "qbproxy", so callers handle one shape of failure.
    HRESULT hr = Exchange(address, line, reply, error);
    Answer answer;
    if (SUCCEEDED(hr)) {
        answer = qbsimwire::ParseAnswer(reply);
        if (answer.valid)
            return answer;
        // The reply arrived but did not parse; up to 200 of its characters go into the
        // description.
        hr = E_FAIL;
        error = "qbsim's answer is not an answer: " + reply.substr(0, 200);
    }
    answer = Answer();
    answer.valid = true;
    answer.ok = false;
    answer.hresult = static_cast<uint32_t>(hr);
    answer.mode = "exception";
    answer.description = error;
    answer.source = "qbproxy";
    return answer;
}

// ---- the processor object -------------------------------------------------

enum Method { OPEN_CONNECTION = 1, BEGIN_SESSION, PROCESS_REQUEST, END_SESSION, CLOSE_CONNECTION, PROCESS_SUBSCRIPTION };

// One row per callable method: name for GetIDsOfNames, id as its DISPID, op as the name sent to
// qbsim, parameters whose length is the argument count Invoke demands, and newerOnly hiding the
// row from objects of the older class.
struct MethodInfo {
    const wchar_t* name;
    DISPID id;
    const char* op;
    const char* parameters;  // 's' a text, 'i' an integer
    bool newerOnly;
};

// Ids come from Method, so OpenConnection is 1 and ProcessSubscription 6.
const MethodInfo kMethods[] = {
    {L"OpenConnection", OPEN_CONNECTION, "OpenConnection", "ss", false},
    {L"BeginSession", BEGIN_SESSION, "BeginSession", "si", false},
    {L"ProcessRequest", PROCESS_REQUEST, "ProcessRequest", "ss", false},
    {L"EndSession", END_SESSION, "EndSession", "s", false},
    {L"CloseConnection", CLOSE_CONNECTION, "CloseConnection", "", false},
    {L"ProcessSubscription", PROCESS_SUBSCRIPTION, "ProcessSubscription", "s", true},
};

class CProcessor final : public IDispatch {
public:
    // Starts with one reference, owned by the creator; CreateInstance drops it after
    // QueryInterface.
    CProcessor(bool newer, long object, const std::string& address)
        : m_refs(1), m_newer(newer), m_object(object), m_address(address)
    {
        InterlockedIncrement(&g_objects);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // IUnknown and IDispatch share one pointer, the object's only vtable.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, m_newer ? kNewerInterface : kOlderInterface)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // At zero, qbsim is told to forget m_object before the object is deleted; its answer is
        // ignored.
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) {
            // qbsim forgets the object; a simulator that is gone already does not matter.
            Call(m_address, qbsimwire::CallLine("Release", m_object, m_newer, {}));
            InterlockedDecrement(&g_objects);
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // No type information is offered, so callers reach the methods only by name through
    // GetIDsOfNames and Invoke.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info != nullptr)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (names == nullptr || ids == nullptr)
            return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            // Only names[0], the method name, is looked up; any further names are parameter names,
            // which are unsupported. For {"ProcessRequest", "ticket"} ids become {3,
            // DISPID_UNKNOWN} and the result is DISP_E_UNKNOWNNAME.
            const MethodInfo* method = i == 0 ? FindByName(names[0]) : nullptr;
            ids[i] = method != nullptr ? method->id : DISPID_UNKNOWN;
            if (method == nullptr)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* badArgument) override
    {
        if (!IsEqualIID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        const MethodInfo* method = FindById(id);
        // A call as a method or as a property get is accepted; a put alone is not.
        if (method == nullptr || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
            return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr)
            return E_POINTER;
        if (params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        // BeginSession's "si" means exactly two arguments, a text then an integer.
        const UINT expected = static_cast<UINT>(lstrlenA(method->parameters));
        if (params->cArgs != expected)
            return DISP_E_BADPARAMCOUNT;

        std::vector<Argument> args;
        for (UINT i = 0; i < expected; ++i) {
            // Arguments arrive last first.
            VARIANT* v = &params->rgvarg[expected - 1 - i];
            Argument a = Argument::None();
            if (!ReadArgument(v, method->parameters[i] == 'i', a)) {
                if (badArgument != nullptr)
                    *badArgument = expected - 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
            args.push_back(a);
        }

        // Each call opens its own connection to qbsim and names this object by m_object and class
        // flavor.
        Answer answer = Call(m_address, qbsimwire::CallLine(method->op, m_object, m_newer, args));
        if (!answer.ok) {
            HRESULT code = static_cast<HRESULT>(answer.hresult);
            if (!FAILED(code))
                code = E_FAIL;  // a failure must not read as success
            // Mode "return" hands the code back as Invoke's own result; so does a caller that
            // passed no EXCEPINFO, since there is nowhere to put it.
            if (answer.mode == "return" || exception == nullptr)
                return code;
            ZeroMemory(exception, sizeof *exception);
            exception->scode = code;
            exception->bstrSource = NewBstr(answer.source);
            exception->bstrDescription = NewBstr(answer.description);
            return DISP_E_EXCEPTION;
        }
        if (result != nullptr) {
            VariantInit(result);
            // Any other result kind leaves the VARIANT VT_EMPTY from VariantInit.
            if (answer.resultKind == Answer::RESULT_TEXT) {
                result->vt = VT_BSTR;
                result->bstrVal = NewBstr(answer.resultText);
            } else if (answer.resultKind == Answer::RESULT_NUMBER) {
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(answer.resultNumber);
            }
        }
        return S_OK;
    }

private:
    // Private so only Release can delete the object.
    ~CProcessor() {}

    const MethodInfo* FindByName(const wchar_t* name) const
    {
        for (const MethodInfo& m : kMethods) {
            // Case-insensitive, as dispatch names are; an older-class object does not see
            // ProcessSubscription.
            if (name != nullptr && lstrcmpiW(name, m.name) == 0 && (m_newer || !m.newerOnly))
                return &m;
        }
        return nullptr;
    }
    const MethodInfo* FindById(DISPID id) const
    {
        for (const MethodInfo& m : kMethods) {
            if (m.id == id && (m_newer || !m.newerOnly))
                return &m;
        }
        return nullptr;
    }

    // A text (a null BSTR, empty, null or missing variant is "no string") or an integer.
    static bool ReadArgument(VARIANT* v, bool integer, Argument& out)
    {
        VARIANT* value = v;
        // A by-reference VARIANT is followed one level so a caller's variable is read as its
        // value.
        if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v) != nullptr)
            value = V_VARIANTREF(v);
        if (integer) {
            VARIANT number;
            VariantInit(&number);
            // Any type VariantChangeType can turn into a 32-bit integer is accepted, such as the
            // text "7"; anything else is a type mismatch.
            if (FAILED(VariantChangeType(&number, value, 0, VT_I4)))
                return false;
            out = Argument::Number(V_I4(&number));
            return true;
        }
        // VT_ERROR is how an omitted optional argument arrives, so it counts as no string.
        if (V_VT(value) == VT_EMPTY || V_VT(value) == VT_NULL || V_VT(value) == VT_ERROR) {
            out = Argument::None();
            return true;
        }
        BSTR text = nullptr;
        if (V_VT(value) == VT_BSTR)
            text = V_BSTR(value);
        else if (V_VT(value) == (VT_BYREF | VT_BSTR) && V_BSTRREF(value) != nullptr)
            text = *V_BSTRREF(value);
        else {
            VARIANT converted;
            VariantInit(&converted);
            // Other types go through VariantChangeType to text; an integer 42 becomes "42".
            if (FAILED(VariantChangeType(&converted, value, 0, VT_BSTR)))
                return false;
            out = Argument::Text(Utf8(V_BSTR(&converted), static_cast<int>(SysStringLen(V_BSTR(&converted)))));
            VariantClear(&converted);
            return true;
        }
        // A null BSTR means no string, but an empty non-null one is sent as an empty text.
        out = text == nullptr ? Argument::None() : Argument::Text(Utf8(text, static_cast<int>(SysStringLen(text))));
        return true;
    }

    LONG m_refs;
    bool m_newer;
    long m_object;
    std::string m_address;
};

// ---- the class objects ----------------------------------------------------

class CClassFactory : public IClassFactory {
public:
    // m_newer picks the class, passed to every processor this factory makes.
    explicit CClassFactory(bool newer) : m_newer(newer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The two class objects live as long as the DLL.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        std::string address;
        // The address is looked up afresh for each creation, so a change in the environment or
        // registry takes effect on the next one.
        if (!FindAddress(address)) {
            // Like a machine without QuickBooks: no error information.
            SetErrorInfo(0, nullptr);
            return REGDB_E_CLASSNOTREG;
        }
        // Object id 0 asks qbsim for a new object; the id it answers names that object in every
        // later call.
        Answer answer = Call(address, qbsimwire::CallLine("Create", 0, m_newer, {}));
        // A success without a numeric id is turned into an E_FAIL failure.
        if (answer.ok && answer.resultKind != Answer::RESULT_NUMBER) {
            answer.ok = false;
            answer.hresult = static_cast<uint32_t>(E_FAIL);
            answer.description = "qbsim answered Create without an object id";
        }
        if (!answer.ok) {
            HRESULT code = static_cast<HRESULT>(answer.hresult);
            // Failed creations leave error information on the thread, unlike the not-installed
            // case above.
            SetComError(answer.description, answer.source);
            return FAILED(code) ? code : E_FAIL;
        }
        CProcessor* processor = new CProcessor(m_newer, static_cast<long>(answer.resultNumber), address);
        HRESULT hr = processor->QueryInterface(riid, out);
        processor->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // Locks count only toward DllCanUnloadNow.
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }

private:
    bool m_newer;
};

// Living for the whole module, these back the non-counting AddRef and Release above.
CClassFactory g_newerFactory(true);
CClassFactory g_olderFactory(false);

// ---- registration ---------------------------------------------------------

HRESULT RegisterClass(const wchar_t* classKey, const wchar_t* title, const std::wstring& path)
{
    // The class key's default value is a title; its InprocServer32 subkey holds the DLL path and
    // the Apartment threading model.
    std::wstring serverKey = std::wstring(classKey) + L"\\InprocServer32";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, classKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(title),
                   static_cast<DWORD>((lstrlenW(title) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, serverKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    const wchar_t model[] = L"Apartment";
    LONG a = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    // sizeof model already includes the terminating NUL, as REG_SZ sizes must.
    LONG b = RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof model);
    RegCloseKey(key);
    return a == ERROR_SUCCESS && b == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // No per-thread work is done here, so thread notifications are turned off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // Each class id maps to its own factory; QueryInterface rejects anything but IUnknown and
    // IClassFactory.
    if (IsEqualCLSID(classId, kNewerClass))
        return g_newerFactory.QueryInterface(riid, out);
    if (IsEqualCLSID(classId, kOlderClass))
        return g_olderFactory.QueryInterface(riid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Unloading is allowed only with no live processor and no outstanding LockServer lock.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    // A length of MAX_PATH means the path was cut off, which would register a wrong file.
    DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return SELFREG_E_CLASS;
    // The older class is registered only if the newer one succeeded.
    HRESULT hr = RegisterClass(kNewerClassKey, L"qbsim request processor (newer)", path);
    if (SUCCEEDED(hr))
        hr = RegisterClass(kOlderClassKey, L"qbsim request processor (older)", path);
    return hr;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    LONG a = RegDeleteTreeW(HKEY_CLASSES_ROOT, kNewerClassKey);
    LONG b = RegDeleteTreeW(HKEY_CLASSES_ROOT, kOlderClassKey);
    // A key already missing counts as removed, so unregistering twice still succeeds.
    bool gone = (a == ERROR_SUCCESS || a == ERROR_FILE_NOT_FOUND) && (b == ERROR_SUCCESS || b == ERROR_FILE_NOT_FOUND);
    return gone ? S_OK : SELFREG_E_CLASS;
}

}  // extern "C"
