// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The project-wide graphics configuration: which shader each built-in rendering feature uses and whether the
// feature is on, the per-tier rendering options, the cameras' default transparency sorting, the shaders kept
// in every build and the variant collections warmed up before the first scene, the scriptable pipeline and
// default sprite material, the shader define bits per shader compiler platform and the light colour options.
// A global manager in its manager-table slot, read from the global managers file at start-up and only read
// afterwards. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/DynamicArray.h"

class Material;
class ScriptBehaviour;
class Shader;
class ShaderVariantCollection;

// The settings reference classes of the shader, material and scripting libraries by their serialized names.
inline constexpr char kShaderReferenceTypeName[] = "PPtr<Shader>";
inline constexpr char kShaderVariantCollectionReferenceTypeName[] = "PPtr<ShaderVariantCollection>";
inline constexpr char kMaterialReferenceTypeName[] = "PPtr<Material>";
inline constexpr char kScriptBehaviourReferenceTypeName[] = "PPtr<ScriptBehaviour>";

using ShaderReference = DeclaredPPtr<Shader, kShaderReferenceTypeName>;
using ShaderVariantCollectionReference = DeclaredPPtr<ShaderVariantCollection, kShaderVariantCollectionReferenceTypeName>;
using MaterialReference = DeclaredPPtr<Material, kMaterialReferenceTypeName>;
using ScriptBehaviourReference = DeclaredPPtr<ScriptBehaviour, kScriptBehaviourReferenceTypeName>;

// The index by which code asks for a built-in feature's shader setting. The order differs from the order in
// which the settings are serialized (screen-space shadows are stored before legacy deferred lighting).
enum BuiltinShaderType : int32_t
{
    kDeferredShading = 0,
    kDeferredReflections = 1,
    kLegacyDeferredLighting = 2,
    kScreenSpaceShadows = 3,
    kDepthNormals = 4,
    kMotionVectors = 5,
    kLightHalo = 6,
    kLensFlare = 7,
    kBuiltinShaderTypeCount = 8,
};

/// Graphics tiers: the device reports the active one, 0 to 2.
inline constexpr int kGraphicsTierCount = 3;

// The shader of one built-in rendering feature. The feature is on when the mode is non-zero and the shader
// resolves.
struct BuiltinShaderSettings
{
    int32_t m_Mode = 1;
    ShaderReference m_Shader;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    /// "m_Mode" (int), "m_Shader" (PPtr<Shader>); 16 bytes, no padding.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

// Rendering options of one graphics tier.
struct TierGraphicsSettings
{
    int32_t renderingPath = 0;      // cameras that defer to the settings: 3 deferred, 2 legacy deferred, else forward
    int32_t hdrMode = 0;            // preferred HDR target format: 1 half-float RGBA, 2 packed 11/11/10 float
    int32_t realtimeGICPUUsage = 0; // percentage of candidate worker threads realtime GI may use
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false; // light probe proxy volumes allowed
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    /// Three ints, four one-byte bools, aligned to 4 after the record: 16 bytes.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderingPath, "renderingPath");
        transfer.Transfer(hdrMode, "hdrMode");
        transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
        transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
        transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
        transfer.Transfer(enableLPPV, "enableLPPV");
        transfer.Transfer(useHDR, "useHDR");
        transfer.Align();
    }
};
static_assert(sizeof(TierGraphicsSettings) == 16, "the record's stored form: three ints and four bools");

// A set of 32 bits, stored as "fixed_bitset": an "Array" of "unsigned int" words holding exactly one word.
struct FixedBitset32
{
    uint32_t bits = 0;

    static const char* GetTypeString() { return "fixed_bitset"; }
    /// Writes a one-word array, aligned after it. A reader takes the stored word only when the array holds
    /// exactly one; any other length leaves the bits as they were.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The shader define bits of one shader compiler platform, one set per tier.
struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0; // shader compiler platform number, as the graphics device reports it
    FixedBitset32 defines_Tier1;
    FixedBitset32 defines_Tier2;
    FixedBitset32 defines_Tier3;

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    /// "shaderPlatform" (int), then the three bit sets; aligned to 4 after the record.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(shaderPlatform, "shaderPlatform");
        transfer.Transfer(defines_Tier1, "defines_Tier1");
        transfer.Transfer(defines_Tier2, "defines_Tier2");
        transfer.Transfer(defines_Tier3, "defines_Tier3");
        transfer.Align();
    }
};

class GraphicsSettings : public GlobalGameManager
{
public:
    static constexpr int kSerializeVersion = 12;
    /// Type-tree reads of data up to this version end with both light flags false.
    static constexpr int kLastVersionWithoutLightFlags = 10;

    /// Every built-in feature {mode 1, no shader}; empty lists; tiers zero and false; sort mode 0 along
    /// (0, 0, 1); light flags false; current platform defines zero.
    explicit GraphicsSettings(MemLabelId label);
    ~GraphicsSettings() override;

    const Type* GetType() const override { return TypeOf<GraphicsSettings>(); }
    /// Restores every feature's mode to 1 (shaders kept), empties the preloaded collections (always-included
    /// shaders kept), zeroes the tiers, the sort mode 0 along (0, 0, 1) and both light flags false. The
    /// sprite material, the pipeline and the define sets keep their values.
    void PostReset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The serialized fields after the manager bases' part (version 12). A type-tree read of data up to
    /// version 10 ends with both light flags false.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// The setting of built-in feature `type`; any value outside 0..7 answers the deferred shading setting.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(BuiltinShaderType type) const;
    /// Replaces the setting of `type`; logs an error and changes nothing for a value outside 0..7.
    void SetBuiltinShaderSettings(BuiltinShaderType type, const BuiltinShaderSettings& settings);

    /// The record of `tier` (0, 1 or 2); logs an error and answers tier 0's record for any other value.
    const TierGraphicsSettings& GetTierSettings(int tier) const;
    /// Replaces the record of `tier`; logs an error and changes nothing outside 0..2.
    void SetTierSettings(int tier, const TierGraphicsSettings& settings);

    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; }
    void SetTransparencySortAxis(const Vector3f& axis) { m_TransparencySortAxis = axis; }

    /// The instance ID of the scriptable render pipeline asset; 0 for the built-in render loops.
    InstanceID GetCustomRenderPipeline() const { return m_CustomRenderPipeline.GetInstanceID(); }
    void SetCustomRenderPipeline(ScriptBehaviourReference pipeline) { m_CustomRenderPipeline = pipeline; }
    MaterialReference GetSpritesDefaultMaterial() const { return m_SpritesDefaultMaterial; }
    void SetSpritesDefaultMaterial(MaterialReference material) { m_SpritesDefaultMaterial = material; }

    /// Shaders kept in every build, in stored order.
    const dynamic_array<ShaderReference>& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    void SetAlwaysIncludedShaders(const dynamic_array<ShaderReference>& shaders) { m_AlwaysIncludedShaders = shaders; }
    /// Variant collections warmed up before the first scene, in warm-up order.
    const dynamic_array<ShaderVariantCollectionReference>& GetPreloadedShaders() const { return m_PreloadedShaders; }
    void SetPreloadedShaders(const dynamic_array<ShaderVariantCollectionReference>& collections)
    {
        m_PreloadedShaders = collections;
    }
    /// Warms up each preloaded collection in order: the reference is resolved (found, else loaded) and a
    /// collection that exists runs its warm-up. Defined by the shader library, which has the collection class;
    /// it runs just before the first scene loads. Main thread.
    void WarmUpPreloadedShaders();

    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    void SetLightsUseLinearIntensity(bool linear) { m_LightsUseLinearIntensity = linear; }
    void SetLightsUseColorTemperature(bool temperature) { m_LightsUseColorTemperature = temperature; }
    /// Called by reads that change a light flag, once per changed flag, with the linear-intensity flag then held;
    /// installed by the lights, which recompute their final colours. Null: nothing is called. Main thread.
    using LightFlagsChangedFunction = void (*)(bool lightsUseLinearIntensity);
    static void SetLightFlagsChangedFunction(LightFlagsChangedFunction function);

    /// The define sets per shader compiler platform, in stored order.
    const dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler() const
    {
        return m_ShaderDefinesPerShaderCompiler;
    }
    void SetShaderDefinesPerShaderCompiler(const dynamic_array<PlatformShaderDefines>& defines)
    {
        m_ShaderDefinesPerShaderCompiler = defines;
    }
    /// Copies the first stored define set of `shaderPlatform` into the current platform defines; when none
    /// matches they stay as they were. Returns true when one matched.
    bool CopyPlatformShaderDefines(int32_t shaderPlatform);
    /// Graphics start-up: CopyPlatformShaderDefines for the shader compiler platform of the running device's
    /// renderer; returns that platform. Defined in the shader library, which maps renderers to platforms.
    int32_t SelectPlatformShaderDefines();
    /// The define set chosen at graphics start-up; zero until then. Not serialized.
    const PlatformShaderDefines& GetCurrentPlatformShaderDefines() const { return m_CurrentPlatformShaderDefines; }

private:
    // Tells the lights about each light flag that differs from `linearBefore` and `temperatureBefore`.
    void NotifyLightFlagsChanged(bool linearBefore, bool temperatureBefore) const;

    BuiltinShaderSettings m_BuiltinShaderSettings[kBuiltinShaderTypeCount]; // indexed by BuiltinShaderType
    dynamic_array<ShaderReference> m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionReference> m_PreloadedShaders;
    MaterialReference m_SpritesDefaultMaterial;
    ScriptBehaviourReference m_CustomRenderPipeline;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    TierGraphicsSettings m_TierSettings[kGraphicsTierCount];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    bool m_LightsUseLinearIntensity;
    bool m_LightsUseColorTemperature;
    PlatformShaderDefines m_CurrentPlatformShaderDefines; // not serialized
};

/// The graphics settings of the manager table; loaded before graphics start, so rendering code calls it
/// without a test. Main thread.
GraphicsSettings& GetGraphicsSettings();
/// The graphics settings of the manager table, or null before they are loaded. Main thread.
GraphicsSettings* GetGraphicsSettingsPtr();

template <class TransferFunction> void FixedBitset32::Transfer(TransferFunction& transfer)
{
    // The array is a view of the word: a stored array of one element is read in place, while any other length
    // makes the array shrink or grow into a buffer of its own, leaving the word as it was.
    dynamic_array<uint32_t> words(kMemDynamicArray);
    words.assign_external(&bits, &bits + 1);
    transfer.TransferSTLStyleArray(words, kNoMetaFlags);
    transfer.Align();
}

template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_BuiltinShaderSettings[kDeferredShading], "m_Deferred");
    transfer.Transfer(m_BuiltinShaderSettings[kDeferredReflections], "m_DeferredReflections");
    transfer.Transfer(m_BuiltinShaderSettings[kScreenSpaceShadows], "m_ScreenSpaceShadows");
    transfer.Transfer(m_BuiltinShaderSettings[kLegacyDeferredLighting], "m_LegacyDeferred");
    transfer.Transfer(m_BuiltinShaderSettings[kDepthNormals], "m_DepthNormals");
    transfer.Transfer(m_BuiltinShaderSettings[kMotionVectors], "m_MotionVectors");
    transfer.Transfer(m_BuiltinShaderSettings[kLightHalo], "m_LightHalo");
    transfer.Transfer(m_BuiltinShaderSettings[kLensFlare], "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    const bool linearBefore = m_LightsUseLinearIntensity;
    const bool temperatureBefore = m_LightsUseColorTemperature;
    transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
    transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(kLastVersionWithoutLightFlags))
        {
            m_LightsUseLinearIntensity = false;
            m_LightsUseColorTemperature = false;
        }
    }
    if constexpr (TransferFunction::IsReading())
        NotifyLightFlagsChanged(linearBefore, temperatureBefore);
}
