/*
 * Keeps an in-memory registry that answers the same calls as the Windows registry, with matching
 * status codes. There are two root nodes, current user and local machine, each the top of a tree
 * of shared Node objects; every child holds only a weak link back to its parent. A key handed to
 * callers is either one of the two predefined keys or a heap Handle, which is cast to RegKey and
 * recorded in m_handles. Every public call takes m_lock and resolves the key to a node through
 * Resolve before acting on it. FailWritesOf and FailCreationOf make writes of one chosen value, or
 * creation of one chosen key, return kRegAccessDenied.
 */
#include "common/MemoryRegistry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/TextCompare.h"

namespace {

// name keeps the case it was first written with; live false marks a deleted value as a hole.
struct StoredValue {
    std::string name;
    uint32_t type;
    std::vector<unsigned char> data;
    bool live = true;
};

// A value name as the registry compares it.
std::string FoldedName(const char* name)
{
    // A null name counts as empty. FoldAscii is applied byte by byte, so names that differ only in
    // the case it folds share a single byName key.
    std::string folded(name != nullptr ? name : "");
    for (char& c : folded)
        c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    return folded;
}

bool SameName(const std::string& a, const std::string& b)
{
    return TextCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// Copies a name into a caller's buffer of *length characters (NUL
// included), as the enumerations of the Windows registry do.
int32_t PutName(const std::string& source, char* name, uint32_t* length)
{
    if (name == nullptr || length == nullptr)
        return kRegInvalidParameter;
    // The buffer must also hold the NUL: the name "Data" needs *length of at least 5, and on
    // success *length becomes 4. A short buffer leaves *length unchanged.
    if (source.size() + 1 > *length)
        return kRegMoreData;
    std::memcpy(name, source.c_str(), source.size() + 1);
    *length = static_cast<uint32_t>(source.size());
    return kRegOk;
}

// Copies value data as RegQueryValueExA does: null data asks for the size,
// a short buffer gives kRegMoreData with the size needed.
int32_t PutData(const StoredValue& value, uint32_t* type, unsigned char* data, uint32_t* size)
{
    // The type is reported even when the data then fails to fit.
    if (type != nullptr)
        *type = value.type;
    uint32_t needed = static_cast<uint32_t>(value.data.size());
    if (data != nullptr) {
        if (size == nullptr)
            return kRegInvalidParameter;
        // For example, a 12-byte value with *size 8 sets *size to 12 and returns kRegMoreData
        // without copying anything.
        if (*size < needed) {
            *size = needed;
            return kRegMoreData;
        }
        // An empty vector may return a null data(), so no copy is attempted for zero bytes.
        if (needed != 0)
            std::memcpy(data, value.data.data(), needed);
    }
    if (size != nullptr)
        *size = needed;
    return kRegOk;
}

} // namespace

// Handles share nodes through NodePtr. Because the parent link is weak, parent and child never
// keep each other alive.
struct CMemoryRegistry::Node {
    std::string name;
    std::weak_ptr<Node> parent;
    // In the order first written. A deleted value stays as a hole until the
    // next enumeration or count needs the positions.
    std::vector<StoredValue> values;
    // Where each live value is, by its folded name: the synchronization
    // keeps one value per linked record in a single key, and a write that
    // looked for its name among all the key's values would cost the square
    // of the catalogue over a run.
    std::unordered_map<std::string, size_t> byName;
    size_t holes = 0;
    std::vector<NodePtr> subkeys;      // sorted by name, case folded
    bool deleted = false;
    bool root = false;

    // The pointer returned points into values. It becomes invalid after the next AddValue, whose
    // push_back may reallocate, or after CloseHoles.
    StoredValue* FindValue(const char* valueName)
    {
        const auto found = byName.find(FoldedName(valueName));
        return found != byName.end() ? &values[found->second] : nullptr;
    }
    StoredValue& AddValue(const std::string& valueName, uint32_t type)
    {
        // The index is recorded before push_back, so it is exactly the new element's position.
        byName[FoldedName(valueName.c_str())] = values.size();
        values.push_back(StoredValue{valueName, type, {}});
        return values.back();
    }
    void RemoveValue(StoredValue& value)
    {
        // The entry stays in values, so the stored indexes of the other values remain correct
        // until CloseHoles.
        byName.erase(FoldedName(value.name.c_str()));
        value.live = false;
        value.data.clear();
        ++holes;
    }
    // Once per run of deletions, so that an enumeration goes through the
    // values in one pass.
    void CloseHoles()
    {
        if (holes == 0)
            return;
        // Compaction moves later values to lower positions, so byName is rebuilt from scratch.
        values.erase(std::remove_if(values.begin(), values.end(), [](const StoredValue& v) { return !v.live; }),
                     values.end());
        byName.clear();
        for (size_t i = 0; i < values.size(); ++i)
            byName[FoldedName(values[i].name.c_str())] = i;
        holes = 0;
    }
};

// The shared node keeps a deleted key alive for as long as a handle refers to it, so Resolve can
// report kRegKeyDeleted instead of touching freed memory.
struct CMemoryRegistry::Handle {
    NodePtr node;
    int writable;
};

CMemoryRegistry::CMemoryRegistry() : m_currentUser(std::make_shared<Node>()), m_localMachine(std::make_shared<Node>())
{
    // The root flag lets DeleteNode refuse to remove either tree's top.
    m_currentUser->root = true;
    m_localMachine->root = true;
}

CMemoryRegistry::~CMemoryRegistry()
{
    // Handles the callers never closed are freed here.
    for (Handle* h : m_handles)
        delete h;
}

int32_t CMemoryRegistry::Resolve(RegKey key, NodePtr* node, int* writable) const
{
    // The predefined keys are not stored in m_handles and are always writable.
    if (key == RegCurrentUser()) {
        *node = m_currentUser;
        *writable = 1;
    } else if (key == RegLocalMachine()) {
        *node = m_localMachine;
        *writable = 1;
    } else {
        // Any other key is looked up in m_handles before it is used, so an unknown value gives
        // kRegInvalidHandle without being dereferenced.
        Handle* h = reinterpret_cast<Handle*>(key);
        if (m_handles.find(h) == m_handles.end())
            return kRegInvalidHandle;
        *node = h->node;
        *writable = h->writable;
    }
    return (*node)->deleted ? kRegKeyDeleted : kRegOk;
}

CMemoryRegistry::NodePtr CMemoryRegistry::FindChild(const Node& node, const std::string& name)
{
    for (const NodePtr& child : node.subkeys) {
        if (SameName(child->name, name))
            return child;
    }
    return nullptr;
}

namespace {

// The components of a key path; empty components (doubled or trailing
// backslashes) are ignored.
std::vector<std::string> SplitPath(const char* path)
{
    std::vector<std::string> parts;
    std::string current;
    // A null or empty path yields no components. As a result, Walk returns the starting node
    // itself, and CreateKey returns a handle to the parent.
    for (const char* p = path != nullptr ? path : ""; *p != 0; ++p) {
        if (*p == '\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

} // namespace

int32_t CMemoryRegistry::Walk(NodePtr from, const char* path, NodePtr* found)
{
    NodePtr node = from;
    for (const std::string& part : SplitPath(path)) {
        node = FindChild(*node, part);
        if (node == nullptr)
            return kRegNotFound;
    }
    *found = node;
    return kRegOk;
}

RegKey CMemoryRegistry::NewHandle(NodePtr node, int writable)
{
    // The unique_ptr frees the Handle if the insert throws.
    std::unique_ptr<Handle> handle(new Handle{node, writable});
    m_handles.insert(handle.get());
    return reinterpret_cast<RegKey>(handle.release());
}

int32_t CMemoryRegistry::OpenKey(RegKey parent, const char* path, int writable, RegKey* key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    *key = nullptr;
    NodePtr node;
    int parentWritable = 0;
    int32_t status = Resolve(parent, &node, &parentWritable);
    if (status != kRegOk)
        return status;
    NodePtr found;
    status = Walk(node, path, &found);
    if (status != kRegOk)
        return status;
    *key = NewHandle(found, writable != 0);
    return kRegOk;
}

int32_t CMemoryRegistry::CreateKey(RegKey parent, const char* path, RegKey* key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    *key = nullptr;
    NodePtr node;
    int parentWritable = 0;
    int32_t status = Resolve(parent, &node, &parentWritable);
    if (status != kRegOk)
        return status;
    for (const std::string& part : SplitPath(path)) {
        NodePtr child = FindChild(*node, part);
        if (child == nullptr) {
            // A missing component is refused when it matches the name set by FailCreationOf. The
            // first component is also refused when the parent handle is read-only.
            if (!parentWritable || (!m_failingKey.empty() && SameName(part, m_failingKey)))
                return kRegAccessDenied;
            child = std::make_shared<Node>();
            child->name = part;
            child->parent = node;
            // Inserting at lower_bound keeps subkeys sorted by TextCompareNoCase. For example, "b"
            // goes between "A" and "C", so EnumKey lists names in that order.
            auto at = std::lower_bound(node->subkeys.begin(), node->subkeys.end(), part,
                                       [](const NodePtr& n, const std::string& name) {
                                           return TextCompareNoCase(n->name.c_str(), name.c_str()) < 0;
                                       });
            node->subkeys.insert(at, child);
        }
        node = child;
        parentWritable = 1;
    }
    *key = NewHandle(node, 1);
    return kRegOk;
}

int32_t CMemoryRegistry::CloseKey(RegKey key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The predefined keys are never freed, so closing them always succeeds.
    if (key == RegCurrentUser() || key == RegLocalMachine())
        return kRegOk;
    Handle* h = reinterpret_cast<Handle*>(key);
    auto it = m_handles.find(h);
    if (it == m_handles.end())
        return kRegInvalidHandle;
    m_handles.erase(it);
    delete h;
    return kRegOk;
}

int32_t CMemoryRegistry::QueryInfo(RegKey key, RegKeyInfo* info)
{
    std::lock_guard<std::mutex> guard(m_lock);
    NodePtr node;
    int writable = 0;
    int32_t status = Resolve(key, &node, &writable);
    if (status != kRegOk)
        return status;
    // Holes are closed first, so the value count excludes deleted values. The maximum lengths do
    // not count a NUL.
    node->CloseHoles();
    *info = RegKeyInfo{};
    info->subkeys = static_cast<uint32_t>(node->subkeys.size());
    info->values = static_cast<uint32_t>(node->values.size());
    for (const NodePtr& child : node->subkeys)
        info->maxSubkeyLength = std::max(info->maxSubkeyLength, static_cast<uint32_t>(child->name.size()));
    for (const StoredValue& v : node->values) {
        info->maxValueNameLength = std::max(info->maxValueNameLength, static_cast<uint32_t>(v.name.size()));
        info->maxValueDataLength = std::max(info->maxValueDataLength, static_cast<uint32_t>(v.data.size()));
    }
    return kRegOk;
}

int32_t CMemoryRegistry::QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    NodePtr node;
    int writable = 0;
    int32_t status = Resolve(key, &node, &writable);
    if (status != kRegOk)
        return status;
    const StoredValue* value = node->FindValue(name);
    if (value == nullptr)
        return kRegNotFound;
    return PutData(*value, type, data, size);
}

int32_t CMemoryRegistry::SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    NodePtr node;
    int writable = 0;
    int32_t status = Resolve(key, &node, &writable);
    if (status != kRegOk)
        return status;
    std::string valueName = name != nullptr ? name : "";
    // An empty FailWritesOf name means no value is made to fail.
    if (!writable || (!m_failingValue.empty() && SameName(valueName, m_failingValue)))
        return kRegAccessDenied;
    StoredValue* value = node->FindValue(name);
    // Overwriting an existing name keeps its enumeration position and its original case.
    if (value == nullptr)
        value = &node->AddValue(valueName, type);
    value->type = type;
    // Null data stores an empty value, whatever size says.
    value->data.assign(data, data + (data != nullptr ? size : 0));
    return kRegOk;
}

int32_t CMemoryRegistry::AddNewValue(RegKey key, const char* name, uint32_t type, const unsigned char* data,
                                     uint32_t size)
{
    // Like SetValue, this replaces a value that already exists.
    return SetValue(key, name, type, data, size);
}

int32_t CMemoryRegistry::DeleteValue(RegKey key, const char* name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    NodePtr node;
    int writable = 0;
    int32_t status = Resolve(key, &node, &writable);
    if (status != kRegOk)
        return status;
    if (!writable)
        return kRegAccessDenied;
    StoredValue* value = node->FindValue(name);
    if (value == nullptr)
        return kRegNotFound;
    // The deletion leaves a hole, and later positions only shift at the next EnumValue or
    // QueryInfo.
    node->RemoveValue(*value);
    return kRegOk;
}

int32_t CMemoryRegistry::EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                                   unsigned char* data, uint32_t* size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    NodePtr node;
    int writable = 0;
    int32_t status = Resolve(key, &node, &writable);
    if (status != kRegOk)
        return status;
    // Indexes count live values only. If a value is deleted between two EnumValue calls, every
    // later value moves down by one index.
    node->CloseHoles();
    if (index >= node->values.size())
        return kRegNoMoreItems;
    const StoredValue& value = node->values[index];
    status = PutName(value.name, name, nameLength);
    if (status != kRegOk)
        return status;
    return PutData(value, type, data, size);
}

int32_t CMemoryRegistry::EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength)
{
    std::lock_guard<std::mutex> guard(m_lock);
    NodePtr node;
    int writable = 0;
    int32_t status = Resolve(key, &node, &writable);
    if (status != kRegOk)
        return status;
    // Subkeys are erased immediately on deletion, so their positions need no compaction.
    if (index >= node->subkeys.size())
        return kRegNoMoreItems;
    return PutName(node->subkeys[index]->name, name, nameLength);
}

void CMemoryRegistry::MarkDeleted(Node& node)
{
    // The mark is recursive, so handles open on descendants also report kRegKeyDeleted.
    node.deleted = true;
    for (NodePtr& child : node.subkeys)
        MarkDeleted(*child);
}

void CMemoryRegistry::Unlink(Node& node)
{
    NodePtr parent = node.parent.lock();
    // Only roots lack a parent, and DeleteNode refuses them before reaching here.
    if (parent == nullptr)
        return;
    auto& siblings = parent->subkeys;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const NodePtr& n) { return n.get() == &node; }),
                   siblings.end());
}

int32_t CMemoryRegistry::DeleteKey(RegKey parent, const char* path)
{
    return DeleteNode(parent, path, true);
}

int32_t CMemoryRegistry::DeleteTree(RegKey parent, const char* path)
{
    return DeleteNode(parent, path, false);
}

// The registry refuses to delete a key that still has subkeys unless the
// whole tree is asked for.
int32_t CMemoryRegistry::DeleteNode(RegKey parent, const char* path, bool leafOnly)
{
    std::lock_guard<std::mutex> guard(m_lock);
    NodePtr node;
    int writable = 0;
    int32_t status = Resolve(parent, &node, &writable);
    if (status != kRegOk)
        return status;
    NodePtr target;
    status = Walk(node, path, &target);
    if (status != kRegOk)
        return status;
    // DeleteKey (leafOnly) refuses a key that has subkeys. DeleteTree removes the whole subtree.
    if (target->root || (leafOnly && !target->subkeys.empty()))
        return kRegAccessDenied;
    Unlink(*target);
    MarkDeleted(*target);
    return kRegOk;
}

void CMemoryRegistry::FailWritesOf(const char* valueName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A null or empty name switches the failure off.
    m_failingValue = valueName != nullptr ? valueName : "";
}

void CMemoryRegistry::FailCreationOf(const char* keyName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failingKey = keyName != nullptr ? keyName : "";
}

int CMemoryRegistry::OpenHandles() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Handles to the predefined keys are never recorded, so they are not counted.
    return static_cast<int>(m_handles.size());
}

#if !defined(_WIN32)
// Builds without a Windows registry (the native tests) keep their settings
// in memory for the life of the process.
CRegistryApi* PlatformRegistryApi()
{
    // The function-local static is built on the first call, and C++ guarantees its initialization
    // runs only once, even when threads race to call.
    static CMemoryRegistry registry;
    return &registry;
}
#endif
