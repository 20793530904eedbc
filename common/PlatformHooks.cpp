/*
 * Routes GUID creation and local-time reads through function pointers that default to the
 * platform's versions and that tests can swap. Each setter returns the previous hook so the caller
 * can put it back.
 */
#include "common/PlatformHooks.h"

#include <cstring>
#include <random>

namespace {

GuidGenerator g_guidGenerator = nullptr;
LocalClock g_localClock = nullptr;

void SystemLocalNow(struct tm* now)
{
    std::time_t t = std::time(nullptr);
#if defined(_WIN32)
    localtime_s(now, &t);
#else
    localtime_r(&t, now);
#endif
}

} // namespace

int NewGuid(GuidBytes* guid)
{
    // Zeroed first so that fields a generator leaves unset read as zero.
    std::memset(guid, 0, sizeof *guid);
    int ok = (g_guidGenerator != nullptr ? g_guidGenerator : PlatformNewGuid)(guid);
    if (!ok)
        std::memset(guid, 0, sizeof *guid);
    return ok;
}

GuidGenerator SetGuidGenerator(GuidGenerator generator)
{
    GuidGenerator previous = g_guidGenerator;
    g_guidGenerator = generator;
    return previous;
}

void LocalNow(struct tm* now)
{
    std::memset(now, 0, sizeof *now);
    (g_localClock != nullptr ? g_localClock : SystemLocalNow)(now);
}

LocalClock SetLocalClock(LocalClock clock)
{
    LocalClock previous = g_localClock;
    g_localClock = clock;
    return previous;
}

#if !defined(_WIN32)
// Without the platform's generator: a random (version 4) GUID.
int PlatformNewGuid(GuidBytes* guid)
{
    // The engine is seeded once, on the first call, and reused afterwards.
    static std::random_device device;
    static std::mt19937_64 engine(device());
    uint64_t high = engine();
    uint64_t low = engine();
    guid->data1 = static_cast<uint32_t>(high >> 32);
    guid->data2 = static_cast<uint16_t>(high >> 16);
    // Keeps the low twelve bits and sets the version nibble to 4, so low bits 0xABCD give 0x4BCD.
    guid->data3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        guid->data4[i] = static_cast<uint8_t>(low >> (56 - 8 * i));
    // Sets the top two bits to 10 to mark the variant, so 0xFF becomes 0xBF.
    guid->data4[0] = static_cast<uint8_t>((guid->data4[0] & 0x3F) | 0x80);
    return 1;
}
#endif
