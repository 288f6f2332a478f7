// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdio>

#include "Runtime/Logging/LogAssert.h"

// Builds the type names under which references are serialized and checks a reference's stored
// class against the expected one, which lets PPtr::Transfer null a mismatch before any unchecked
// cast.
ReferenceTypeName::ReferenceTypeName(const Type* type)
{
    KORVA_ASSERT(type->persistentTypeID != kUndefinedPersistentTypeID,
                 "a reference type name was asked for before its class was registered");
    const int length = std::snprintf(text, sizeof(text), "PPtr<%s>", type->className);
    // The 96-byte buffer holds "PPtr<", ">" and the terminator, leaving 89 characters for the
    // class name.
    KORVA_ASSERT(length >= 0 && length < static_cast<int>(sizeof(text)), "class name '%s' is too long", type->className);
    (void)length;
}

bool IsReferenceOfClass(InstanceID id, const Type* expected)
{
    if (id == kInstanceIDNone || expected == TypeOf<Object>())
        return true;
    IPersistentObjectStore* store = GetPersistentObjectStore();
    // With no store there is no recorded class to compare, so the reference is accepted.
    if (store == nullptr)
        return true;
    core::string path;
    int64_t localID = 0;
    const Type* stored = store->FindStoredObjectType(id, &path, &localID);
    if (stored == nullptr || stored->IsDerivedFrom(expected))
        return true;
    KORVA_ERROR("A reference to object %lld of '%s' expects a %s, but that object is a %s: the reference reads as null",
                static_cast<long long>(localID), path.c_str(), expected->className, stored->className);
    return false;
}
