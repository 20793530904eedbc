/*
 * Serves and registers the program's COM classes as an out-of-process server. CClassFactory gives
 * COM a class object whose reference counts are fixed, so its life is its owner's. It builds
 * instances through a plain creation function, and Revoke has to run before COM is uninitialized.
 * The registry helpers write CLSID, ProgID and type-library keys under HKEY_CLASSES_ROOT and fall
 * back to the user's Software\Classes when that is denied. The unregister functions clear both
 * places. Type-library registration reads the program's own embedded library and writes its
 * interface keys by hand, skipping any interface another library owns.
 */
#include "framework/win32/ComServer.h"

#include <oleauto.h>

#include <cstdio>
#include <vector>

#include "framework/CommandLine.h"

// A cookie of 0 means the class object is not registered with COM.
CClassFactory::CClassFactory(const CLSID& classId, CreateFunction create, BOOL multiInstance, const char* progId)
    : m_classId(classId), m_create(create), m_multiInstance(multiInstance), m_progId(progId), m_cookie(0)
{
}

CClassFactory::~CClassFactory()
{
    // COM may be gone at exit; a program revokes before it uninitializes.
}

// A second Register while registered does nothing. REGCLS_SINGLEUSE hides the class object after
// one client connects, so COM starts another process for the next client.
HRESULT CClassFactory::Register()
{
    if (m_cookie != 0)
        return S_OK;
    return ::CoRegisterClassObject(m_classId, static_cast<IClassFactory*>(this), CLSCTX_LOCAL_SERVER,
                                   m_multiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &m_cookie);
}

void CClassFactory::Revoke()
{
    // Clearing the cookie lets Register run again later.
    if (m_cookie != 0) {
        ::CoRevokeClassObject(m_cookie);
        m_cookie = 0;
    }
}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // Both interfaces are the same object, so one pointer serves either.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef()
{
    // Counts are not kept. The factory is not deleted through COM, so its owner has to keep it
    // alive until Revoke.
    return 2;
}

ULONG CClassFactory::Release()
{
    return 1;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // Aggregation is not supported, so any outer object is refused.
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    IUnknown* created = m_create != nullptr ? m_create() : nullptr;
    // A null result from the creation function, or having no function, is reported as out of
    // memory.
    if (created == nullptr)
        return E_OUTOFMEMORY;
    HRESULT result = created->QueryInterface(riid, object);
    // The creator's reference: an object nobody could take is deleted here.
    created->Release();
    return result;
}

HRESULT CClassFactory::LockServer(BOOL /*lock*/)
{
    // The program's life is its main window's business, not the factory's.
    return S_OK;
}

// Formats the GUID the way the registry spells it: uppercase hex in braces, with the Data4 bytes
// split 2 and 6 around a dash.
CString GuidText(const GUID& guid)
{
    CString text;
    text.Format("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(guid.Data1),
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

namespace {

// Creates the key path as needed. The byte count includes the NUL, as REG_SZ expects. A null name
// sets the key's default value.
LONG SetKeyValue(HKEY root, const CString& path, const char* name, const CString& value)
{
    HKEY key = nullptr;
    LONG status = ::RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<const char*>(value)),
                              static_cast<DWORD>(value.GetLength() + 1));
    ::RegCloseKey(key);
    return status;
}

LONG WriteClassKeys(HKEY root, const CString& prefix, const CLSID& classId, const char* progId,
                    const char* description, const GUID* libraryId)
{
    char path[MAX_PATH];
    DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer size means the path was cut off, so nothing is registered.
    if (length == 0 || length >= sizeof path)
        return ERROR_FILENAME_EXCED_RANGE;
    const CString clsidKey = prefix + "CLSID\\" + GuidText(classId);
    CString quoted;
    // Quoting keeps a path with spaces as one program in the LocalServer32 command.
    quoted.Format("\"%s\"", path);
    // Each write runs only if the previous ones succeeded. The first failure is returned, and keys
    // already written stay in place.
    LONG status = SetKeyValue(root, clsidKey, nullptr, description);
    if (status == ERROR_SUCCESS)
        status = SetKeyValue(root, clsidKey + "\\LocalServer32", nullptr, quoted);
    if (status == ERROR_SUCCESS)
        status = SetKeyValue(root, clsidKey + "\\ProgID", nullptr, progId);
    if (status == ERROR_SUCCESS && libraryId != nullptr)
        status = SetKeyValue(root, clsidKey + "\\TypeLib", nullptr, GuidText(*libraryId));
    if (status == ERROR_SUCCESS)
        status = SetKeyValue(root, prefix + progId, nullptr, description);
    if (status == ERROR_SUCCESS)
        status = SetKeyValue(root, prefix + progId + "\\CLSID", nullptr, GuidText(classId));
    return status;
}

LONG DeleteTree(HKEY root, const CString& path)
{
    LONG status = ::RegDeleteTreeA(root, path);
    // A missing tree counts as deleted, so unregistering twice succeeds.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace

LONG RegisterLocalServerClass(const CLSID& classId, const char* progId, const char* description, const GUID* libraryId)
{
    // Only ERROR_ACCESS_DENIED switches to the per-user classes. Any other failure is returned as
    // it is.
    LONG status = WriteClassKeys(HKEY_CLASSES_ROOT, CString(), classId, progId, description, libraryId);
    if (status == ERROR_ACCESS_DENIED)
        status = WriteClassKeys(HKEY_CURRENT_USER, CString("Software\\Classes\\"), classId, progId, description,
                                libraryId);
    return status;
}

namespace {

bool ReadDefaultValue(HKEY root, const CString& path, const char* name, CString* value)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[2048];
    DWORD type = 0;
    // One byte is held back so a terminator always fits. A REG_SZ value may be stored without one.
    DWORD size = sizeof buffer - 1;
    const LONG status = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // A value larger than the buffer already failed with an error above, so size here is within
    // the buffer.
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    *value = buffer;
    return true;
}

bool KeyExists(HKEY root, const CString& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

CString ProgramPath()
{
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return CString();
    return CString(path);
}

}  // namespace

// Returns FALSE when no command can be read, and TRUE only when one exists and does not start this
// program.
BOOL LocalServerNamesAnotherProgram(const CLSID& classId)
{
    CString command;
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, CString("CLSID\\") + GuidText(classId) + "\\LocalServer32", nullptr,
                          &command))
        return FALSE;
    return !ServerCommandNamesProgram(command, ProgramPath());
}

LONG UnregisterLocalServerClass(const CLSID& classId, const char* progId)
{
    const CString clsidKey = CString("CLSID\\") + GuidText(classId);
    // Both deletes are always tried, and the first failure is the one reported. The per-user
    // deletions below do not affect the result.
    LONG status = DeleteTree(HKEY_CLASSES_ROOT, clsidKey);
    LONG next = DeleteTree(HKEY_CLASSES_ROOT, progId);
    if (status == ERROR_SUCCESS)
        status = next;
    // The user's classes too: an earlier registration may have gone there.
    DeleteTree(HKEY_CURRENT_USER, CString("Software\\Classes\\") + clsidKey);
    DeleteTree(HKEY_CURRENT_USER, CString("Software\\Classes\\") + progId);
    return status;
}

namespace {

// The marshallers of automation interfaces: the type library's own (for
// [oleautomation] and dual interfaces) and the one of dispinterfaces.
const char kTypeLibMarshaller[] = "{00020424-0000-0000-C000-000000000046}";
const char kDispatchMarshaller[] = "{00020420-0000-0000-C000-000000000046}";

// With length -1 the count includes the NUL, so 1 or less means empty. GetBuffer gets room for the
// NUL, and ReleaseBuffer(length - 1) leaves it out of the length.
CString WideToText(const wchar_t* text)
{
    CString result;
    if (text == nullptr)
        return result;
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return result;
    char* buffer = result.GetBuffer(length);
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, length, nullptr, nullptr);
    result.ReleaseBuffer(length - 1);
    return result;
}

struct InterfaceEntry {
    GUID iid;
    CString name;
    const char* marshaller;
};

// The library's interfaces that COM marshals through a type library: the
// same set that the system's type-library registration writes.
void CollectAutomationInterfaces(ITypeLib* library, std::vector<InterfaceEntry>* entries)
{
    const UINT count = library->GetTypeInfoCount();
    for (UINT index = 0; index < count; ++index) {
        ITypeInfo* info = nullptr;
        if (FAILED(library->GetTypeInfo(index, &info)) || info == nullptr)
            continue;
        TYPEATTR* attributes = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attributes)) && attributes != nullptr) {
            // Dispinterfaces are collected, and so are interfaces flagged oleautomation or dual.
            // Only a dispinterface that is not dual gets the dispatch marshaller; all others get
            // the type library's.
            const bool dispatch = attributes->typekind == TKIND_DISPATCH;
            const bool automation = attributes->typekind == TKIND_INTERFACE &&
                                    (attributes->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)) != 0;
            if (dispatch || automation) {
                BSTR name = nullptr;
                // If the name cannot be read it stays null, and WideToText turns that into the
                // empty text.
                info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
                const bool dual = (attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0;
                entries->push_back(InterfaceEntry{attributes->guid, WideToText(name),
                                                  dispatch && !dual ? kDispatchMarshaller : kTypeLibMarshaller});
                ::SysFreeString(name);
            }
            info->ReleaseTypeAttr(attributes);
        }
        info->Release();
    }
}

// The interface key names this library as its owner (any version), or
// there is none.
bool InterfaceIsFreeOrOurs(const GUID& iid, const GUID& libraryId)
{
    // A key with no readable TypeLib value counts as owned by someone else. Owners are compared
    // without case because the hex letters may be written in either case.
    const CString key = CString("Interface\\") + GuidText(iid);
    if (!KeyExists(HKEY_CLASSES_ROOT, key))
        return true;
    CString owner;
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, &owner))
        return false;
    return owner.CompareNoCase(GuidText(libraryId)) == 0;
}

LONG WriteTypeLibraryKeys(HKEY root, const CString& prefix, const TLIBATTR& attributes, const CString& name,
                          const CString& path, const std::vector<InterfaceEntry>& interfaces)
{
    CString version;
    // For example, version 1.0 at locale 0 gives the keys ...\1.0 and ...\1.0\0\win32.
    version.Format("%u.%u", attributes.wMajorVerNum, attributes.wMinorVerNum);
    const CString libraryKey = prefix + "TypeLib\\" + GuidText(attributes.guid) + "\\" + version;
    CString localeKey;
    localeKey.Format("%s\\%lx\\win32", static_cast<const char*>(libraryKey),
                     static_cast<unsigned long>(attributes.lcid));
    // HELPDIR gets the program's folder with its trailing backslash. A path with no backslash is
    // used whole.
    CString folder = path;
    const int slash = folder.ReverseFind('\\');
    if (slash >= 0)
        folder = folder.Left(slash + 1);
    CString flags;
    flags.Format("%u", static_cast<unsigned>(attributes.wLibFlags));
    LONG status = SetKeyValue(root, libraryKey, nullptr, name);
    if (status == ERROR_SUCCESS)
        status = SetKeyValue(root, localeKey, nullptr, path);
    if (status == ERROR_SUCCESS)
        status = SetKeyValue(root, libraryKey + "\\FLAGS", nullptr, flags);
    if (status == ERROR_SUCCESS)
        status = SetKeyValue(root, libraryKey + "\\HELPDIR", nullptr, folder);
    for (const InterfaceEntry& entry : interfaces) {
        // The first failure ends the loop. Skipped interfaces leave the status as it was.
        if (status != ERROR_SUCCESS)
            break;
        // Another library's registration of the same interface (QuickBooks'
        // own, which every other add-on's menu events travel through) stays
        // exactly as it is: it marshals the same interface.
        if (!InterfaceIsFreeOrOurs(entry.iid, attributes.guid))
            continue;
        const CString key = prefix + "Interface\\" + GuidText(entry.iid);
        status = SetKeyValue(root, key, nullptr, entry.name);
        if (status == ERROR_SUCCESS)
            status = SetKeyValue(root, key + "\\ProxyStubClsid32", nullptr, entry.marshaller);
        if (status == ERROR_SUCCESS)
            status = SetKeyValue(root, key + "\\ProxyStubClsid", nullptr, entry.marshaller);
        if (status == ERROR_SUCCESS)
            status = SetKeyValue(root, key + "\\TypeLib", nullptr, GuidText(attributes.guid));
        if (status == ERROR_SUCCESS)
            status = SetKeyValue(root, key + "\\TypeLib", "Version", version);
    }
    return status;
}

HRESULT LoadOwnTypeLibrary(ITypeLib** library)
{
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    // REGKIND_NONE loads the library from the program file without registering it.
    return ::LoadTypeLibEx(path, REGKIND_NONE, library);
}

}  // namespace

HRESULT RegisterOwnTypeLibrary()
{
    ITypeLib* library = nullptr;
    HRESULT result = LoadOwnTypeLibrary(&library);
    if (FAILED(result))
        return result;
    TLIBATTR* attributes = nullptr;
    result = library->GetLibAttr(&attributes);
    if (FAILED(result)) {
        library->Release();
        return result;
    }
    BSTR name = nullptr;
    library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
    std::vector<InterfaceEntry> interfaces;
    CollectAutomationInterfaces(library, &interfaces);
    // The attributes belong to the library, so they are copied before ReleaseTLibAttr and Release.
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);
    library->Release();
    const CString libraryName = WideToText(name);
    ::SysFreeString(name);

    // Written by hand rather than by the system's registration, which
    // rewrites the key of every interface of the library, whoever owns it.
    const CString path = ProgramPath();
    // Uses the same per-user fallback as the class keys.
    LONG status = WriteTypeLibraryKeys(HKEY_CLASSES_ROOT, CString(), copy, libraryName, path, interfaces);
    if (status == ERROR_ACCESS_DENIED)
        status = WriteTypeLibraryKeys(HKEY_CURRENT_USER, CString("Software\\Classes\\"), copy, libraryName, path,
                                      interfaces);
    // ERROR_SUCCESS maps to S_OK.
    return HRESULT_FROM_WIN32(status);
}

HRESULT UnregisterOwnTypeLibrary(const GUID& libraryId, WORD /*major*/, WORD /*minor*/)
{
    std::vector<InterfaceEntry> interfaces;
    ITypeLib* library = nullptr;
    // If the program's library cannot be loaded, no interface keys are touched and only the
    // TypeLib keys below are removed.
    if (SUCCEEDED(LoadOwnTypeLibrary(&library))) {
        CollectAutomationInterfaces(library, &interfaces);
        library->Release();
    }
    // Only the interface keys that name this library: one that another
    // library owns serves other programs.
    for (const InterfaceEntry& entry : interfaces) {
        const CString key = CString("Interface\\") + GuidText(entry.iid);
        // Each hive is checked against its own TypeLib owner value before anything in it is
        // deleted.
        for (const CString& prefix : {CString(), CString("Software\\Classes\\")}) {
            HKEY root = prefix.IsEmpty() ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
            CString owner;
            if (ReadDefaultValue(root, prefix + key + "\\TypeLib", nullptr, &owner) &&
                owner.CompareNoCase(GuidText(libraryId)) == 0)
                DeleteTree(root, prefix + key);
        }
    }
    // Removes every version under the library's key. Only the HKEY_CLASSES_ROOT result is
    // returned.
    LONG status = DeleteTree(HKEY_CLASSES_ROOT, CString("TypeLib\\") + GuidText(libraryId));
    DeleteTree(HKEY_CURRENT_USER, CString("Software\\Classes\\TypeLib\\") + GuidText(libraryId));
    return HRESULT_FROM_WIN32(status);
}

CString BstrToText(BSTR text)
{
    CString result;
    if (text == nullptr)
        return result;
    // SysStringLen gives the stored length, so no terminator is counted and the conversion yields
    // exactly length bytes for ReleaseBuffer.
    const int wideLength = static_cast<int>(::SysStringLen(text));
    if (wideLength == 0)
        return result;
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return result;
    char* buffer = result.GetBuffer(length);
    ::WideCharToMultiByte(CP_ACP, 0, text, wideLength, buffer, length, nullptr, nullptr);
    result.ReleaseBuffer(length);
    return result;
}
