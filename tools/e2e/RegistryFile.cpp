/*
 * Saves the HKEY_CURRENT_USER tree of a CRegistryApi to a text file and loads it back, and keeps
 * the file current by writing through each change. The file is a snapshot of "[path]" headers,
 * each followed by "type name data" value lines with hex fields, then journal lines: "+ path"
 * makes a key, "= path type name data" sets a value, "- path name" deletes one and "! path"
 * deletes a subtree. LoadRegistryFile parses the whole file into CLoadedRegistry, replaying the
 * journal over the snapshot in order, and only then writes the live keys and values into the
 * registry. CWriteThroughRegistry forwards each call to its inner registry under a mutex, tracks
 * the path of every handle it opened, and appends one journal line per successful change. Its
 * first change, or a journal that grows too large, rewrites the snapshot by Compact and reopens
 * the file for appending.
 */
#include "tools/e2e/RegistryFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/MemoryRegistry.h"
#include "common/RegistryApi.h"
#include "common/TextCompare.h"

namespace {

const char kHex[] = "0123456789abcdef";

// "-" stands for an empty text, so that every field of a line is a word.
void AppendHex(std::string& out, const unsigned char* bytes, size_t size)
{
    if (size == 0) {
        out += '-';
        return;
    }
    // Each byte becomes two lowercase digits, high nibble first: byte 0x4a gives "4a".
    for (size_t i = 0; i < size; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
}

void AppendHex(std::string& out, const std::string& text)
{
    AppendHex(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Either letter case is accepted. An odd length or a non-hex character fails, and "-" gives an
// empty result, so AppendHex's output round-trips.
bool Unhex(const std::string& text, std::string& bytes)
{
    bytes.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int digits[2];
        for (int d = 0; d < 2; ++d) {
            const char c = text[i + d];
            digits[d] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digits[d] < 0)
                return false;
        }
        bytes += static_cast<char>(digits[0] * 16 + digits[1]);
    }
    return true;
}

// A null or empty child gives the parent, and an empty parent gives the child alone. For example,
// ("Software", "App") gives "Software\App".
std::string Joined(const std::string& parent, const char* path)
{
    if (path == nullptr || *path == 0)
        return parent;
    return parent.empty() ? std::string(path) : parent + "\\" + path;
}

// The header is written for every key but the root, then the key's values, then each subkey
// recursively. One data buffer is shared by the whole walk and only grows.
void SaveKey(CRegistryApi& registry, RegKey key, const std::string& path, std::vector<unsigned char>& data,
             std::string& out)
{
    if (!path.empty())
        out += "[" + path + "]\n";
    for (uint32_t index = 0;;) {
        char name[1024];
        uint32_t nameLength = sizeof name;
        uint32_t type = 0;
        uint32_t size = static_cast<uint32_t>(data.size());
        const int32_t status = registry.EnumValue(key, index, name, &nameLength, &type, data.data(), &size);
        // The buffer was too small: it is grown to the size reported and the same index is read
        // again, since index is not advanced.
        if (status == kRegMoreData && size > data.size()) {
            data.resize(size);
            continue;
        }
        // Any other status ends the value list, including running past the last value.
        if (status != kRegOk)
            break;
        out += std::to_string(type) + " ";
        AppendHex(out, reinterpret_cast<const unsigned char*>(name), nameLength);
        out += ' ';
        AppendHex(out, data.data(), size);
        out += '\n';
        ++index;
    }
    for (uint32_t index = 0;; ++index) {
        char name[1024];
        uint32_t nameLength = sizeof name;
        if (registry.EnumKey(key, index, name, &nameLength) != kRegOk)
            break;
        RegKey child = nullptr;
        // A subkey that cannot be opened is left out of the snapshot, and the walk goes on with
        // the next one.
        if (registry.OpenKey(key, name, 0, &child) != kRegOk)
            continue;
        SaveKey(registry, child, Joined(path, name), data, out);
        registry.CloseKey(child);
    }
}

// The snapshot, written beside the file and renamed over it; its size.
bool WriteSnapshot(CRegistryApi& registry, const std::string& path, uint64_t& bytes)
{
    // The text is built whole in memory first. bytes reports its size even when writing the file
    // fails.
    std::string text;
    std::vector<unsigned char> data(65536);
    SaveKey(registry, RegCurrentUser(), std::string(), data, text);
    bytes = text.size();
    // The text is written beside the file and then renamed over it, so an interrupted write leaves
    // the old file whole.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out)
            return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    // Windows' rename does not replace an existing file.
    std::remove(path.c_str());
    // Between this remove and rename the file is briefly absent; if the rename fails, only the
    // ".new" copy is left.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The file's registry as its snapshot and journal leave it, built before
// anything goes into the registry: names compare as the registry's do (ASCII
// letters without regard to case), values stay in the order first written,
// and a key's values can then be added without the registry looking for each
// one among those before it.
class CLoadedRegistry {
public:
    // A deleted value is only marked dead and stays in the vector, so the indexes held in byName
    // stay valid.
    struct Value {
        std::string name;
        uint32_t type;
        std::string data;
        bool live;
    };
    // byName maps a folded name to its index in values, and holds live values only.
    struct Key {
        std::string path;  // components as first written
        std::vector<Value> values;
        std::unordered_map<std::string, size_t> byName;
        bool live;
    };

    // Index 0 is the root, with the empty path, and is never removed.
    CLoadedRegistry() { m_keys.push_back(Key{std::string(), {}, {}, true}); m_byPath[std::string()] = 0; }

    const std::vector<Key>& Keys() const { return m_keys; }

    // The key of the path, made with its missing parents.
    Key& Create(const std::string& path)
    {
        // Components that already exist keep their first spelling; missing ones are appended. With
        // "Software" known, Create("SOFTWARE\New") gives the path "Software\New". The returned
        // reference is valid only until a later Create adds a key.
        size_t at = 0;
        std::string folded, written;
        for (const std::string& part : Parts(path)) {
            folded += (folded.empty() ? "" : "\\") + Folded(part);
            const auto found = m_byPath.find(folded);
            if (found != m_byPath.end()) {
                at = found->second;
                written = m_keys[at].path;
                continue;
            }
            written += (written.empty() ? "" : "\\") + part;
            at = m_keys.size();
            // A key deleted earlier is gone from m_byPath, so recreating it makes a new, empty
            // entry, and its dead values are not revived.
            m_keys.push_back(Key{written, {}, {}, true});
            m_byPath[folded] = at;
        }
        return m_keys[at];
    }
    Key* Find(const std::string& path)
    {
        std::string folded;
        for (const std::string& part : Parts(path))
            folded += (folded.empty() ? "" : "\\") + Folded(part);
        const auto found = m_byPath.find(folded);
        return found == m_byPath.end() ? nullptr : &m_keys[found->second];
    }
    void Set(Key& key, const std::string& name, uint32_t type, const std::string& data)
    {
        const std::string folded = Folded(name);
        const auto found = key.byName.find(folded);
        // An existing name keeps its place and its first spelling; only the type and data change.
        if (found != key.byName.end()) {
            key.values[found->second].type = type;
            key.values[found->second].data = data;
            return;
        }
        key.byName[folded] = key.values.size();
        key.values.push_back(Value{name, type, data, true});
    }
    void DeleteValue(const std::string& path, const std::string& name)
    {
        Key* key = Find(path);
        if (key == nullptr)
            return;
        const auto found = key->byName.find(Folded(name));
        if (found == key->byName.end())
            return;
        // The value is dropped from the index, so a later Set of the same name appends a new entry
        // at the end.
        key->values[found->second].live = false;
        key->byName.erase(found);
    }
    // The key and every key below it.
    void DeleteTree(const std::string& path)
    {
        std::string folded;
        for (const std::string& part : Parts(path))
            folded += (folded.empty() ? "" : "\\") + Folded(part);
        // An empty path names the root, and the root is never deleted.
        if (folded.empty())
            return;
        for (auto it = m_byPath.begin(); it != m_byPath.end();) {
            // The match requires the whole path or the path plus a backslash, so deleting "a\b"
            // leaves "a\bc" alone.
            if (it->first == folded || it->first.compare(0, folded.size() + 1, folded + "\\") == 0) {
                m_keys[it->second].live = false;
                it = m_byPath.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // Empty components are dropped, so "\a\\b\" gives "a" and "b".
    static std::vector<std::string> Parts(const std::string& path)
    {
        std::vector<std::string> parts;
        std::string current;
        for (char c : path) {
            if (c == '\\') {
                if (!current.empty())
                    parts.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty())
            parts.push_back(current);
        return parts;
    }
    static std::string Folded(const std::string& text)
    {
        std::string out(text);
        for (char& c : out)
            c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
        return out;
    }

    std::vector<Key> m_keys;  // in the order made; the first is HKEY_CURRENT_USER itself
    std::unordered_map<std::string, size_t> m_byPath;
};

// One journal line applied to the loaded registry.
bool Replay(CLoadedRegistry& loaded, const std::string& line)
{
    // Every journal line starts with an op and a hex path; an op other than the four known ones
    // fails the line.
    std::istringstream fields(line);
    std::string op, pathHex, path;
    if (!(fields >> op >> pathHex) || !Unhex(pathHex, path))
        return false;
    if (op == "+") {
        loaded.Create(path);
        return true;
    }
    if (op == "!") {
        loaded.DeleteTree(path);
        return true;
    }
    if (op == "=") {
        std::string typeText, nameHex, name, dataHex, data;
        // The type must be 1 to 9 decimal digits, so stoul cannot throw and the value fits in
        // uint32_t.
        if (!(fields >> typeText >> nameHex >> dataHex) || typeText.find_first_not_of("0123456789") != std::string::npos ||
            typeText.size() > 9 || !Unhex(nameHex, name) || !Unhex(dataHex, data))
            return false;
        // Setting a value creates its key and any missing parents first.
        loaded.Set(loaded.Create(path), name, static_cast<uint32_t>(std::stoul(typeText)), data);
        return true;
    }
    std::string nameHex, name;
    if (op != "-" || !(fields >> nameHex) || !Unhex(nameHex, name))
        return false;
    loaded.DeleteValue(path, name);
    return true;
}

// The file's text as a loaded registry; false when a line is malformed.
bool Parse(const std::string& text, CLoadedRegistry& loaded)
{
    // key is the section of the latest "[path]" header; value lines before any header fail the
    // parse.
    CLoadedRegistry::Key* key = nullptr;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        // No newline: an append cut short by a kill, never a change made.
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (line[0] == '[' && line.back() == ']') {
            key = &loaded.Create(line.substr(1, line.size() - 2));
            continue;
        }
        // A journal op is one of "+=-!" followed by a space. A snapshot value line starts with a
        // digit of its type, so the two never clash.
        if (line.size() > 1 && line[1] == ' ' && std::string("+=-!").find(line[0]) != std::string::npos) {
            // The journal follows the snapshot: no value line comes after it.
            key = nullptr;
            if (!Replay(loaded, line))
                return false;
            continue;
        }
        std::istringstream fields(line);
        unsigned type = 0;
        std::string nameHex, dataHex, name, data;
        if (key == nullptr || !(fields >> type >> nameHex >> dataHex) || !Unhex(nameHex, name) ||
            !Unhex(dataHex, data))
            return false;
        // Only Create moves the keys, and no value line follows a Create
        // before the next "[path]" line.
        loaded.Set(*key, name, type, data);
    }
    return true;
}

}  // namespace

// The snapshot's size is not needed here.
bool SaveRegistryFile(CRegistryApi& registry, const std::string& path)
{
    uint64_t bytes = 0;
    return WriteSnapshot(registry, path, bytes);
}

bool LoadRegistryFile(CRegistryApi& registry, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file counts as an empty registry and loads successfully.
    if (!in)
        return true;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CLoadedRegistry loaded;
    if (!Parse(text, loaded))
        return false;
    // When the registry is a CMemoryRegistry, values of keys this load creates go through
    // AddNewValue; other registries use SetValue.
    CMemoryRegistry* memory = dynamic_cast<CMemoryRegistry*>(&registry);
    for (const CLoadedRegistry::Key& loadedKey : loaded.Keys()) {
        if (!loadedKey.live)
            continue;
        RegKey key = RegCurrentUser();
        bool fresh = false;
        // The root is used directly: it is never created or closed.
        if (!loadedKey.path.empty()) {
            RegKey probe = nullptr;
            // Probing first tells a key made by this load from one that was already there and may
            // hold other values.
            fresh = registry.OpenKey(RegCurrentUser(), loadedKey.path.c_str(), 0, &probe) != kRegOk;
            if (!fresh)
                registry.CloseKey(probe);
            if (registry.CreateKey(RegCurrentUser(), loadedKey.path.c_str(), &key) != kRegOk)
                return false;
        }
        bool ok = true;
        for (const CLoadedRegistry::Value& value : loadedKey.values) {
            if (!value.live)
                continue;
            const auto* data = reinterpret_cast<const unsigned char*>(value.data.data());
            const auto size = static_cast<uint32_t>(value.data.size());
            // A key the load made holds only the file's values, each once.
            ok = (fresh && memory != nullptr ? memory->AddNewValue(key, value.name.c_str(), value.type, data, size)
                                             : registry.SetValue(key, value.name.c_str(), value.type, data, size)) ==
                 kRegOk;
            if (!ok)
                break;
        }
        if (key != RegCurrentUser())
            registry.CloseKey(key);
        // The load stops at the first failure, and keys written before it stay in the registry.
        if (!ok)
            return false;
    }
    return true;
}

CWriteThroughRegistry::~CWriteThroughRegistry()
{
    if (m_journal != nullptr)
        std::fclose(m_journal);
}

// HKEY_CURRENT_USER maps to the empty path. HKEY_LOCAL_MACHINE and keys opened under it are
// elsewhere. Handles this object opened under the user tree map to their path, and any other
// handle is unknown.
CWriteThroughRegistry::Where CWriteThroughRegistry::PathOf(RegKey key, std::string& path) const
{
    path.clear();
    if (key == RegCurrentUser())
        return kCurrentUser;
    if (key == RegLocalMachine() || m_elsewhere.count(key) != 0)
        return kElsewhere;
    const auto found = m_paths.find(key);
    if (found == m_paths.end())
        return kUnknown;
    path = found->second;
    return kCurrentUser;
}

// A child of an unknown parent stays unknown, so changes through it are caught by a full snapshot
// instead of a journal line.
void CWriteThroughRegistry::Remember(RegKey parent, const char* path, RegKey key)
{
    std::string parentPath;
    switch (PathOf(parent, parentPath)) {
    case kCurrentUser:
        m_paths[key] = Joined(parentPath, path);
        break;
    case kElsewhere:
        m_elsewhere.insert(key);
        break;
    case kUnknown:
        break;
    }
}

int32_t CWriteThroughRegistry::OpenKey(RegKey parent, const char* path, int writable, RegKey* key)
{
    // The mutex keeps each inner call and its bookkeeping together, so journal lines follow the
    // order in which the changes were made.
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t status = m_inner.OpenKey(parent, path, writable, key);
    if (status == kRegOk)
        Remember(parent, path, *key);
    return status;
}

int32_t CWriteThroughRegistry::CreateKey(RegKey parent, const char* path, RegKey* key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Most calls open a key that is there already: that changes nothing.
    RegKey probe = nullptr;
    // Only a key that did not exist before gets a "+" line, so opening an existing key leaves the
    // journal alone.
    const bool existed = m_inner.OpenKey(parent, path, 0, &probe) == kRegOk;
    if (existed)
        m_inner.CloseKey(probe);
    const int32_t status = m_inner.CreateKey(parent, path, key);
    if (status == kRegOk)
        Remember(parent, path, *key);
    if (status == kRegOk && !existed) {
        std::string keyPath;
        const Where where = PathOf(*key, keyPath);
        std::string line = "+ ";
        AppendHex(line, keyPath);
        Record(where, line);
    }
    return status;
}

int32_t CWriteThroughRegistry::CloseKey(RegKey key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The handle's path is forgotten, so a handle value reused later does not inherit it.
    m_paths.erase(key);
    m_elsewhere.erase(key);
    return m_inner.CloseKey(key);
}

int32_t CWriteThroughRegistry::SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data,
                                        uint32_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t status = m_inner.SetValue(key, name, type, data, size);
    if (status == kRegOk) {
        std::string path;
        const Where where = PathOf(key, path);
        std::string line = "= ";
        AppendHex(line, path);
        line += " " + std::to_string(type) + " ";
        AppendHex(line, name != nullptr ? std::string(name) : std::string());
        line += ' ';
        // Null data is written as an empty value, "-".
        AppendHex(line, data, data != nullptr ? size : 0);
        Record(where, line);
    }
    return status;
}

int32_t CWriteThroughRegistry::DeleteValue(RegKey key, const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t status = m_inner.DeleteValue(key, name);
    if (status == kRegOk) {
        std::string path;
        const Where where = PathOf(key, path);
        std::string line = "- ";
        AppendHex(line, path);
        line += ' ';
        AppendHex(line, name != nullptr ? std::string(name) : std::string());
        Record(where, line);
    }
    return status;
}

int32_t CWriteThroughRegistry::DeleteKey(RegKey parent, const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t status = m_inner.DeleteKey(parent, path);
    if (status == kRegOk)
        RecordKeyGone(parent, path);
    return status;
}

int32_t CWriteThroughRegistry::DeleteTree(RegKey parent, const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t status = m_inner.DeleteTree(parent, path);
    if (status == kRegOk)
        RecordKeyGone(parent, path);
    return status;
}

void CWriteThroughRegistry::RecordKeyGone(RegKey parent, const char* path)
{
    std::string parentPath;
    const Where where = PathOf(parent, parentPath);
    std::string line = "! ";
    // The journal names the whole path, and replaying "!" removes every key below it.
    AppendHex(line, Joined(parentPath, path));
    Record(where, line);
}

void CWriteThroughRegistry::Record(Where where, const std::string& line)
{
    // Changes outside the user tree are never saved to the file.
    if (where == kElsewhere)
        return;
    // The first change starts from a fresh snapshot, which already holds it;
    // so does a change through a key opened before this object took over.
    if (m_journal == nullptr || where == kUnknown) {
        Compact();
        return;
    }
    const std::string record = line + "\n";
    // One write per change: what the system took survives the process.
    if (std::fwrite(record.data(), 1, record.size(), m_journal) != record.size() || std::fflush(m_journal) != 0) {
        // The failed line is dropped and the object marks itself unhealthy; the journal stays open
        // for later changes.
        m_healthy = false;
        return;
    }
    m_journalBytes += record.size();
    // The floor stops a tiny snapshot from forcing a rewrite every few changes.
    if (m_journalBytes > kCompactFactor * std::max(m_snapshotBytes, kCompactFloor))
        Compact();
}

void CWriteThroughRegistry::Compact()
{
    // The journal is closed before the snapshot is renamed over the same file.
    if (m_journal != nullptr) {
        std::fclose(m_journal);
        m_journal = nullptr;
    }
    ++m_compactions;
    // On failure the journal stays null, so the next Record tries Compact again.
    if (!WriteSnapshot(m_inner, m_path, m_snapshotBytes)) {
        m_healthy = false;
        return;
    }
    m_journalBytes = 0;
    // The file is reopened in append mode, so new journal lines follow the fresh snapshot.
    m_journal = std::fopen(m_path.c_str(), "ab");
    if (m_journal == nullptr)
        m_healthy = false;
}
