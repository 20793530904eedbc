// The native build has no registry of its own: the driver keeps the
// in-memory registry's HKEY_CURRENT_USER in a text file between runs.
#pragma once

#include <mutex>
#include <string>

#include "common/RegistryApi.h"

// Writes everything under HKEY_CURRENT_USER of the registry to the file;
// false when the file cannot be written.
bool SaveRegistryFile(CRegistryApi& registry, const std::string& path);
// Adds the file's keys and values to HKEY_CURRENT_USER; false when the file
// cannot be read or is malformed (a missing file is an empty registry).
bool LoadRegistryFile(CRegistryApi& registry, const std::string& path);

// The registry of the native driver's commands: every change goes to the
// file at once, as the Windows registry keeps each write the moment it is
// made, so a synchronization killed halfway leaves the profile as far as it
// got. The file is written anew beside the old one and renamed over it, so
// a kill during the write leaves the previous file whole.
class CWriteThroughRegistry : public CRegistryApi {
public:
    CWriteThroughRegistry(CRegistryApi& inner, const std::string& path) : m_inner(inner), m_path(path) {}

    // False once a write of the file has failed (the change itself stays in
    // memory; the command reports the file it could not write).
    bool Healthy() const { return m_healthy; }

    int32_t OpenKey(RegKey parent, const char* path, int writable, RegKey* key) override
    {
        return m_inner.OpenKey(parent, path, writable, key);
    }
    int32_t CreateKey(RegKey parent, const char* path, RegKey* key) override
    {
        return Written(m_inner.CreateKey(parent, path, key));
    }
    int32_t CloseKey(RegKey key) override { return m_inner.CloseKey(key); }
    int32_t QueryInfo(RegKey key, RegKeyInfo* info) override { return m_inner.QueryInfo(key, info); }
    int32_t QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size) override
    {
        return m_inner.QueryValue(key, name, type, data, size);
    }
    int32_t SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size) override
    {
        return Written(m_inner.SetValue(key, name, type, data, size));
    }
    int32_t DeleteValue(RegKey key, const char* name) override { return Written(m_inner.DeleteValue(key, name)); }
    int32_t EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                      unsigned char* data, uint32_t* size) override
    {
        return m_inner.EnumValue(key, index, name, nameLength, type, data, size);
    }
    int32_t EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength) override
    {
        return m_inner.EnumKey(key, index, name, nameLength);
    }
    int32_t DeleteKey(RegKey parent, const char* path) override { return Written(m_inner.DeleteKey(parent, path)); }
    int32_t DeleteTree(RegKey parent, const char* path) override { return Written(m_inner.DeleteTree(parent, path)); }

private:
    int32_t Written(int32_t status);

    CRegistryApi& m_inner;
    std::string m_path;
    std::mutex m_mutex;
    bool m_healthy = true;
};
