// Scratch file names for tests. The temporary folder is shared: on the host
// by every test program on the machine (other checkouts and presets
// included), under Wine by every program of the prefix. A fixed name lets
// two programs that run at once write into each other's files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <process.h>
#define TANDREL_TEST_PID _getpid()
#else
#include <unistd.h>
#define TANDREL_TEST_PID getpid()
#endif

// <temp folder><stem>-<process id>-<n><extension>, new on every call.
inline std::string UniqueTempPath(const std::string& stem, const std::string& extension)
{
    static int serial = 0;
    return ::testing::TempDir() + stem + "-" + std::to_string(TANDREL_TEST_PID) + "-" + std::to_string(++serial) +
           extension;
}
