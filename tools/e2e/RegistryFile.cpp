#include "tools/e2e/RegistryFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/RegistryApi.h"

namespace {

const char kHex[] = "0123456789abcdef";

// "-" stands for an empty text, so that every field of a line is a word.
void AppendHex(std::string& out, const unsigned char* bytes, size_t size)
{
    if (size == 0) {
        out += '-';
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
}

void AppendHex(std::string& out, const std::string& text)
{
    AppendHex(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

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

std::string Joined(const std::string& parent, const char* path)
{
    if (path == nullptr || *path == 0)
        return parent;
    return parent.empty() ? std::string(path) : parent + "\\" + path;
}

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
        if (status == kRegMoreData && size > data.size()) {
            data.resize(size);
            continue;
        }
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
        if (registry.OpenKey(key, name, 0, &child) != kRegOk)
            continue;
        SaveKey(registry, child, Joined(path, name), data, out);
        registry.CloseKey(child);
    }
}

// The snapshot, written beside the file and renamed over it; its size.
bool WriteSnapshot(CRegistryApi& registry, const std::string& path, uint64_t& bytes)
{
    std::string text;
    std::vector<unsigned char> data(65536);
    SaveKey(registry, RegCurrentUser(), std::string(), data, text);
    bytes = text.size();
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
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// One journal line applied to the registry.
bool Replay(CRegistryApi& registry, const std::string& line)
{
    std::istringstream fields(line);
    std::string op, pathHex, path;
    if (!(fields >> op >> pathHex) || !Unhex(pathHex, path))
        return false;
    RegKey key = nullptr;
    if (op == "+") {
        if (registry.CreateKey(RegCurrentUser(), path.c_str(), &key) != kRegOk)
            return false;
        registry.CloseKey(key);
        return true;
    }
    if (op == "!") {
        const int32_t status = registry.DeleteTree(RegCurrentUser(), path.c_str());
        return status == kRegOk || status == kRegNotFound;
    }
    if (op == "=") {
        std::string typeText, nameHex, name, dataHex, data;
        if (!(fields >> typeText >> nameHex >> dataHex) || typeText.find_first_not_of("0123456789") != std::string::npos ||
            typeText.size() > 9 || !Unhex(nameHex, name) || !Unhex(dataHex, data))
            return false;
        const uint32_t type = static_cast<uint32_t>(std::stoul(typeText));
        if (registry.CreateKey(RegCurrentUser(), path.c_str(), &key) != kRegOk)
            return false;
        const bool ok = registry.SetValue(key, name.c_str(), type, reinterpret_cast<const unsigned char*>(data.data()),
                                          static_cast<uint32_t>(data.size())) == kRegOk;
        registry.CloseKey(key);
        return ok;
    }
    std::string nameHex, name;
    if (!(fields >> nameHex) || !Unhex(nameHex, name))
        return false;
    if (op == "-") {
        if (registry.OpenKey(RegCurrentUser(), path.c_str(), 1, &key) != kRegOk)
            return true;
        registry.DeleteValue(key, name.c_str());
        registry.CloseKey(key);
        return true;
    }
    return false;
}

}  // namespace

bool SaveRegistryFile(CRegistryApi& registry, const std::string& path)
{
    uint64_t bytes = 0;
    return WriteSnapshot(registry, path, bytes);
}

bool LoadRegistryFile(CRegistryApi& registry, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RegKey key = nullptr;
    bool ok = true;
    for (size_t start = 0; ok && start < text.size();) {
        const size_t end = text.find('\n', start);
        // No newline: an append cut short by a kill, never a change made.
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (line[0] == '[' && line.back() == ']') {
            if (key != nullptr)
                registry.CloseKey(key);
            key = nullptr;
            ok = registry.CreateKey(RegCurrentUser(), line.substr(1, line.size() - 2).c_str(), &key) == kRegOk;
            continue;
        }
        if (line.size() > 1 && line[1] == ' ' && std::string("+=-!").find(line[0]) != std::string::npos) {
            // The journal follows the snapshot: no value line comes after it.
            if (key != nullptr)
                registry.CloseKey(key);
            key = nullptr;
            ok = Replay(registry, line);
            continue;
        }
        std::istringstream fields(line);
        unsigned type = 0;
        std::string nameHex, dataHex, name, data;
        if (key == nullptr || !(fields >> type >> nameHex >> dataHex) || !Unhex(nameHex, name) ||
            !Unhex(dataHex, data)) {
            ok = false;
            break;
        }
        ok = registry.SetValue(key, name.c_str(), type, reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<uint32_t>(data.size())) == kRegOk;
    }
    if (key != nullptr)
        registry.CloseKey(key);
    return ok;
}

CWriteThroughRegistry::~CWriteThroughRegistry()
{
    if (m_journal != nullptr)
        std::fclose(m_journal);
}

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
    if (status == kRegOk) {
        std::string parentPath;
        const Where where = PathOf(parent, parentPath);
        std::string line = "! ";
        AppendHex(line, Joined(parentPath, path));
        Record(where, line);
    }
    return status;
}

int32_t CWriteThroughRegistry::DeleteTree(RegKey parent, const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t status = m_inner.DeleteTree(parent, path);
    if (status == kRegOk) {
        std::string parentPath;
        const Where where = PathOf(parent, parentPath);
        std::string line = "! ";
        AppendHex(line, Joined(parentPath, path));
        Record(where, line);
    }
    return status;
}

void CWriteThroughRegistry::Record(Where where, const std::string& line)
{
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
        m_healthy = false;
        return;
    }
    m_journalBytes += record.size();
    if (m_journalBytes > kCompactFactor * std::max(m_snapshotBytes, kCompactFloor))
        Compact();
}

void CWriteThroughRegistry::Compact()
{
    if (m_journal != nullptr) {
        std::fclose(m_journal);
        m_journal = nullptr;
    }
    ++m_compactions;
    if (!WriteSnapshot(m_inner, m_path, m_snapshotBytes)) {
        m_healthy = false;
        return;
    }
    m_journalBytes = 0;
    m_journal = std::fopen(m_path.c_str(), "ab");
    if (m_journal == nullptr)
        m_healthy = false;
}
