// What a COM local server needs from Win32 and COM, kept thin: a class
// factory registered while the program runs, the registry entries of the
// class, its ProgID and its type library, and BSTR text conversion.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "framework/String.h"

// One class of the server. The object lives for the program (a global):
// its IUnknown counts nothing. create makes a new object with one
// reference; null means out of memory.
class CClassFactory : public IClassFactory {
public:
    typedef IUnknown* (*CreateFunction)();

    // multiInstance FALSE: one running process serves every object
    // (REGCLS_MULTIPLEUSE); TRUE: each activation starts a process.
    CClassFactory(const CLSID& classId, CreateFunction create, BOOL multiInstance, const char* progId);
    virtual ~CClassFactory();

    // CoRegisterClassObject for this process, as a local server.
    HRESULT Register();
    void Revoke();
    BOOL IsRegistered() const { return m_cookie != 0; }

    const CLSID& GetClassId() const { return m_classId; }
    const char* GetProgId() const { return m_progId; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    CLSID m_classId;
    CreateFunction m_create;
    BOOL m_multiInstance;
    const char* m_progId;
    DWORD m_cookie;
};

// "{XXXXXXXX-XXXX-...}" of a GUID.
CString GuidText(const GUID& guid);

// The class's keys under the classes root (HKEY_CLASSES_ROOT: the machine's
// classes, or the user's when the machine's cannot be written):
//   CLSID\{class}            = description
//   CLSID\{class}\LocalServer32 = "the program's path"
//   CLSID\{class}\ProgID     = progId
//   CLSID\{class}\TypeLib    = {library}   (when a library id is given)
//   progId                   = description
//   progId\CLSID             = {class}
// Returns ERROR_SUCCESS or the first failure.
LONG RegisterLocalServerClass(const CLSID& classId, const char* progId, const char* description, const GUID* libraryId);
// Whether the class is registered with a LocalServer32 that starts some
// other program (another copy, in another folder): a start outside
// /RegServer then leaves the registration alone.
BOOL LocalServerNamesAnotherProgram(const CLSID& classId);
// Removes the two trees, in both places; absent keys are no failure.
LONG UnregisterLocalServerClass(const CLSID& classId, const char* progId);

// Registers the type library in the program's own resources (TYPELIB 1)
// and its automation interfaces, except an interface whose key another
// library already owns: that registration stays as it is.
HRESULT RegisterOwnTypeLibrary();
// Removes the library's keys and the interface keys that name it; an
// interface key another library owns stays.
HRESULT UnregisterOwnTypeLibrary(const GUID& libraryId, WORD major, WORD minor);

// A BSTR as 8-bit text of the ANSI code page (null: empty).
CString BstrToText(BSTR text);
