// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ReflectionProbe.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/StoredLayerMask.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/TextureCopy.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr TransferMetaFlags kReflectionProbeDebugMetaFlag = static_cast<TransferMetaFlags>(0x800000);
constexpr uint32_t kReflectionProbeHideFlags = 61;
constexpr int kReflectionProbeRenderTextureDefault = 7;
constexpr int kReflectionProbeRenderTextureDefaultHDR = 9;

// Replaces NaN and both infinities with the reset value and passes finite values through, whatever
// their range. Range limits are left to CheckConsistency.
float ReflectionProbeFinite(float value, float resetValue)
{
    return std::isfinite(value) ? value : resetValue;
}

Vector3f ReflectionProbeFinite(const Vector3f& value, const Vector3f& resetValue)
{
    return Vector3f(ReflectionProbeFinite(value.x, resetValue.x), ReflectionProbeFinite(value.y, resetValue.y),
                    ReflectionProbeFinite(value.z, resetValue.z));
}

// The frame count refreshes are stamped with (0 before the time manager exists).
int32_t ReflectionProbeFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// AwakeAfterLoad tests this format for support and UsesHDR tests whether it is a float format, so
// both decisions follow the same device default.
GraphicsFormat ReflectionProbeDefaultHDRFormat()
{
    return GetGraphicsCaps().defaultFormats[2];
}
} // namespace

float UpgradeReflectionProbeIntensity(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.41666667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

ReflectionProbe::ReflectionProbe(MemLabelId label) : Behaviour(label) {}

// Does not release the realtime texture. That happens in UnregisterFromManagers, through
// ReleaseRealtimeTexture.
ReflectionProbe::~ReflectionProbe() = default;

void ReflectionProbe::Reset()
{
    Behaviour::Reset();
    m_Settings = ReflectionProbeSettings();
    // -1 stands for no refresh requested yet; RequestRefresh replaces it with a frame count.
    m_RenderID = -1;
}

// Brings the settings into the ranges the rest of the class relies on, in two passes. Non-finite
// values go back to their defaults first, because a NaN fails every comparison and would slip
// through the limits below. Box size keeps its sign here; GetBoxHalfExtents deals with negative
// sizes.
void ReflectionProbe::CheckConsistency()
{
    Behaviour::CheckConsistency();
    ReflectionProbeSettings& s = m_Settings;
    const ReflectionProbeSettings reset;
    s.m_BoxSize = ReflectionProbeFinite(s.m_BoxSize, reset.m_BoxSize);
    s.m_BoxOffset = ReflectionProbeFinite(s.m_BoxOffset, reset.m_BoxOffset);
    s.m_NearClip = ReflectionProbeFinite(s.m_NearClip, reset.m_NearClip);
    s.m_FarClip = ReflectionProbeFinite(s.m_FarClip, reset.m_FarClip);
    s.m_ShadowDistance = ReflectionProbeFinite(s.m_ShadowDistance, reset.m_ShadowDistance);
    s.m_IntensityMultiplier = ReflectionProbeFinite(s.m_IntensityMultiplier, reset.m_IntensityMultiplier);
    s.m_BlendDistance = ReflectionProbeFinite(s.m_BlendDistance, reset.m_BlendDistance);
    // Only a lower bound on the setting itself. CreateCaptureTexture applies the real limits,
    // kMinResolution to kMaxResolution, when a texture is made.
    if (s.m_Resolution < 2)
        s.m_Resolution = 2;
    if (s.m_UpdateFrequency < 0)
        s.m_UpdateFrequency = 0;
    if (s.m_NearClip <= 0.01f)
        s.m_NearClip = 0.01f;
    if (s.m_ShadowDistance <= 0.0f)
        s.m_ShadowDistance = 0.0f;
    // Must follow the near clip limit, since the far clip is measured against the corrected near
    // value. With both stored as 0, near becomes 0.01 and far 0.01001, so the depth range does not
    // collapse.
    if (s.m_FarClip < s.m_NearClip + 0.00001f)
        s.m_FarClip = s.m_NearClip + 0.00001f;
    if (s.m_IntensityMultiplier < 0.0f)
        s.m_IntensityMultiplier = 0.0f;
    if (s.m_BlendDistance < 0.0f)
        s.m_BlendDistance = 0.0f;
    if (s.m_Importance < 0)
        s.m_Importance = 0;
}

// Stores the settings and then limits them, so a caller reading them back may see other values
// than it passed. It schedules no refresh; RequestRefresh is the call for that.
void ReflectionProbe::SetSettings(const ReflectionProbeSettings& settings)
{
    m_Settings = settings;
    CheckConsistency();
}

// Every transfer kind runs through this one field order, which is the stored layout. Fields cannot
// be reordered, and a change in what a field means needs a higher kSerializeVersion with an
// upgrade step at the end.
template <class TransferFunction> void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    ReflectionProbeSettings& s = m_Settings;
    transfer.Transfer(s.m_Type, "m_Type", kReflectionProbeDebugMetaFlag);
    transfer.Transfer(s.m_Mode, "m_Mode", kReflectionProbeDebugMetaFlag);
    transfer.Transfer(s.m_RefreshMode, "m_RefreshMode", kReflectionProbeDebugMetaFlag);
    transfer.Transfer(s.m_TimeSlicingMode, "m_TimeSlicingMode", kReflectionProbeDebugMetaFlag);
    transfer.Transfer(s.m_Resolution, "m_Resolution");
    transfer.Transfer(s.m_UpdateFrequency, "m_UpdateFrequency", kReflectionProbeDebugMetaFlag);
    transfer.Transfer(s.m_BoxSize, "m_BoxSize");
    transfer.Transfer(s.m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(s.m_NearClip, "m_NearClip");
    transfer.Transfer(s.m_FarClip, "m_FarClip");
    transfer.Transfer(s.m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(s.m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(s.m_BackGroundColor, "m_BackGroundColor");
    // The wrapper points at the setting itself instead of holding a copy, so the mask is
    // transferred in its own stored form without a separate write-back here.
    StoredLayerMaskField cullingMask{&s.m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(s.m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(s.m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(s.m_HDR, "m_HDR");
    transfer.Transfer(s.m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(s.m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(s.m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(s.m_Importance, "m_Importance");
    // The alignment is part of the layout, so it has to stay between the importance and the
    // texture references for reads and writes alike.
    transfer.Align();
    transfer.Transfer(s.m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(s.m_BakedTexture, "m_BakedTexture");
    // The upgrade is compiled in only for type tree reads, the path on which this code asks for
    // the stored version. The plain binary read takes the intensity as it stands.
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
            s.m_IntensityMultiplier = UpgradeReflectionProbeIntensity(s.m_IntensityMultiplier);
    }
}

void ReflectionProbe::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ReflectionProbe::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void ReflectionProbe::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void ReflectionProbe::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void ReflectionProbe::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Schedules the whole refresh as one step. The mask 63 has bits 0 to 5 set, one for each of the
// six cube faces. Without a manager nothing happens.
void ReflectionProbe::ScheduleCompleteRefresh()
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->ScheduleRefresh(*this, kRefreshComplete, 63);
}

// Marks the probe dirty in every mode, but schedules work only for realtime probes. Outside play
// mode the old texture is dropped and a full refresh is always scheduled. In play mode only the
// on-awake refresh mode schedules here; every-frame probes are started by RegisterWithManagers.
void ReflectionProbe::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    m_Dirty = true;
    if (m_Settings.m_Mode == kReflectionProbeRealtime)
    {
        if (!IsApplicationPlaying())
        {
            ReleaseRealtimeTexture();
            ScheduleCompleteRefresh();
        }
        else if (m_Settings.m_RefreshMode == kReflectionProbeRefreshOnAwake)
            ScheduleCompleteRefresh();
        const GraphicsFormat hdrFormat = ReflectionProbeDefaultHDRFormat();
        // Turns the setting itself off, not just this capture, so UsesHDR answers false from here
        // on and the warning is not repeated on the next load of the same settings.
        if (m_Settings.m_HDR && !GetGraphicsCaps().IsFormatSupported(hdrFormat, 3, 0))
        {
            KORVA_WARNING_OBJECT(GetInstanceID(), "HDR Render Texture not supported, disabling HDR on reflection probe.");
            m_Settings.m_HDR = false;
        }
    }
}

// Puts the probe into the manager's table, which RequestRefresh requires, and gives every-frame
// realtime probes their first complete refresh. Without a manager the probe stays unregistered and
// is not marked dirty.
void ReflectionProbe::RegisterWithManagers()
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
        return;
    manager->AddProbe(*this);
    m_Dirty = true;
    if (m_Settings.m_Mode == kReflectionProbeRealtime && m_Settings.m_RefreshMode == kReflectionProbeRefreshEveryFrame)
        ScheduleCompleteRefresh();
}

void ReflectionProbe::UnregisterFromManagers()
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(*this);
    // Runs even when there is no manager, because the probe owns the realtime texture and must
    // free it either way. It also hands a held render context back to the pool.
    ReleaseRealtimeTexture();
}

// Looks the target up by ID on each call, since the caller owns that texture and may destroy it at
// any time. A destroyed target, or an object of another type, gives null, and the probe goes back
// to its own texture.
RenderTexture* ReflectionProbe::GetLiveTargetTexture() const
{
    Object* object = InstanceIDToObject(m_TargetTexture.GetInstanceID());
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// Chooses the texture the probe shows now. A realtime probe prefers a live target, then its own
// texture, then the baked one, so it has something to show before its first refresh completes. An
// unknown mode logs an error and gives no texture.
InstanceID ReflectionProbe::GetTexture() const
{
    switch (m_Settings.m_Mode)
    {
    case kReflectionProbeCustom:
        return m_Settings.m_CustomBakedTexture.GetInstanceID();
    case kReflectionProbeRealtime:
        if (const RenderTexture* target = GetLiveTargetTexture())
            return target->GetInstanceID();
        // The texture counts only once FinishRefresh has copied a result into it.
        // ReleaseRealtimeTexture clears the flag again.
        if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid)
            return m_RealtimeTexture->GetInstanceID();
        return m_Settings.m_BakedTexture.GetInstanceID();
    case kReflectionProbeBaked:
        return m_Settings.m_BakedTexture.GetInstanceID();
    default:
        KORVA_ERROR_OBJECT(GetInstanceID(), "Unknown probe mode: %d", m_Settings.m_Mode);
        return kInstanceIDNone;
    }
}

// Adds the offset to the position without applying the transform's rotation or scale, so the box
// offset is in world axes. A probe without a game object or transform is placed as if at the
// origin.
Vector3f ReflectionProbe::GetBoxCenter() const
{
    const GameObject* object = GetGameObjectPtr();
    const Transform* transform =
        object != nullptr ? static_cast<const Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    return position + m_Settings.m_BoxOffset;
}

// Settings may hold negative sizes, so the absolute value is taken to keep the extents from
// turning the box inside out: (-10, 4, 2) gives (5, 2, 1).
Vector3f ReflectionProbe::GetBoxHalfExtents() const
{
    const Vector3f& size = m_Settings.m_BoxSize;
    return Vector3f(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f);
}

// The setting alone is not enough: when the device's default HDR format is not a float format, the
// probe is captured as non-HDR.
bool ReflectionProbe::UsesHDR() const
{
    return m_Settings.m_HDR && IsFloatFormat(ReflectionProbeDefaultHDRFormat());
}

// Returns an ID for the refresh, which is the frame count at the request, so two accepted requests
// in one frame share an ID. A refused request returns the previous ID, or -1 if there was none.
// The work itself is only queued with the manager.
int32_t ReflectionProbe::RequestRefresh(int32_t timeSlicingMode, RenderTexture* target, bool force)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr || !manager->IsRegistered(*this))
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Attempting to update a disabled Reflection Probe. Action will be ignored.");
        return m_RenderID;
    }
    // While a sliced refresh is under way, an unforced request changes nothing: the new target is
    // ignored and the caller gets the ID of the refresh already running.
    if (m_RefreshPending && !force)
        return m_RenderID;
    m_RefreshPending = false;
    // A forced request abandons the capture in progress. Its context goes back to the pool first,
    // so the new refresh does not continue on half-filled faces.
    DropRenderContext();
    m_TargetTexture = target;
    m_Dirty = true;
    if (timeSlicingMode == 2)
        manager->ScheduleRefresh(*this, kRefreshComplete, 63);
    else
    {
        // Mode 1 queues each face separately with masks 1, 2, 4, 8, 16 and 32, which with the two
        // filter steps makes eight. Other modes capture all faces in one step, making three. The
        // filter steps are queued after the captures because they work on the finished faces.
        if (timeSlicingMode == 1)
            for (int face = 0; face < 6; ++face)
                manager->ScheduleRefresh(*this, kRefreshCaptureFaces, 1 << face);
        else
            manager->ScheduleRefresh(*this, kRefreshCaptureFaces, 63);
        manager->ScheduleRefresh(*this, kRefreshFilterFirst, 63);
        manager->ScheduleRefresh(*this, kRefreshFilterSecondAndFinish, 63);
        // Stays set until FinishRefresh clears it. The complete refresh above leaves it false, so
        // it does not hold back later requests.
        m_RefreshPending = true;
    }
    m_RenderID = ReflectionProbeFrameCount();
    return m_RenderID;
}

// Accepts a probe without a context, so callers need not check first.
void ReflectionProbe::DropRenderContext()
{
    // The pooled capture textures go back to the pool: a context left in use would never be taken up or freed again.
    if (m_RenderContext != nullptr)
        m_RenderContext->free = true;
    m_RenderContext = nullptr;
}

// Frees the probe's own texture and points its table record at whatever GetTexture now answers.
// The order matters: the pointer and the valid flag are cleared before GetTexture is asked,
// otherwise the record would be given the texture that was just deleted.
void ReflectionProbe::ReleaseRealtimeTexture()
{
    if (m_RealtimeTexture != nullptr)
    {
        m_RealtimeTexture->Release();
        DeleteObjectInstance(m_RealtimeTexture);
        m_RealtimeTexture = nullptr;
    }
    m_RealtimeTextureValid = false;
    DropRenderContext();
    ReflectionProbes* manager = GetReflectionProbesPtr();
    // An index of -1 means the probe has no record in the manager's table, so there is nothing to
    // update.
    if (manager != nullptr && m_TableIndex != -1)
    {
        Object* texture = InstanceIDToObject(GetTexture());
        manager->SetProbeRecordTexture(*this,
                                       texture != nullptr && texture->Is<Texture>() ? static_cast<Texture*>(texture) : nullptr);
    }
}

// Makes a square render texture that the caller owns. A live target decides the size and can veto
// mipmaps; otherwise the resolution setting is used. The size is then limited to kMinResolution to
// kMaxResolution with a warning, and that limit applies to a target's width as well.
RenderTexture* ReflectionProbe::CreateCaptureTexture(bool mipMaps) const
{
    const bool hdr = UsesHDR();
    int size = m_Settings.m_Resolution;
    if (const RenderTexture* target = GetLiveTargetTexture())
    {
        size = target->GetWidth();
        // Mipmaps need both the caller's wish and a target that has them, so the capture does not
        // carry levels the target cannot receive.
        mipMaps = mipMaps && (target->GetRenderTextureDesc().flags & kRTFlagMipMap) != 0;
    }
    if (size <= kMinResolution - 1)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                             "instead when baking the cubemap.",
                             kMinResolution, GetName());
        size = kMinResolution;
    }
    else if (size > kMaxResolution)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                             "instead when baking the cubemap.",
                             kMaxResolution, GetName());
        size = kMaxResolution;
    }
    RenderTexture* texture = CreateRenderTextureObject(4, kMemBaseObject);
    texture->SetHideFlags(kReflectionProbeHideFlags);
    texture->SetName(GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(hdr ? kReflectionProbeRenderTextureDefaultHDR : kReflectionProbeRenderTextureDefault);
    texture->SetDepthFormat(0);
    texture->SetDimension(m_Settings.m_Type == 0 ? kTexDimCUBE : kTexDim2D);
    // sRGB conversion is left off for HDR captures, and for other captures it depends on the
    // active color space being 1.
    texture->SetSRGBReadWrite(!hdr && GetActiveColorSpace() == 1);
    texture->SetMipMap(mipMaps);
    // Levels below the first are not filled automatically, so whoever renders into the texture has
    // to write them.
    texture->SetAutoGenerateMips(false);
    texture->SetFilterMode(mipMaps ? 2 : 1);
    texture->SetAnisoLevel(0);
    // The size, format, dimension and mipmap settings describe the GPU resource, so they are all
    // set before it is created.
    texture->Create();
    return texture;
}

// Last step of a refresh: copies the captured result to where GetTexture will look for it. With a
// live target the probe's own texture is redundant and is deleted. Otherwise that texture is
// created on first use and reused by later refreshes.
void ReflectionProbe::FinishRefresh(ProbeRenderContext& context)
{
    if (RenderTexture* target = GetLiveTargetTexture())
    {
        CopyTexture(context.captureTexture, target);
        if (m_RealtimeTexture != nullptr)
        {
            m_RealtimeTexture->Release();
            DeleteObjectInstance(m_RealtimeTexture);
            m_RealtimeTexture = nullptr;
        }
        // The copy changes the contents but not the object, so the update count is what tells
        // users of the texture that it is new.
        target->IncrementUpdateCount();
    }
    else
    {
        if (m_RealtimeTexture == nullptr)
            m_RealtimeTexture = CreateCaptureTexture(SupportsMipmappedRenderTextures());
        CopyTexture(context.captureTexture, m_RealtimeTexture);
        m_RealtimeTexture->IncrementUpdateCount();
    }
    // Set in the target case too, where the probe has no texture of its own. GetTexture therefore
    // checks the pointer along with this flag.
    m_RealtimeTextureValid = true;
    m_RefreshPending = false;
    m_LastRefreshFrame = ReflectionProbeFrameCount();
}

bool SupportsMipmappedRenderTextures()
{
    return GetGraphicsCaps().hasMipMappedRenderTextures != 0;
}

void RegisterReflectionProbeClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<ReflectionProbe, Behaviour>(
        kReflectionProbeClassID, "ReflectionProbe", "", "Core", kTypeConcrete));
}
