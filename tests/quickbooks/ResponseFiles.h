// The real QuickBooks responses kept under responses/ (sources in
// responses/SOURCES.md), read whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifndef TANDREL_RESPONSES_DIR
#error "tests/CMakeLists.txt gives the responses' folder"
#endif

// Reads in binary mode, so bytes come back unchanged with no newline translation. A missing file
// records a non-fatal test failure and returns empty text, so the calling test carries on and then
// fails on the content.
inline std::string ReadResponse(const std::string& name)
{
    std::string path = std::string(TANDREL_RESPONSES_DIR) + "/" + name;
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "missing " << path;
        return text;
    }
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}
