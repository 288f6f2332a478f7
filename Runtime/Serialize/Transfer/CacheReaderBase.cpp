// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

#include "Runtime/Logging/LogAssert.h"

// Runs for a provider that does not override it, so callers must be ready for null.
const uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    KORVA_ERROR("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}
