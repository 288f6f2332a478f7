// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

// Interns shader tag text as small integer ids, so that tags can be compared without string work.
// InitShaderTagIDs creates the registry and fills these globals; before that, and after
// CleanupShaderTagIDs, ShaderTagID::Init returns a default id. Lookups share a read lock, and a
// new text is added under the write lock. Ids count up from 0 in order of registration, and
// GetLightModeFromTags depends on that order.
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
    for (;; ++a, ++b)
    {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        // Ends at the first difference or at the common terminator. A prefix sorts first: "Vertex"
        // against "VertexLM" compares 0 with 'l' and gives a negative result.
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// Makes the map order keys by text; the default comparison would order the pointers. Spellings
// that differ only in case share one id.
struct TagLess
{
    bool operator()(const char* a, const char* b) const { return CompareTagText(a, b) < 0; }
};

using TagRegistry = std::map<const char*, int32_t, TagLess>;

constinit ReadWriteSpinLock s_Lock;
// Owns the map and the key strings in it. Null outside the span between init and cleanup.
constinit TagRegistry* s_Registry = nullptr;
} // namespace

ShaderTagID ShaderTagID::Init(const char* text)
{
    ShaderTagID result;
    if (text == nullptr || text[0] == '\0' || s_Registry == nullptr)
        return result;
    s_Lock.ReadLock();
    auto found = s_Registry->find(text);
    if (found != s_Registry->end())
    {
        result.id = found->second;
        s_Lock.ReadUnlock();
        return result;
    }
    s_Lock.ReadUnlock();

    // The copy is prepared before the write lock is taken, which keeps allocation out of the
    // exclusive section.
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, text, length);
    s_Lock.WriteLock();
    // Another thread may have added the same text between the two locks. Without this second
    // search, emplace would keep the old entry, and this call would return an id that belongs to
    // no text.
    found = s_Registry->find(text);
    if (found != s_Registry->end())
    {
        result.id = found->second;
        s_Lock.WriteUnlock();
        KORVA_FREE(kMemShader, copy);
        return result;
    }
    // The size before insertion is the next free id. This works because entries are not removed
    // one by one. The map keeps the copy, so GetName returns the spelling that was registered
    // first.
    result.id = static_cast<int32_t>(s_Registry->size());
    s_Registry->emplace(copy, result.id);
    s_Lock.WriteUnlock();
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
    s_Lock.ReadLock();
    if (s_Registry != nullptr)
    {
        // The map is keyed by text, so finding an id means scanning it. The name is copied while
        // the lock is still held.
        for (const auto& entry : *s_Registry)
        {
            if (entry.second == tag.id)
            {
                core::string name(entry.first);
                s_Lock.ReadUnlock();
                return name;
            }
        }
    }
    s_Lock.ReadUnlock();
    return core::string("<unknown tag>");
}

void InitShaderTagIDs()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = KORVA_NEW(TagRegistry, kMemShader)();
    // "<invalid>" takes id 0, the id of "no tag".
    const size_t length = std::strlen("<invalid>") + 1;
    char* invalid = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(invalid, "<invalid>", length);
    s_Registry->emplace(invalid, 0);

    struct Named
    {
        ShaderTagID* tag;
        const char* text;
    };
    // LIGHTMODE must stay first: it follows the invalid entry and so gets id 1, which
    // GetLightModeFromTags uses as a literal.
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
    for (const Named& entry : named)
        *entry.tag = ShaderTagID::Init(entry.text);

    // The position is the light mode number that GetLightModeFromTags returns, so the order is
    // fixed.
    static const char* const kLightModeNames[kShaderLightModeCount] = {
        "ALWAYS",     "VERTEX",       "VERTEXLM",     "VERTEXLMRGBM",    "FORWARDBASE",
        "FORWARDADD", "PREPASSBASE",  "PREPASSFINAL", "SHADOWCASTER",    "SHADOWCOLLECTOR",
        "DEFERRED",   "META",         "MOTIONVECTORS", "NEVEREXECUTED",  "SRPDEFAULTUNLIT",
    };
    // Names registered above are reused rather than added: "VERTEX" resolves to the id already
    // given to "Vertex".
    for (int mode = 0; mode < kShaderLightModeCount; ++mode)
        kShaderTagLightModeNames[mode] = ShaderTagID::Init(kLightModeNames[mode]);
}

void CleanupShaderTagIDs()
{
    if (s_Registry == nullptr)
        return;
    s_Lock.WriteLock();
    // The registry is detached under the lock and freed after it. The keys are released by hand
    // because the map holds plain pointers.
    TagRegistry* registry = s_Registry;
    s_Registry = nullptr;
    s_Lock.WriteUnlock();
    for (auto& entry : *registry)
        KORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    KORVA_DELETE(registry, kMemShader);
}

int GetShaderTagCount()
{
    s_Lock.ReadLock();
    // Includes the "<invalid>" entry.
    const int count = s_Registry != nullptr ? static_cast<int>(s_Registry->size()) : 0;
    s_Lock.ReadUnlock();
    return count;
}

// A pass without the tag gets the caller's default, while a value that matches no known mode gives
// the never-executed mode. "ShadowCaster" matches the name at position 8 and returns 8.
int GetLightModeFromTags(int defaultMode, const ShaderTagMap& tags)
{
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
