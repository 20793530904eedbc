// The simulators that ctest fixtures start (tools/storesim, tools/qbsim)
// leave their port numbers in files of a folder that an environment
// variable names. Portable: the Windows build maps the Unix path to Wine's Z:.
#pragma once

// The number in the file, or 0 when there is none.
int ReadSimNumber(const char* variable, const char* name);
