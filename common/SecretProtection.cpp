#include "common/SecretProtection.h"

namespace {

SecretProtector g_protect = nullptr;
SecretUnprotector g_unprotect = nullptr;

}  // namespace

bool ProtectSecret(const std::string& clear, std::string* blob)
{
    blob->clear();
    const bool ok = (g_protect != nullptr ? g_protect : PlatformProtectSecret)(clear, blob);
    if (!ok)
        blob->clear();
    return ok;
}

bool UnprotectSecret(const std::string& blob, std::string* clear)
{
    clear->clear();
    const bool ok = (g_unprotect != nullptr ? g_unprotect : PlatformUnprotectSecret)(blob, clear);
    if (!ok)
        clear->clear();
    return ok;
}

void SetSecretProtection(SecretProtector protect, SecretUnprotector unprotect)
{
    g_protect = protect;
    g_unprotect = unprotect;
}

#if !defined(_WIN32)
namespace {

// Not protection: the native build runs only tests. It keeps the stored
// bytes unlike the clear text, so a test can tell the two apart.
const char kStandInTag[] = "native-stand-in:";

}  // namespace

bool PlatformProtectSecret(const std::string& clear, std::string* blob)
{
    *blob = kStandInTag;
    for (char c : clear)
        *blob += static_cast<char>(c ^ 0x5A);
    return true;
}

bool PlatformUnprotectSecret(const std::string& blob, std::string* clear)
{
    const std::string tag = kStandInTag;
    if (blob.compare(0, tag.size(), tag) != 0)
        return false;
    for (size_t i = tag.size(); i < blob.size(); ++i)
        *clear += static_cast<char>(blob[i] ^ 0x5A);
    return true;
}
#endif
