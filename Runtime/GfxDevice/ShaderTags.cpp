// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/ShaderTags.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

// Turns tag texts into small integer ids that compare without string work, and maps a light-mode
// tag back to its mode code. InitShaderTagIDs builds the registry and passes the fixed texts
// through ShaderTagID::Init, which goes on adding unknown texts on first use. The registry owns a
// heap copy of each text until CleanupShaderTagIDs frees them. Lookups hold s_ShaderTagsLock for
// reading and later insertions hold it for writing; start-up creates the map and its first entry
// without the lock, so it has to finish before other threads use tags.
ShaderTagID kShaderTagLightMode;
ShaderTagID kShaderTagShadowCaster;
ShaderTagID kShaderTagShadowCollector;
ShaderTagID kShaderTagVertex;
ShaderTagID kShaderTagVertexLM;
ShaderTagID kShaderTagVertexLMRGBM;
ShaderTagID kShaderTagTrue;
ShaderTagID kShaderTagQueue;
ShaderTagID kShaderTagRequireOptions;
ShaderTagID kShaderTagForceNoShadowCasting;
ShaderTagID kShaderTagIgnoreProjector;
ShaderTagID kShaderTagShadowSupport;
ShaderTagID kShaderTagPassFlags;
ShaderTagID kShaderTagRenderType;
ShaderTagID kShaderTagDisableBatching;
ShaderTagID kShaderTagLodFading;
ShaderTagID kShaderTagRenderPipeline;
ShaderTagID kShaderTagLightModeNames[kShaderLightModeCount];

namespace
{
// ASCII case-insensitive: 'A'..'Z' fold to 'a'..'z', other bytes compare unsigned.
int CompareTagText(const char* a, const char* b)
{
    // A text sorts before a longer one that starts with it: "VertexLM" against "Vertex" stops at
    // 'l' against the end byte and gives 108. "Vertex" against "VERTEX" reaches both end bytes
    // together and gives 0.
    for (;; ++a, ++b)
    {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// Orders the map by characters. The keys are raw pointers, so the default order would compare
// addresses and a caller's text would not find the registry's copy.
struct TagLess
{
    bool operator()(const char* a, const char* b) const { return CompareTagText(a, b) < 0; }
};

using TagRegistry = std::map<const char*, int32_t, TagLess>;

constinit ReadWriteSpinLock s_ShaderTagsLock;
constinit TagRegistry* s_ShaderTagsRegistry = nullptr;
} // namespace

ShaderTagID ShaderTagID::Init(const char* text)
{
    ShaderTagID result;
    // Without a registry, before start-up or after cleanup, a text answers id 0 and nothing is
    // stored.
    if (text == nullptr || text[0] == '\0' || s_ShaderTagsRegistry == nullptr)
        return result;
    s_ShaderTagsLock.ReadLock();
    auto found = s_ShaderTagsRegistry->find(text);
    if (found != s_ShaderTagsRegistry->end())
    {
        result.id = found->second;
        s_ShaderTagsLock.ReadUnlock();
        return result;
    }
    s_ShaderTagsLock.ReadUnlock();

    // Allocating between the two locks keeps other threads from waiting on the allocator; the
    // price is a copy that may have to be freed again below.
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, text, length);
    s_ShaderTagsLock.WriteLock();
    // Another thread may have added the text since the read lock was released. Without this second
    // lookup, emplace would insert nothing and the id returned would later go to a different text.
    found = s_ShaderTagsRegistry->find(text);
    if (found != s_ShaderTagsRegistry->end())
    {
        result.id = found->second;
        s_ShaderTagsLock.WriteUnlock();
        KORVA_FREE(kMemShader, copy);
        return result;
    }
    // The size before insertion is the next free id, since entries are not removed one by one:
    // with 28 entries "Opaque" gets 28, and a later "OPAQUE" finds 28 too. The first spelling
    // stays as the key.
    result.id = static_cast<int32_t>(s_ShaderTagsRegistry->size());
    s_ShaderTagsRegistry->emplace(copy, result.id);
    s_ShaderTagsLock.WriteUnlock();
    return result;
}

ShaderTagID ShaderTagID::Init(const core::string& text)
{
    return Init(text.c_str());
}

core::string ShaderTagID::GetName(ShaderTagID tag)
{
    if (tag.id == 0)
        return core::string();
    s_ShaderTagsLock.ReadLock();
    if (s_ShaderTagsRegistry != nullptr)
    {
        // The map is ordered by text, so finding an id means walking the entries.
        for (const auto& entry : *s_ShaderTagsRegistry)
        {
            if (entry.second == tag.id)
            {
                core::string name(entry.first);
                s_ShaderTagsLock.ReadUnlock();
                return name;
            }
        }
    }
    s_ShaderTagsLock.ReadUnlock();
    return core::string("<unknown tag>");
}

void InitShaderTagIDs()
{
    if (s_ShaderTagsRegistry != nullptr)
        return;
    s_ShaderTagsRegistry = KORVA_NEW(TagRegistry, kMemShader)();
    // "<invalid>" takes id 0, the id of "no tag".
    const size_t length = std::strlen("<invalid>") + 1;
    // Allocated like the other keys, because cleanup frees each key with KORVA_FREE.
    char* invalid = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(invalid, "<invalid>", length);
    s_ShaderTagsRegistry->emplace(invalid, 0);

    struct Named
    {
        ShaderTagID* tag;
        const char* text;
    };
    const Named named[] = {
        {&kShaderTagLightMode, "LIGHTMODE"},
        {&kShaderTagShadowCaster, "SHADOWCASTER"},
        {&kShaderTagShadowCollector, "SHADOWCOLLECTOR"},
        {&kShaderTagVertex, "Vertex"},
        {&kShaderTagVertexLM, "VertexLM"},
        {&kShaderTagVertexLMRGBM, "VertexLMRGBM"},
        {&kShaderTagTrue, "true"},
        {&kShaderTagQueue, "QUEUE"},
        {&kShaderTagRequireOptions, "REQUIREOPTIONS"},
        {&kShaderTagForceNoShadowCasting, "FORCENOSHADOWCASTING"},
        {&kShaderTagIgnoreProjector, "IGNOREPROJECTOR"},
        {&kShaderTagShadowSupport, "SHADOWSUPPORT"},
        {&kShaderTagPassFlags, "PASSFLAGS"},
        {&kShaderTagRenderType, "RenderType"},
        {&kShaderTagDisableBatching, "DisableBatching"},
        {&kShaderTagLodFading, "LodFading"},
        {&kShaderTagRenderPipeline, "RenderPipeline"},
    };
    // Ids follow the table order, 1 to 17, so moving a row renumbers the tags;
    // GetLightModeFromTags relies on "LIGHTMODE" being 1.
    for (const Named& entry : named)
        *entry.tag = ShaderTagID::Init(entry.text);

    static const char* const kLightModeNames[kShaderLightModeCount] = {
        "ALWAYS",     "VERTEX",      "VERTEXLM",      "VERTEXLMRGBM",  "FORWARDBASE",
        "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",  "SHADOWCASTER",  "SHADOWCOLLECTOR",
        "DEFERRED",   "META",        "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT",
    };
    // Names already in the table keep their id: "VERTEX" answers 4 and "SHADOWCASTER" 2, while
    // "ALWAYS" is new and gets 18. Ten new names end the range at 27.
    for (int mode = 0; mode < kShaderLightModeCount; ++mode)
        kShaderTagLightModeNames[mode] = ShaderTagID::Init(kLightModeNames[mode]);
}

void CleanupShaderTagIDs()
{
    if (s_ShaderTagsRegistry == nullptr)
        return;
    s_ShaderTagsLock.WriteLock();
    TagRegistry* registry = s_ShaderTagsRegistry;
    // Detached under the write lock, so that a reader taking the lock afterwards sees null and not
    // a map being freed.
    s_ShaderTagsRegistry = nullptr;
    s_ShaderTagsLock.WriteUnlock();
    for (auto& entry : *registry)
        KORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    KORVA_DELETE(registry, kMemShader);
}

int GetShaderTagCount()
{
    s_ShaderTagsLock.ReadLock();
    const int count = s_ShaderTagsRegistry != nullptr ? static_cast<int>(s_ShaderTagsRegistry->size()) : 0;
    s_ShaderTagsLock.ReadUnlock();
    return count;
}

int GetLightModeFromTags(int defaultMode, const ShaderTagMap& tags)
{
    // For a value of "ShadowCaster", id 2, the loop below matches index 8 and returns
    // kShaderLightModeShadowCaster.
    auto found = tags.find(ShaderTagID{1});
    if (found == tags.end())
        return defaultMode;
    for (int mode = 0; mode < kShaderLightModeCount; ++mode)
    {
        if (kShaderTagLightModeNames[mode] == found->second)
            return mode;
    }
    return kShaderLightModeNeverExecuted;
}
