// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/CacheWriterBase.h"

#include "Runtime/Logging/LogAssert.h"

// Supplies the defaults for derived providers: finishing ignores the length and succeeds, and
// contiguous memory is unavailable.
bool CacheWriterBase::FinishWriting(uint64_t)
{
    return true;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    KORVA_ERROR("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
