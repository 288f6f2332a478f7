// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/LightmapSettings.h"

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/GI/SceneLightingMerging.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/CoreScriptingInvokers.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The realtime lightmap output format: TextureFormat 22 (half float RGBA) decodes with a scale of 1.
constexpr int32_t kLightmapSettingsRealtimeHalfFormat = 22;
// GetRealtimeLightmapDecodeValues compares this with 22; any other value, the initial 0 included,
// gives a decode scale of 5.
int32_t s_RealtimeLightmapOutputFormat = 0;

// Looks the reference up on each call, so no texture pointer is kept. An empty reference, an ID
// without an object and an object of another type come back as null, which callers turn into the
// black texture or the default decode values.
Texture2D* LightmapSettingsTexture(const PPtr<Texture2D>& texture)
{
    if (texture.GetInstanceID() == kInstanceIDNone)
        return nullptr;
    Object* object = InstanceIDToObject(texture.GetInstanceID());
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}
} // namespace

const char* GetLightmapsModeName(int32_t mode)
{
    switch (mode)
    {
    case kLightmapsModeNonDirectional:
        return "Non-Directional";
    case kLightmapsModeCombinedDirectional:
        return "Directional";
    default:
        return "Unknown";
    }
}

// Each LightmapData is one element of the m_Lightmaps array. An empty reference is transferred
// like a filled one, so a set keeps its place in the array and renderer indices stay valid.
template <class TransferFunction> void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Version 1 data keeps the second texture under another name. It is read into the same
        // member after the current name was tried, so the rest of the code knows one field.
        if (transfer.IsVersionAtMost(1))
            transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
    }
}

template <class TransferFunction> void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    // Writing goes through a local copy because the stored value may differ from the one in
    // memory. With mode 1 and baked lightmaps off the stream gets 0, so loading that stream gives
    // mode 0; with baked lightmaps on it gets 1.
    if constexpr (TransferFunction::IsWriting())
    {
        // The stream stores mode 1 as 0 while baked lightmaps are off; memory keeps 1.
        uint32_t mode = m_EnvironmentLightingMode == 1 && !m_EnableBakedLightmaps ? 0 : m_EnvironmentLightingMode;
        transfer.Transfer(mode, "m_EnvironmentLightingMode");
    }
    else
    {
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    }
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    // The two flags above are single bytes, so the stream is padded before whatever follows this
    // struct.
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Version 1 has a flag in place of the mode. A stored false becomes mode 1 and a
            // stored true becomes mode 0. DidReadLastField makes a missing field give 0 as well.
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = transfer.DidReadLastField() && !dynamicEnvironment ? 1 : 0;
        }
    }
}

bool GISettings::IsRealtimeGIEnabled() const
{
    constexpr int32_t kLightmapBakeTypeRealtime = 4;
    // Starts at 0 so that a query that writes nothing counts as unsupported.
    uint8_t supported = 0;
    IsLightmapBakeTypeSupported(kLightmapBakeTypeRealtime, &supported);
    return supported != 0 && m_EnableRealtimeLightmaps;
}

SharedLightmapSettingsData::SharedLightmapSettingsData(MemLabelId label)
    : ThreadSharedObject<SharedLightmapSettingsData>(label), lightmapTextureIDs(label), realtimeLightmapTextureIDs(label)
{
}

// The base is built from the label and not from `other`, so the copy starts with its own reference
// count. UnshareData relies on this constructor: a field added to the class must be added to this
// list too, or it falls back to its default at the first copy-on-write.
SharedLightmapSettingsData::SharedLightmapSettingsData(MemLabelId label, const SharedLightmapSettingsData& other)
    : ThreadSharedObject<SharedLightmapSettingsData>(label), autoBakeMode(other.autoBakeMode),
      m_LightmapsMode(other.m_LightmapsMode), hasShadowMask(other.hasShadowMask),
      lightmapTextureIDs(other.lightmapTextureIDs, label), realtimeLightmapTextureIDs(other.realtimeLightmapTextureIDs, label),
      m_GISettings(other.m_GISettings)
{
}

LightmapSettings::LightmapSettings(MemLabelId label)
    : LevelGameManager(label), m_SharedData(KORVA_NEW(SharedLightmapSettingsData, label)(label)), m_Lightmaps(label),
      m_LightmapSceneRanges(label)
{
}

LightmapSettings::~LightmapSettings()
{
    ReleaseSharedData();
}

// Returns whatever object the manager holds now, shared or not. A caller that means to write must
// run UnshareData first and fetch the reference afterwards, since a reference taken earlier may
// still name the object a reader holds.
SharedLightmapSettingsData& LightmapSettings::GetSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = KORVA_NEW(SharedLightmapSettingsData, GetMemoryLabel())(GetMemoryLabel());
    return *m_SharedData;
}

// The extra reference is what makes the copy-on-write work. With one reader the count goes from 1
// to 2, the next UnshareData sees that and moves the manager to a copy, and the reader's object
// keeps the values it had when it was acquired.
const SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    SharedLightmapSettingsData& data = GetSharedData();
    data.AddRef();
    return &data;
}

void LightmapSettings::UnshareData()
{
    // With no object there is nothing to copy, and GetSharedData creates one on demand. A count of
    // 1 means the manager is the sole holder and may write in place.
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedLightmapSettingsData* copy = KORVA_NEW(SharedLightmapSettingsData, GetMemoryLabel())(GetMemoryLabel(), *m_SharedData);
    // The old object is released only after the copy is complete. If the reader lets go in the
    // meantime, this call drops the last reference, and copying afterwards would read freed
    // memory.
    m_SharedData->Release();
    m_SharedData = copy;
}

void LightmapSettings::ReleaseSharedData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    // Cleared even when nothing was held, so a second call does nothing and a later GetSharedData
    // starts again from the defaults.
    m_SharedData = nullptr;
}

// The ID arrays are not part of the transferred data, so they are derived here from the loaded
// references. The probes are applied last and take effect only if this manager is the one in the
// table.
void LightmapSettings::AwakeAfterLoad(int32_t awakeMode)
{
    LevelGameManager::AwakeAfterLoad(awakeMode);
    RebuildLightmapTextureIDs();
    ApplyActiveLightProbes();
}

// Keeps the lightmaps mode, the auto-bake mode and the ID arrays, which live in the same shared
// object, by replacing just its GI settings member.
void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_UseShadowmask = true;
    UnshareData();
    GetSharedData().m_GISettings = GISettings();
}

// Entry i belongs to set i, which is the index a renderer carries. A set with a lightmap alone
// therefore still pushes an entry, {its ID, black, black}. Anything that changes m_Lightmaps has
// to run this afterwards, or readers see IDs of the previous sets.
void LightmapSettings::RebuildLightmapTextureIDs()
{
    UnshareData();
    SharedLightmapSettingsData& data = GetSharedData();
    data.lightmapTextureIDs.clear();
    data.hasShadowMask = false;
    for (const LightmapData& set : m_Lightmaps)
    {
        // Kept in a local because the flag below depends on the texture itself: once a missing
        // mask has been replaced by the black texture's ID, the entry no longer shows that it was
        // missing.
        Texture2D* shadowMask = LightmapSettingsTexture(set.m_ShadowMask);
        data.lightmapTextureIDs.push_back({GetTextureIDOrBlack(LightmapSettingsTexture(set.m_Lightmap)),
                                           GetTextureIDOrBlack(LightmapSettingsTexture(set.m_DirLightmap)),
                                           GetTextureIDOrBlack(shadowMask)});
        data.hasShadowMask = data.hasShadowMask || shadowMask != nullptr;
    }
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count)
{
    UnshareData();
    SharedLightmapSettingsData& data = GetSharedData();
    // Cleared first, so a count of 0 leaves the array empty and `ids` is not used; it may be null
    // then.
    data.realtimeLightmapTextureIDs.clear();
    if (count > 0)
        data.realtimeLightmapTextureIDs.assign(ids, ids + count);
}

// Puts the sets at the end, so indices already in use stay as they are. The caller moves the new
// scene's renderers by the number of sets held before the call: with 3 held and 2 added, the range
// is first 3, count 2, and the scene's indices 0 and 1 become 3 and 4.
void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& sets)
{
    KORVA_ASSERT_MAIN_THREAD();
    const auto added = static_cast<int64_t>(sets.size());
    const auto held = static_cast<int64_t>(m_Lightmaps.size());
    if (added < 1)
        return;
    // Both counts are 64-bit, so the sum can't overflow. A total of exactly 65533 is still
    // accepted; the check precedes every change, so a refused call leaves sets, ranges and IDs as
    // they were.
    if (added + held > kMaxLightmapSets)
    {
        KORVA_LOG_MESSAGE(kLogModeError, 0, "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
                          static_cast<int>(added), kMaxLightmapSets);
        return;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), sets.data(), sets.data() + sets.size());
    m_LightmapSceneRanges.push_back({sceneHandle, static_cast<int32_t>(held), static_cast<int32_t>(added), 0, 0});
    RebuildLightmapTextureIDs();
}

// Relies on the ranges being in the same order as their sets, which appending keeps. Example:
// ranges (0, 3), (3, 2) and (5, 4), given as first and count. Removing the second erases sets 3
// and 4, moves the third range to first 3 and returns {5, -2}, so a renderer with index 5 ends up
// at 3.
IndexShift LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    KORVA_ASSERT_MAIN_THREAD();
    size_t rangeIndex = 0;
    while (rangeIndex < m_LightmapSceneRanges.size() && m_LightmapSceneRanges[rangeIndex].sceneHandle != sceneHandle)
        ++rangeIndex;
    // A scene that brought no lightmaps has no range; the default shift tells the caller that no
    // index moves.
    if (rangeIndex == m_LightmapSceneRanges.size())
        return {};
    // Copied by value because the erase below invalidates the element, while its first and count
    // are still needed for the result.
    const SceneRange range = m_LightmapSceneRanges[rangeIndex];
    const bool wasLast = rangeIndex + 1 == m_LightmapSceneRanges.size();
    m_Lightmaps.erase(m_Lightmaps.begin() + range.first, m_Lightmaps.begin() + range.first + range.count);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + rangeIndex);
    // After the erase, rangeIndex names the range that followed the removed one, so the loop
    // starts there and the earlier ranges keep their positions.
    for (size_t i = rangeIndex; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    RebuildLightmapTextureIDs();
    // Nothing lies behind the last range, so no renderer index has to change and the caller can
    // skip its search.
    if (wasLast)
        return {};
    return {range.first + range.count, -range.count};
}

void LightmapSettings::ResetSceneRanges(int32_t sceneHandle)
{
    // The scene mapping keeps its own ranges and is reset even if there are no baked sets, since a
    // scene may have realtime GI data alone.
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    if (m_Lightmaps.empty())
        return;
    m_LightmapSceneRanges.clear();
    m_LightmapSceneRanges.push_back({sceneHandle, 0, static_cast<int32_t>(m_Lightmaps.size()), 0, 0});
}

void LightmapSettings::CopyFrom(const LightmapSettings& other)
{
    // Besides saving work, this guards the realtime IDs: SetRealtimeLightmapTextureIDs clears its
    // array before it copies, so with the same manager on both sides it would clear its own
    // source.
    if (&other == this)
        return;
    m_LightProbes = other.m_LightProbes;
    m_Lightmaps = other.m_Lightmaps;
    m_LightmapSceneRanges = other.m_LightmapSceneRanges;
    m_EnlightenSceneMapping = other.m_EnlightenSceneMapping;
    // The baked IDs are rebuilt from the copied sets rather than copied. The realtime IDs have no
    // such source in this manager, so they are taken from the other one's shared data just below.
    RebuildLightmapTextureIDs();
    const dynamic_array<LightmapTextureIDs>& realtime = other.m_SharedData->realtimeLightmapTextureIDs;
    SetRealtimeLightmapTextureIDs(realtime.data(), realtime.size());
    ApplyActiveLightProbes();
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& sets)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_Lightmaps = sets;
    RebuildLightmapTextureIDs();
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    KORVA_ASSERT_MAIN_THREAD();
    UnshareData();
    GetSharedData().m_LightmapsMode = mode;
}

void LightmapSettings::SetAutoBakeMode(int32_t mode)
{
    UnshareData();
    GetSharedData().autoBakeMode = mode;
}

// Unshares before returning, so a write through the reference can't change what a reader already
// holds. Use the reference at once: after a later AcquireSharedData, the object it names is shared
// again.
GISettings& LightmapSettings::GetGISettingsForWriting()
{
    UnshareData();
    return GetSharedData().m_GISettings;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    if (m_LightProbes.GetInstanceID() == kInstanceIDNone)
        return nullptr;
    Object* object = InstanceIDToObject(m_LightProbes.GetInstanceID());
    return object != nullptr && object->Is<LightProbes>() ? static_cast<LightProbes*>(object) : nullptr;
}

// Tests for probe positions, not for tetrahedra. The additive merge asks this to decide whether a
// loaded scene's probes replace the active ones.
bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetData().GetNumProbes() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetData().GetNumTetrahedra() > 0;
}

// Managers of scenes that are not active also get here when they load; the comparison keeps them
// from replacing the active probes. An active manager without probes passes null on.
void LightmapSettings::ApplyActiveLightProbes() const
{
    if (GetManagerFromTable(kManagerLightmapSettings) == this)
        SetActiveLightProbes(GetLightProbes());
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first set stands for all of them. If there are no sets, or its lightmap is missing, the
    // values for format 0 without the colour space conversion are used.
    const Texture2D* texture = m_Lightmaps.empty() ? nullptr : LightmapSettingsTexture(m_Lightmaps[0].m_Lightmap);
    const TextureDecodeValues values =
        texture != nullptr ? GetTextureDecodeValues(texture->GetLightmapFormat(),
                                                    GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0)
                           : GetTextureDecodeValues(0, false);
    return Vector4f(values.x, values.y, values.z, values.w);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    const float scale = s_RealtimeLightmapOutputFormat == kLightmapSettingsRealtimeHalfFormat ? 1.0f : 5.0f;
    const float exponent = GetActiveColorSpace() == 0 ? 0.45454547f : 1.0f;
    return Vector4f(scale, exponent, 0.0f, 0.0f);
}

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // Reading writes into the shared object, so it has to be unshared before the reference below
    // is taken; otherwise a load would overwrite data a reader is using.
    if constexpr (TransferFunction::IsReading())
        UnshareData();
    SharedLightmapSettingsData& data = GetSharedData();
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    transfer.Transfer(data.m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(data.m_GISettings, "m_GISettings");
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");

    // The upgrade steps run from the oldest version to the newest, after the current fields have
    // been read, and several can apply to one file. Keep that order: a later step may start from
    // what an earlier one left.
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(3))
            data.m_LightmapsMode = kLightmapsModeCombinedDirectional;
        if (transfer.IsVersionAtMost(1) || data.autoBakeMode == 2)
        {
            data.autoBakeMode = 1;
            data.m_GISettings.m_EnableBakedLightmaps = true;
            data.m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        // Modes of 2 and above have no name in LightmapsMode, so a stored 2 or 3 becomes 1; 0 and
        // 1 stay.
        if (transfer.IsVersionAtMost(8) && data.m_LightmapsMode >= 2)
            data.m_LightmapsMode = kLightmapsModeCombinedDirectional;
        if (transfer.IsVersionAtMost(9))
        {
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            // An integer mode stands in for the switch up to version 9: 0 or a missing field turns
            // it off, 1 and above turn it on.
            m_UseShadowmask = transfer.DidReadLastField() && shadowMaskMode > 0;
        }
        // Also runs for version 9 and older. This field name has a capital M in Mask, unlike the
        // current one. The switch changes only if the field was found, so a version 9 file with
        // m_ShadowMaskMode 1 and no such field stays on.
        if (transfer.IsVersionAtMost(10))
        {
            bool useShadowMask = m_UseShadowmask;
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
            if (transfer.DidReadLastField())
                m_UseShadowmask = useShadowMask;
        }
    }
    if constexpr (TransferFunction::IsReading())
    {
        // Renderer indices of 0xFFFE and above are reserved, so more sets could never be addressed.
        if (m_Lightmaps.size() > static_cast<size_t>(kMaxLightmapSets))
        {
            KORVA_ERROR("The lighting data holds %d lightmap sets, more than the %d allowed; the scene keeps the first %d.",
                        static_cast<int>(m_Lightmaps.size()), kMaxLightmapSets, kMaxLightmapSets);
            // Truncated here, before AwakeAfterLoad builds the texture IDs, so both arrays have
            // the same length. The sets that remain are 0 to 65532.
            m_Lightmaps.resize_initialized(kMaxLightmapSets);
        }
    }
    // Reached by the writing transfers too, which have not unshared anything so far. The data is
    // therefore unshared now and fetched again as `own`, because `data` may name the object a
    // reader still holds.
    if (data.autoBakeMode == 2)
    {
        UnshareData();
        SharedLightmapSettingsData& own = GetSharedData();
        own.autoBakeMode = 1;
        own.m_GISettings.m_EnableBakedLightmaps = true;
        own.m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

// The Transfer templates are defined in this file, so these overloads are what instantiates them.
// A further stream type needs its own overload here.
void LightmapSettings::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void LightmapSettings::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void LightmapSettings::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void LightmapSettings::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void LightmapSettings::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

LightmapSettings* GetLightmapSettings()
{
    Object* object = GetManagerFromTable(kManagerLightmapSettings);
    return object != nullptr && object->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(object) : nullptr;
}

// Unshares even if the caller just wants to read, which costs a copy while a reader holds the
// data. GetGISettingsForReading avoids that.
GISettings& GetGISettings()
{
    return GetLightmapSettings()->GetGISettingsForWriting();
}

TextureID GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}

void SetRealtimeLightmapOutputFormat(int32_t format)
{
    s_RealtimeLightmapOutputFormat = format;
}

void RegisterLightmapSettingsClass()
{
    TypeRegistrationRecord record = MakeTypeRegistrationRecord<LightmapSettings, LevelGameManager>(
        kLightmapSettingsClassID, "LightmapSettings", "", "Core", kTypeFinal);
    // The scene events merge every loaded scene's lighting into the active manager while the class is up.
    record.initializeClass = &RegisterSceneLightingHandlers;
    // Must undo what initializeClass registers, so that no engine callback still points at the
    // handlers after the class is shut down.
    record.cleanupClass = &UnregisterSceneLightingHandlers;
    GetTypeRegistry().RegisterType(record);
}
