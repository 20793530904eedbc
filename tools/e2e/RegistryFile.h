// The native build has no registry of its own: the driver keeps the
// in-memory registry's HKEY_CURRENT_USER in a text file between runs.
//
// The file is a snapshot followed by a journal. The snapshot has one
// "[path]" line per key, then one "type name-hex data-hex" line per value
// of that key. Each change made since the snapshot was written is one
// journal line appended after it (hex texts, "-" for an empty one):
//
//   + path-hex                              a key created
//   = path-hex type name-hex data-hex       a value set
//   - path-hex name-hex                     a value deleted
//   ! path-hex                              a key deleted with its subkeys
//
// A line is taken only once its newline is there: a process killed during
// an append leaves a last line without one, which the next load ignores.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "common/RegistryApi.h"

// Writes everything under HKEY_CURRENT_USER of the registry to the file as a
// snapshot without journal; false when the file cannot be written.
bool SaveRegistryFile(CRegistryApi& registry, const std::string& path);
// Adds the file's keys and values to HKEY_CURRENT_USER, its journal applied
// in order; false when the file cannot be read or is malformed (a missing
// file is an empty registry).
bool LoadRegistryFile(CRegistryApi& registry, const std::string& path);

// The registry of the native driver's commands: every change goes to the
// file at once, as the Windows registry keeps each write the moment it is
// made, so a synchronization killed halfway leaves the profile as far as it
// got. A change is one line appended to the file's journal and handed to the
// system before the call returns, so it costs the same however much the
// registry holds. The first change rewrites the file as a fresh snapshot
// (dropping a line a killed process left half written), and so does a
// change after which the journal has outgrown kCompactFactor times the
// snapshot: each snapshot is paid for by the appends before it. A snapshot
// is written beside the file and renamed over it, so a kill during it leaves
// the previous file whole.
class CWriteThroughRegistry : public CRegistryApi {
public:
    // The journal may grow to this many times the last snapshot (and at
    // least kCompactFloor bytes) before the file is written anew.
    static constexpr uint64_t kCompactFactor = 2;
    static constexpr uint64_t kCompactFloor = 64 * 1024;

    CWriteThroughRegistry(CRegistryApi& inner, const std::string& path) : m_inner(inner), m_path(path) {}
    ~CWriteThroughRegistry() override;
    CWriteThroughRegistry(const CWriteThroughRegistry&) = delete;
    CWriteThroughRegistry& operator=(const CWriteThroughRegistry&) = delete;

    // False once a write of the file has failed (the change itself stays in
    // memory; the command reports the file it could not write).
    bool Healthy() const { return m_healthy; }
    // Snapshots written so far (the first change's included).
    int Compactions() const { return m_compactions; }

    int32_t OpenKey(RegKey parent, const char* path, int writable, RegKey* key) override;
    int32_t CreateKey(RegKey parent, const char* path, RegKey* key) override;
    int32_t CloseKey(RegKey key) override;
    int32_t QueryInfo(RegKey key, RegKeyInfo* info) override { return m_inner.QueryInfo(key, info); }
    int32_t QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size) override
    {
        return m_inner.QueryValue(key, name, type, data, size);
    }
    int32_t SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size) override;
    int32_t DeleteValue(RegKey key, const char* name) override;
    int32_t EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                      unsigned char* data, uint32_t* size) override
    {
        return m_inner.EnumValue(key, index, name, nameLength, type, data, size);
    }
    int32_t EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength) override
    {
        return m_inner.EnumKey(key, index, name, nameLength);
    }
    int32_t DeleteKey(RegKey parent, const char* path) override;
    int32_t DeleteTree(RegKey parent, const char* path) override;

private:
    enum Where { kUnknown, kCurrentUser, kElsewhere };
    // Where a key lies and, under HKEY_CURRENT_USER, its path from there.
    Where PathOf(RegKey key, std::string& path) const;
    void Remember(RegKey parent, const char* path, RegKey key);
    // After a change the inner registry took: its journal line (empty when
    // it lies outside HKEY_CURRENT_USER), or a snapshot where no line can
    // say it.
    void Record(Where where, const std::string& line);
    // A deleted key (with everything under it, as the journal reads it).
    void RecordKeyGone(RegKey parent, const char* path);
    void Compact();

    CRegistryApi& m_inner;
    std::string m_path;
    std::mutex m_mutex;
    // Keys opened through this object: their paths under HKEY_CURRENT_USER,
    // and those under another root.
    std::map<RegKey, std::string> m_paths;
    std::set<RegKey> m_elsewhere;
    std::FILE* m_journal = nullptr;
    uint64_t m_snapshotBytes = 0;
    uint64_t m_journalBytes = 0;
    int m_compactions = 0;
    bool m_healthy = true;
};
