// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scene's baked lighting (class 157; manager slot 25): the lightmap sets, the lightmaps mode, the GI settings,
// the scene's baked light probes, the GI scene mapping and the shadowmask switch. Every scene file carries one;
// the manager in the table (the active scene's) also holds what additively loaded scenes appended. What render
// loops and jobs read lives in a reference-counted SharedLightmapSettingsData that the manager copies before a
// write while a reader holds it. The manager and its arrays: main thread only; readers take the shared data with
// AcquireSharedData and release it on any thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/DynamicArray.h"

class LightProbes;
class Texture;
class Texture2D;

inline constexpr int kLightmapSettingsClassID = 157;
// At most this many lightmap sets in all: indices 0xFFFE and 0xFFFF are reserved.
inline constexpr int kMaxLightmapSets = 65533;
// Reserved renderer lightmap indices: excluded from shadow casting but lit, and no lightmap.
inline constexpr uint16_t kLightmapIndexNotLightmapped = 0xFFFE;
inline constexpr uint16_t kLightmapIndexNone = 0xFFFF;

enum LightmapsMode : int32_t
{
    kLightmapsModeNonDirectional = 0,
    kLightmapsModeCombinedDirectional = 1,
};

/// "Non-Directional" / "Directional"; "Unknown" for a value that is neither.
const char* GetLightmapsModeName(int32_t mode);

/// One lightmap set; any of the three may be empty.
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    /// The active render pipeline supports realtime lightmaps (asked on every call; false without an answer)
    /// and they are enabled here. Main thread.
    bool IsRealtimeGIEnabled() const;

    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// The three textures of one lightmap set, or of one realtime GI atlas.
struct LightmapTextureIDs
{
    TextureID lightmap;
    TextureID dirLightmap;
    TextureID shadowMask;
};

class SharedLightmapSettingsData : public ThreadSharedObject<SharedLightmapSettingsData>
{
public:
    explicit SharedLightmapSettingsData(MemLabelId label);
    /// A deep copy (both ID arrays) with a reference count of 1.
    SharedLightmapSettingsData(MemLabelId label, const SharedLightmapSettingsData& other);

    int32_t autoBakeMode = 1; // 0: baked with Auto baking on; 2: legacy, normalised to 1 by every transfer
    int32_t m_LightmapsMode = kLightmapsModeCombinedDirectional;
    bool hasShadowMask = false;
    dynamic_array<LightmapTextureIDs> lightmapTextureIDs;         // one per lightmap set
    dynamic_array<LightmapTextureIDs> realtimeLightmapTextureIDs; // one per GI system atlas
    GISettings m_GISettings;
};

class LightmapSettings : public LevelGameManager
{
public:
    static constexpr int kSerializeVersion = 11;

    explicit LightmapSettings(MemLabelId label);
    ~LightmapSettings() override;
    const Type* GetType() const override { return TypeOf<LightmapSettings>(); }

    void AwakeAfterLoad(int32_t awakeMode) override;
    /// The shadowmask switch and the GI settings to their defaults; nothing else.
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Shared data.
    /// The manager's shared data (created with the defaults when it holds none); do not keep it.
    SharedLightmapSettingsData& GetSharedData();
    /// The shared data with one more reference; the reader releases it (any thread).
    const SharedLightmapSettingsData* AcquireSharedData();
    /// Copy-on-write: a private copy when another reference exists. Every change of shared data runs it first.
    void UnshareData();
    void ReleaseSharedData();

    /// One texture-ID entry per lightmap set (black for an empty or missing texture) and the shadow-mask flag.
    void RebuildLightmapTextureIDs();
    void SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count);

    // Scenes merged into this manager.
    /// Appends a scene's sets and records its range; logs the limit error and changes nothing beyond 65533 sets.
    void AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& sets);
    /// Takes the scene's sets out; returns how baked lightmap indices move ({-1, 0} when none do).
    IndexShift RemoveSceneLightmaps(int32_t sceneHandle);
    /// After a single-scene load: one range covering everything the manager holds.
    void ResetSceneRanges(int32_t sceneHandle);
    /// Takes over another manager's merged data (sets, ranges, probes, mapping, realtime IDs); keeps its own mode,
    /// GI settings, auto-bake mode and shadowmask switch.
    void CopyFrom(const LightmapSettings& other);

    LightProbes* GetLightProbes() const;
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    void SetLightProbes(InstanceID probes) { m_LightProbes.SetInstanceID(probes); }
    InstanceID GetLightProbesID() const { return m_LightProbes.GetInstanceID(); }

    /// The decode vector of the baked lightmaps (from the first set's lightmap texture).
    Vector4f GetLightmapDecodeValues() const;
    /// (1 for a realtime output format of 22, else 5; 1/2.2 in gamma space, else 1; 0; 0).
    Vector4f GetRealtimeLightmapDecodeValues() const;

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    /// Replaces the sets (data builder, tests) and rebuilds the IDs; records no range.
    void SetLightmaps(const dynamic_array<LightmapData>& sets);
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    int32_t GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode);
    int32_t GetAutoBakeMode() const { return m_SharedData->autoBakeMode; }
    void SetAutoBakeMode(int32_t mode);
    const GISettings& GetGISettingsForReading() const { return m_SharedData->m_GISettings; }
    GISettings& GetGISettingsForWriting();
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    void SetUseShadowmask(bool use) { m_UseShadowmask = use; }

    /// Activates the probes of this manager when it is the active one (after load, merges and copies).
    void ApplyActiveLightProbes() const;

private:
    SharedLightmapSettingsData* m_SharedData = nullptr;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

/// The manager of slot 25; null while no scene is loaded.
LightmapSettings* GetLightmapSettings();
/// The active manager's GI settings, unshared for writing. Only while a scene is loaded.
GISettings& GetGISettings();
/// The texture's ID, or the built-in black texture's for null.
TextureID GetTextureIDOrBlack(const Texture* texture);

/// The realtime GI output texture format chosen at graphics start-up (0 until the GI runtime sets one).
void SetRealtimeLightmapOutputFormat(int32_t format);

/// Registers LightmapSettings (157). Main thread, before the type registry's numbering.
void RegisterLightmapSettingsClass();
