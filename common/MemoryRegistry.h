// A registry kept in memory, for the tests of every build and as the only
// registry of builds without a Windows one. It behaves as the Windows
// registry does where the settings code can tell: key and value names
// compare without regard to case, subkeys enumerate in name order and values
// in the order they were first written, a key with subkeys cannot be deleted
// alone, a short buffer gives kRegMoreData, a read-only handle refuses
// writes, and a handle whose key was deleted answers kRegKeyDeleted.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "common/RegistryApi.h"

class CMemoryRegistry : public CRegistryApi {
public:
    CMemoryRegistry();
    ~CMemoryRegistry() override;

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

    // SetValue, for a bulk load such as the native driver's registry file.
    // Once cheaper than SetValue, which went through all the key's values;
    // kept for that loader, which the scale benchmark also builds into older
    // trees.
    int32_t AddNewValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size);

    // Faults for tests: writing a value of this name, or creating a key of
    // this name, fails with kRegAccessDenied. An empty name clears the fault.
    void FailWritesOf(const char* valueName);
    void FailCreationOf(const char* keyName);

    // Handles opened and not yet closed (roots excepted).
    int OpenHandles() const;

private:
    struct Node;
    struct Handle;
    typedef std::shared_ptr<Node> NodePtr;

    int32_t Resolve(RegKey key, NodePtr* node, int* writable) const;
    static NodePtr FindChild(const Node& node, const std::string& name);
    static int32_t Walk(NodePtr from, const char* path, NodePtr* found);
    RegKey NewHandle(NodePtr node, int writable);
    static void MarkDeleted(Node& node);
    static void Unlink(Node& node);
    int32_t DeleteNode(RegKey parent, const char* path, bool leafOnly);

    mutable std::mutex m_lock;
    NodePtr m_currentUser;
    NodePtr m_localMachine;
    std::set<Handle*> m_handles;
    std::string m_failingValue;
    std::string m_failingKey;
};
