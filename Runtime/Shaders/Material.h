// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A material: a shader, the saved property values, keywords, a render queue, tag overrides and disabled passes.
// The values shaders read live in a reference-counted SharedMaterialData that render jobs hold while the main
// thread edits the material: every change on the main thread copies a shared record first (copy-on-write).
// Main thread, except TryAcquireSharedMaterialData, SharedMaterialData::ApplyPass and releasing a held record.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/MaterialSavedProperties.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/BasicString.h"

class Shader;
class Texture;
class GfxBuffer;
class ComputeBuffer;
class GrabPassCache;
struct RenderStateOverride;
struct ShaderGlobalContext;
namespace Glimstack
{
class Pass;
class SubProgram;
} // namespace Glimstack

inline constexpr int kMaterialClassID = 21;

// The pass selection immediate drawing reads (GL.Begin/End, DrawMeshNow): the material and shader of the last
// Material::SetPass and the vertex-channel mask it returned (-1 after a failed one, or once that shader is gone).
struct CurrentSetPassState
{
    InstanceID material = 0;
    InstanceID shader = 0;
    int32_t channels = -1;
};
/// The record; material 0 until the first SetPass. Main thread.
const CurrentSetPassState& GetCurrentSetPassState();

enum SharedMaterialFlags : uint8_t
{
    kMaterialPropertiesBuilt = 1 << 0,
    kMaterialInstancingEnabled = 1 << 1,
    kMaterialHashesStale = 1 << 2,
};

// What render jobs read of a material: never changed while anyone but the material holds it.
class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    SharedMaterialData();
    /// The copy of copy-on-write: everything but the texture slots (all 0) and the constant buffer (none).
    explicit SharedMaterialData(const SharedMaterialData& source);
    /// Returns the per-material constant buffer when the last holder lets go.
    ~SharedMaterialData() override;

    /// Pass application from a held record: the record's keywords OR-ed into the context's for the call.
    int ApplyPass(Glimstack::Pass& pass, ShaderGlobalContext& context, Shader* shader, GrabPassCache* grabCache,
                  Glimstack::SubProgram** outVariants, const RenderStateOverride* renderOverride);

    Shader* m_Shader = nullptr;
    ShaderPropertySheet m_Properties;
    ShaderKeywordSet m_Keywords;
    uint32_t m_ShadowCasterHash = 0;
    uint32_t m_StateKey = 0;
    uint8_t m_Flags = 0;
    InstanceID m_Owner = kInstanceIDNone;
    DisabledPassList m_DisabledPasses;
    TagOverrideMap m_TagOverrides;
    TextureID m_TextureSlots[64];
    GfxBuffer* m_ConstantBuffer = nullptr;
};

class Material : public NamedObject
{
public:
    explicit Material(MemLabelId label);
    ~Material() override;
    const Type* GetType() const override { return TypeOf<Material>(); }
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override;
    size_t GetOwnedMemorySize() const override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Creation and built-in materials.
    static Material* CreateMaterial(Shader& shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(const Material& source, uint32_t hideFlags);
    static Material* GetDefaultMaterial();
    static Material* GetStencilWriteMaterial();
    /// The active render pipeline's default material when it supplies one (none do yet), else the default one.
    static Material* GetDefaultPipelineMaterial();
    static Material* GetFallbackMaterial();
    /// Creates the fallback material (graphics initialisation finished).
    static void CreateFallbackMaterial();
    /// Forgets the cached built-in materials (class clean-up; they are not destroyed here).
    static void ClearBuiltinMaterials();
    void CopySettingsFromOther(const Material& source);

    // Shader, queue, tags.
    Shader* GetShader() const;
    InstanceID GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void SetShader(Shader* shader);
    void SetOverrideTag(ShaderTagID key, ShaderTagID value);
    int GetPassCount() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    /// The renderer whose streamed textures follow this material's texture changes; 0 for none.
    void SetOwnerRenderer(InstanceID renderer) { m_OwnerRenderer = renderer; }

    // Properties.
    void SetFloat(int32_t name, float value);
    void SetColor(int32_t name, const ColorRGBAf& value);
    void SetVector(int32_t name, const float value[4]);
    void SetMatrix(int32_t name, const float value[16]);
    void SetFloatArray(int32_t name, const float* values, int count);
    void SetVectorArray(int32_t name, const float* values, int count);
    void SetMatrixArray(int32_t name, const float* values, int count);
    void SetBuffer(int32_t name, ComputeBufferID buffer);
    /// SetBuffer with the buffer's ID; 0 for null or a buffer without a GPU buffer.
    void SetComputeBuffer(int32_t name, ComputeBuffer* buffer);
    void SetTexture(int32_t name, Texture* texture);
    void SetTextureScaleAndOffset(int32_t name, const Vector2f& scale, const Vector2f& offset);
    float GetFloat(int32_t name);
    ColorRGBAf GetColor(int32_t name);
    Texture* GetTexture(int32_t name);
    bool HasProperty(int32_t name);
    /// The property values the material draws with (built first when needed), for readers that look a property up
    /// by type without the getters' missing-property errors.
    const ShaderPropertySheet& GetPropertySheet();

    // Keywords.
    void EnableKeyword(const core::string& name);
    void DisableKeyword(const core::string& name);
    bool IsKeywordEnabled(const char* name);
    const core::string& GetShaderKeywords() const { return m_ShaderKeywords; }

    // Rendering.
    /// Applies one pass; the vertex-channel mask of the pass, or -1 on failure. The result is also recorded as the
    /// current pass of immediate drawing (GetCurrentSetPassState). Main thread.
    int SetPass(int passIndex, ShaderGlobalContext& context, int subShaderIndex);
    SharedMaterialData* AcquireSharedMaterialData();
    /// The shared record with a reference, when AcquireSharedMaterialData would hand it out unchanged; else null
    /// (it needs building, new hashes, texture slots or a constant buffer first, or was built on another shader
    /// than the material's own). Any thread while the main thread does not change the material.
    SharedMaterialData* TryAcquireSharedMaterialData();
    uint32_t ComputeCRC();

    // Maintenance.
    void InvalidateProperties();
    static void OnShaderDestroyed(Shader& shader);
    /// Every live material rebuilds on its next use (shader repairs).
    static void RefreshAllMaterials();
    void BuildProperties();
    void UpdateHashes();

    /// The record as it is now (null before the first build); for the render code and tests.
    SharedMaterialData* GetSharedMaterialData() const { return m_SharedData; }
    const KorvaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    KorvaPropertySheet& GetSavedProperties() { return m_SavedProperties; }

    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;

private:
    void EnsureSharedData();
    void UnshareMaterialData();
    void SetDirty() { m_TextureSlotsDirty = 1, m_ConstantBufferDirty = 1; }
    void ApplyNewShader();
    void BuildIfNeeded();
    bool BuiltOnErrorShaderInsteadOfItsOwn() const;
    void UpdateHashesOnPropertyChange(int32_t name);
    bool MessagesSuppressed() const;
    void ResolveTextureSlots();
    void FillConstantBuffer();
    void AfterTagTablesRead(const std::map<core::string, core::string>& tags, const std::vector<core::string>& disabled);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    InstanceID m_OwnerRenderer = kInstanceIDNone;
    KorvaPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    uint8_t m_TextureSlotsDirty = 1;
    uint8_t m_ConstantBufferDirty = 1;
    SharedMaterialData* m_SharedData = nullptr;
};

/// The render pipeline's switch for per-material constant buffers (default off).
void SetPerMaterialConstantBuffersEnabled(bool enabled);
bool IsPerMaterialConstantBuffersEnabled();
/// A copy with ASCII a..z raised.
core::string ToUpperCopy(const core::string& text);
