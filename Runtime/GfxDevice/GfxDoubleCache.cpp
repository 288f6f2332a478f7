// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GfxDoubleCache.h"

#include <xxhash.h>

// Hashes raw key bytes with seeded XXH32 and holds the process-wide atomic count of live tables.
uint32_t GfxGenericHashBytes(const void* data, size_t size)
{
    return XXH32(data, size, 0x8F37154Bu);
}

std::atomic<int>& GfxDoubleCacheDetail::LiveTableCount()
{
    static std::atomic<int> s_Count{0};
    return s_Count;
}
