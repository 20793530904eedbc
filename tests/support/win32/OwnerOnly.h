// Whether a file grants its owner alone: the current user, and on Wine
// LocalSystem beside it (Wine shows the file's Unix mode as entries).
#pragma once

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::vector<BYTE> CurrentUserToken()
{
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    ::CloseHandle(token);
    return buffer;
}

inline void ExpectOwnerAlone(const std::string& path)
{
    DWORD size = 0;
    ::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    ASSERT_NE(0u, size);
    std::vector<BYTE> descriptor(size);
    ASSERT_TRUE(::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size));
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(nullptr, acl);
    // Windows keeps the one entry given; Wine shows the file's Unix mode
    // as entries, with LocalSystem beside the owner. Nobody else, either way.
    std::vector<BYTE> user = CurrentUserToken();
    PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    BYTE systemSid[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof systemSid;
    ASSERT_TRUE(::CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &systemSize));
    bool selfAllowed = false;
    for (WORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(acl, i, &ace));
        ACCESS_ALLOWED_ACE* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (entry->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        PSID sid = &entry->SidStart;
        char* sidText = nullptr;
        ::ConvertSidToStringSidA(sid, &sidText);
        EXPECT_TRUE(::EqualSid(sid, self) || ::EqualSid(sid, systemSid)) << "also allowed: " << sidText;
        ::LocalFree(sidText);
        selfAllowed = selfAllowed || ::EqualSid(sid, self);
    }
    EXPECT_TRUE(selfAllowed);
}
