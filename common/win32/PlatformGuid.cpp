/*
 * Fills GuidBytes field by field from a new system GUID, returning 1, or 0 with guid untouched
 * when CoCreateGuid fails.
 */
#include <windows.h>

#include <objbase.h>

#include "common/PlatformHooks.h"

int PlatformNewGuid(GuidBytes* guid)
{
    GUID g;
    if (FAILED(CoCreateGuid(&g)))
        return 0;
    guid->data1 = g.Data1;
    guid->data2 = g.Data2;
    guid->data3 = g.Data3;
    for (int i = 0; i < 8; ++i)
        guid->data4[i] = g.Data4[i];
    return 1;
}
