/*
 * Joins the directory named by the environment variable with the file name, opens that file and
 * parses one decimal integer from it. An unset or empty variable, a file that will not open, or
 * text that is not a number all yield 0.
 */
#include "support/SimFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int ReadSimNumber(const char* variable, const char* name)
{
    const char* dir = std::getenv(variable);
    if (dir == nullptr || *dir == '\0')
        return 0;
    std::string path = std::string(dir) + "/" + name;
#ifdef _WIN32
    // The simulators write Unix paths; Wine maps the Unix root to Z:.
    path = "Z:" + path;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
#endif
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return 0;
    int value = 0;
    if (std::fscanf(f, "%d", &value) != 1)
        value = 0;
    std::fclose(f);
    return value;
}
