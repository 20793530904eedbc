// The store simulator that a ctest fixture starts writes its port numbers
// into files in the folder an environment variable names.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// The number in the file, or 0 when there is none.
inline int ReadStoreSimNumber(const char* name, const char* variable = "STORESIM_DIR")
{
    const char* dir = std::getenv(variable);
    if (dir == nullptr)
        return 0;
    // The simulator writes Unix paths; Wine maps the Unix root to Z:.
    std::string path = std::string("Z:") + dir + "/" + name;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return 0;
    int value = 0;
    if (std::fscanf(f, "%d", &value) != 1)
        value = 0;
    std::fclose(f);
    return value;
}
