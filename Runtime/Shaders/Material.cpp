// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/TextureStreaming.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/PassApplication.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// Keeps a material's values in two places: m_SavedProperties, the serialized tables, and a
// reference-counted SharedMaterialData record whose sheet, keywords and state key are used for
// drawing. BuildProperties fills the sheet from the shader's defaults with the saved values on
// top, on demand through BuildIfNeeded. Setters write the sheet of an unshared record and mark
// what depends on it as stale; SetPass refreshes the hashes, and AcquireSharedMaterialData also
// the texture slots and constant buffer. A record that someone else holds is copied before a
// change, so the holder keeps reading the old values.
bool s_PerMaterialConstantBuffers = false;
Material* s_DefaultMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;
Material* s_FallbackMaterial = nullptr;
constexpr uint32_t kBuiltinMaterialHideFlags = 61;
constexpr uint32_t kConstantBufferUsage = 0x80;

void ReleaseConstantBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
    buffer = nullptr;
}

Shader* ResolveShader(PPtr<Shader> reference)
{
    Object* object = InstanceIDToObject(reference.GetInstanceID());
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

TexturePropertyName UnresolvedTextureName(int32_t name)
{
    return TexturePropertyName(name);
}

template <typename Map, typename Value> void UpdateSavedValue(Map& map, int32_t name, const Value& value)
{
    // Changes an existing entry and adds none. The tables get their entries from loading, from a
    // shader's defaults or from a copied material; a value under any other name reaches only the
    // sheet.
    const auto found = map.find(name);
    if (found != map.end())
        found->second = value;
}
} // namespace

void SetPerMaterialConstantBuffersEnabled(bool enabled)
{
    s_PerMaterialConstantBuffers = enabled;
}

bool IsPerMaterialConstantBuffersEnabled()
{
    return s_PerMaterialConstantBuffers;
}

core::string ToUpperCopy(const core::string& text)
{
    core::string upper(text);
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// ---- SharedMaterialData

SharedMaterialData::SharedMaterialData()
    : ThreadSharedObject<SharedMaterialData>(kMemMaterial), m_Properties(kMemMaterial), m_DisabledPasses(kMemMaterial)
{
    for (TextureID& slot : m_TextureSlots)
        slot = TextureID();
}

// Leaves out the constant buffer and texture slots: the buffer belongs to one record, and a second
// owner would delete it twice. `& 7` carries over the three lowest flag bits and drops the rest.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& source)
    : ThreadSharedObject<SharedMaterialData>(source.GetMemoryLabel()), m_Shader(source.m_Shader),
      m_Properties(source.GetMemoryLabel(), source.m_Properties), m_Keywords(source.m_Keywords),
      m_ShadowCasterHash(source.m_ShadowCasterHash), m_StateKey(source.m_StateKey),
      m_Flags(static_cast<uint8_t>(source.m_Flags & 7)), m_Owner(source.m_Owner), m_DisabledPasses(kMemMaterial),
      m_TagOverrides(source.m_TagOverrides)
{
    CopyDisabledPassList(source.m_DisabledPasses, m_DisabledPasses);
    for (TextureID& slot : m_TextureSlots)
        slot = TextureID();
}

SharedMaterialData::~SharedMaterialData()
{
    // The buffer is returned only now: a render job may have held this record after the material moved on.
    ReleaseConstantBuffer(m_ConstantBuffer);
}

int SharedMaterialData::ApplyPass(Glimstack::Pass& pass, ShaderGlobalContext& context, Shader* shader, GrabPassCache* grabCache,
                                  Glimstack::SubProgram** outVariants, const RenderStateOverride* renderOverride)
{
    // The context belongs to the caller. The material's keywords are added for this pass only and
    // the saved set is put back, or they would leak into the next draw.
    const ShaderKeywordSet saved = context.keywords;
    context.keywords.Union(m_Keywords);
    const int result = pass.ApplyPass(static_cast<int32_t>(m_StateKey), &m_Properties, context, shader, 0, grabCache, outVariants,
                                      renderOverride);
    context.keywords = saved;
    return result;
}

// ---- Material

Material::Material(MemLabelId label) : NamedObject(label) {}

Material::~Material()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = KORVA_NEW(SharedMaterialData, kMemMaterial)();
}

// Copy on write. A count of 1 means this material is the sole holder and may change the record in
// place. With a count of 2, for example while a render job holds the record, the material moves to
// a copy and the job keeps the old values. A null record stays null, so callers run
// EnsureSharedData first. Pointers into the record must not be kept across this call.
void Material::UnshareMaterialData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = KORVA_NEW(SharedMaterialData, kMemMaterial)(*m_SharedData);
    // The old record keeps its constant buffer until its last holder releases it.
    m_SharedData->Release();
    m_SharedData = copy;
}

void Material::CleanupBeforeDestroy()
{
    if (m_SharedData != nullptr)
    {
        m_SharedData->m_Flags &= static_cast<uint8_t>(~kMaterialPropertiesBuilt);
        // Only a sole holder may return the buffer now; otherwise the record's destructor does it
        // when the last reference goes.
        if (m_SharedData->GetRefCount() == 1)
            ReleaseConstantBuffer(m_SharedData->m_ConstantBuffer);
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    NamedObject::CleanupBeforeDestroy();
}

size_t Material::GetOwnedMemorySize() const
{
    size_t size = NamedObject::GetOwnedMemorySize();
    if (m_SharedData != nullptr && (m_SharedData->m_Flags & kMaterialPropertiesBuilt) != 0)
        size += m_SharedData->m_Properties.GetValueByteCount() +
                8 * static_cast<size_t>(m_SharedData->m_Properties.GetPropertyCount()) + sizeof(SharedMaterialData);
    return size;
}

// Can still be null when there is no error shader either, so callers check the result. Code that
// must tell a missing shader from a present one uses ResolveShader instead.
Shader* Material::GetShader() const
{
    Shader* shader = ResolveShader(m_Shader);
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    ApplyNewShader();
}

// The saved tables are kept, so values under names that the old and new shader share survive the
// switch. Keywords are parsed again from their text.
void Material::ApplyNewShader()
{
    m_CustomRenderQueue = -1;
    // This call also creates the record when there is none, which the direct use of m_SharedData
    // below depends on.
    SetOverrideTag(kShaderTagRenderType, ShaderTagID::Init(""));
    UnshareMaterialData();
    SetDirty();
    ParseKeywordString(m_ShaderKeywords, m_SharedData->m_Keywords);
    BuildProperties();
}

void Material::SetOverrideTag(ShaderTagID key, ShaderTagID value)
{
    EnsureSharedData();
    UnshareMaterialData();
    TagOverrideMap& overrides = m_SharedData->m_TagOverrides;
    if (value.id <= 0)
    {
        if (TagOverrideMap::Pair* found = overrides.Find(key.id))
            overrides.Erase(found);
        return;
    }
    overrides.GetOrInsert(key.id) = value.id;
}

// Counts the passes of the active subshader. For a material whose shader is missing, that is the
// error shader's count, because GetShader substitutes it.
int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetActiveSubShader().GetPassCount();
}

void Material::Reset()
{
    NamedObject::Reset();
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->m_Properties.Clear(false);
    m_SharedData->m_Flags &= static_cast<uint8_t>(~kMaterialPropertiesBuilt);
    m_SavedProperties.Clear();
    SetDirty();
    Shader* shader = ResolveShader(m_Shader);
    m_SharedData->m_Shader = shader;
    // With no shader at all there is nothing to build from. The built flag stays clear, so
    // BuildIfNeeded tries again on a later use.
    if (shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    ApplyNewShader();
}

// Rebuilds the run-time record from the loaded fields: keywords from the m_ShaderKeywords text,
// the instancing flag from its bool, and the sheet from the saved tables through BuildProperties.
void Material::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    EnsureSharedData();
    UnshareMaterialData();
    SetDirty();
    ParseKeywordString(m_ShaderKeywords, m_SharedData->m_Keywords);
    // The built flag must go before the rebuild. If BuildProperties finds no runtime shader and
    // returns early, the material then counts as unbuilt instead of keeping values from before the
    // load.
    m_SharedData->m_Properties.Clear(false);
    m_SharedData->m_Flags &= static_cast<uint8_t>(~kMaterialPropertiesBuilt);
    if (m_EnableInstancingVariants)
        m_SharedData->m_Flags |= kMaterialInstancingEnabled;
    else
        m_SharedData->m_Flags &= static_cast<uint8_t>(~kMaterialInstancingEnabled);
    BuildProperties();
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    if (runtime == nullptr || runtime->m_DefaultProperties == nullptr)
        return;
    EnsureSharedData();
    UnshareMaterialData();
    SetDirty();
    m_SharedData->m_Properties.CopyFrom(*runtime->m_DefaultProperties);
    m_SavedProperties.AddMissingFromShaderSheet(*runtime->m_DefaultProperties);
    m_SavedProperties.ApplyToSheet(m_SharedData->m_Properties);
    // The shader pointer and built flag must be set before the loop below: SetTexture calls
    // BuildIfNeeded, which would otherwise enter BuildProperties again without end. The pointer
    // names the shader really used, which may be the error shader.
    m_SharedData->m_Shader = shader;
    m_SharedData->m_Flags |= kMaterialPropertiesBuilt;
    m_SharedData->m_Owner = GetInstanceID();
    UpdateHashes();
    // Textures fixed by the shader come last, so they win over a saved texture of the same name.
    for (const auto& fixed : shader->m_NonModifiableTextures)
        SetTexture(InternPropertyName(fixed.first.c_str()), fixed.second);
}

// Run by the accessors before they touch the sheet. When no shader is available the material stays
// unbuilt, possibly without a record, so callers still run EnsureSharedData before they
// dereference it.
void Material::BuildIfNeeded()
{
    if (m_SharedData == nullptr || (m_SharedData->m_Flags & kMaterialPropertiesBuilt) == 0 || m_SharedData->m_Shader == nullptr ||
        BuiltOnErrorShaderInsteadOfItsOwn())
        BuildProperties();
}

bool Material::BuiltOnErrorShaderInsteadOfItsOwn() const
{
    // A material awakened while its shader was not yet integrated (assets of a scene integrate one by one) or was
    // unloaded falls back to the error shader; once its own shader is live again it is built on that one. Only the
    // live map is asked, so a shader that is gone for good is not looked for on every use.
    if (m_SharedData->m_Shader != Shader::GetErrorShader() || m_Shader.GetInstanceID() == kInstanceIDNone)
        return false;
    // A material whose own shader is the error shader must get false here, or it would be rebuilt
    // on every use.
    Object* own = FindObjectInInstanceIDMap(m_Shader.GetInstanceID());
    return own != nullptr && own != m_SharedData->m_Shader && own->Is<Shader>();
}

// Recomputes the shadow caster hash and the state key from sheet and keywords. Both start at 0 and
// stay 0 while the material's own shader is missing or the sheet is unbuilt; the error shader does
// not count here, as ResolveShader does not substitute it.
void Material::UpdateHashes()
{
    EnsureSharedData();
    UnshareMaterialData();
    SetDirty();
    // Cleared before the early returns, so a material without a usable shader does not come back
    // here at each SetPass.
    m_SharedData->m_Flags &= static_cast<uint8_t>(~kMaterialHashesStale);
    m_SharedData->m_ShadowCasterHash = 0;
    m_SharedData->m_StateKey = 0;
    Shader* shader = ResolveShader(m_Shader);
    if (shader == nullptr || (m_SharedData->m_Flags & kMaterialPropertiesBuilt) == 0)
        return;
    Glimstack::RuntimeShader* runtime = shader->GetGlimstackShader();
    if (runtime == nullptr)
        return;
    int passIndex = 0;
    Glimstack::Pass* shadowCaster = runtime->GetSubShaderCount() > 0
                                        ? shader->GetShadowCasterPassToUse(runtime->GetActiveSubShaderIndex(), &passIndex)
                                        : nullptr;
    if (shadowCaster != nullptr)
    {
        // A copy, because the instancing keywords chosen below belong in the hash and not in the
        // material's own set.
        ShaderKeywordSet keywords = m_SharedData->m_Keywords;
        const bool instancing = (GetGraphicsCaps().shaderFeatures & (1u << 11)) != 0;
        if (instancing)
        {
            // An enabled material prefers the instancing variant and takes the procedural one
            // second; a disabled one considers only the procedural. A pass that has both therefore
            // hashes with kShaderKeywordInstancingOn when enabled and with
            // kShaderKeywordProceduralInstancingOn when disabled.
            if ((m_SharedData->m_Flags & kMaterialInstancingEnabled) != 0)
            {
                if (shadowCaster->m_HasInstancingVariant)
                    keywords.Enable(kShaderKeywordInstancingOn);
                else if (shadowCaster->m_HasProceduralInstancingVariant)
                    keywords.Enable(kShaderKeywordProceduralInstancingOn);
            }
            else if (shadowCaster->m_HasProceduralInstancingVariant)
            {
                keywords.Enable(kShaderKeywordProceduralInstancingOn);
            }
        }
        m_SharedData->m_ShadowCasterHash =
            static_cast<uint32_t>(ComputePassVariantHash(*shadowCaster, keywords, &m_SharedData->m_Properties));
    }
    ShaderGlobalContext* context = GetShaderGlobalContext();
    const ShaderPropertySheet* global = context != nullptr ? &context->properties : nullptr;
    m_SharedData->m_StateKey =
        static_cast<uint32_t>(ComputeStateKey(runtime->m_RenderStatePropertyIDs, &m_SharedData->m_Properties, global));
    // Resolves the states under the key just stored, the same key that SetPass later hands to
    // ApplyPass.
    runtime->ResolveStates(static_cast<int32_t>(m_SharedData->m_StateKey), &m_SharedData->m_Properties, global);
}

// Marks the hashes stale instead of recomputing them, so a run of setters costs one UpdateHashes
// at the next SetPass or acquire. A name matters when the shader's render state depends on it or
// the shadow caster pass uses it; for other names the hashes stay valid.
void Material::UpdateHashesOnPropertyChange(int32_t name)
{
    Shader* shader = ResolveShader(m_Shader);
    if (shader == nullptr || m_SharedData == nullptr || (m_SharedData->m_Flags & kMaterialPropertiesBuilt) == 0)
        return;
    UnshareMaterialData();
    SetDirty();
    m_SharedData->m_Shader = shader;
    Glimstack::RuntimeShader* runtime = shader->GetGlimstackShader();
    if (runtime == nullptr)
        return;
    bool affects = std::find(runtime->m_RenderStatePropertyIDs.begin(), runtime->m_RenderStatePropertyIDs.end(), name) !=
                   runtime->m_RenderStatePropertyIDs.end();
    int passIndex = 0;
    if (!affects && runtime->GetSubShaderCount() > 0)
    {
        if (Glimstack::Pass* shadowCaster = shader->GetShadowCasterPassToUse(runtime->GetActiveSubShaderIndex(), &passIndex))
            affects = std::find(shadowCaster->m_UsedProperties.begin(), shadowCaster->m_UsedProperties.end(), name) !=
                      shadowCaster->m_UsedProperties.end();
    }
    if (affects)
        m_SharedData->m_Flags |= kMaterialHashesStale;
}

// The saved value goes first, so that a build started by BuildIfNeeded already picks it up. Then
// the record is unshared, the sheet written and the hashes checked. The constant buffer is only
// marked; AcquireSharedMaterialData refills it.
void Material::SetFloat(int32_t name, float value)
{
    UpdateSavedValue(m_SavedProperties.m_Floats, name, value);
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    m_SharedData->m_Properties.SetFloat(name, value, 0);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColor(int32_t name, const ColorRGBAf& value)
{
    UpdateSavedValue(m_SavedProperties.m_Colors, name, value);
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    const float vector[4] = {value.r, value.g, value.b, value.a};
    m_SharedData->m_Properties.SetVector(name, vector, 0);
    UpdateHashesOnPropertyChange(name);
}

// Writes the sheet alone. As m_SavedProperties is not touched, the value is not serialized, and
// BuildProperties does not bring it back after a rebuild. The matrix and array setters work the
// same way.
void Material::SetVector(int32_t name, const float value[4])
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    m_SharedData->m_Properties.SetVector(name, value, 0);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetMatrix(int32_t name, const float value[16])
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    m_SharedData->m_Properties.SetMatrix(name, value, 0);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetFloatArray(int32_t name, const float* values, int count)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    m_SharedData->m_Properties.SetArray(name, kShaderPropFloat, values, count);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetVectorArray(int32_t name, const float* values, int count)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    m_SharedData->m_Properties.SetArray(name, kShaderPropVector, values, count);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetMatrixArray(int32_t name, const float* values, int count)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    m_SharedData->m_Properties.SetArray(name, kShaderPropMatrix, values, count);
    UpdateHashesOnPropertyChange(name);
}

// The constant buffer stays valid, because FillConstantBuffer copies only floats, vectors and
// matrices.
void Material::SetBuffer(int32_t name, ComputeBufferID buffer)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->m_Properties.SetBuffer(name, buffer.m_ID, 0);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetComputeBuffer(int32_t name, ComputeBuffer* buffer)
{
    // A null buffer, or one without a GPU buffer, writes the default ID over an earlier binding
    // instead of leaving that in place.
    SetBuffer(name, buffer != nullptr && buffer->GetGfxBuffer() != nullptr ? buffer->GetBufferID() : ComputeBufferID());
}

// An existing saved entry is updated even while the shader is missing. The sheet is then left
// alone and receives the texture when it is built on the real shader.
void Material::SetTexture(int32_t name, Texture* texture)
{
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_TextureSlotsDirty = 1;
    Shader* shader = ResolveShader(m_Shader);
    if (shader != nullptr && shader->GetGlimstackShader() != nullptr)
        m_SharedData->m_Properties.SetTexture(UnresolvedTextureName(name), texture);
    UpdateHashesOnPropertyChange(name);
    // The owner renderer's streamed mip levels depend on the textures it draws with.
    TextureStreamingManager* streaming = GetTextureStreamingManager();
    Object* owner = m_OwnerRenderer != kInstanceIDNone ? InstanceIDToObject(m_OwnerRenderer) : nullptr;
    if (streaming != nullptr && owner != nullptr)
        streaming->OnRendererTexturesChanged(*owner);
}

// Scale and offset are values, not texture IDs, so the constant buffer is marked and the texture
// slots stay valid.
void Material::SetTextureScaleAndOffset(int32_t name, const Vector2f& scale, const Vector2f& offset)
{
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ConstantBufferDirty = 1;
    const float scaleValues[2] = {scale.x, scale.y};
    const float offsetValues[2] = {offset.x, offset.y};
    m_SharedData->m_Properties.SetTextureScaleOffset(UnresolvedTextureName(name), scaleValues, offsetValues);
    UpdateHashesOnPropertyChange(name);
}

// With its shader missing, a material may be built on the error shader, and lookups can fail for
// properties it really has. The getters then return their defaults without logging.
bool Material::MessagesSuppressed() const
{
    Shader* shader = ResolveShader(m_Shader);
    return shader == nullptr || !shader->IsSupported();
}

float Material::GetFloat(int32_t name)
{
    BuildIfNeeded();
    EnsureSharedData();
    const ShaderPropertySheet& sheet = m_SharedData->m_Properties;
    const int index = sheet.FindPropertyIndex(kShaderPropFloat, name);
    if (index >= 0)
        return sheet.GetFloat(index);
    if (!MessagesSuppressed())
        KORVA_ERROR_OBJECT(GetInstanceID(), "Material doesn't have a float or range property '%s'", GetPropertyNameText(name));
    return 0.0f;
}

ColorRGBAf Material::GetColor(int32_t name)
{
    BuildIfNeeded();
    EnsureSharedData();
    const ShaderPropertySheet& sheet = m_SharedData->m_Properties;
    const int index = sheet.FindVectorPropertyIndex(name);
    if (index >= 0)
    {
        float value[4];
        sheet.GetVector(index, value);
        return ColorRGBAf(value[0], value[1], value[2], value[3]);
    }
    if (!MessagesSuppressed())
        KORVA_ERROR_OBJECT(GetInstanceID(), "Material doesn't have a color property '%s'", GetPropertyNameText(name));
    return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Reads the saved table, unlike GetFloat and GetColor, which read the sheet. A texture set under a
// name without a saved entry is therefore reported as missing. The build comes first because it
// adds the shader's texture names to the table.
Texture* Material::GetTexture(int32_t name)
{
    BuildIfNeeded();
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        return saved->second.m_Texture;
    if (!MessagesSuppressed())
        KORVA_ERROR_OBJECT(GetInstanceID(), "Material doesn't have a texture property '%s'", GetPropertyNameText(name));
    return nullptr;
}

bool Material::HasProperty(int32_t name)
{
    BuildIfNeeded();
    EnsureSharedData();
    return m_SharedData->m_Properties.HasProperty(name);
}

// The reference points into the current record. A later setter may move the material to a copy, so
// fetch it again after changes instead of keeping it.
const ShaderPropertySheet& Material::GetPropertySheet()
{
    BuildIfNeeded();
    EnsureSharedData();
    return m_SharedData->m_Properties;
}

// Keeps the keyword set and its text in step. The text is what is serialized and what
// AwakeAfterLoad and ApplyNewShader parse, so a change to the set alone would be lost there. The
// hashes become stale because the shadow caster hash covers the keywords.
void Material::EnableKeyword(const core::string& name)
{
    EnsureSharedData();
    UnshareMaterialData();
    SetDirty();
    const int index = ShaderKeywordMap::Create(name.c_str());
    if (!ShaderKeywordSet::IsValidIndex(index) || m_SharedData->m_Keywords.IsEnabled(index))
        return;
    m_SharedData->m_Keywords.Enable(index);
    m_ShaderKeywords = KeywordSetToString(m_SharedData->m_Keywords);
    m_SharedData->m_Flags |= kMaterialHashesStale;
}

void Material::DisableKeyword(const core::string& name)
{
    EnsureSharedData();
    UnshareMaterialData();
    SetDirty();
    const int index = ShaderKeywordMap::Create(name.c_str());
    if (!m_SharedData->m_Keywords.IsEnabled(index))
        return;
    m_SharedData->m_Keywords.Disable(index);
    m_ShaderKeywords = KeywordSetToString(m_SharedData->m_Keywords);
    m_SharedData->m_Flags |= kMaterialHashesStale;
}

bool Material::IsKeywordEnabled(const char* name)
{
    const int index = ShaderKeywordMap::Create(name);
    return m_SharedData != nullptr && m_SharedData->m_Keywords.IsEnabled(index);
}

namespace
{
// Holds instance IDs instead of pointers, so it stays readable after the material or shader is
// destroyed.
CurrentSetPassState s_CurrentSetPass;
} // namespace

const CurrentSetPassState& GetCurrentSetPassState()
{
    return s_CurrentSetPass;
}

// Returns the result of ApplyPass, or -1 for a missing runtime shader or an index out of range;
// with 3 passes, passIndex 0 to 2 is accepted.
int Material::SetPass(int passIndex, ShaderGlobalContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    // Recorded with channels -1 before the checks, so an early return leaves a failed state and
    // not the result of the previous SetPass.
    s_CurrentSetPass = CurrentSetPassState{GetInstanceID(), shader != nullptr ? shader->GetInstanceID() : 0, -1};
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    if (runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return -1;
    Glimstack::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return -1;
    Glimstack::Pass* pass = subShader.GetPass(passIndex);
    const ShaderKeywordSet saved = context.keywords;
    BuildIfNeeded();
    EnsureSharedData();
    // Property changes only mark the state key stale; it must match the sheet before ApplyPass
    // receives it.
    if ((m_SharedData->m_Flags & kMaterialHashesStale) != 0)
        UpdateHashes();
    context.keywords.Union(m_SharedData->m_Keywords);
    const int result = pass->ApplyPass(static_cast<int32_t>(m_SharedData->m_StateKey), &m_SharedData->m_Properties, context,
                                       shader, passIndex, nullptr, nullptr, nullptr);
    context.keywords = saved;
    s_CurrentSetPass.channels = result;
    return result;
}

// Brings the record up to date and adds a reference, which the caller must release. While it is
// held, the next setter works on a copy. This call may build properties and use the device, which
// TryAcquireSharedMaterialData avoids.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    BuildIfNeeded();
    EnsureSharedData();
    if ((m_SharedData->m_Flags & kMaterialHashesStale) != 0)
        UpdateHashes();
    m_SharedData->AddRef();
    Shader* shader = m_SharedData->m_Shader;
    // Without the per-material mode or a compatible shader the dirty marks stay set, so a later
    // acquire with both still fills the slots and the buffer.
    if (!s_PerMaterialConstantBuffers || shader == nullptr || !shader->IsMaterialBufferCompatible())
        return m_SharedData;
    if (m_TextureSlotsDirty)
    {
        ResolveTextureSlots();
        m_TextureSlotsDirty = 0;
    }
    if (m_ConstantBufferDirty)
    {
        FillConstantBuffer();
        m_ConstantBufferDirty = 0;
    }
    return m_SharedData;
}

// The read-only way to the record: it builds nothing and returns null when
// AcquireSharedMaterialData would have work to do, so a caller can turn to that. On success the
// caller owns one reference and must release it.
SharedMaterialData* Material::TryAcquireSharedMaterialData()
{
    SharedMaterialData* data = m_SharedData;
    if (data == nullptr || (data->m_Flags & kMaterialPropertiesBuilt) == 0 || (data->m_Flags & kMaterialHashesStale) != 0)
        return nullptr;
    // Built on another shader than its own (the error shader while its own was missing): AcquireSharedMaterialData
    // decides on the main thread whether to build it again.
    if (data->m_Shader == nullptr || data->m_Shader->GetInstanceID() != m_Shader.GetInstanceID())
        return nullptr;
    if (s_PerMaterialConstantBuffers && data->m_Shader != nullptr && data->m_Shader->IsMaterialBufferCompatible() &&
        (m_TextureSlotsDirty || m_ConstantBufferDirty))
        return nullptr;
    data->AddRef();
    return data;
}

// Picks an ID for a slot in three steps: the material's own texture, the built-in texture named by
// its default, then the default for the slot's dimension. The first two must match the slot's
// dimension, unless that is 1, which accepts any. An ID of 0 means nothing was found and leads to
// the next step.
void Material::ResolveTextureSlots()
{
    Shader* shader = m_SharedData->m_Shader;
    const ShaderPropertySheet& sheet = m_SharedData->m_Properties;
    const int count = std::min(shader->GetTextureSlotCount(), 64);
    for (int i = 0; i < count; ++i)
    {
        const ShaderTextureSlot& slot = shader->GetTextureSlot(i);
        const ShaderTextureEntry* entry = sheet.FindTextureEntry(slot.name);
        uint32_t id = 0;
        if (entry != nullptr)
        {
            const TexEnvValue& env = entry->texEnv;
            if (env.textureID != 0 && (slot.dimension == 1 || slot.dimension == env.dimension))
                id = env.textureID;
            else if (env.defaultNameID != -1 && IsGfxDevice() &&
                     (static_cast<uint32_t>(env.defaultNameID) & 0xC0000000u) == 0xC0000000u)
            {
                // Two set top bits mark the default name as an index into the device's built-in
                // textures, held in the low 30 bits: 0xC0000005 selects entry 5.
                const TexEnvValue& builtin = GetGfxDevice().GetBuiltinParamValues().texEnvs[env.defaultNameID & 0x3FFFFFFF];
                if (builtin.textureID != 0 && (slot.dimension == 1 || slot.dimension == builtin.dimension))
                    id = builtin.textureID;
            }
        }
        if (id == 0)
            id = GetDefaultTexEnv(slot.dimension)->textureID;
        m_SharedData->m_TextureSlots[i].m_ID = id;
    }
}

void Material::FillConstantBuffer()
{
    Shader* shader = m_SharedData->m_Shader;
    const int size = shader->GetMaterialBufferSize();
    if (size < 0 || !IsGfxDevice())
        return;
    dynamic_array<uint8_t> heapScratch(kMemTempAlloc);
    alignas(16) uint8_t stackScratch[2000];
    uint8_t* scratch = stackScratch;
    // The stack block serves sizes up to 1984: 1984 + 15 = 1999 stays below 2000, while 1985
    // reaches it and goes to the heap.
    if (static_cast<size_t>(size) + 15 >= sizeof(stackScratch))
    {
        heapScratch.resize_uninitialized(static_cast<size_t>(size));
        scratch = heapScratch.data();
    }
    // Entries the sheet lacks leave zeros, never stale stack bytes.
    std::memset(scratch, 0, static_cast<size_t>(size));
    const ShaderPropertySheet& sheet = m_SharedData->m_Properties;
    static const int kTypes[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};
    for (const MaterialBufferProperty& property : shader->GetMaterialBufferProperties())
    {
        if (property.kind < 0 || property.kind > 2)
            continue;
        const int index = sheet.FindPropertyIndex(kTypes[property.kind], property.name);
        if (index < 0 || property.offset < 0)
            continue;
        const int elementFloats = GetShaderPropertyElementSize(kTypes[property.kind]) / 4;
        // Element sizes are in bytes, hence the division by 4 above. At 4 floats per vector, an
        // array of 3 offers 12; if the shader declares 8 words, 8 are copied. The smaller number
        // wins, so the source is not read past its end.
        const int available = elementFloats * std::max(1, sheet.GetArraySize(index));
        const float* source = static_cast<const float*>(sheet.GetValueData(index));
        const int count = std::min(property.words, available);
        // The words left from the offset to the end of the buffer: size 64 and offset 56 leave 2.
        // The inner min turns an offset past the end into 0 instead of a huge unsigned difference.
        const size_t room =
            (static_cast<size_t>(size) - std::min(static_cast<size_t>(size), static_cast<size_t>(property.offset))) / 4;
        uint8_t* destination = scratch + property.offset;
        // Fewer than 4 words are copied singly, so values packed into the same 16 bytes are not
        // overwritten.
        if (count < 4)
        {
            for (int c = 0; c < count && static_cast<size_t>(c) < room; ++c)
            {
                if (property.isInteger)
                {
                    const float value = source[c];
                    // Stored as unsigned: negative values and NaN become 0. The cap is the largest
                    // float below 2^32, since casting a float outside the integer's range is
                    // undefined behaviour.
                    const uint32_t converted = value > 0.0f ? static_cast<uint32_t>(std::min(value, 4294967040.0f)) : 0u;
                    std::memcpy(destination + 4 * c, &converted, 4);
                }
                else
                {
                    std::memcpy(destination + 4 * c, source + c, 4);
                }
            }
            continue;
        }
        // Four or more words go out in 16-byte blocks: a matrix of 16 words takes 4, at offsets 0,
        // 16, 32 and 48 from its start. The loop stops before a block that would not fit whole.
        const int blocks = count / 4;
        for (int b = 0; b < blocks && static_cast<size_t>(4 * b + 4) <= room; ++b)
        {
            if (property.isInteger)
            {
                for (int c = 0; c < 4; ++c)
                {
                    // Stored as signed, so -2.7 becomes -2. The upper limit is the largest float
                    // below 2^31; 2147483647 itself would round up to 2^31 and overflow the cast.
                    const float value = std::clamp(source[4 * b + c], -2147483648.0f, 2147483520.0f);
                    const int32_t converted = static_cast<int32_t>(value);
                    std::memcpy(destination + 16 * b + 4 * c, &converted, 4);
                }
            }
            else
            {
                std::memcpy(destination + 16 * b, source + 4 * b, 16);
            }
        }
    }
    GfxDevice& device = GetGfxDevice();
    // Created once per record and then updated in place. If creation fails the pointer stays null
    // and the upload is skipped.
    if (m_SharedData->m_ConstantBuffer == nullptr)
    {
        GfxBufferDesc desc;
        desc.size = static_cast<uint64_t>(size);
        desc.target = kConstantBufferUsage;
        m_SharedData->m_ConstantBuffer = device.CreateBuffer(desc);
    }
    if (m_SharedData->m_ConstantBuffer != nullptr)
        device.UpdateBuffer(m_SharedData->m_ConstantBuffer, scratch, 0);
}

// Shader and textures count by instance ID, not by content. Values that live only in the sheet,
// such as those from SetMatrix, do not take part. The order of the fields affects the result, so
// moving one changes the checksum.
uint32_t Material::ComputeCRC()
{
    uint32_t crc = CRCBegin();
    const InstanceID shaderID = m_Shader.GetInstanceID();
    crc = CRCFeed(crc, &shaderID, 4);
    const ShaderKeywordSet keywords = m_SharedData != nullptr ? m_SharedData->m_Keywords : ShaderKeywordSet();
    crc = CRCFeed(crc, keywords.words, 32);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        // Members are fed one by one and not as a whole struct, which keeps padding bytes out of
        // the checksum.
        crc = CRCFeed(crc, &entry.first, 4);
        crc = CRCFeed(crc, &entry.second.m_Scale, 8);
        crc = CRCFeed(crc, &entry.second.m_Offset, 8);
        const InstanceID texture = entry.second.m_Texture.GetInstanceID();
        crc = CRCFeed(crc, &texture, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = CRCFeed(crc, &entry.first, 4);
        crc = CRCFeed(crc, &entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = CRCFeed(crc, &entry.first, 4);
        const float values[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
        crc = CRCFeed(crc, values, 16);
    }
    return CRCDone(crc);
}

// Only marks the sheet for a rebuild on the next use. The saved values are applied again then;
// values set only in the sheet are not restored.
void Material::InvalidateProperties()
{
    EnsureSharedData();
    UnshareMaterialData();
    SetDirty();
    m_SharedData->m_Properties.Clear(false);
    m_SharedData->m_Flags &= static_cast<uint8_t>(~kMaterialPropertiesBuilt);
}

void Material::OnShaderDestroyed(Shader& shader)
{
    if (s_CurrentSetPass.shader != 0 && s_CurrentSetPass.shader == shader.GetInstanceID())
        s_CurrentSetPass.channels = -1; // its programs are gone: immediate drawing must not use the pass

    dynamic_array<Object*> materials(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Material>(), materials, false);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        if (material->m_SharedData == nullptr)
            continue;
        // Unshared before the change, so a job that still holds the record does not see its fields
        // move.
        material->UnshareMaterialData();
        material->SetDirty();
        if (material->m_SharedData->m_Shader == &shader)
        {
            Shader* error = Shader::GetErrorShader();
            // When the error shader itself is going away, null remains, which BuildIfNeeded treats
            // as unbuilt.
            material->m_SharedData->m_Shader = error != &shader ? error : nullptr;
            // Built against a shader that is gone: rebuilt on next use.
            material->m_SharedData->m_Flags &= static_cast<uint8_t>(~kMaterialPropertiesBuilt);
        }
    }
}

void Material::RefreshAllMaterials()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Material>(), materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->InvalidateProperties();
}

// ---- Creation and built-in materials

Material* Material::CreateMaterial(Shader& shader, uint32_t hideFlags)
{
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    // The ID must exist before Reset, because BuildProperties stores it as the record's owner.
    Object::AllocateAndRegisterInstanceID(material);
    // The shader reference is not set yet, so Reset and AwakeAfterLoad work with the error shader
    // if there is one. The real shader is assigned below and the sheet is built again on it.
    material->Reset();
    material->AwakeAfterLoad(4);
    material->SetHideFlags(hideFlags);
    material->NamedObject::SetName(shader.GetName());
    material->m_Shader = PPtr<Shader>(&shader);
    material->EnsureSharedData();
    material->UnshareMaterialData();
    material->m_SharedData->m_Shader = &shader;
    material->BuildProperties();
    return material;
}

// Builds a record of its own from the source's shader and saved values instead of sharing the
// source's record, so later changes to one do not reach the other. The remaining settings are
// copied last.
Material* Material::CreateMaterialCopy(const Material& source, uint32_t hideFlags)
{
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(4);
    material->SetHideFlags(hideFlags);
    material->NamedObject::SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->EnsureSharedData();
    material->m_SharedData->m_Shader = ResolveShader(source.m_Shader);
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

// Copies keywords, tag overrides, disabled passes and plain settings, but no property values. A
// source without a record contributes only its own fields.
void Material::CopySettingsFromOther(const Material& source)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareMaterialData();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    if (source.m_SharedData != nullptr)
    {
        m_SharedData->m_Keywords = source.m_SharedData->m_Keywords;
        m_SharedData->m_TagOverrides = source.m_SharedData->m_TagOverrides;
        CopyDisabledPassList(source.m_SharedData->m_DisabledPasses, m_SharedData->m_DisabledPasses);
        // Only the instancing bit comes from the source. The others, such as
        // kMaterialPropertiesBuilt, describe this material's own sheet and must stay.
        m_SharedData->m_Flags = static_cast<uint8_t>((m_SharedData->m_Flags & ~kMaterialInstancingEnabled) |
                                                     (source.m_SharedData->m_Flags & kMaterialInstancingEnabled));
    }
    SetDirty();
}

namespace
{
// Null only when neither the named shader nor the error shader exists. The getters then keep their
// null pointer and try again on the next call; a material made on the error shader is cached like
// any other.
Material* CreateBuiltinMaterial(const char* shaderName)
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    if (shader == nullptr)
        return nullptr;
    return Material::CreateMaterial(*shader, kBuiltinMaterialHideFlags);
}
} // namespace

Material* Material::GetDefaultMaterial()
{
    if (s_DefaultMaterial == nullptr)
        s_DefaultMaterial = CreateBuiltinMaterial("Standard");
    return s_DefaultMaterial;
}

Material* Material::GetDefaultPipelineMaterial()
{
    return GetDefaultMaterial();
}

Material* Material::GetStencilWriteMaterial()
{
    if (s_StencilWriteMaterial == nullptr)
        s_StencilWriteMaterial = CreateBuiltinMaterial("Hidden/Internal-StencilWrite");
    return s_StencilWriteMaterial;
}

// Makes a material without assigning it a shader. GetFallbackMaterial creates nothing itself and
// returns null until this has run; a second call keeps the existing material.
void Material::CreateFallbackMaterial()
{
    if (s_FallbackMaterial != nullptr)
        return;
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(4);
    material->SetHideFlags(kBuiltinMaterialHideFlags);
    s_FallbackMaterial = material;
}

Material* Material::GetFallbackMaterial()
{
    return s_FallbackMaterial;
}

// Drops the pointers without destroying the objects. The default and stencil getters create new
// materials on their next call, while the fallback needs CreateFallbackMaterial again.
void Material::ClearBuiltinMaterials()
{
    s_DefaultMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
    s_FallbackMaterial = nullptr;
}

// ---- Serialization

void Material::AfterTagTablesRead(const std::map<core::string, core::string>& tags, const std::vector<core::string>& disabled)
{
    EnsureSharedData();
    UnshareMaterialData();
    SetDirty();
    // Replaces the overrides instead of merging, so none from before the read survive. The stream
    // holds names, which are turned back into tag IDs here.
    m_SharedData->m_TagOverrides = TagOverrideMap();
    for (const auto& tag : tags)
    {
        const ShaderTagID key = ShaderTagID::Init(tag.first);
        const ShaderTagID value = ShaderTagID::Init(tag.second);
        m_SharedData->m_TagOverrides.GetOrInsert(key.id) = value.id;
    }
    m_SharedData->m_DisabledPasses.clear();
    for (const core::string& pass : disabled)
        m_SharedData->m_DisabledPasses.push_back(ShaderTagID::Init(pass).id);
}

// Reading and writing share this function, so the order of the Transfer calls is the data layout
// and both sides stay in step. Tag overrides and disabled passes travel through temporary string
// tables, filled before writing and taken over by AfterTagTablesRead after reading.
template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    // Remapping needs only what can hold object references: the shader and the saved tables with
    // their textures. The other fields are skipped.
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        return;
    }
    else
    {
        std::map<core::string, core::string> tags;
        std::vector<core::string> disabled;
        if constexpr (TransferFunction::IsWriting())
        {
            // An unbuilt material may lack saved entries for its shader's properties. They are
            // added here, as BuildProperties would have done, so the written tables include them.
            if (m_SharedData == nullptr || (m_SharedData->m_Flags & kMaterialPropertiesBuilt) == 0)
            {
                Shader* shader = ResolveShader(m_Shader);
                Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
                if (runtime != nullptr && runtime->m_DefaultProperties != nullptr)
                    m_SavedProperties.AddMissingFromShaderSheet(*runtime->m_DefaultProperties);
            }
            if (m_SharedData != nullptr)
            {
                for (const TagOverrideMap::Pair& pair : m_SharedData->m_TagOverrides.GetPairs())
                    tags[ShaderTagID::GetName(ShaderTagID{pair.first})] = ShaderTagID::GetName(ShaderTagID{pair.second});
                for (int32_t pass : m_SharedData->m_DisabledPasses)
                    disabled.push_back(ShaderTagID::GetName(ShaderTagID{pass}));
            }
        }
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
        transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
        transfer.Align();
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
        transfer.Transfer(tags, "stringTagMap");
        transfer.Transfer(disabled, "disabledShaderPasses");
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        if constexpr (TransferFunction::IsReading())
            AfterTagTablesRead(tags, disabled);
    }
}

// A member template cannot be virtual, so each transfer type has its own overload that leads to
// the shared Transfer.
void Material::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Material::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Material::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Material::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Material::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

template void Material::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void Material::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void Material::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void Material::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
