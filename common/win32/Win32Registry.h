// The registry primitives over the Windows registry (the ANSI functions).
#pragma once

#include <windows.h>

#include "common/RegistryApi.h"

class CWin32Registry : public CRegistryApi {
public:
    CWin32Registry();

    int32_t OpenKey(RegKey parent, const char* path, int writable, RegKey* key) override;
    int32_t CreateKey(RegKey parent, const char* path, RegKey* key) override;
    int32_t CloseKey(RegKey key) override;
    int32_t QueryInfo(RegKey key, RegKeyInfo* info) override;
    int32_t QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size) override;
    int32_t SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size) override;
    int32_t DeleteValue(RegKey key, const char* name) override;
    int32_t EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type, unsigned char* data,
                      uint32_t* size) override;
    int32_t EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength) override;
    int32_t DeleteKey(RegKey parent, const char* path) override;
    int32_t DeleteTree(RegKey parent, const char* path) override;

    // Tests: calls that name the given root go to the open key instead, so
    // the settings code runs unchanged against a scratch key. The caller
    // keeps the key open while it is in use here and closes it afterwards.
    void RedirectRoot(RegKey root, HKEY target);

private:
    HKEY ToHkey(RegKey key) const;

    HKEY m_currentUser;
    HKEY m_localMachine;
};
