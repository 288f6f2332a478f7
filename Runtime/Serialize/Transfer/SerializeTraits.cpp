// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

#include <cstring>

#include "Runtime/Utilities/CommonStrings.h"

const char* CommonTypeName(const char* text)
{
    // A linear walk of the fixed block: used once per type name (callers cache the pointer) and usable before
    // the runtime initialisation that builds the common-string lookup table.
    const char* entry = TypeTreeCommonStrings;
    const char* end = TypeTreeCommonStrings + kCommonStringsSize;
    while (entry < end && *entry != '\0')
    {
        if (std::strcmp(entry, text) == 0)
            return entry;
        entry += std::strlen(entry) + 1;
    }
    return text;
}
