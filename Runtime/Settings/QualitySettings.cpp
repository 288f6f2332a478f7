// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Settings/QualitySettings.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerPreferences.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Null until SetQualityLevelApplier installs a function. It is shared by the whole program rather
// than held per settings object, and only ApplySettings calls it.
QualityLevelApplier s_QualityLevelApplier = nullptr;

// The fields in which the default levels differ; every other field keeps the "Very Low" record's value.
struct DefaultQualityLevelValues
{
    // The rows of kDefaultQualityLevels are filled by position, so the member order here must
    // match the column order there. Swapping two neighbouring int32_t members would still compile
    // but give every level wrong values.
    const char* name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowCascades;
    float shadowDistance;
    int32_t shadowmaskMode;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t particleRaycastBudget;
};

// A row's position is its DefaultQualityLevel value: row 3 is "High" because kQualityHigh is 3.
// The rows must stay in enum order.
const DefaultQualityLevelValues kDefaultQualityLevels[] = {
    {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
    {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};
// MakeDefaultQualitySetting checks its index against kDefaultQualityLevelCount alone, so a shorter
// table would be read past its end.
static_assert(std::size(kDefaultQualityLevels) == kDefaultQualityLevelCount);

// The names of the six records of data up to version 2, lowest first.
const char* const kFormerQualityLevelNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
// UpgradeFormerLayouts walks these names and the default levels with one index, so name i must
// belong to level i: "Good" (3) is read over "High".
static_assert(std::size(kFormerQualityLevelNames) == kDefaultQualityLevelCount);

// Shadow cascades and bone weights take 1, 2 or 4: values below 1 become 1, above 4 become 4, 3 becomes 2.
int32_t ClampToOneTwoOrFour(int32_t value)
{
    if (value < 1)
        return 1;
    if (value >= 4)
        return 4;
    return value == 3 ? 2 : value;
}

// Anti-aliasing takes 0, 2, 4 or 8 samples, rounded down.
int32_t ClampAntiAliasing(int32_t samples)
{
    // Negative counts end here as 0. Further on, 3 gives 2, 6 gives 4 and 16 gives 8.
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// Edits the record in place. Running it again on a clamped record changes nothing, so
// CheckConsistency may be called as often as needed.
void ClampQualitySetting(QualitySetting& level)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = std::clamp(level.shadows, 0, 2);
    level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
    level.shadowCascades = ClampToOneTwoOrFour(level.shadowCascades);
    level.shadowDistance = std::max(level.shadowDistance, 0.0f);
    level.shadowNearPlaneOffset = std::max(level.shadowNearPlaneOffset, 0.0f);
    level.blendWeights = ClampToOneTwoOrFour(level.blendWeights);
    level.textureQuality = std::clamp(level.textureQuality, 0, 10);
    level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 2);
    level.antiAliasing = ClampAntiAliasing(level.antiAliasing);
    level.vSyncCount = std::clamp(level.vSyncCount, 0, 4);
    // The negated comparison also catches NaN, which is not greater than anything; `lodBias <=
    // 0.01f` would let it through.
    if (!(level.lodBias > 0.01f))
        level.lodBias = 0.01f;
    level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
    level.streamingMipmapsMemoryBudget = std::clamp(level.streamingMipmapsMemoryBudget, 0.0f, 4096.0f);
    level.streamingMipmapsRenderersPerFrame = std::max(level.streamingMipmapsRenderersPerFrame, 1);
    level.streamingMipmapsMaxLevelReduction = std::clamp(level.streamingMipmapsMaxLevelReduction, 1, 7);
    level.streamingMipmapsMaxFileIORequests = std::max(level.streamingMipmapsMaxFileIORequests, 1);
}

// The index clamped to [0, count - 1]; 0 for an empty list.
int32_t ClampLevelIndex(int32_t index, size_t count)
{
    // std::clamp is not used because an empty list would give it an upper bound of -1 below its
    // lower bound of 0, which is undefined. Here the inner min gives -1 and the outer max lifts it
    // to 0. With six levels, index 9 becomes 5 and -2 becomes 0.
    return std::max(std::min(index, static_cast<int32_t>(count) - 1), 0);
}
} // namespace

QualitySetting MakeDefaultQualitySetting(int level)
{
    // Built before the range check because the failure path returns it, still holding its "Very
    // Low" initial values.
    QualitySetting setting;
    KORVA_FAIL_COND_V(level < 0 || level >= kDefaultQualityLevelCount, setting, "Default quality level %d is out of range",
                      level);
    const DefaultQualityLevelValues& values = kDefaultQualityLevels[level];
    setting.name = values.name;
    setting.pixelLightCount = values.pixelLightCount;
    setting.shadows = values.shadows;
    setting.shadowResolution = values.shadowResolution;
    setting.shadowCascades = values.shadowCascades;
    setting.shadowDistance = values.shadowDistance;
    setting.shadowmaskMode = values.shadowmaskMode;
    setting.blendWeights = values.blendWeights;
    setting.textureQuality = values.textureQuality;
    setting.anisotropicTextures = values.anisotropicTextures;
    setting.antiAliasing = values.antiAliasing;
    setting.vSyncCount = values.vSyncCount;
    setting.softParticles = values.softParticles;
    setting.softVegetation = values.softVegetation;
    setting.realtimeReflectionProbes = values.realtimeReflectionProbes;
    setting.billboardsFaceCameraPosition = values.billboardsFaceCameraPosition;
    setting.lodBias = values.lodBias;
    setting.particleRaycastBudget = values.particleRaycastBudget;
    return setting;
}

dynamic_array<QualitySetting> MakeDefaultQualityLevels()
{
    dynamic_array<QualitySetting> levels(kMemDynamicArray);
    levels.reserve(kDefaultQualityLevelCount);
    for (int i = 0; i < kDefaultQualityLevelCount; ++i)
        levels.push_back(MakeDefaultQualitySetting(i));
    return levels;
}

// The list starts empty, so GetCurrent has no record to return until AwakeAfterLoad,
// CheckConsistency, Reset or SetLevels has supplied one.
QualitySettings::QualitySettings(MemLabelId label)
    : GlobalGameManager(label), m_QualitySettings(kMemDynamicArray), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

QualitySettings::~QualitySettings() = default;

void QualitySettings::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    // Must come before the index is clamped and applied: with no levels, ApplySettings would do
    // nothing.
    if (m_QualitySettings.empty())
        CheckConsistency();
    // The loaded index serves as the fallback. The preference may date from a longer list, hence
    // the clamp below: a stored 5 with three levels becomes 2.
    const int32_t preferred = ReadPlayerPreferenceInt(core::string(kQualityPreferenceKey), m_CurrentQuality);
    m_CurrentQuality = ClampLevelIndex(preferred, m_QualitySettings.size());
    ApplySettings();
}

void QualitySettings::ApplySettings() const
{
    if (s_QualityLevelApplier != nullptr && !m_QualitySettings.empty())
        s_QualityLevelApplier(GetCurrent());
}

void SetQualityLevelApplier(QualityLevelApplier applier)
{
    // Does not call the new applier; it first runs at the next ApplySettings.
    s_QualityLevelApplier = applier;
}

void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Filling the list first lets the loop and the index clamp below treat the new record like any
    // other. It sits at index 0, although kQualityHigh is 3, so the current index becomes 0.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultQualitySetting(kQualityHigh));
    for (QualitySetting& level : m_QualitySettings)
        ClampQualitySetting(level);
    m_CurrentQuality = ClampLevelIndex(m_CurrentQuality, m_QualitySettings.size());
}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    // Replaces the whole list, so references obtained earlier from GetCurrent no longer refer to a
    // valid record. The stripped maximum LOD level is left as it was.
    m_QualitySettings = MakeDefaultQualityLevels();
    m_CurrentQuality = kQualityUltra;
}

const QualitySetting& QualitySettings::GetCurrent() const
{
    KORVA_ASSERT(m_CurrentQuality >= 0 && static_cast<size_t>(m_CurrentQuality) < m_QualitySettings.size(),
                 "quality level %d asked for among %d levels", m_CurrentQuality, static_cast<int>(m_QualitySettings.size()));
    return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)];
}

QualitySetting& QualitySettings::GetCurrentForEdit()
{
    // Casting const away is allowed because this method is not const, so the records are not const
    // either. It shares GetCurrent's index assertion.
    return const_cast<QualitySetting&>(GetCurrent());
}

void QualitySettings::SetShadowDistance(float distance)
{
    // Only this one field changes, so it is limited here without a pass over all levels.
    GetCurrentForEdit().shadowDistance = std::max(distance, 0.0f);
}

void QualitySettings::SetVSyncCount(int count)
{
    QualitySetting& current = GetCurrentForEdit();
    if (current.vSyncCount == count)
        return;
    // The raw count is stored first and limited by the call below: 7 is held briefly, then becomes
    // 4.
    current.vSyncCount = count;
    CheckConsistency();
}

void QualitySettings::SetLevels(const dynamic_array<QualitySetting>& levels, int currentIndex)
{
    // List and index are both replaced before the check, so the index is clamped against the new
    // list's size, not the old one's.
    m_QualitySettings = levels;
    m_CurrentQuality = currentIndex;
    CheckConsistency();
}

// Called at the end of Transfer, so what it stores overrides what the current field names gave.
// Data up to version 2 passes through both blocks, and the first must run first because the second
// tests the size of the list it builds.
void QualitySettings::UpgradeFormerLayouts(TypeTreeReadTransfer& transfer)
{
    if (transfer.IsVersionAtMost(2))
    {
        // Version 1 had no choice of shadow projection: its shadows used the close fit (0).
        const bool closeFitShadows = transfer.IsVersionAtMost(1);
        // Starting from the defaults gives fields that the old records lack the value of their own
        // level.
        dynamic_array<QualitySetting> levels = MakeDefaultQualityLevels();
        for (int i = 0; i < kDefaultQualityLevelCount; ++i)
        {
            QualitySetting& level = levels[static_cast<size_t>(i)];
            transfer.Transfer(level, kFormerQualityLevelNames[i]);
            if (closeFitShadows)
                level.shadowProjection = 0;
        }
        m_QualitySettings = std::move(levels);
    }
    if (transfer.IsVersionAtMost(3))
    {
        // Up to version 3 each kind of platform had its own default level; the player takes the mobile one.
        // The standalone and editor defaults stored beside it have no use here.
        int32_t mobileQuality = kQualityMedium;
        transfer.Transfer(mobileQuality, "m_DefaultMobileQuality");
        m_CurrentQuality = mobileQuality;
        // Renaming goes by position, so it is done only when the list has exactly the default
        // length; a list of another length keeps its names.
        if (m_QualitySettings.size() == kDefaultQualityLevelCount)
        {
            for (size_t i = 0; i < m_QualitySettings.size(); ++i)
                m_QualitySettings[i].name = kDefaultQualityLevels[i].name;
        }
    }
}

void QualitySettings::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

// UpgradeFormerLayouts accepts only a TypeTreeReadTransfer, so a binary read gets no upgrade and
// its data must already have the current layout.
void QualitySettings::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void QualitySettings::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void QualitySettings::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The one read path that can handle older versions, through UpgradeFormerLayouts.
void QualitySettings::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Dereferences the table entry without a null test, so code that may run before the managers are
// loaded needs GetQualitySettingsPtr.
QualitySettings& GetQualitySettings()
{
    return *static_cast<QualitySettings*>(GetManagerFromTable(kManagerQualitySettings));
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromTable(kManagerQualitySettings));
}
