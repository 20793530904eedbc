// The store password at rest: the system's data protection for the current
// user. The entropy ties a blob to this use, so that another program of the
// same user that unprotects blobs blindly does not read it.
#include <windows.h>
#include <wincrypt.h>

#include "common/SecretProtection.h"

namespace {

const char kEntropy[] = "Vant Tandrel store password";

DATA_BLOB Entropy()
{
    DATA_BLOB entropy;
    entropy.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy));
    entropy.cbData = sizeof kEntropy - 1;
    return entropy;
}

}  // namespace

bool PlatformProtectSecret(const std::string& clear, std::string* blob)
{
    DATA_BLOB in;
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()));
    in.cbData = static_cast<DWORD>(clear.size());
    DATA_BLOB entropy = Entropy();
    DATA_BLOB out = {0, nullptr};
    if (!::CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    blob->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return true;
}

bool PlatformUnprotectSecret(const std::string& blob, std::string* clear)
{
    DATA_BLOB in;
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()));
    in.cbData = static_cast<DWORD>(blob.size());
    DATA_BLOB entropy = Entropy();
    DATA_BLOB out = {0, nullptr};
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    clear->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return true;
}
