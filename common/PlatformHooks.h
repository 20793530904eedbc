// The two platform services of the settings model besides the registry: a
// new GUID for a new store key, and the local time of the last
// synchronization stamp. Each goes through a replaceable function, so tests
// can make keys and stamps they know in advance.
#pragma once

#include <cstdint>
#include <ctime>

// A GUID as the platform's generator returns it.
struct GuidBytes {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

typedef int (*GuidGenerator)(GuidBytes* guid);
typedef void (*LocalClock)(struct tm* now);

// Fills guid from the current generator; returns 1, or 0 (guid all zero)
// when the generator failed.
int NewGuid(GuidBytes* guid);
// Replaces the generator and returns the previous one; null restores the
// platform's.
GuidGenerator SetGuidGenerator(GuidGenerator generator);
// The platform's generator: CoCreateGuid on Windows, random bytes elsewhere.
int PlatformNewGuid(GuidBytes* guid);

// The current local time from the current clock.
void LocalNow(struct tm* now);
LocalClock SetLocalClock(LocalClock clock);
