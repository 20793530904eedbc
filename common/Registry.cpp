/*
 * Reads and writes typed settings through the replaceable registry that Registry() returns. It
 * converts between stored bytes and strings, ints, integer lists, protected secrets and numbered
 * record rows. Values are enumerated through CValueReader, which sizes its buffers from QueryInfo
 * and regrows them when a value grows in the meantime; subkeys are enumerated through
 * ReadRegSubkeyName. WriteRegRows writes its rows before DeleteRegEntriesExcept removes the
 * others, and that function collects stale names before deleting any. MoveRegistryTree opens both
 * keys and hands them to the recursive MoveTree, which copies and then deletes values before it
 * descends into subkeys.
 */
#include "common/Registry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/SecretProtection.h"
#include "common/TextCompare.h"

const char kProgramKeyPath[] = "Software\\Vant\\Vant Tandrel";
const char kLegacyKeyPath[] = "SOFTWARE\\Vant\\Vant Tandrel";

namespace {

// 16 << 20 is 16,777,216 bytes. The string and secret readers refuse a stored size above it before
// they allocate a buffer for it.
const uint32_t kLargestText = 16u << 20;

bool IsTextType(uint32_t type)
{
    return type == kRegSz || type == kRegExpandSz;
}

// Text of stored data: up to the first NUL, never past the data's length
// (a text may have been stored without its NUL).
std::string TextOf(const unsigned char* data, uint32_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    // memchr looks at only size bytes, so data without a NUL is never read past its end: data
    // "ab\0cd" of size 5 gives "ab".
    const void* nul = std::memchr(text, 0, size);
    return std::string(text, nul != nullptr ? static_cast<const char*>(nul) - text : size);
}

// Reads values by index into buffers sized from the key's own information,
// growing them when a value grew after the key was measured.
class CValueReader {
public:
    explicit CValueReader(RegKey key) : m_key(key), m_type(kRegNone), m_size(0)
    {
        RegKeyInfo info{};
        // When QueryInfo fails, the zeroed info gives a name buffer with room for the NUL only and
        // a one-byte data buffer, and Read grows both on its first kRegMoreData.
        if (Registry().QueryInfo(key, &info) != kRegOk)
            info = RegKeyInfo{};
        m_name.resize(info.maxValueNameLength + 1u);
        m_data.resize(std::max<uint32_t>(info.maxValueDataLength, 1u));
    }

    // kRegOk, kRegNoMoreItems at the end, kRegMoreData for a value that
    // still does not fit, or the registry's failure.
    int32_t Read(uint32_t index)
    {
        // Three attempts bound the loop when another writer keeps enlarging values; each retry
        // regrows the buffers from a fresh QueryInfo.
        for (int attempt = 0; attempt < 3; ++attempt) {
            uint32_t nameLength = static_cast<uint32_t>(m_name.size());
            uint32_t size = static_cast<uint32_t>(m_data.size());
            int32_t status = Registry().EnumValue(m_key, index, &m_name[0], &nameLength, &m_type, m_data.data(), &size);
            if (status == kRegOk) {
                // Clamped to the buffer less its NUL slot, so Name() never reads past m_name even
                // if the registry reports a longer length.
                m_nameLength = std::min<size_t>(nameLength, m_name.size() - 1);
                m_size = std::min<uint32_t>(size, static_cast<uint32_t>(m_data.size()));
                return kRegOk;
            }
            if (status != kRegMoreData)
                return status;
            RegKeyInfo info{};
            if (Registry().QueryInfo(m_key, &info) != kRegOk)
                return status;
            size_t nameNeeded = std::max<size_t>(info.maxValueNameLength + 1u, m_name.size());
            // size is the data size that EnumValue reported as needed, so it counts even when
            // QueryInfo's maximum lags behind; the buffers never shrink.
            size_t dataNeeded = std::max<size_t>({info.maxValueDataLength, size, m_data.size()});
            // If nothing would grow, another attempt would fail the same way, so kRegMoreData goes
            // back to the caller, which moves past the value.
            if (nameNeeded == m_name.size() && dataNeeded == m_data.size())
                return status;
            m_name.resize(nameNeeded);
            m_data.resize(dataNeeded);
        }
        return kRegMoreData;
    }

    std::string Name() const { return std::string(m_name.data(), m_nameLength); }
    uint32_t Type() const { return m_type; }
    const unsigned char* Data() const { return m_data.data(); }
    uint32_t Size() const { return m_size; }

private:
    RegKey m_key;
    std::vector<char> m_name;
    size_t m_nameLength = 0;
    std::vector<unsigned char> m_data;
    uint32_t m_type;
    uint32_t m_size;
};

} // namespace

int32_t ReadRegSubkeyName(RegKey key, uint32_t index, std::string& name)
{
    RegKeyInfo info{};
    if (Registry().QueryInfo(key, &info) != kRegOk)
        info = RegKeyInfo{};
    // The buffer is never below 256 characters, so a 255-character name fits even when QueryInfo
    // failed. There is no retry, so a kRegMoreData goes straight to the caller.
    std::vector<char> buffer(std::max<uint32_t>(info.maxSubkeyLength, 255u) + 1u);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    int32_t status = Registry().EnumKey(key, index, buffer.data(), &length);
    if (status == kRegOk)
        name.assign(buffer.data(), std::min<size_t>(length, buffer.size() - 1));
    return status;
}

namespace {

// A value name made of decimal digits only, and its number.
bool RowNumber(const std::string& name, unsigned long* number)
{
    // At most nine digits, so the largest, 999999999, fits any unsigned long and strtoul cannot
    // overflow. "007" gives 7, while "-1" and "" are not numbered.
    if (name.empty() || name.size() > 9)
        return false;
    for (char c : name) {
        if (c < '0' || c > '9')
            return false;
    }
    *number = std::strtoul(name.c_str(), nullptr, 10);
    return true;
}

std::string RowName(size_t index)
{
    char name[16];
    // Zero-padded to three digits: 0 gives "000", 42 gives "042", and 1000 widens to "1000".
    // RowNumber parses each of these back to its index.
    std::snprintf(name, sizeof name, "%03u", static_cast<unsigned>(index));
    return name;
}

int32_t MoveTree(RegKey source, RegKey target)
{
    int32_t firstFailure = kRegOk;
    // Keeps only the first failing status; both loops carry on past failures, so as much as
    // possible is moved.
    auto fail = [&](int32_t status) {
        if (firstFailure == kRegOk)
            firstFailure = status;
    };

    CValueReader reader(source);
    // The index advances only when a value stays in the source. A successful delete shifts the
    // next value into the same index, so the loop ends only on kRegNoMoreItems or a hard failure.
    for (uint32_t index = 0;;) {
        int32_t status = reader.Read(index);
        if (status == kRegNoMoreItems)
            break;
        if (status != kRegOk) {
            fail(status);
            if (status != kRegMoreData)
                break;
            ++index; // unreadable: it stays where it is
            continue;
        }
        std::string name = reader.Name();
        uint32_t existingSize = 0;
        // A size-only query: kRegOk or kRegMoreData means the target already has the name, so the
        // source's value is only deleted. Any other status, kRegNotFound included, leads to a
        // copy.
        int32_t exists = Registry().QueryValue(target, name.c_str(), nullptr, nullptr, &existingSize);
        if (exists != kRegOk && exists != kRegMoreData) {
            status = Registry().SetValue(target, name.c_str(), reader.Type(), reader.Data(), reader.Size());
            if (status != kRegOk) {
                fail(status);
                ++index;
                continue;
            }
        }
        status = Registry().DeleteValue(source, name.c_str());
        if (status != kRegOk) {
            fail(status);
            ++index;
        }
        // After a deletion the next value has moved into this index.
    }

    // Subkeys follow the same index rule as values: the index stays put after a deletion and
    // advances past a subkey that remains.
    for (uint32_t index = 0;;) {
        std::string name;
        int32_t status = ReadRegSubkeyName(source, index, name);
        if (status == kRegNoMoreItems)
            break;
        if (status != kRegOk) {
            fail(status);
            if (status != kRegMoreData)
                break;
            ++index;
            continue;
        }
        CRegKeyHolder from;
        CRegKeyHolder to;
        // Opened writable because the recursive move deletes this subkey's own values and subkeys.
        status = from.Open(source, name.c_str(), 1);
        if (status == kRegOk)
            status = to.Create(target, name.c_str());
        if (status == kRegOk)
            status = MoveTree(from.Get(), to.Get());
        // Both handles are closed before DeleteKey. That call fails while subkeys remain, so a
        // partly moved subkey stays in the source and the index moves past it.
        from.Close();
        to.Close();
        if (status == kRegOk)
            status = Registry().DeleteKey(source, name.c_str());
        if (status != kRegOk) {
            fail(status);
            ++index;
        }
    }
    return firstFailure;
}

} // namespace

// strtoll saturates at LLONG_MAX or LLONG_MIN on overflow, and the clamps then narrow the result
// to int: "3000000000" gives INT_MAX, "-5x" gives -5 and "abc" gives 0.
int DecimalValue(const char* text)
{
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

int32_t ReadRegString(RegKey key, const char* name, std::string& value)
{
    uint32_t type = kRegNone;
    uint32_t size = 0;
    // Asks for the size alone first. A failing status, such as kRegNotFound, skips the loop and is
    // returned as it is.
    int32_t status = Registry().QueryValue(key, name, &type, nullptr, &size);
    // The value may grow between the two queries; then ask again.
    for (int attempt = 0; status == kRegOk && attempt < 3; ++attempt) {
        // No setting is anywhere near this; a size beyond it is damage.
        if (!IsTextType(type) || size > kLargestText)
            return kRegInvalidData;
        // One zero-filled byte beyond the reported size gives a terminator when the stored text
        // has none.
        std::vector<unsigned char> data(size + 1u);
        uint32_t got = size + 1u;
        status = Registry().QueryValue(key, name, &type, data.data(), &got);
        if (status == kRegOk) {
            if (!IsTextType(type))
                return kRegInvalidData;
            value = TextOf(data.data(), std::min<uint32_t>(got, size + 1u));
            return kRegOk;
        }
        if (status == kRegMoreData) {
            // got now holds the size the grown value needs, so the next attempt allocates that
            // plus one. status is reset to kRegOk to keep the loop going.
            size = got;
            status = kRegOk;
        }
    }
    // A kRegOk here means every attempt met kRegMoreData, so kRegMoreData is returned.
    return status == kRegOk ? kRegMoreData : status;
}

int32_t ReadRegSecret(RegKey key, const char* name, std::string& value, std::string* unreadable)
{
    if (unreadable != nullptr)
        unreadable->clear();
    uint32_t type = kRegNone;
    uint32_t size = 0;
    int32_t status = Registry().QueryValue(key, name, &type, nullptr, &size);
    if (status != kRegOk)
        return status;
    // ReadRegString queries the value again and rejects any type that is not text with
    // kRegInvalidData.
    if (type != kRegBinary)
        return ReadRegString(key, name, value);
    if (size > kLargestText)
        return kRegInvalidData;
    std::vector<unsigned char> data(size);
    uint32_t got = size;
    status = Registry().QueryValue(key, name, &type, data.data(), &got);
    if (status != kRegOk)
        return status;
    // Checked again because the value may have been rewritten between the size query and this
    // read.
    if (type != kRegBinary)
        return kRegInvalidData;
    std::string clear;
    const std::string blob(reinterpret_cast<const char*>(data.data()), got);
    // Only a blob that fails to unprotect is handed back, byte for byte as read, so
    // WriteRegUnreadableSecret can store it unchanged.
    if (!UnprotectSecret(blob, &clear)) {
        if (unreadable != nullptr)
            *unreadable = blob;
        return kRegInvalidData;
    }
    // value is assigned only on success, so every failing path leaves it as it was.
    value = clear;
    return kRegOk;
}

int32_t WriteRegUnreadableSecret(RegKey key, const char* name, const std::string& blob)
{
    return Registry().SetValue(key, name, kRegBinary, reinterpret_cast<const unsigned char*>(blob.data()),
                               static_cast<uint32_t>(blob.size()));
}

int32_t WriteRegSecret(RegKey key, const char* name, const std::string& value)
{
    // Up to an embedded NUL, as the clear text would read back.
    const std::string text(value.c_str());
    std::string blob;
    // A failed protection stores a plain REG_SZ, which ReadRegSecret later reads through its
    // non-binary branch.
    if (!ProtectSecret(text, &blob))
        return WriteRegString(key, name, text);
    return Registry().SetValue(key, name, kRegBinary, reinterpret_cast<const unsigned char*>(blob.data()),
                               static_cast<uint32_t>(blob.size()));
}

int32_t ReadRegDword(RegKey key, const char* name, int& value)
{
    unsigned char data[4];
    uint32_t type = kRegNone;
    uint32_t size = sizeof data;
    int32_t status = Registry().QueryValue(key, name, &type, data, &size);
    if (status != kRegOk)
        return status;
    if (type != kRegDword || size != sizeof data)
        return kRegInvalidData;
    // Assembled least significant byte first, so the result does not depend on the host's byte
    // order. The memcpy takes the bits as a signed int, so bytes FF FF FF FF give -1.
    uint32_t bits = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                    static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    std::memcpy(&value, &bits, sizeof value);
    return kRegOk;
}

int32_t WriteRegDword(RegKey key, const char* name, int value)
{
    uint32_t bits;
    // The same bits split the other way: -2 becomes bytes FE FF FF FF, which ReadRegDword turns
    // back into -2.
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char data[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                             static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    return Registry().SetValue(key, name, kRegDword, data, sizeof data);
}

int32_t WriteRegString(RegKey key, const char* name, const std::string& value)
{
    // Written up to an embedded NUL, as the text would read back.
    size_t length = std::strlen(value.c_str());
    // length + 1 stores the terminating NUL with the text, so an empty string is stored as one
    // byte.
    return Registry().SetValue(key, name, kRegSz, reinterpret_cast<const unsigned char*>(value.c_str()),
                               static_cast<uint32_t>(length + 1));
}

int32_t ReadRegIntList(RegKey key, const char* name, CIntKeyedList& list)
{
    // Emptied before the read, so a failed read returns its status with the list already empty.
    list.RemoveAll();
    std::string text;
    int32_t status = ReadRegString(key, name, text);
    if (status != kRegOk)
        return status;
    size_t start = 0;
    // Using <= lets the last field, which has no comma after it, be taken. For "5,,7" fields start
    // at 0 and 3, the empty one between is skipped, and the loop ends when start reaches 5.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            list.Add(new int(DecimalValue(text.substr(start, comma - start).c_str())), LIST_TAIL);
        start = comma + 1;
    }
    return kRegOk;
}

int32_t WriteRegIntList(RegKey key, const char* name, CIntKeyedList& list)
{
    std::string text;
    for (int* value = list.GetFirst(); value != nullptr; value = list.GetNext()) {
        if (!text.empty())
            text += ',';
        text += std::to_string(*value);
    }
    return WriteRegString(key, name, text);
}

int32_t ToHundredths(double amount)
{
    // Adding 0.5 before floor rounds halves upward: 2.5 gives 250, 0.125 gives 13 and -0.125 gives
    // -12.
    double scaled = std::floor(amount * 100.0 + 0.5);
    // NaN fails every comparison, so it is caught first and stored as 0; infinities fall to the
    // clamps below.
    if (std::isnan(scaled))
        return 0;
    // Clamping before the cast keeps it in range: 3e9 hundredths gives INT32_MAX.
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

int32_t ReadRegRows(RegKey key, std::vector<RegRow>& rows)
{
    rows.clear();
    struct Found {
        RegRow row;
        bool numbered;
        unsigned long number;
    };
    std::vector<Found> found;
    CValueReader reader(key);
    int32_t status = kRegOk;
    for (uint32_t index = 0;; ++index) {
        status = reader.Read(index);
        if (status == kRegMoreData)
            continue;
        // Any other status, kRegNoMoreItems included, ends the walk, and the rows found so far are
        // still returned.
        if (status != kRegOk)
            break;
        if (!IsTextType(reader.Type()))
            continue;
        Found f{{reader.Name(), TextOf(reader.Data(), reader.Size())}, false, 0};
        f.numbered = RowNumber(f.row.name, &f.number);
        found.push_back(f);
    }
    // Numbered names sort first and by number. Unnumbered pairs and equal numbers compare equal,
    // so stable_sort keeps their enumeration order: "010", "2", "x", "002" become "2", "002",
    // "010", "x".
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.numbered != b.numbered)
            return a.numbered;
        return a.numbered && a.number < b.number;
    });
    for (Found& f : found)
        rows.push_back(f.row);
    return status == kRegNoMoreItems ? kRegOk : status;
}

int32_t WriteRegRows(RegKey key, const std::vector<std::string>& rows)
{
    // Writing first overwrites the rows already named "000", "001", ..., so the key stays filled.
    // An early return leaves stale rows in place.
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t status = WriteRegString(key, RowName(i).c_str(), rows[i]);
        if (status != kRegOk)
            return status;
    }

    std::vector<std::string> keep;
    for (size_t i = 0; i < rows.size(); ++i)
        keep.push_back(RowName(i));
    // The empty subkey list means every subkey is deleted, along with each value this write did
    // not name.
    return DeleteRegEntriesExcept(key, keep, {});
}

int32_t DeleteRegEntriesExcept(RegKey key, const std::vector<std::string>& keepValues,
                               const std::vector<std::string>& keepSubkeys)
{
    auto kept = [](const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& n : names) {
            if (TextEqualsNoCase(n.c_str(), name.c_str()))
                return true;
        }
        return false;
    };
    // Collected first: a deletion renumbers what follows it.
    std::vector<std::string> staleValues;
    CValueReader reader(key);
    // A value that is still too large is skipped, so it is neither kept nor deleted. Any other
    // failure ends the collection without being reported.
    for (uint32_t index = 0;; ++index) {
        int32_t status = reader.Read(index);
        if (status == kRegMoreData)
            continue;
        if (status != kRegOk)
            break;
        if (!kept(keepValues, reader.Name()))
            staleValues.push_back(reader.Name());
    }
    std::vector<std::string> staleKeys;
    for (uint32_t index = 0;; ++index) {
        std::string name;
        int32_t status = ReadRegSubkeyName(key, index, name);
        if (status == kRegMoreData)
            continue;
        if (status != kRegOk)
            break;
        if (!kept(keepSubkeys, name))
            staleKeys.push_back(name);
    }
    int32_t result = kRegOk;
    // Every stale name is tried even after a failure; only the first failing status is returned.
    for (const std::string& name : staleValues) {
        int32_t status = Registry().DeleteValue(key, name.c_str());
        if (status != kRegOk && result == kRegOk)
            result = status;
    }
    for (const std::string& name : staleKeys) {
        // DeleteTree removes a stale subkey together with everything under it.
        int32_t status = Registry().DeleteTree(key, name.c_str());
        if (status != kRegOk && result == kRegOk)
            result = status;
    }
    return result;
}

int32_t MoveRegistryTree(RegKey sourceRoot, const char* sourcePath, RegKey targetRoot, const char* targetPath)
{
    CRegKeyHolder source;
    // Opened writable because the move deletes from the source. A missing source returns its open
    // failure before anything is created.
    int32_t status = source.Open(sourceRoot, sourcePath, 1);
    if (status != kRegOk)
        return status;
    CRegKeyHolder target;
    status = target.Create(targetRoot, targetPath);
    if (status != kRegOk)
        return status;
    return MoveTree(source.Get(), target.Get());
}

int32_t MoveLegacySettingsKey()
{
    int32_t status = MoveRegistryTree(RegLocalMachine(), kLegacyKeyPath, RegCurrentUser(), kProgramKeyPath);
    if (status != kRegOk)
        return status;
    // Reached only when MoveTree emptied the key, so DeleteKey, which fails while subkeys remain,
    // can remove it.
    return Registry().DeleteKey(RegLocalMachine(), kLegacyKeyPath);
}
