// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// Keeps one process-wide map from keyword text to index, and turns keyword sets into text and
// back. Look-ups hold the spin lock for reading; Create takes it for writing to insert a name, and
// Cleanup to detach the map. The map owns a heap copy of each name, freed in Cleanup. Parsing
// splits a string and registers its pieces through Create, while printing walks the set's indices,
// asks for their names and sorts them. Initialize has to run first, since Create refuses to work
// without the map.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using KeywordMap = std::map<const char*, int, NameLess>;

constinit ReadWriteSpinLock s_Lock;
// Null before Initialize and after Cleanup.
constinit KeywordMap* s_Map = nullptr;

// Order matters: Initialize registers these into an empty map, so position becomes index.
// "FOG_EXP" sits at position 18, which is kShaderKeywordFogExp; an entry inserted in the middle
// would break the enum constants after it.
const char* const kBuiltinKeywords[kShaderKeywordBuiltinCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DYNAMICLIGHTMAP_ON",
    "LIGHTMAP_SHADOW_MIXING",
    "SHADOWS_SHADOWMASK",
    "LIGHTPROBE_SH",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "KORVA_HDR_ON",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "PROCEDURAL_INSTANCING_ON",
    "KORVA_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
    "STEREO_MULTIVIEW_ON",
    "STEREO_CUBEMAP_RENDER_ON",
    "EDITOR_VISUALIZATION",
};

// Walks s_Map without taking the lock, so the caller must hold it, as Create does with its read
// lock.
void ReportKeywordOverflow(const char* name)
{
    core::string message = core::FormatString("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                                              "You will have to delete some shaders or make them use less keywords.\n"
                                              "Keywords used in project now:",
                                              ShaderKeywordSet::kMaxKeywords, name);
    for (const auto& entry : *s_Map)
    {
        message += " ";
        message += entry.first;
    }
    LogMessageOnce(message, kLogModeError, 0);
}
} // namespace

void ShaderKeywordMap::Initialize()
{
    if (s_Map != nullptr)
        return;
    s_Map = KORVA_NEW(KeywordMap, kMemShader)();
    for (const char* name : kBuiltinKeywords)
        Create(name);
}

void ShaderKeywordMap::Cleanup()
{
    if (s_Map == nullptr)
        return;
    s_Lock.WriteLock();
    // The pointer is cleared under the write lock, so name and count look-ups that follow see
    // null, and the freeing runs with the lock released.
    KeywordMap* map = s_Map;
    s_Map = nullptr;
    s_Lock.WriteUnlock();
    for (auto& entry : *map)
        KORVA_FREE(kMemShader, const_cast<char*>(entry.first));
    KORVA_DELETE(map, kMemShader);
}

// Searches under the read lock, allocates the copy with no lock held, then searches again under
// the write lock, since another thread may have added the name or filled the map in between. The
// index is the map's size before insertion: with the 33 built-ins present, the first new name gets
// 33.
int ShaderKeywordMap::Create(const char* name)
{
    KORVA_FAIL_COND_V(s_Map == nullptr || name == nullptr, kInvalidShaderKeyword, "Shader keyword registry not initialized");
    s_Lock.ReadLock();
    auto found = s_Map->find(name);
    if (found != s_Map->end())
    {
        const int index = found->second;
        s_Lock.ReadUnlock();
        return index;
    }
    if (s_Map->size() >= static_cast<size_t>(ShaderKeywordSet::kMaxKeywords))
    {
        // Answering 255 here would alias the 256th keyword; the invalid index is ignored by every set.
        ReportKeywordOverflow(name);
        s_Lock.ReadUnlock();
        return kInvalidShaderKeyword;
    }
    s_Lock.ReadUnlock();

    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    s_Lock.WriteLock();
    found = s_Map->find(name);
    int index;
    if (found != s_Map->end())
    {
        index = found->second;
        s_Lock.WriteUnlock();
        KORVA_FREE(kMemShader, copy);
        return index;
    }
    if (s_Map->size() >= static_cast<size_t>(ShaderKeywordSet::kMaxKeywords))
    {
        // Another thread took the last index meanwhile.
        s_Lock.WriteUnlock();
        KORVA_FREE(kMemShader, copy);
        // The retry meets a full map, so it ends in the overflow report and the invalid index.
        return Create(name);
    }
    index = static_cast<int>(s_Map->size());
    s_Map->emplace(copy, index);
    s_Lock.WriteUnlock();
    return index;
}

const char* ShaderKeywordMap::GetKeywordName(int index)
{
    const char* name = "";
    s_Lock.ReadLock();
    if (s_Map != nullptr)
    {
        // The map is ordered by name, so finding an index takes a linear scan.
        for (const auto& entry : *s_Map)
        {
            if (entry.second == index)
            {
                name = entry.first;
                break;
            }
        }
    }
    s_Lock.ReadUnlock();
    return name;
}

int ShaderKeywordMap::GetKeywordCount()
{
    s_Lock.ReadLock();
    const int count = s_Map != nullptr ? static_cast<int>(s_Map->size()) : 0;
    s_Lock.ReadUnlock();
    return count;
}

void ParseKeywordString(const core::string& text, ShaderKeywordSet& out)
{
    out.Clear();
    const size_t length = text.size();
    char stackScratch[2000];
    // Strings of up to 1998 characters use the stack buffer, longer ones a temporary allocation
    // freed at the end.
    char* scratch =
        length + 1 < sizeof(stackScratch) ? stackScratch : static_cast<char*>(KORVA_MALLOC(kMemTempAlloc, length + 1));
    std::memcpy(scratch, text.c_str(), length);
    scratch[length] = '\0';
    size_t start = 0;
    // Runs to i == length so that the terminator closes the last piece. For "A  B" the pieces end
    // at i = 1 and i = 4; at i = 2 nothing lies between start and i, so the doubled space yields
    // no empty keyword.
    for (size_t i = 0; i <= length; ++i)
    {
        if (scratch[i] != ' ' && scratch[i] != '\0')
            continue;
        if (i > start)
        {
            scratch[i] = '\0';
            out.Enable(ShaderKeywordMap::Create(scratch + start));
        }
        start = i + 1;
    }
    if (scratch != stackScratch)
        KORVA_FREE(kMemTempAlloc, scratch);
}

void GetKeywordNames(const ShaderKeywordSet& set, std::vector<core::string>& out)
{
    out.clear();
    out.reserve(static_cast<size_t>(set.Count()));
    for (int index = 0; index < ShaderKeywordSet::kMaxKeywords; ++index)
    {
        if (set.IsEnabled(index))
            out.emplace_back(ShaderKeywordMap::GetKeywordName(index));
    }
    // Indices follow registration order, which can differ between runs; sorting by name makes the
    // result independent of it.
    std::sort(out.begin(), out.end(),
              [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

void JoinKeywordNames(const std::vector<core::string>& names, core::string& out)
{
    // Counts one separator per name, one more than gets written, so the reserve covers the whole
    // text.
    size_t total = 0;
    for (const core::string& name : names)
        total += name.size() + 1;
    out.clear();
    out.reserve(total);
    for (const core::string& name : names)
    {
        if (!out.empty())
            out += " ";
        out += name;
    }
}

core::string KeywordSetToString(const ShaderKeywordSet& set)
{
    std::vector<core::string> names;
    GetKeywordNames(set, names);
    core::string text;
    JoinKeywordNames(names, text);
    return text;
}
