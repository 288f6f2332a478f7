// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdio>

#include "Runtime/Logging/LogAssert.h"

ReferenceTypeName::ReferenceTypeName(const Type* type)
{
    KORVA_ASSERT(type->persistentTypeID != kUndefinedPersistentTypeID,
                 "a reference type name was asked for before its class was registered");
    const int length = std::snprintf(text, sizeof(text), "PPtr<%s>", type->className);
    KORVA_ASSERT(length >= 0 && length < static_cast<int>(sizeof(text)), "class name '%s' is too long", type->className);
    (void)length;
}
