// The shared error text, append-file writer and copy helpers that every
// connection and record uses.
#include "common/AppendFile.h"
#include "common/ErrorText.h"
#include "common/TextCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "support/TempPath.h"

namespace {

TEST(ErrorText, IsCutToItsSizeAndKeepsArgumentTextsAsTheyAre)
{
    CErrorText<8> text;
    EXPECT_STREQ("", text.Text());
    EXPECT_EQ(0, text.Format("%s", "0123456789"));
    EXPECT_STREQ("0123456", text.Text());

    // A store's message with conversions in it is only ever an argument.
    CErrorText<64> message;
    message.Format("Kestrine: %s", "Card %s declined %n");
    EXPECT_STREQ("Kestrine: Card %s declined %n", message.Text());
    message.Clear();
    EXPECT_STREQ("", message.Text());
}

// In text mode, as the traces are written: Windows ends their lines with
// CR LF.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(AppendFile, AppendsEveryWriteAndSkipsWhatCannotBeOpened)
{
    const std::string path = UniqueTempPath("append-file-test", ".log");
    std::remove(path.c_str());
    {
        CAppendFile file(path.c_str());
        ASSERT_TRUE(file.IsOpen());
        file.WriteLine("first");
        file.Write("ab\0cd", 5);
        // What was written is on disk before the writer closes.
        EXPECT_EQ(std::string("first\nab\0cd", 11), ReadFile(path));
    }
    CAppendFile again;
    EXPECT_TRUE(again.Open(path.c_str()));
    again.Write("tail");
    again.Close();
    again.Write("lost");
    EXPECT_EQ(std::string("first\nab\0cdtail", 15), ReadFile(path));
    std::remove(path.c_str());

    for (const char* none : {static_cast<const char*>(nullptr), "", "/no/such/folder/x.log"}) {
        CAppendFile skipped(none);
        EXPECT_FALSE(skipped.IsOpen());
        skipped.WriteLine("nothing");
        skipped.Write("nothing", 7);
    }
}

TEST(TextCopy, BoundedCopiesAndHeapCopies)
{
    char field[4];
    std::memset(field, '#', sizeof field);
    EXPECT_EQ(3u, CopyTextBounded(field, sizeof field, "abcdef"));
    EXPECT_STREQ("abc", field);
    EXPECT_EQ(0u, CopyTextBounded(field, sizeof field, nullptr));
    EXPECT_STREQ("", field);
    EXPECT_EQ(0u, CopyTextBounded(field, 0, "x"));

    char* whole = DuplicateText("whole");
    EXPECT_STREQ("whole", whole);
    std::free(whole);
    EXPECT_EQ(nullptr, DuplicateText(nullptr));
    char* part = DuplicateText("abc\"rest", 3);
    EXPECT_STREQ("abc", part);
    std::free(part);
}

// Every heap text of the store connection comes from these: a block that
// cannot be had throws like the rest of the system instead of handing out
// a null that the next copy writes through.
TEST(TextCopy, ABlockThatCannotBeHadThrows)
{
    EXPECT_THROW(AllocateText(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(DuplicateText("x", SIZE_MAX), std::bad_alloc);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitized build's allocator reports such a request instead of
    // failing it. Read at run time: a length the compiler sees is refused
    // at build time already, with a warning.
    volatile size_t half = SIZE_MAX / 2;
    EXPECT_THROW(AllocateText(half), std::bad_alloc);
#endif
}

}  // namespace
