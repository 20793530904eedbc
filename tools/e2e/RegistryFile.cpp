#include "tools/e2e/RegistryFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/RegistryApi.h"

namespace {

const char kHex[] = "0123456789abcdef";

// One key per "[path]" line, then one "type name-hex data-hex" line per value.
void SaveKey(CRegistryApi& registry, RegKey key, const std::string& path, std::ofstream& out)
{
    if (!path.empty())
        out << "[" << path << "]\n";
    for (uint32_t index = 0;; ++index) {
        char name[1024];
        uint32_t nameLength = sizeof name;
        uint32_t type = 0;
        std::vector<unsigned char> data(65536);
        uint32_t size = static_cast<uint32_t>(data.size());
        if (registry.EnumValue(key, index, name, &nameLength, &type, data.data(), &size) != kRegOk)
            break;
        std::string nameHex, dataHex;
        for (uint32_t i = 0; i < nameLength; ++i) {
            nameHex += kHex[static_cast<unsigned char>(name[i]) >> 4];
            nameHex += kHex[static_cast<unsigned char>(name[i]) & 15];
        }
        for (uint32_t i = 0; i < size; ++i) {
            dataHex += kHex[data[i] >> 4];
            dataHex += kHex[data[i] & 15];
        }
        out << type << " " << (nameHex.empty() ? "-" : nameHex) << " " << (dataHex.empty() ? "-" : dataHex) << "\n";
    }
    for (uint32_t index = 0;; ++index) {
        char name[1024];
        uint32_t nameLength = sizeof name;
        if (registry.EnumKey(key, index, name, &nameLength) != kRegOk)
            break;
        RegKey child = nullptr;
        if (registry.OpenKey(key, name, 0, &child) != kRegOk)
            continue;
        SaveKey(registry, child, path.empty() ? std::string(name) : path + "\\" + name, out);
        registry.CloseKey(child);
    }
}

bool Unhex(const std::string& text, std::string& bytes)
{
    bytes.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1)
            return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

}  // namespace

bool SaveRegistryFile(CRegistryApi& registry, const std::string& path)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        SaveKey(registry, RegCurrentUser(), std::string(), out);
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

int32_t CWriteThroughRegistry::Written(int32_t status)
{
    if (status == kRegOk) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!SaveRegistryFile(m_inner, m_path))
            m_healthy = false;
    }
    return status;
}

bool LoadRegistryFile(CRegistryApi& registry, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    std::string line;
    RegKey key = nullptr;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line[0] == '[' && line.back() == ']') {
            if (key != nullptr)
                registry.CloseKey(key);
            key = nullptr;
            ok = registry.CreateKey(RegCurrentUser(), line.substr(1, line.size() - 2).c_str(), &key) == kRegOk;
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
