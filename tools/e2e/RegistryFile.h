// The native build has no registry of its own: the driver keeps the
// in-memory registry's HKEY_CURRENT_USER in a text file between runs.
#pragma once

#include <string>

class CRegistryApi;

// Writes everything under HKEY_CURRENT_USER of the registry to the file;
// false when the file cannot be written.
bool SaveRegistryFile(CRegistryApi& registry, const std::string& path);
// Adds the file's keys and values to HKEY_CURRENT_USER; false when the file
// cannot be read or is malformed (a missing file is an empty registry).
bool LoadRegistryFile(CRegistryApi& registry, const std::string& path);
