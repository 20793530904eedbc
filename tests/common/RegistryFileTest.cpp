// The native end-to-end driver's registry file: each change reaches the file
// at once, so a driver killed during a synchronization leaves every setting
// it wrote before, as the Windows registry does.
#include "tools/e2e/RegistryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/TempPath.h"
#include "common/MemoryRegistry.h"

namespace {

// What a fresh registry loaded from the file holds under the key.
std::string Reloaded(const std::string& path, const char* keyPath, const char* name)
{
    CMemoryRegistry fresh;
    if (!LoadRegistryFile(fresh, path))
        return "(unreadable)";
    RegKey key = nullptr;
    if (fresh.OpenKey(RegCurrentUser(), keyPath, 0, &key) != kRegOk)
        return "(no key)";
    char data[64] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    const int32_t status = fresh.QueryValue(key, name, &type, reinterpret_cast<unsigned char*>(data), &size);
    fresh.CloseKey(key);
    return status == kRegOk ? std::string(data) : "(no value)";
}

// Every key and value under HKEY_CURRENT_USER, one line each, in the
// registry's own order: two registries that print alike hold the same.
void Print(CRegistryApi& registry, RegKey key, const std::string& path, std::string& out)
{
    out += "[" + path + "]\n";
    for (uint32_t index = 0;; ++index) {
        char name[256];
        uint32_t nameLength = sizeof name;
        uint32_t type = 0;
        unsigned char data[1024];
        uint32_t size = sizeof data;
        if (registry.EnumValue(key, index, name, &nameLength, &type, data, &size) != kRegOk)
            break;
        out += "  " + std::string(name, nameLength) + " (" + std::to_string(type) + ") = " +
               std::string(reinterpret_cast<char*>(data), size) + "\n";
    }
    for (uint32_t index = 0;; ++index) {
        char name[256];
        uint32_t nameLength = sizeof name;
        if (registry.EnumKey(key, index, name, &nameLength) != kRegOk)
            break;
        RegKey child = nullptr;
        ASSERT_EQ(kRegOk, registry.OpenKey(key, name, 0, &child));
        Print(registry, child, path + "\\" + name, out);
        registry.CloseKey(child);
    }
}

std::string Printed(CRegistryApi& registry)
{
    std::string out;
    Print(registry, RegCurrentUser(), "", out);
    return out;
}

std::string PrintedFromFile(const std::string& path)
{
    CMemoryRegistry fresh;
    if (!LoadRegistryFile(fresh, path))
        return "(unreadable)";
    return Printed(fresh);
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int32_t SetText(CRegistryApi& registry, const char* keyPath, const char* name, const std::string& text)
{
    RegKey key = nullptr;
    int32_t status = registry.CreateKey(RegCurrentUser(), keyPath, &key);
    if (status != kRegOk)
        return status;
    status = registry.SetValue(key, name, kRegSz, reinterpret_cast<const unsigned char*>(text.c_str()),
                               static_cast<uint32_t>(text.size() + 1));
    registry.CloseKey(key);
    return status;
}

enum Op { kSet, kDeleteValue, kDeleteKey, kDeleteTree, kCreate };

struct Step {
    const char* what;
    Op op;
    const char* key;
    const char* name;
    const char* text;
    // What a registry loaded from the file then holds there.
    const char* reloaded;
};

const Step kSteps[] = {
    {"set", kSet, "Software\\Vant\\Store", "Last Order", "1010", "1010"},
    {"a second value", kSet, "Software\\Vant\\Store", "Order Total", "12.50", "12.50"},
    {"overwrite", kSet, "Software\\Vant\\Store", "Last Order", "1011", "1011"},
    {"overwrite in another case", kSet, "software\\vant\\store", "LAST ORDER", "1012", "1012"},
    {"an empty text", kSet, "Software\\Vant\\Store", "Merchant Password", "", ""},
    {"the key's default value", kSet, "Software\\Vant\\Store", "", "default", "default"},
    {"a name and text with blanks and bytes above 127", kSet, "Software\\Vant\\Store", "Caf\xe9 name",
     "a b\tc \xe9\xe8", "a b\tc \xe9\xe8"},
    {"a key with spaces and braces", kSet, "Software\\Vant\\Vant Tandrel\\{ABC-1}", "Name", "x", "x"},
    {"an empty key", kCreate, "Software\\Vant\\Empty", nullptr, nullptr, nullptr},
    {"delete value", kDeleteValue, "Software\\Vant\\Store", "Last Order", nullptr, "(no value)"},
    {"delete a value that is not there", kDeleteValue, "Software\\Vant\\Store", "Last Order", nullptr, "(no value)"},
    {"set again after delete", kSet, "Software\\Vant\\Store", "Last Order", "1013", "1013"},
    {"a subkey", kSet, "Software\\Vant\\Store\\QuickBooks Writes", "80000001", "7,2026-12-01,", "7,2026-12-01,"},
    {"delete a key without subkeys", kDeleteKey, "Software\\Vant\\Store\\QuickBooks Writes", "80000001", nullptr,
     "(no key)"},
    {"the key again", kSet, "Software\\Vant\\Store\\QuickBooks Writes", "80000002", "8,,", "8,,"},
    {"delete a key with its subkeys", kDeleteTree, "Software\\Vant\\Store", "Order Total", nullptr, "(no key)"},
    {"a value under a deleted key's path", kSet, "Software\\Vant\\Store", "Last Order", "1", "1"},
    {"delete everything", kDeleteTree, "Software", "Name", nullptr, "(no key)"},
};

void Apply(CRegistryApi& registry, const Step& step)
{
    RegKey key = nullptr;
    switch (step.op) {
    case kSet:
        ASSERT_EQ(kRegOk, SetText(registry, step.key, step.name, step.text));
        break;
    case kCreate:
        ASSERT_EQ(kRegOk, registry.CreateKey(RegCurrentUser(), step.key, &key));
        registry.CloseKey(key);
        break;
    case kDeleteValue: {
        ASSERT_EQ(kRegOk, registry.OpenKey(RegCurrentUser(), step.key, 1, &key));
        const int32_t status = registry.DeleteValue(key, step.name);
        registry.CloseKey(key);
        ASSERT_TRUE(status == kRegOk || status == kRegNotFound);
        break;
    }
    case kDeleteKey:
        ASSERT_EQ(kRegOk, registry.DeleteKey(RegCurrentUser(), step.key));
        break;
    case kDeleteTree:
        ASSERT_EQ(kRegOk, registry.DeleteTree(RegCurrentUser(), step.key));
        break;
    }
}

TEST(RegistryFile, EveryChangeIsInTheFileAtOnce)
{
    const std::string path = UniqueTempPath("registry-file", ".txt");
    CMemoryRegistry memory;
    CWriteThroughRegistry registry(memory, path);
    RegKey key = nullptr;
    ASSERT_EQ(kRegOk, registry.CreateKey(RegCurrentUser(), "Software\\Vant\\Store", &key));
    const char order[] = "1010";
    ASSERT_EQ(kRegOk, registry.SetValue(key, "Last Order", kRegSz, reinterpret_cast<const unsigned char*>(order),
                                        sizeof order));
    // No save at exit: the file already holds the value.
    EXPECT_EQ("1010", Reloaded(path, "Software\\Vant\\Store", "Last Order"));

    ASSERT_EQ(kRegOk, registry.DeleteValue(key, "Last Order"));
    EXPECT_EQ("(no value)", Reloaded(path, "Software\\Vant\\Store", "Last Order"));
    registry.CloseKey(key);
    ASSERT_EQ(kRegOk, registry.DeleteTree(RegCurrentUser(), "Software\\Vant"));
    EXPECT_EQ("(no key)", Reloaded(path, "Software\\Vant\\Store", "Last Order"));

    // The file is written beside and renamed: nothing is left over.
    EXPECT_FALSE(std::ifstream(path + ".new").good());
    EXPECT_TRUE(registry.Healthy());
    std::remove(path.c_str());
}

// Each change of the table, then the file loaded into a fresh registry: it
// holds what the live registry holds, and the changed value as the table
// says; a driver started again on the file and changing more keeps it so.
TEST(RegistryFile, EachChangeReloads)
{
    const std::string path = UniqueTempPath("registry-steps", ".txt");
    CMemoryRegistry memory;
    auto registry = std::make_unique<CWriteThroughRegistry>(memory, path);
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        Apply(*registry, step);
        EXPECT_EQ(Printed(memory), PrintedFromFile(path));
        if (step.reloaded != nullptr) {
            EXPECT_EQ(step.reloaded, Reloaded(path, step.key, step.name));
        }
        EXPECT_TRUE(registry->Healthy());
    }
    // The same changes from a start on each step's file: a new process
    // loads the file, goes on changing it, and the result is the same.
    registry.reset();
    std::remove(path.c_str());
    CMemoryRegistry oneProcess;
    {
        CWriteThroughRegistry straight(oneProcess, path + ".straight");
        for (const Step& step : kSteps)
            Apply(straight, step);
    }
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        CMemoryRegistry restarted;
        ASSERT_TRUE(LoadRegistryFile(restarted, path));
        CWriteThroughRegistry again(restarted, path);
        Apply(again, step);
        EXPECT_EQ(Printed(restarted), PrintedFromFile(path));
    }
    EXPECT_EQ(Printed(oneProcess), PrintedFromFile(path));
    std::remove(path.c_str());
    std::remove((path + ".straight").c_str());
}

// A driver killed while it appends a change leaves the file cut anywhere in
// that change's line: the next start finds every change before it, and the
// cut one either whole or not at all; its own first change then leaves a
// file that holds everything it wrote.
TEST(RegistryFile, AnAppendCutByAKillLosesOnlyThatChange)
{
    const std::string path = UniqueTempPath("registry-cut", ".txt");
    CMemoryRegistry memory;
    CWriteThroughRegistry registry(memory, path);
    ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\Store", "Last Order", "1010"));
    ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\Store", "Orders Downloaded", "4"));
    const std::string before = Printed(memory);
    const std::string fileBefore = FileText(path);
    ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\Store", "Last Order", "1011"));
    const std::string after = Printed(memory);
    const std::string fileAfter = FileText(path);
    ASSERT_EQ(0u, fileAfter.compare(0, fileBefore.size(), fileBefore)) << "the change was not appended";
    ASSERT_GT(fileAfter.size(), fileBefore.size() + 1);

    const std::string cutPath = path + ".cut";
    for (size_t cut = fileBefore.size(); cut <= fileAfter.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(fileAfter.size()));
        WriteFile(cutPath, fileAfter.substr(0, cut));
        CMemoryRegistry restarted;
        ASSERT_TRUE(LoadRegistryFile(restarted, cutPath));
        EXPECT_EQ(cut == fileAfter.size() ? after : before, Printed(restarted));

        // The next start goes on from the cut file.
        CWriteThroughRegistry next(restarted, cutPath);
        ASSERT_EQ(kRegOk, SetText(next, "Software\\Vant\\Store", "Order Total", "99.00"));
        ASSERT_EQ(kRegOk, SetText(next, "Software\\Vant\\Store", "Last Synchronization", "2026-12-13T11:08:22"));
        EXPECT_EQ(Printed(restarted), PrintedFromFile(cutPath));
        EXPECT_EQ("99.00", Reloaded(cutPath, "Software\\Vant\\Store", "Order Total"));
        EXPECT_TRUE(next.Healthy());
    }
    std::remove(path.c_str());
    std::remove(cutPath.c_str());
}

// Many changes, most of them to values already there: the file is written
// anew only now and then, keeps every value, and stays within a few times
// what the registry holds.
TEST(RegistryFile, CompactionKeepsEverythingAndBoundsTheFile)
{
    const std::string path = UniqueTempPath("registry-compact", ".txt");
    CMemoryRegistry memory;
    CWriteThroughRegistry registry(memory, path);
    const int kValues = 400, kRounds = 10;
    const std::string padding(100, 'p');
    int changes = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "8000" + std::to_string(i) + "-1700000000";
            ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\Store\\QuickBooks Writes", name.c_str(),
                                      std::to_string(round) + ",2026-12-13T11:08:22," + padding + std::to_string(i)));
            ++changes;
        }
        // Some values go again in each round, so that deletions are
        // compacted away too.
        RegKey key = nullptr;
        ASSERT_EQ(kRegOk, registry.OpenKey(RegCurrentUser(), "Software\\Vant\\Store\\QuickBooks Writes", 1, &key));
        for (int i = round; i < kValues; i += 7) {
            ASSERT_EQ(kRegOk, registry.DeleteValue(key, ("8000" + std::to_string(i) + "-1700000000").c_str()));
            ++changes;
        }
        registry.CloseKey(key);
        EXPECT_EQ(Printed(memory), PrintedFromFile(path)) << "round " << round;
    }
    EXPECT_TRUE(registry.Healthy());
    // Written through a whole file at each change, it would have been
    // written as many times as there were changes.
    EXPECT_GT(registry.Compactions(), 2);
    EXPECT_LT(registry.Compactions(), changes / 200);
    std::string snapshot;
    {
        const std::string fresh = path + ".snapshot";
        ASSERT_TRUE(SaveRegistryFile(memory, fresh));
        snapshot = FileText(fresh);
        std::remove(fresh.c_str());
    }
    const uint64_t limit = (CWriteThroughRegistry::kCompactFactor + 1) *
                           std::max<uint64_t>(snapshot.size(), CWriteThroughRegistry::kCompactFloor);
    EXPECT_LE(FileText(path).size(), limit);
    std::remove(path.c_str());
}

// Keys opened before the write-through registry took over (it knows no
// path for them) and keys of HKEY_LOCAL_MACHINE, which the file does not
// keep: a change through the first still reaches the file, one through the
// second leaves it as it was.
TEST(RegistryFile, KeysItDidNotOpen)
{
    const std::string path = UniqueTempPath("registry-keys", ".txt");
    CMemoryRegistry memory;
    RegKey early = nullptr;
    ASSERT_EQ(kRegOk, memory.CreateKey(RegCurrentUser(), "Software\\Vant\\Early", &early));
    CWriteThroughRegistry registry(memory, path);
    ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\Store", "Last Order", "1"));
    const char text[] = "early";
    ASSERT_EQ(kRegOk, registry.SetValue(early, "Name", kRegSz, reinterpret_cast<const unsigned char*>(text), sizeof text));
    EXPECT_EQ("early", Reloaded(path, "Software\\Vant\\Early", "Name"));
    memory.CloseKey(early);

    const std::string fileBefore = FileText(path);
    RegKey machine = nullptr;
    ASSERT_EQ(kRegOk, registry.CreateKey(RegLocalMachine(), "Software\\Classes\\CLSID", &machine));
    ASSERT_EQ(kRegOk, registry.SetValue(machine, "", kRegSz, reinterpret_cast<const unsigned char*>(text), sizeof text));
    registry.CloseKey(machine);
    EXPECT_EQ(fileBefore, FileText(path));
    EXPECT_EQ(Printed(memory), PrintedFromFile(path));
    EXPECT_TRUE(registry.Healthy());
    std::remove(path.c_str());
}

// A load into a registry that holds keys and values already: the file's
// values replace those of their names (in any case) rather than stand beside
// them, and the others stay.
TEST(RegistryFile, ALoadOverAFilledRegistryReplacesValuesOfTheSameName)
{
    const std::string path = UniqueTempPath("registry-over", ".txt");
    {
        CMemoryRegistry written;
        CWriteThroughRegistry registry(written, path);
        ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\Store", "Last Order", "1011"));
        ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\Store", "Order Total", "12.50"));
        ASSERT_EQ(kRegOk, SetText(registry, "Software\\Vant\\New", "Name", "n"));
    }
    CMemoryRegistry filled;
    ASSERT_EQ(kRegOk, SetText(filled, "SOFTWARE\\vant\\store", "LAST ORDER", "1"));
    ASSERT_EQ(kRegOk, SetText(filled, "Software\\Vant\\Store", "Kept", "k"));
    ASSERT_TRUE(LoadRegistryFile(filled, path));
    // The same changes made in one registry, in that order.
    CMemoryRegistry oneRegistry;
    ASSERT_EQ(kRegOk, SetText(oneRegistry, "SOFTWARE\\vant\\store", "LAST ORDER", "1"));
    ASSERT_EQ(kRegOk, SetText(oneRegistry, "Software\\Vant\\Store", "Kept", "k"));
    ASSERT_EQ(kRegOk, SetText(oneRegistry, "Software\\Vant\\Store", "Last Order", "1011"));
    ASSERT_EQ(kRegOk, SetText(oneRegistry, "Software\\Vant\\Store", "Order Total", "12.50"));
    ASSERT_EQ(kRegOk, SetText(oneRegistry, "Software\\Vant\\New", "Name", "n"));
    EXPECT_EQ(Printed(oneRegistry), Printed(filled));
    EXPECT_EQ(std::string("1011"), Reloaded(path, "Software\\Vant\\Store", "Last Order"));
    std::remove(path.c_str());
}

// Files the loader refuses rather than half read.
TEST(RegistryFile, MalformedLinesAreRefused)
{
    const std::string path = UniqueTempPath("registry-bad", ".txt");
    const char* const kBad[] = {
        "1 4e616d65 78\n",                      // a value before any key
        "[Software]\n1 4e616d6 78\n",           // odd hex
        "[Software]\n1 4e616d65 7g\n",          // not hex
        "[Software]\n= 536f667477617265 1 4e\n",  // a set without its data
        "[Software]\n= 536f667477617265 x 4e 78\n",  // a set without a type
        "[Software]\n? 536f667477617265\n",     // an unknown change
    };
    for (const char* text : kBad) {
        SCOPED_TRACE(text);
        WriteFile(path, text);
        CMemoryRegistry fresh;
        EXPECT_FALSE(LoadRegistryFile(fresh, path));
    }
    std::remove(path.c_str());
}

TEST(RegistryFile, AFileThatCannotBeWrittenIsReportedAndTheChangeKept)
{
    CMemoryRegistry memory;
    CWriteThroughRegistry registry(memory, UniqueTempPath("no-such-folder", "") + "/registry.txt");
    RegKey key = nullptr;
    const char text[] = "x";
    ASSERT_EQ(kRegOk, registry.CreateKey(RegCurrentUser(), "Software\\Vant", &key));
    EXPECT_EQ(kRegOk, registry.SetValue(key, "Name", kRegSz, reinterpret_cast<const unsigned char*>(text), sizeof text));
    EXPECT_FALSE(registry.Healthy());
    char data[8] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    EXPECT_EQ(kRegOk, memory.QueryValue(key, "Name", &type, reinterpret_cast<unsigned char*>(data), &size));
    registry.CloseKey(key);
}

}  // namespace
