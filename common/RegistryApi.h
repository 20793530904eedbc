// The registry primitives under every settings class: open or create a key,
// query, set, enumerate and delete values, delete keys. The settings code
// calls them through one replaceable object, so the same code runs against
// the Windows registry and against the in-memory registry of the tests.
// Status codes and value types carry the Windows numbers, so a status handed
// up from here means the same whichever registry answered.
#pragma once

#include <cstdint>

// An open key, or one of the two predefined roots below. The Windows layer
// hands out its own key handles; the in-memory registry its own objects.
typedef struct RegKeyTag* RegKey;

RegKey RegCurrentUser();  // HKEY_CURRENT_USER
RegKey RegLocalMachine(); // HKEY_LOCAL_MACHINE

// Status codes (the Windows error numbers).
enum : int32_t {
    kRegOk = 0,
    kRegNotFound = 2,         // ERROR_FILE_NOT_FOUND
    kRegAccessDenied = 5,     // ERROR_ACCESS_DENIED, also a key deletion while subkeys remain
    kRegInvalidHandle = 6,    // ERROR_INVALID_HANDLE
    kRegInvalidData = 13,     // ERROR_INVALID_DATA: a value of the wrong type or size
    kRegInvalidParameter = 87,
    kRegMoreData = 234,       // ERROR_MORE_DATA: a buffer too short for a name or data
    kRegNoMoreItems = 259,    // ERROR_NO_MORE_ITEMS: the end of an enumeration
    kRegKeyDeleted = 1018,    // ERROR_KEY_DELETED: the key behind an open handle is gone
};

// Value types (the Windows REG_* numbers).
enum : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

// What a key holds; lengths in characters without the NUL, data in bytes.
struct RegKeyInfo {
    uint32_t subkeys;
    uint32_t maxSubkeyLength;
    uint32_t values;
    uint32_t maxValueNameLength;
    uint32_t maxValueDataLength;
};

// The seam. Each operation behaves as its Windows counterpart (the ANSI
// variants): buffer sizes are passed in and out as with RegQueryValueExA,
// RegEnumValueA and RegEnumKeyExA.
class CRegistryApi {
public:
    virtual ~CRegistryApi() {}

    // Opens parent\path; writable adds write access to read access.
    virtual int32_t OpenKey(RegKey parent, const char* path, int writable, RegKey* key) = 0;
    // Opens parent\path for reading and writing, creating missing keys.
    virtual int32_t CreateKey(RegKey parent, const char* path, RegKey* key) = 0;
    virtual int32_t CloseKey(RegKey key) = 0;
    virtual int32_t QueryInfo(RegKey key, RegKeyInfo* info) = 0;

    // data may be null to ask for the size alone; *size is the buffer's size
    // on entry and the value's size on return. A short buffer gives
    // kRegMoreData and the size needed.
    virtual int32_t QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size) = 0;
    virtual int32_t SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size) = 0;
    virtual int32_t DeleteValue(RegKey key, const char* name) = 0;

    // *nameLength: the name buffer's size in characters with the NUL on
    // entry, the name's length without it on return. Past the last value:
    // kRegNoMoreItems. A name or data too long for its buffer: kRegMoreData.
    virtual int32_t EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                              unsigned char* data, uint32_t* size) = 0;
    virtual int32_t EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength) = 0;

    // Deletes one key with its values; fails while it has subkeys.
    virtual int32_t DeleteKey(RegKey parent, const char* path) = 0;
    // Deletes a key with everything below it.
    virtual int32_t DeleteTree(RegKey parent, const char* path) = 0;
};

// The registry every settings operation uses. Set replaces it (tests) and
// returns the previous one; null restores the platform's registry.
CRegistryApi& Registry();
CRegistryApi* SetRegistryApi(CRegistryApi* api);

// The build's own registry: the Windows registry in the Windows build; a
// process-wide in-memory registry where there is none.
CRegistryApi* PlatformRegistryApi();

// Closes a key it holds when it goes out of scope, through the registry
// that opened it.
class CRegKeyHolder {
public:
    CRegKeyHolder() : m_api(nullptr), m_key(nullptr) {}
    ~CRegKeyHolder() { Close(); }
    CRegKeyHolder(const CRegKeyHolder&) = delete;
    CRegKeyHolder& operator=(const CRegKeyHolder&) = delete;

    int32_t Open(RegKey parent, const char* path, int writable)
    {
        Close();
        m_api = &Registry();
        int32_t status = m_api->OpenKey(parent, path, writable, &m_key);
        if (status != kRegOk)
            m_key = nullptr;
        return status;
    }
    int32_t Create(RegKey parent, const char* path)
    {
        Close();
        m_api = &Registry();
        int32_t status = m_api->CreateKey(parent, path, &m_key);
        if (status != kRegOk)
            m_key = nullptr;
        return status;
    }
    void Close()
    {
        if (m_key != nullptr)
            m_api->CloseKey(m_key);
        m_key = nullptr;
    }
    RegKey Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    CRegistryApi* m_api;
    RegKey m_key;
};
