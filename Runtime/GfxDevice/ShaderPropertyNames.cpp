// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/ShaderPropertyNames.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Gives each shader property name a 32-bit id and finds the text for an id. InternPropertyName
// searches the registry, then the built-in tables, and adds an entry under the write lock;
// GetPropertyNameText reads the top two bits of an id to choose a built-in table or the registry's
// text array. InitializeFastPropertyNames builds the tables and the registry and hooks them into
// FastPropertyName, and the cleanup takes them down. Two static registrations at the end tie this
// to start-up and shutdown, together with keywords and tags.
struct ShaderPropertyNamesNameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// The keys of `names` own the text; `texts` holds some of the same pointers and frees nothing.
// Built-in names enter `names` alone, so texts.size() equals nextID.
struct NameRegistry
{
    std::map<const char*, int32_t, ShaderPropertyNamesNameLess> names;
    dynamic_array<const char*> texts{kMemShader}; // text of sequential id n at n
    int32_t nextID = 0;
};

constinit ReadWriteSpinLock s_ShaderPropertyNamesLock;
constinit NameRegistry* s_PropertyNameRegistry = nullptr;

const char* CopyName(const char* name)
{
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    return copy;
}

int32_t ResolveName(const char* name)
{
    return InternPropertyName(name);
}

const char* LookUpText(int32_t id)
{
    return GetPropertyNameText(id);
}
} // namespace

int32_t InternPropertyName(const char* name)
{
    if (name == nullptr || std::strcmp(name, "<noninit>") == 0)
        return -1;
    NameRegistry* registry = s_PropertyNameRegistry;
    if (registry == nullptr)
        return -1;
    s_ShaderPropertyNamesLock.ReadLock();
    auto found = registry->names.find(name);
    if (found != registry->names.end())
    {
        const int32_t id = found->second;
        s_ShaderPropertyNamesLock.ReadUnlock();
        return id;
    }
    s_ShaderPropertyNamesLock.ReadUnlock();

    // Neither the table search nor the copy happens under the lock.
    int slot = -1;
    // A built-in name gets its kind and slot as id: vector slot 5 becomes 0x40000005. If -1
    // remains after the three searches, the name is an ordinary one.
    int32_t builtinID = -1;
    if (FindBuiltinVector(name, &slot))
        builtinID = static_cast<int32_t>(kBuiltinVectorIDBit | static_cast<uint32_t>(slot));
    else if (FindBuiltinMatrix(name, &slot))
        builtinID = static_cast<int32_t>(kBuiltinMatrixIDBit | static_cast<uint32_t>(slot));
    else if (FindBuiltinTexEnv(name, &slot))
        builtinID = static_cast<int32_t>(kBuiltinTexEnvIDBits | static_cast<uint32_t>(slot));
    const char* copy = CopyName(name);

    s_ShaderPropertyNamesLock.WriteLock();
    found = registry->names.find(name);
    if (found != registry->names.end())
    {
        // Another thread registered it meanwhile: its id, and no id consumed here.
        const int32_t id = found->second;
        s_ShaderPropertyNamesLock.WriteUnlock();
        KORVA_FREE(kMemShader, const_cast<char*>(copy));
        return id;
    }
    int32_t id = builtinID;
    if (builtinID == -1)
    {
        // Taking the id and storing the text happen under one write lock, so the text of id n sits
        // at index n. The empty name took 0 at start-up, so the next ordinary name gets 1.
        id = registry->nextID++;
        registry->texts.push_back(copy);
    }
    registry->names.emplace(copy, id);
    s_ShaderPropertyNamesLock.WriteUnlock();
    return id;
}

const char* GetPropertyNameText(int32_t id)
{
    // Must come first: -1 has both top bits set and would be taken for a texture environment
    // below.
    if (id == -1)
        return "<noninit>";
    // 0x40000005 >> 30 is 1, a vector, with slot 5. Kind 0 leaves an id below 0x40000000 and so
    // not negative, which is why one upper bound is enough before indexing `texts`.
    const uint32_t kind = static_cast<uint32_t>(id) >> 30;
    const int slot = static_cast<int>(static_cast<uint32_t>(id) & kBuiltinSlotMask);
    switch (kind)
    {
    case 1:
        return GetBuiltinVectorName(slot);
    case 2:
        return GetBuiltinMatrixName(slot);
    case 3:
        return GetBuiltinTexEnvName(slot);
    default:
        break;
    }
    const char* text = "<noninit>";
    s_ShaderPropertyNamesLock.ReadLock();
    if (s_PropertyNameRegistry != nullptr && id < static_cast<int32_t>(s_PropertyNameRegistry->texts.size()))
        text = s_PropertyNameRegistry->texts[static_cast<size_t>(id)];
    s_ShaderPropertyNamesLock.ReadUnlock();
    return text;
}

// Built-in names are not counted, as they take no sequential id.
int32_t GetInternedPropertyNameCount()
{
    s_ShaderPropertyNamesLock.ReadLock();
    const int32_t count = s_PropertyNameRegistry != nullptr ? s_PropertyNameRegistry->nextID : 0;
    s_ShaderPropertyNamesLock.ReadUnlock();
    return count;
}

void InitializeFastPropertyNames()
{
    if (s_PropertyNameRegistry != nullptr)
        return;
    // The order counts. The first intern searches the built-in tables and answers -1 without a
    // registry, so both must exist by then; "" must precede the resolver, whose queued names could
    // otherwise take id 0.
    InitBuiltinShaderPropertyNames();
    s_PropertyNameRegistry = KORVA_NEW(NameRegistry, kMemShader)();
    InternPropertyName("");
    SetFastPropertyNameTextLookup(LookUpText);
    // Resolves the names queued by static objects, in the order they were queued.
    InstallFastPropertyNameResolver(ResolveName);
}

void CleanupFastPropertyNames()
{
    if (s_PropertyNameRegistry == nullptr)
        return;
    // Both hooks come off while the registry still exists, so neither leads into freed names.
    RemoveFastPropertyNameResolver();
    SetFastPropertyNameTextLookup(nullptr);
    s_ShaderPropertyNamesLock.WriteLock();
    NameRegistry* registry = s_PropertyNameRegistry;
    s_PropertyNameRegistry = nullptr;
    s_ShaderPropertyNamesLock.WriteUnlock();
    // Frees through `names` alone: `texts` shares these pointers, and freeing them there too would
    // release them twice.
    for (auto& entry : registry->names)
        KORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    KORVA_DELETE(registry, kMemShader);
    CleanupBuiltinShaderPropertyNames();
}

uint32_t GetPropertyNameHash(const char* name)
{
    // The mask drops the top four bits, so names whose CRCs differ just there share a hash.
    return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

void FindPropertyNameByHash(FastPropertyName* out, uint32_t hash)
{
    out->index = -1;
    s_ShaderPropertyNamesLock.ReadLock();
    if (s_PropertyNameRegistry != nullptr)
    {
        for (const auto& entry : s_PropertyNameRegistry->names)
        {
            // There is no early exit, so a later match in name order replaces an earlier one.
            // Hashes are not cached: a call hashes the whole registry, interned built-in names
            // included, under the read lock.
            if (GetPropertyNameHash(entry.first) == hash)
                out->index = entry.second;
        }
    }
    s_ShaderPropertyNamesLock.ReadUnlock();
}

namespace
{
// Start-up of the shader system: the name registry first (order -2), then the keyword registry and the tag
// vocabulary (order -1); shutdown in reverse.
void StartPropertyNames(void*)
{
    InitializeFastPropertyNames();
}

void StopPropertyNames(void*)
{
    CleanupFastPropertyNames();
}

void StartKeywordsAndTags(void*)
{
    ShaderKeywordMap::Initialize();
    InitShaderTagIDs();
}

void StopKeywordsAndTags(void*)
{
    CleanupShaderTagIDs();
    ShaderKeywordMap::Cleanup();
}

RuntimeInitCleanupRegistration s_PropertyNamesInit(&StartPropertyNames, &StopPropertyNames, -2);
RuntimeInitCleanupRegistration s_KeywordsAndTagsInit(&StartKeywordsAndTags, &StopKeywordsAndTags, -1);
} // namespace
