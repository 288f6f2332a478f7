// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The project's quality levels (rendering limits for lights, shadows, textures, anti-aliasing, level of detail,
// texture streaming and uploads), lowest first, and the index of the current one. A global manager in its
// manager-table slot, read from the global managers file at start-up; when awoken it takes the level the player
// last chose from the player preferences. Cameras, lights, shadows, textures and skinned meshes read the
// current level through GetQualitySettings. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

// The levels of a new project, lowest first; Reset and the upgrade of old data build them.
enum DefaultQualityLevel : int
{
    kQualityVeryLow = 0,
    kQualityLow = 1,
    kQualityMedium = 2,
    kQualityHigh = 3,
    kQualityVeryHigh = 4,
    kQualityUltra = 5,
    kDefaultQualityLevelCount = 6,
};

// One quality level. A new record holds the "Very Low" level.
struct QualitySetting
{
    core::string name;
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;          // 0 none, 1 hard only, 2 all
    int32_t shadowResolution = 0; // 0..3
    int32_t shadowProjection = 1; // 0 close fit, 1 stable fit
    int32_t shadowCascades = 1;   // 1, 2 or 4
    float shadowDistance = 15.0f; // world units
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(0.06666667f, 0.2f, 0.46666667f);
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;        // bones per vertex: 1, 2 or 4
    int32_t textureQuality = 1;      // mip levels dropped from every texture
    int32_t anisotropicTextures = 0; // 0 off, 1 per texture, 2 forced on
    int32_t antiAliasing = 0;        // samples: 0, 2, 4 or 8
    int32_t vSyncCount = 0;          // display refreshes per frame, 0 to 4
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f; // megabytes
    int32_t streamingMipmapsRenderersPerFrame = 512;
    int32_t streamingMipmapsMaxLevelReduction = 2;
    int32_t streamingMipmapsMaxFileIORequests = 1024;
    int32_t asyncUploadTimeSlice = 2;  // milliseconds per frame
    int32_t asyncUploadBufferSize = 4; // megabytes
    float resolutionScalingFixedDPIFactor = 1.0f;

    QualitySetting() : name("Very Low", kMemString) {}

    static constexpr int kSerializeVersion = 2;
    static const char* GetTypeString() { return "QualitySetting"; }
    /// Version 2; the stored order differs from the member order (vSyncCount and particleRaycastBudget move).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// The default record of level `level` (kQualityVeryLow .. kQualityUltra). Logs an error and answers the
/// "Very Low" record for any other value.
QualitySetting MakeDefaultQualitySetting(int level);
/// The six default levels, "Very Low" to "Ultra"; the caller owns the array (label DynamicArray).
dynamic_array<QualitySetting> MakeDefaultQualityLevels();

/// What applying a level does beyond the level's own fields (the texture classes install theirs: the anisotropic
/// mode and the texture size limit). Main thread.
using QualityLevelApplier = void (*)(const QualitySetting& level);
/// Installs the applier (null: none).
void SetQualityLevelApplier(QualityLevelApplier applier);

class QualitySettings : public GlobalGameManager
{
public:
    static constexpr int kSerializeVersion = 5;
    /// The player preference that holds the level the player chose.
    static constexpr const char* kQualityPreferenceKey = "KorvaGraphicsQuality";

    /// No levels, current level 0, stripped maximum LOD level 0.
    explicit QualitySettings(MemLabelId label);
    ~QualitySettings() override;

    const Type* GetType() const override { return TypeOf<QualitySettings>(); }
    /// Takes the current level from the preference kQualityPreferenceKey (the held level when none is
    /// stored), clamped to the levels, and applies it. Stored data without levels first gets one "High" level
    /// through CheckConsistency, so there is always a current level. The mode is not consulted.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// An empty list gets one level, a copy of the default "High"; every level's values are clamped to their
    /// ranges; the current index is clamped to the list.
    void CheckConsistency() override;
    /// The six default levels, current level "Ultra" (5).
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The serialized fields after the manager bases' part (version 5). A type-tree read of older data takes
    /// the former per-platform default (version 3 and below) and the former six named records (version 2
    /// and below).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Hands the current level to the installed applier; nothing without levels or an applier. Runs when the
    /// settings are awoken and after every scene load.
    void ApplySettings() const;

    /// The current level's record; there is one once the settings were loaded and awoken or reset.
    const QualitySetting& GetCurrent() const;
    int GetCurrentIndex() const { return m_CurrentQuality; }
    /// The levels, lowest first.
    const dynamic_array<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    /// The lowest LOD level whose meshes the shipped content still contains.
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    /// The current level's shadow distance: shadow casters beyond it (or the camera's far plane, if nearer)
    /// are culled.
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    /// Stores max(distance, 0) in the current level.
    void SetShadowDistance(float distance);
    /// Stores the count in the current level when it differs, then clamps the levels (CheckConsistency).
    void SetVSyncCount(int count);

    /// Replaces the levels and the current index, then clamps them (CheckConsistency): how a build writes
    /// the game's own levels.
    void SetLevels(const dynamic_array<QualitySetting>& levels, int currentIndex);
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

private:
    QualitySetting& GetCurrentForEdit();
    /// After a type-tree read: data up to version 2 rebuilds the list from the six former named records, each
    /// read over its default level; data up to version 3 takes the former mobile default as the current
    /// level and gives a list of six levels the default names.
    void UpgradeFormerLayouts(TypeTreeReadTransfer& transfer);

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;
};

/// The quality settings of the manager table; present once start-up has loaded the global managers. Main
/// thread.
QualitySettings& GetQualitySettings();
/// The quality settings of the manager table, or null before they are loaded. Main thread.
QualitySettings* GetQualitySettingsPtr();

template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split");
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kHiddenMetaFlag);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(streamingMipmapsActive, "streamingMipmapsActive");
    transfer.Transfer(streamingMipmapsAddAllCameras, "streamingMipmapsAddAllCameras");
    transfer.Align();
    transfer.Transfer(streamingMipmapsMemoryBudget, "streamingMipmapsMemoryBudget");
    transfer.Transfer(streamingMipmapsRenderersPerFrame, "streamingMipmapsRenderersPerFrame");
    transfer.Transfer(streamingMipmapsMaxLevelReduction, "streamingMipmapsMaxLevelReduction");
    transfer.Transfer(streamingMipmapsMaxFileIORequests, "streamingMipmapsMaxFileIORequests");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    if constexpr (TransferFunction::IsReadingTypeTree())
        UpgradeFormerLayouts(transfer);
}
