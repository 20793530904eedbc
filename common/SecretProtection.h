// Secrets kept in the registry (the store password) are protected for the
// current user: on Windows with the system's data protection
// (CryptProtectData), so that another user of the machine, or a copy of the
// registry on another machine, cannot read them. The protection goes
// through replaceable functions: the native build, which has no such
// service, uses a stand-in that only tests rely on.
#pragma once

#include <string>

typedef bool (*SecretProtector)(const std::string& clear, std::string* blob);
typedef bool (*SecretUnprotector)(const std::string& blob, std::string* clear);

// The blob of the secret; false (blob empty) when it could not be made.
bool ProtectSecret(const std::string& clear, std::string* blob);
// The secret of a blob; false (clear empty) when the blob was not made for
// this user or is damaged.
bool UnprotectSecret(const std::string& blob, std::string* clear);

// Replaces the pair and returns nothing; nulls restore the platform's.
void SetSecretProtection(SecretProtector protect, SecretUnprotector unprotect);

// The platform's pair: CryptProtectData/CryptUnprotectData for the current
// user on Windows; elsewhere a reversible stand-in for the tests.
bool PlatformProtectSecret(const std::string& clear, std::string* blob);
bool PlatformUnprotectSecret(const std::string& blob, std::string* clear);
