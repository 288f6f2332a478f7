// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the shader classes, and the property sheet's setters that bind a Texture (they need the texture
// classes, which sit below the shader library).
#include "Runtime/Graphics/Textures/Texture.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassApplication.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantWarmUp.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Gives SetShaderTimeValues the argument-free form that the graphics callback is registered with
// here.
void SetStartTimeValues()
{
    SetShaderTimeValues(-1.0f);
}

// Shader repairs run once per frame in the PostLateUpdate step; the time values are set once the graphics are up,
// and then the graphics settings' preloaded variant collections are queued to warm up before the first scene and
// the settings take the defines of the device's shader compiler platform.
void InitializeShaderClass()
{
    // The step holds a single function pointer, so this assignment replaces whatever was there.
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateShaderHandleErrors] = &ProcessShaderRepairs;
    EngineCallbacks::Get().engineGraphicsInitialized.Register(&SetStartTimeValues);
    EngineCallbacks::Get().engineGraphicsInitialized.Register(&StartGraphicsSettingsShaders);
}

// Undoes InitializeShaderClass step by step, and also drops the preloaded warm-up. A callback
// registered there needs its matching removal here, or it would stay registered after the class is
// cleaned up.
void CleanupShaderClass()
{
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateShaderHandleErrors] = nullptr;
    EngineCallbacks::Get().engineGraphicsInitialized.Unregister(&SetStartTimeValues);
    EngineCallbacks::Get().engineGraphicsInitialized.Unregister(&StartGraphicsSettingsShaders);
    UnregisterPreloadedShaderWarmUp();
}

// Creating the fallback material is deferred to the graphics callback instead of being done at
// class initialization.
void InitializeMaterialClass()
{
    EngineCallbacks::Get().engineGraphicsInitialized.Register(&Material::CreateFallbackMaterial);
}

void CleanupMaterialClass()
{
    // Unregistered before the built-in materials are cleared, so the callback can no longer create
    // the fallback material afterwards.
    EngineCallbacks::Get().engineGraphicsInitialized.Unregister(&Material::CreateFallbackMaterial);
    Material::ClearBuiltinMaterials();
}
} // namespace

// Shader and Material carry initialize and cleanup hooks, so their records are kept in locals and
// completed before registration. The other two types have no hooks and are registered directly.
// ScriptMapper is the one whose base is GlobalGameManager rather than NamedObject.
void RegisterShaderClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord shader =
        MakeTypeRegistrationRecord<Shader, NamedObject>(kShaderClassID, "Shader", "", "Core", kTypeConcrete);
    shader.initializeClass = &InitializeShaderClass;
    shader.cleanupClass = &CleanupShaderClass;
    registry.RegisterType(shader);
    TypeRegistrationRecord material =
        MakeTypeRegistrationRecord<Material, NamedObject>(kMaterialClassID, "Material", "", "Core", kTypeConcrete);
    material.initializeClass = &InitializeMaterialClass;
    material.cleanupClass = &CleanupMaterialClass;
    registry.RegisterType(material);
    registry.RegisterType(MakeTypeRegistrationRecord<ShaderVariantCollection, NamedObject>(
        kShaderVariantCollectionClassID, "ShaderVariantCollection", "", "Core", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<ScriptMapper, GlobalGameManager>(kScriptMapperClassID, "ScriptMapper", "",
                                                                                      "Core", kTypeConcrete));
}

// The property sheet's setters that bind a Texture.

void ShaderPropertySheet::BindTexture(const TexturePropertyName& name, Texture* texture, bool byQuery)
{
    // The entry is looked up or added before the texture is examined, so binding null also goes
    // through this step. A negative offset means there is no entry to write, and the call changes
    // nothing more.
    const int offset = FindOrAddTextureEntry(name);
    if (offset < 0)
        return;
    // A null or memoryless texture clears the entry and returns early, so the identifier, size and
    // decode values below are not read from it.
    if (texture == nullptr || texture->IsMemoryless())
    {
        ClearTextureEntry(name, offset);
        return;
    }
    // `byQuery` decides how both the identifier and the size are obtained: through GetTextureID
    // and the data size, or from the stored m_TexID and the GPU size. Keep the two choices in
    // step, so that one binding does not mix both sources.
    const TextureID id = byQuery ? texture->GetTextureID() : texture->m_TexID;
    // Only an answer of exactly 1 counts as multisampled; other values pass false.
    EntryAt(offset)->texEnv.Set(id.m_ID, texture->GetDimension(), texture->GetStereoUsage(), texture->IsBoundMultisampled() == 1,
                                name.name);
    const float width = static_cast<float>(byQuery ? texture->GetDataWidth() : texture->GetGPUWidth());
    const float height = static_cast<float>(byQuery ? texture->GetDataHeight() : texture->GetGPUHeight());
    // The order is texel size x, texel size y, width, height.
    const float texelSize[4] = {texture->m_TexelSizeX, texture->m_TexelSizeY, width, height};
    float decode[4];
    texture->GetDecodeValues(decode);
    // Companion 1 holds the size vector and companion 2 the decode values. Both are rewritten on
    // each successful bind, so they do not keep the previous texture's values.
    SetCompanion(offset, 1, name, texelSize);
    SetCompanion(offset, 2, name, decode);
}

void ShaderPropertySheet::SetTexture(const TexturePropertyName& name, Texture* texture)
{
    BindTexture(name, texture, false);
}

void ShaderPropertySheet::SetTextureByQuery(const TexturePropertyName& name, Texture* texture)
{
    BindTexture(name, texture, true);
}

// Scale and offset are set even when the texture is null, because SetTexture reports no result and
// the second call is unconditional.
void ShaderPropertySheet::SetTextureWithScaleOffset(const TexturePropertyName& name, Texture* texture, const float scale[2],
                                                    const float offset[2])
{
    SetTexture(name, texture);
    SetTextureScaleOffset(name, scale, offset);
}

// Differs from SetTextureWithScaleOffset only in taking the identifier and size by query; scale
// and offset are handled the same way.
void ShaderPropertySheet::SetTextureByQueryWithScaleOffset(const TexturePropertyName& name, Texture* texture,
                                                           const float scale[2], const float offset[2])
{
    SetTextureByQuery(name, texture);
    SetTextureScaleOffset(name, scale, offset);
}
