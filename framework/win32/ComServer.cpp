#include "framework/win32/ComServer.h"

#include <oleauto.h>

#include <cstdio>

CClassFactory::CClassFactory(const CLSID& classId, CreateFunction create, BOOL multiInstance, const char* progId)
    : m_classId(classId), m_create(create), m_multiInstance(multiInstance), m_progId(progId), m_cookie(0)
{
}

CClassFactory::~CClassFactory()
{
    // COM may be gone at exit; a program revokes before it uninitializes.
}

HRESULT CClassFactory::Register()
{
    if (m_cookie != 0)
        return S_OK;
    return ::CoRegisterClassObject(m_classId, static_cast<IClassFactory*>(this), CLSCTX_LOCAL_SERVER,
                                   m_multiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &m_cookie);
}

void CClassFactory::Revoke()
{
    if (m_cookie != 0) {
        ::CoRevokeClassObject(m_cookie);
        m_cookie = 0;
    }
}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef()
{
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
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    IUnknown* created = m_create != nullptr ? m_create() : nullptr;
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

CString GuidText(const GUID& guid)
{
    CString text;
    text.Format("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(guid.Data1),
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

namespace {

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
    if (length == 0 || length >= sizeof path)
        return ERROR_FILENAME_EXCED_RANGE;
    const CString clsidKey = prefix + "CLSID\\" + GuidText(classId);
    CString quoted;
    quoted.Format("\"%s\"", path);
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
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace

LONG RegisterLocalServerClass(const CLSID& classId, const char* progId, const char* description, const GUID* libraryId)
{
    LONG status = WriteClassKeys(HKEY_CLASSES_ROOT, CString(), classId, progId, description, libraryId);
    if (status == ERROR_ACCESS_DENIED)
        status = WriteClassKeys(HKEY_CURRENT_USER, CString("Software\\Classes\\"), classId, progId, description,
                                libraryId);
    return status;
}

LONG UnregisterLocalServerClass(const CLSID& classId, const char* progId)
{
    const CString clsidKey = CString("CLSID\\") + GuidText(classId);
    LONG status = DeleteTree(HKEY_CLASSES_ROOT, clsidKey);
    LONG next = DeleteTree(HKEY_CLASSES_ROOT, progId);
    if (status == ERROR_SUCCESS)
        status = next;
    // The user's classes too: an earlier registration may have gone there.
    DeleteTree(HKEY_CURRENT_USER, CString("Software\\Classes\\") + clsidKey);
    DeleteTree(HKEY_CURRENT_USER, CString("Software\\Classes\\") + progId);
    return status;
}

HRESULT RegisterOwnTypeLibrary()
{
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    ITypeLib* library = nullptr;
    HRESULT result = ::LoadTypeLibEx(path, REGKIND_REGISTER, &library);
    if (library != nullptr)
        library->Release();
    return result;
}

HRESULT UnregisterOwnTypeLibrary(const GUID& libraryId, WORD major, WORD minor)
{
    return ::UnRegisterTypeLib(libraryId, major, minor, LOCALE_NEUTRAL, SYS_WIN32);
}

CString BstrToText(BSTR text)
{
    CString result;
    if (text == nullptr)
        return result;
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
