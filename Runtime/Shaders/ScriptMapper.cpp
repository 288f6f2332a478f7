// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstring>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Resolves shader names to shaders for the script mapper and for shader builds. Reading the
// manager fills the stored shader-to-name map, and the name index is derived from it straight
// after, so look-ups depend on that read having happened. A look-up tries the requested name first
// and then the current name that the two legacy tables give for it. FindShaderReference either
// searches a caller's list or goes through the mapper, and in the second case records what it
// found in that list.
constexpr uint32_t kPreferredHideFlagsMask = 61;

// Old names that map to the same name under "Legacy Shaders/".
const char* const kLegacyPrefixedNames[] = {
    "Diffuse",
    "Bumped Specular",
    "Bumped Diffuse",
    "VertexLit",
    "Parallax Specular",
    "Parallax Diffuse",
    "Specular",
    "Diffuse Detail",
    "Decal",
    "Reflective/Bumped Diffuse",
    "Reflective/VertexLit",
    "Reflective/Parallax Specular",
    "Reflective/Parallax Diffuse",
    "Reflective/Specular",
    "Reflective/Diffuse",
    "Reflective/Bumped VertexLit",
    "Reflective/Bumped Specular",
    "Reflective/Bumped Unlit",
    "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular",
    "Self-Illumin/Parallax Diffuse",
    "Self-Illumin/Specular",
    "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular",
    "Self-Illumin/VertexLit",
    "Transparent/Bumped Diffuse",
    "Transparent/VertexLit",
    "Transparent/Parallax Specular",
    "Transparent/Parallax Diffuse",
    "Transparent/Specular",
    "Transparent/Diffuse",
    "Transparent/Bumped Specular",
    "Transparent/Cutout/VertexLit",
    "Transparent/Cutout/Soft Edge Unlit",
    "Transparent/Cutout/Specular",
    "Transparent/Cutout/Diffuse",
    "Transparent/Cutout/Bumped Specular",
    "Transparent/Cutout/Bumped Diffuse",
    "Lightmapped/VertexLit",
    "Lightmapped/Diffuse",
    "Lightmapped/Specular",
    "Lightmapped/Bumped Diffuse",
    "Lightmapped/Bumped Specular",
    "Diffuse Fast",
};
// The loops over this table and the string table built from it use the literal 44, so adding or
// removing a name must change all of them together; this check stops the build when only the table
// changes.
static_assert(sizeof(kLegacyPrefixedNames) / sizeof(kLegacyPrefixedNames[0]) == 44);

// One renamed shader whose current name can't be formed by adding the prefix. Both texts are
// literals, so the pointers stay valid for the whole run.
struct LegacyName
{
    // Compared byte for byte, so the leading space in entries such as " Glossy" is part of the
    // name.
    const char* oldName;
    const char* currentName;
};
const LegacyName kLegacyRenamed[] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
static_assert(sizeof(kLegacyRenamed) / sizeof(kLegacyRenamed[0]) == 34);

// The prefixed names as constant texts, built once.
const char* LegacyPrefixedCurrentName(size_t index)
{
    // Filled on the first call and never freed, which keeps every returned c_str() pointer valid
    // for callers that hold on to it. The index isn't checked and must be below 44.
    static core::string* names = []
    {
        core::string* table = new core::string[44];
        for (size_t i = 0; i < 44; ++i)
            table[i] = core::string("Legacy Shaders/") + kLegacyPrefixedNames[i];
        return table;
    }();
    return names[index].c_str();
}

// Turns a stored reference into a shader. Null covers both an instance ID that yields no object
// and an object of another type, as the type is tested before the cast.
Shader* ScriptMapperResolveShader(PPtr<Shader> reference)
{
    Object* object = InstanceIDToObject(reference.GetInstanceID());
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}
} // namespace

// The mapping is a single step: "Diffuse" gives "Legacy Shaders/Diffuse" from the first table,
// "Alpha/Glossy" gives "Legacy Shaders/Transparent/Specular" from the second, and "Legacy
// Shaders/Diffuse" itself gives null. The result has static lifetime and must not be freed.
const char* FindLegacyShaderName(const core::string& name)
{
    // The table's order: the 44 prefixed names first, then the renamed ones.
    for (size_t i = 0; i < 44; ++i)
    {
        if (name == kLegacyPrefixedNames[i])
            return LegacyPrefixedCurrentName(i);
    }
    for (const LegacyName& entry : kLegacyRenamed)
    {
        if (name == entry.oldName)
            return entry.currentName;
    }
    return nullptr;
}

Shader* NameToObjectMap::FindShader(const core::string& name) const
{
    // Several shaders can share a name. If their masked flags are 61, 60, 0, 61 in index order,
    // the candidate becomes the first, then the second, then the third, and the fourth doesn't
    // replace it.
    Shader* candidate = nullptr;
    const auto range = m_ShaderByName.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = ScriptMapperResolveShader(it->second);
        // An entry that doesn't resolve is passed over, so a name whose entries all fail gives
        // null just like an unknown name.
        if (shader == nullptr)
            continue;
        // All bits of the mask must be set for a shader to lose preference: flags 63 masked give
        // 61 and lose it, flags 60 give 60 and keep it.
        if (candidate == nullptr || (shader->GetHideFlags() & kPreferredHideFlagsMask) != kPreferredHideFlagsMask)
            candidate = shader;
    }
    return candidate;
}

void NameToObjectMap::RebuildNameIndex()
{
    // Without the clear, a second read would add every entry again, since a multimap keeps
    // duplicates. Shaders of equal name end up in the key order of m_ObjectToName, which decides
    // the last one in FindShader.
    m_ShaderByName.clear();
    for (const auto& entry : m_ObjectToName)
        m_ShaderByName.emplace(entry.second, entry.first);
}

template <class TransferFunction> void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    // Only this map is transferred; the index is rebuilt from it in the reading instantiations, so
    // the two agree after a read.
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    if constexpr (TransferFunction::IsReading())
        RebuildNameIndex();
}

template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    // The order of these transfers is the stored layout: base data, the optional map, then the
    // flag. With the skip option set and preloading off, a write holds no map.
    GlobalGameManager::Transfer(transfer);
    // A read decides with the flag as it is before reading: the flag comes after the map.
    if (!transfer.HasFlag(kTransferSkipScriptMapperShaders) || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

// The overloads have the same body on purpose: the static type of the argument selects the
// Transfer instantiation, so one field list serves every kind of transfer.
void ScriptMapper::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void ScriptMapper::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void ScriptMapper::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void ScriptMapper::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void ScriptMapper::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The template body is visible only in this source file, so other translation units that call
// Transfer with these types link against these instantiations.
template void ScriptMapper::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void ScriptMapper::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void ScriptMapper::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void ScriptMapper::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

Shader* ScriptMapper::FindShader(const core::string& name) const
{
    // The requested name wins over its legacy mapping: a shader registered as "Diffuse" is
    // returned before "Legacy Shaders/Diffuse" is tried. The mapping also applies when the name is
    // indexed but none of its entries resolve.
    if (Shader* shader = m_Shaders.FindShader(name))
        return shader;
    const char* current = FindLegacyShaderName(name);
    return current != nullptr ? m_Shaders.FindShader(current) : nullptr;
}

ScriptMapper* GetScriptMapper()
{
    // Null when the slot is empty or holds another type, so callers have to test the result.
    Object* manager = GetManagerFromTable(kManagerScriptMapper);
    return manager != nullptr && manager->Is<ScriptMapper>() ? static_cast<ScriptMapper*>(manager) : nullptr;
}

Shader* FindShaderReference(const core::string& name, std::vector<PPtr<Shader>>& list, bool listOnly)
{
    Shader* found = nullptr;
    if (listOnly)
    {
        // Looked up once ahead of the loop, as it depends only on the requested name.
        const char* legacy = FindLegacyShaderName(name);
        for (size_t i = 0; i < list.size() && found == nullptr; ++i)
        {
            Shader* shader = ScriptMapperResolveShader(list[i]);
            if (shader == nullptr)
                continue;
            // Runs before the name is compared, so listed shaders ahead of the match go through it
            // too, not just the one returned.
            shader->EnsureRuntimeForm();
            const char* shaderName = shader->GetName();
            // Either name is accepted at each entry, so list order decides: asked for "Diffuse", a
            // "Legacy Shaders/Diffuse" listed earlier beats a "Diffuse" listed later, unlike in
            // ScriptMapper::FindShader. Hide flags play no part here.
            if (name == shaderName || (legacy != nullptr && std::strcmp(legacy, shaderName) == 0))
                found = shader;
        }
        return found;
    }
    ScriptMapper* mapper = GetScriptMapper();
    found = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    // A failed look-up, or no mapper at all, leaves the list untouched.
    if (found == nullptr)
        return nullptr;
    found->EnsureRuntimeForm();
    const PPtr<Shader> reference(found);
    // A linear scan keeps the list free of repeats and preserves the order in which shaders were
    // first found; a shader already listed is returned without another entry.
    for (const PPtr<Shader>& entry : list)
    {
        if (entry == reference)
            return found;
    }
    list.push_back(reference);
    return found;
}
