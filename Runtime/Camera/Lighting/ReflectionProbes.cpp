// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ReflectionProbes.h"

#include <algorithm>
#include <limits>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The single manager instance. CreateReflectionProbes sets it and DestroyReflectionProbes deletes
// it and resets it to null, so other code reaches it through the two getters and must not delete
// it.
ReflectionProbes* s_ReflectionProbes = nullptr;
constexpr uint32_t kReflectionProbesCameraHideFlags = 61;
constexpr int32_t kReflectionProbesCameraType = 16;

// Probe and default textures are kept as instance IDs, not pointers, and are looked up on each
// use. An ID whose object is not found or is not a texture gives null, which the callers turn into
// the black cube.
Texture* ReflectionProbesResolveTexture(InstanceID id)
{
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

// Null when the probe has no game object. Callers must handle that: WriteProbeRecord falls back to
// the identity matrix, and RenderProbeFaces captures nothing.
Transform* ReflectionProbesTransformOf(const ReflectionProbe& probe)
{
    GameObject* object = probe.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// The texture ID and decode values of a record for `texture` (the black cube when null).
void ReflectionProbesSetRecordTexture(ProbeRecord& record, Texture* texture, float intensity)
{
    record.textureID = static_cast<int32_t>(texture != nullptr ? texture->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID);
    record.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    GetReflectionTextureDecodeValues(texture, intensity, record.hdrDecode);
}

// Tells the script side about a probe (`event` 0 added, 1 removed) or the default reflection (`event` -1: the
// texture only), when the script library defines the receiving method. A managed exception is logged.
void ReflectionProbesNotifyScripts(ScriptingMethodPtr method, Object* object, int event)
{
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    call.AddObject(object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr);
    // The default-reflection method takes only the texture, so a negative event adds no integer;
    // the argument count has to match the script method's signature.
    if (event >= 0)
        call.AddInt(event);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

// One stage of the rough-reflection mip chain of a capture (through the context's filter texture); nothing for a
// capture without mips.
void ReflectionProbesFilterStage(ProbeRenderContext& context, int flags, int faceMask, int firstMip, int lastMip, bool finalStep)
{
    if (context.captureTexture != nullptr && context.captureTexture->GetMipmapCount() > 1)
        CubemapFilterMips(context.captureTexture, context.filterTexture, flags, faceMask, firstMip, lastMip, finalStep);
}
} // namespace

void GetReflectionTextureDecodeValues(const Texture* texture, float intensity, float out[4])
{
    // The sRGB flag is passed only when the active colour space is 1 and the texture itself is
    // stored with a nonzero colour space. Without a texture, format 0 and no sRGB are used, but
    // the intensity still enters the result.
    const int colorSpace = GetActiveColorSpace();
    const TextureDecodeValues values =
        texture != nullptr
            ? GetTextureDecodeValuesWithIntensity(texture->GetLightmapFormat(),
                                                  colorSpace == 1 && texture->GetStoredColorSpace() != 0, colorSpace, intensity)
            : GetTextureDecodeValuesWithIntensity(0, false, colorSpace, intensity);
    out[0] = values.x;
    out[1] = values.y;
    out[2] = values.z;
    out[3] = values.w;
}

// MakeDefaultReflectionData reads m_DefaultReflectionTexture and m_DefaultReflectionIntensity
// here. That works because both are declared before m_DefaultReflectionData in the class and are
// therefore already initialised; keep that order in the header.
ReflectionProbes::ReflectionProbes() : m_DefaultReflectionData(MakeDefaultReflectionData()) {}

ReflectionProbes::~ReflectionProbes()
{
    FreeUnusedContexts(false);
    for (ProbeRenderContext* context : m_Contexts)
        delete context;
}

// The probe joins the list before scripts hear of it, and RemoveProbe tells scripts before taking
// it out, so the probe is registered during both calls. It gets its table record at the next
// RebuildTable.
void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    m_Probes.push_back(&probe);
    ReflectionProbesNotifyScripts(GetCoreScriptingClasses().reflectionProbeCallReflectionProbeEvent, &probe, 0);
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    ReflectionProbesNotifyScripts(GetCoreScriptingClasses().reflectionProbeCallReflectionProbeEvent, &probe, 1);
    // From here on WriteProbeRecord and SetProbeRecordTexture ignore this probe. Its old record is
    // not erased; it stays in the table until the next RebuildTable.
    probe.SetTableIndex(-1);
    auto it = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    // Removal in constant time once found, at the cost of order: removing A from [A, B, C] leaves
    // [C, B]. The next table rebuild follows the new order, so table indices can change for probes
    // that were not removed.
    if (it != m_Probes.end())
    {
        *it = m_Probes.back();
        m_Probes.pop_back();
    }
    // Queue items hold plain pointers to their probe, so both queues must be purged, or a later
    // ProcessRefreshQueue would use a probe that is gone.
    m_Immediate.erase(
        std::remove_if(m_Immediate.begin(), m_Immediate.end(), [&](const RefreshItem& item) { return item.probe == &probe; }),
        m_Immediate.end());
    m_TimeSliced.erase(
        std::remove_if(m_TimeSliced.begin(), m_TimeSliced.end(), [&](const RefreshItem& item) { return item.probe == &probe; }),
        m_TimeSliced.end());
    // The context goes back to the pool with its textures for another probe with the same key;
    // FreeUnusedContexts is what deletes it.
    if (ProbeRenderContext* context = probe.GetRenderContext())
    {
        context->free = true;
        probe.SetRenderContext(nullptr);
    }
}

void ReflectionProbes::ScheduleRefresh(ReflectionProbe& probe, int32_t kind, int32_t faceMask)
{
    // Requests from a probe that is not in the list are dropped silently, which keeps the queues
    // free of pointers that RemoveProbe would not clear.
    if (!IsRegistered(probe))
        return;
    if (!m_SchedulingAllowed)
    {
        KORVA_WARNING_OBJECT(
            probe.GetInstanceID(),
            "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.",
            probe.GetName());
        return;
    }
    // Complete refreshes go to the immediate queue, and the other kinds go to the time-sliced one
    // without a duplicate check. A repeated complete request loses nothing when its face mask is
    // dropped, since RunRefreshItem captures all six faces for that kind.
    if (kind == kRefreshComplete)
    {
        for (const RefreshItem& item : m_Immediate)
            if (item.probe == &probe && item.kind == kRefreshComplete)
                return;
        probe.SetRefreshPending(true);
        m_Immediate.push_back({&probe, faceMask, kind});
        return;
    }
    m_TimeSliced.push_back({&probe, faceMask, kind});
}

// The order matters: requests come first so that they can be served in the same call, and the
// table is rebuilt before the queue runs so that captures see this frame's probes. The rebuild
// happens even when the quality level turns realtime probes off.
void ReflectionProbes::UpdateRealtimeProbes()
{
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe& probe = *m_Probes[i];
        const ReflectionProbeSettings& s = probe.GetSettings();
        if (s.m_Mode == kReflectionProbeRealtime && s.m_RefreshMode == kReflectionProbeRefreshEveryFrame)
            probe.RequestRefresh(s.m_TimeSlicingMode, nullptr, false);
    }
    RebuildTable();
    ProcessRefreshQueue();
}

bool ReflectionProbes::ProcessRefreshQueue()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    m_RealtimeSwitch =
        quality != nullptr && !quality->GetLevels().empty() && quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
    // Queued items are kept, not dropped, and run once a quality level with realtime probes is
    // active. This return must stay ahead of the line that forbids scheduling, because only the
    // end of the function allows it again.
    if (m_RealtimeSwitch == 0)
        return false;
    m_SchedulingAllowed = false;
    // A probe that refreshes once on load waits until the realtime GI has settled, so that it captures the final
    // lighting; every other immediate item runs now. The waiting items keep their order.
    IEnlighten* gi = GetEnlightenRuntimeManager();
    // Without a realtime GI manager there is nothing to wait for, so the lighting counts as
    // settled.
    const bool lightingSettled = gi == nullptr || gi->IsConverged();
    // The loop works on a copy because postponed items are pushed back into m_Immediate while it
    // runs.
    const dynamic_array<RefreshItem> immediate = m_Immediate;
    m_Immediate.clear();
    for (const RefreshItem& item : immediate)
    {
        if (!lightingSettled && item.probe->GetSettings().m_RefreshMode == kReflectionProbeRefreshOnAwake)
            m_Immediate.push_back(item);
        else
            RunRefreshItem(item);
    }
    bool finished = false;
    // One item per call spreads the cost over frames. If a probe's capture, first filter and
    // second filter items are alone in the queue, they take three calls, and only the third
    // returns true.
    if (!m_TimeSliced.empty())
    {
        // Copied by value, since pop_front destroys the element a reference would point to.
        const RefreshItem item = m_TimeSliced.front();
        m_TimeSliced.pop_front();
        RunRefreshItem(item);
        finished = item.kind == kRefreshFilterSecondAndFinish;
    }
    m_SchedulingAllowed = true;
    return finished;
}

void ReflectionProbes::RunRefreshItem(const RefreshItem& item)
{
    ReflectionProbe& probe = *item.probe;
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Without render settings a single bounce is assumed.
    const int bounces = settings != nullptr ? settings->GetReflectionBounces() : 1;
    switch (item.kind)
    {
    case kRefreshCaptureFaces:
        // With a single bounce, a capture must not contain other probes' reflections, so every
        // cube probe's record shows the black cube while the faces render. RebuildTable then puts
        // the real textures back. With more bounces the records are left alone, and the capture
        // picks up earlier results.
        if (bounces == 1)
            for (ReflectionProbe* other : m_Probes)
                SetProbeRecordTexture(*other, nullptr);
        RenderProbeFaces(GetRenderContext(probe), probe, item.faceMask);
        if (bounces == 1)
            RebuildTable();
        break;
    // The filter stages run in later calls than the capture. They reach the same textures because
    // the probe holds its context until FinishProbeRefresh releases it.
    case kRefreshFilterFirst:
        ReflectionProbesFilterStage(GetRenderContext(probe), 1, 63, 1, 1, false);
        break;
    case kRefreshFilterSecondAndFinish:
        ReflectionProbesFilterStage(GetRenderContext(probe), 1, 63, 2, -1, true);
        FinishProbeRefresh(probe);
        break;
    case kRefreshComplete:
        // Each pass ends by writing the probe's record, so the next pass renders with the result
        // of the one before. The context is fetched inside the loop because FinishProbeRefresh
        // takes it away from the probe every time.
        for (int bounce = 0; bounce < bounces; ++bounce)
        {
            ProbeRenderContext& context = GetRenderContext(probe);
            RenderProbeFaces(context, probe, 63);
            ReflectionProbesFilterStage(context, 1, 63, 1, 1, false);
            ReflectionProbesFilterStage(context, 1, 63, 2, -1, true);
            FinishProbeRefresh(probe);
        }
        // With zero bounces no pass runs and FinishProbeRefresh is never reached, so the pending
        // flag that ScheduleRefresh set is cleared here.
        if (bounces == 0)
            probe.SetRefreshPending(false);
        break;
    default:
        break;
    }
}

// FinishRefresh gets the context while the probe still holds it, and the record is written
// afterwards so that it picks up the texture the probe has by then. Only at the end does the
// context become free for other probes.
void ReflectionProbes::FinishProbeRefresh(ReflectionProbe& probe)
{
    ProbeRenderContext& context = GetRenderContext(probe);
    probe.FinishRefresh(context);
    WriteProbeRecord(probe, probe.GetTableIndex());
    probe.ClearDirty();
    context.free = true;
    probe.SetRenderContext(nullptr);
}

// Returns the context the probe already holds, else a free pooled one with an equal key, else a
// new one. In each case the probe holds the result until it is released, so two probes never share
// a context at the same time.
ProbeRenderContext& ReflectionProbes::GetRenderContext(ReflectionProbe& probe)
{
    if (ProbeRenderContext* held = probe.GetRenderContext())
        return *held;
    const ReflectionProbeSettings& s = probe.GetSettings();
    const RenderTexture* target = probe.GetLiveTargetTexture();
    // A live target texture decides the face size over the probe's resolution setting. The size is
    // part of the key, so changing it leads to a different context at the next refresh.
    const int32_t faceSize = target != nullptr ? target->GetWidth() : s.m_Resolution;
    const bool hdr = probe.UsesHDR();
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t sRGB = !hdr && colorSpace == 1 ? 1 : 0;
    // Everything that decides whether a capture texture fits a probe has to go into the key. A
    // property left out would let a probe reuse textures of the wrong size or format.
    Hash128 key;
    key.Append(uint64_t(0));
    key.Append(s.m_Type);
    key.Append(faceSize);
    key.Append(static_cast<uint8_t>(hdr ? 1 : 0));
    key.Append(colorSpace);
    key.Append(sRGB);
    for (ProbeRenderContext* context : m_Contexts)
        if (context->free && context->key == key)
        {
            context->free = false;
            probe.SetRenderContext(context);
            return *context;
        }
    auto* context = new ProbeRenderContext();
    context->key = key;
    context->captureTexture = probe.CreateCaptureTexture(SupportsMipmappedRenderTextures());
    context->filterTexture = probe.CreateCaptureTexture(SupportsMipmappedRenderTextures());
    m_Contexts.push_back(context);
    probe.SetRenderContext(context);
    return *context;
}

Camera* ReflectionProbes::GetProbeCamera()
{
    // The camera is remembered by instance ID, so if its object has been destroyed the lookup
    // fails and a new one is made.
    Object* existing = InstanceIDToObject(m_ProbeCamera);
    if (existing != nullptr && existing->Is<Camera>())
        return static_cast<Camera*>(existing);
    GameObject* object = CreateGameObject(core::string("Reflection Probes Camera"), true, kReflectionProbesCameraHideFlags,
                                          "Transform", "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(object->FindComponentOfType(TypeOf<Camera>()));
    // Disabled because RenderProbeFaces renders it explicitly; the camera should take no part in
    // normal frame rendering.
    camera->SetEnabled(false);
    camera->SetCameraType(kReflectionProbesCameraType);
    m_ProbeCamera = camera->GetInstanceID();
    return camera;
}

void ReflectionProbes::RenderProbeFaces(ProbeRenderContext& context, ReflectionProbe& probe, int32_t faceMask)
{
    const ReflectionProbeSettings& s = probe.GetSettings();
    const Transform* probeTransform = ReflectionProbesTransformOf(probe);
    // All early returns come before the shadow distance and m_RenderingProbe are changed, so
    // leaving here needs no clean-up.
    if (context.captureTexture == nullptr || probeTransform == nullptr || (s.m_Type != 0 && s.m_Type != 1))
        return;
    Camera* camera = GetProbeCamera();
    GameObject* cameraObject = camera->GetGameObjectPtr();
    Transform* cameraTransform =
        cameraObject != nullptr ? static_cast<Transform*>(cameraObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    if (cameraTransform == nullptr)
        return;
    const Vector3f position = probeTransform->GetPosition();
    if (s.m_Type == 0)
    {
        // A cube is captured from the probe's own position, unrotated.
        cameraTransform->SetPosition(position);
        cameraTransform->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    }
    else
    {
        // A card looks back at the probe from its near plane in front of it, upside down like a mirror image.
        const Vector3f forward = probeTransform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f up = probeTransform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        cameraTransform->SetPosition(position + forward * s.m_NearClip);
        Quaternionf look(0.0f, 0.0f, 0.0f, 1.0f);
        // When no rotation can be built from the two axes, the camera keeps the rotation it had.
        if (LookRotationToQuaternion(-forward, -up, &look))
            cameraTransform->SetRotation(look);
    }
    QualitySettings* quality = GetQualitySettingsPtr();
    const bool hasQuality = quality != nullptr && !quality->GetLevels().empty();
    // The shadow distance is a global quality setting, not a camera one. It is replaced by the
    // probe's value for this capture and restored at the end, so any return added in between must
    // restore it too.
    const float savedShadowDistance = hasQuality ? quality->GetShadowDistance() : 0.0f;
    if (hasQuality)
        quality->SetShadowDistance(s.m_ShadowDistance);
    camera->SetNear(s.m_NearClip);
    camera->SetFar(s.m_FarClip);
    camera->SetClearFlags(s.m_ClearFlags);
    // The colour goes through 8-bit channels and back to floats, so a byte of 51 becomes 0.2. The
    // alpha is forced to 1 whatever the probe's colour holds.
    const ColorRGBA32 background(s.m_BackGroundColor);
    camera->SetBackgroundColor(ColorRGBAf(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f));
    camera->SetCullingMask(s.m_CullingMask);
    camera->SetOcclusionCulling(s.m_UseOcclusionCulling);
    camera->SetHDR(IsHDRRenderTextureFormat(context.captureTexture->GetColorFormat()));
    m_RenderingProbe = true;
    if (s.m_Type == 0)
    {
        // One camera serves both probe types, so each branch sets the projection and aspect itself
        // instead of relying on what the previous capture left. The face mask applies only here; a
        // card has a single image.
        camera->SetOrthographic(false);
        camera->SetAspect(1.0f);
        camera->RenderToCubemap(context.captureTexture, faceMask, 1.0f, 2);
    }
    else
    {
        // The card's extent is the probe's scale: its height the orthographic size, its width over it the aspect.
        const Vector3f scale = probeTransform->GetWorldScaleLossy();
        // The floor of 0.01 keeps the division below from hitting zero and also catches negative
        // scales. A scale of x 4 and y 2 gives size 2 and aspect 2; a scale of zero on both axes
        // gives size 0.01 and aspect 1.
        const float size = std::max(scale.y, 0.01f);
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(size);
        camera->SetAspect(std::max(scale.x, 0.01f) / size);
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetTargetTexture(context.captureTexture);
        camera->StandaloneRender(kRenderFlagActivateTarget, nullptr, nullptr, Camera::DefaultPerformRenderFunction::Get());
        // The pooled texture may be deleted with its context: the camera keeps no reference to it.
        camera->SetTargetTexture(nullptr);
    }
    m_RenderingProbe = false;
    if (hasQuality)
        quality->SetShadowDistance(savedShadowDistance);
}

void ReflectionProbes::RebuildTable()
{
    // Held for the whole rebuild, so a job that takes the same mutex never sees the arrays empty
    // or half filled.
    Mutex::ScopedLock lock(m_TableMutex);
    m_Bounds.clear();
    m_Records.clear();
    m_Bounds.reserve(m_Probes.size());
    m_Records.reserve(m_Probes.size());
    m_DefaultReflectionData = MakeDefaultReflectionData();
    for (ReflectionProbe* probe : m_Probes)
    {
        // Cards get no record, so a table index is not an index into m_Probes: for cube, card,
        // cube the third probe has table index 1.
        if (probe->GetSettings().m_Type != 0)
            continue;
        const int64_t index = static_cast<int64_t>(m_Records.size());
        // Both arrays grow by a blank entry first, because WriteProbeRecord rejects an index past
        // the end. They must stay the same length, as one index addresses a probe's box and its
        // record.
        m_Bounds.push_back(AABB());
        m_Records.push_back(ProbeRecord());
        WriteProbeRecord(*probe, index);
    }
}

void ReflectionProbes::WriteProbeRecord(ReflectionProbe& probe, int64_t index)
{
    // A probe without a place in the table passes -1, for instance one that finishes a refresh
    // before any rebuild has included it.
    if (index == -1)
        return;
    probe.SetTableIndex(index);
    const ReflectionProbeSettings& s = probe.GetSettings();
    if (s.m_Type != 0 || index < 0 || static_cast<size_t>(index) >= m_Records.size())
        return;
    m_Bounds[index] = AABB(probe.GetBoxCenter(), probe.GetBoxHalfExtents());
    ProbeRecord& record = m_Records[index];
    ReflectionProbesSetRecordTexture(record, ReflectionProbesResolveTexture(probe.GetTexture()), s.m_IntensityMultiplier);
    record.boxOffset = s.m_BoxOffset;
    record.blendDistance = s.m_BlendDistance;
    const Transform* transform = ReflectionProbesTransformOf(probe);
    record.localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    record.importance = s.m_Importance;
    record.boxProjection = s.m_BoxProjection;
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    // Anchors are looked up by the instance ID of the transform, not of the probe, so a probe
    // without a transform is never marked as one.
    record.anchor = anchors != nullptr && transform != nullptr && anchors->HasAnchor(transform->GetInstanceID());
    record.probeInstanceID = probe.GetInstanceID();
    record.sceneValue = -1; // every scene: scene culling masks are not kept per game object
    record.cullingMask = s.m_CullingMask;
}

void ReflectionProbes::SetProbeRecordTexture(ReflectionProbe& probe, Texture* texture)
{
    const int64_t index = probe.GetTableIndex();
    // The index kept in the probe may be older than the table, so it is checked against the
    // current size. The change is temporary: the next WriteProbeRecord for this probe sets the
    // texture again from the probe itself.
    if (probe.GetSettings().m_Type != 0 || index < 0 || static_cast<size_t>(index) >= m_Records.size())
        return;
    ReflectionProbesSetRecordTexture(m_Records[index], texture, probe.GetSettings().m_IntensityMultiplier);
}

void ReflectionProbes::SetDefaultReflection(InstanceID texture, float intensity)
{
    m_DefaultReflectionTexture = texture;
    m_DefaultReflectionIntensity = intensity;
    // The rebuild has to follow the two assignments, since it recomputes m_DefaultReflectionData
    // from them. Scripts are told last, when the new default is already in place.
    RebuildTable();
    ReflectionProbesNotifyScripts(GetCoreScriptingClasses().reflectionProbeCallSetDefaultReflection,
                                  ReflectionProbesResolveTexture(texture), -1);
}

ReflectionBlendData ReflectionProbes::MakeDefaultReflectionData() const
{
    ReflectionBlendData data;
    Texture* texture = ReflectionProbesResolveTexture(m_DefaultReflectionTexture);
    const float infinity = std::numeric_limits<float>::infinity();
    // The slot fields have no default values, so every one is set, in both slots alike. The
    // infinite extents make the box contain every point, so the default applies everywhere.
    for (ReflectionBlendSlot& slot : data.slots)
    {
        slot.boxCenter = Vector3f(0, 0, 0);
        slot.boxExtents = Vector3f(infinity, infinity, infinity);
        slot.textureID = static_cast<int32_t>(texture != nullptr ? texture->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID);
        GetReflectionTextureDecodeValues(texture, m_DefaultReflectionIntensity, slot.hdrDecode);
        slot.probePosition = Vector3f(0, 0, 0);
        slot.boxProjection = 0.0f;
    }
    data.blendFactor = 0.0f;
    return data;
}

// Contexts held by a probe are kept, since that probe still points at them. The rest are deleted,
// and the list is rebuilt from the kept ones.
void ReflectionProbes::FreeUnusedContexts(bool deleteTextures)
{
    dynamic_array<ProbeRenderContext*> kept;
    for (ProbeRenderContext* context : m_Contexts)
    {
        if (!context->free)
        {
            kept.push_back(context);
            continue;
        }
        // Textures are deleted only for a context that owns them, and either pointer may be null.
        if (deleteTextures && context->ownsTextures)
            for (RenderTexture* texture : {context->captureTexture, context->filterTexture})
                if (texture != nullptr)
                {
                    texture->Release();
                    DeleteObjectInstance(texture);
                }
        delete context;
    }
    m_Contexts = kept;
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_ReflectionProbes;
}

// Valid only between CreateReflectionProbes and DestroyReflectionProbes; code that may run outside
// that span should use GetReflectionProbesPtr and test for null.
ReflectionProbes& GetReflectionProbes()
{
    return *s_ReflectionProbes;
}

namespace
{
// A scene change is the point where pooled capture textures are given back, as the new scene's
// probes may need other sizes. Contexts of refreshes still in progress survive.
void ReflectionProbesOnActiveSceneChanged(int, int)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->FreeUnusedContexts(true);
}
} // namespace

void CreateReflectionProbes()
{
    // A second call does nothing, so the callback is registered once per manager.
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = new ReflectionProbes();
    CreateReflectionProbeAnchorManager();
    EngineCallbacks::Get().activeSceneChanged.Register(&ReflectionProbesOnActiveSceneChanged);
}

void DestroyReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        return;
    // The callback is removed before the manager is deleted, so a scene change cannot reach a
    // deleted object. The anchor manager goes last, the reverse of the order of creation.
    EngineCallbacks::Get().activeSceneChanged.Unregister(&ReflectionProbesOnActiveSceneChanged);
    delete s_ReflectionProbes;
    s_ReflectionProbes = nullptr;
    DestroyReflectionProbeAnchorManager();
}
