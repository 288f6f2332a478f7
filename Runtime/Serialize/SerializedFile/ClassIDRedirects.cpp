// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
using ClassIDRedirectMap = core::hash_map<int32_t, int32_t>;

// Built once at start-up and only read afterwards.
ClassIDRedirectMap* s_ClassIDRedirects = nullptr;
} // namespace

const Type* GetTypeForClassID(int32_t classID)
{
    // ID -1 stands for no class and stays null. For other IDs the registry is asked twice, so an
    // ID without a registered type still yields the placeholder.
    if (classID == -1)
        return nullptr;
    TypeRegistry& registry = GetTypeRegistry();
    const Type* type = registry.FindTypeByPersistentID(classID);
    return type != nullptr ? type : registry.GetOrCreateUnregisteredType(classID);
}

void BuildClassIDRedirects()
{
    // The table is allocated on the first call and reused after that, so calling again without a
    // clear in between adds to or overwrites the existing mappings.
    if (s_ClassIDRedirects == nullptr)
        s_ClassIDRedirects = KORVA_NEW(ClassIDRedirectMap, kMemSerialization)(kMemSerialization);
    ClassIDRedirectMap& redirects = *s_ClassIDRedirects;

    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    for (uint32_t i = 0; i < types.count; ++i)
    {
        const Type* type = types.types[i];
        if (type == nullptr)
            continue;
        for (uint64_t a = 0; a < type->attributeCount; ++a)
        {
            const TypeAttribute& attribute = type->attributes[a];
            if (attribute.kindKey == kClassIDRedirectListAttributeKey)
            {
                const auto* list = reinterpret_cast<const ClassIDRedirectList*>(static_cast<uintptr_t>(attribute.value));
                // The replaced ID is the key and the type's own ID the value: a list of 7 and 9 on
                // a type with ID 5 gives 7 -> 5 and 9 -> 5.
                for (int32_t k = 0; k < list->count; ++k)
                    redirects[list->classIDs[k]] = type->persistentTypeID;
            }
            else if (attribute.kindKey == kClassIDRedirectAttributeKey)
            {
                redirects[static_cast<int32_t>(attribute.value)] = type->persistentTypeID;
            }
        }
    }
}

void ClearClassIDRedirects()
{
    KORVA_DELETE(s_ClassIDRedirects, kMemSerialization);
    // With the pointer null again, lookups return IDs unchanged and a new build allocates a fresh
    // table.
    s_ClassIDRedirects = nullptr;
}

int32_t GetRedirectedClassID(int32_t classID)
{
    if (classID < 0)
        return -1;
    if (s_ClassIDRedirects != nullptr)
    {
        // One lookup only, redirects are not chained: with 7 -> 5 and 5 -> 3 mapped, ID 7 gives 5.
        auto found = s_ClassIDRedirects->find(classID);
        if (found != s_ClassIDRedirects->end())
            return found->second;
    }
    return classID;
}
