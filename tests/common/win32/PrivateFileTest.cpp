// A trace of secrets is created readable by its owner alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/AppendFile.h"
#include "support/win32/OwnerOnly.h"

namespace {

TEST(PrivateFile, ANewTraceGrantsTheCurrentUserAloneAndInheritsNothing)
{
    // The file is deleted first so that the first OpenPrivate has to create it.
    const std::string path = ::testing::TempDir() + "private-trace.log";
    ::DeleteFileA(path.c_str());
    {
        CAppendFile file;
        ASSERT_TRUE(file.OpenPrivate(path.c_str()));
        file.Write("one\n");
    }
    {
        // A second OpenPrivate on the existing file must append rather than truncate, which the
        // "one" then "two" content confirms.
        CAppendFile again;
        ASSERT_TRUE(again.OpenPrivate(path.c_str()));
        again.Write("two\n");
    }
    std::FILE* read = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, read);
    char text[64] = "";
    const size_t n = std::fread(text, 1, sizeof text - 1, read);
    std::fclose(read);
    // Each "\n" written is stored as "\r\n".
    EXPECT_EQ("one\r\ntwo\r\n", std::string(text, n)) << "appended in text mode, as before";

    ExpectOwnerAlone(path);
    ::DeleteFileA(path.c_str());
}

}  // namespace
