// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The reflection probes manager: the enabled probes in registration order, the probe table that culling,
// blending and the deferred reflections read (rebuilt every frame: one box and one record per cube probe and the
// default reflection), and the realtime refreshes the probes request, spread over frames by a queue of refresh
// items and captured by a hidden camera into pooled capture textures.
//
// Main thread, except that culling jobs read the table under the table mutex, which the rebuild also takes.
#pragma once

#include <cstdint>
#include <deque>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/InstanceID.h"

class Camera;
class ReflectionProbe;
class RenderTexture;
class Texture;

enum RefreshItemKind : int32_t
{
    kRefreshCaptureFaces = 0,
    kRefreshFilterFirst = 1,
    kRefreshFilterSecondAndFinish = 2,
    kRefreshComplete = 3,
};

struct RefreshItem
{
    ReflectionProbe* probe;
    int32_t faceMask; // bit i: cube face i; 63 all
    int32_t kind;     // RefreshItemKind
};

/// Capture and filter textures pooled by their capture parameters.
struct ProbeRenderContext
{
    Hash128 key;
    bool free = false;
    RenderTexture* captureTexture = nullptr;
    RenderTexture* filterTexture = nullptr;
    bool ownsTextures = true;
};

/// One cube probe in the table.
struct ProbeRecord
{
    int32_t textureID = 0; // the device texture of the probe's texture (the black cube when none)
    float hdrDecode[4] = {1, 1, 0, 0};
    Vector3f boxOffset;
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld; // column 3: the probe's position
    int32_t importance = 0;
    int32_t textureInstanceID = 0;
    bool boxProjection = false;
    bool anchor = false; // the probe's transform is some renderer's probe anchor
    int32_t probeInstanceID = 0;
    int64_t sceneValue = 0; // shares a bit with a camera's scene mask to be seen by it
    uint32_t cullingMask = 0;
};

/// One probe's part of a renderer's reflection input.
struct ReflectionBlendSlot
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    int32_t textureID;
    float hdrDecode[4];
    Vector3f probePosition;
    float boxProjection; // 1 or 0
};
/// A renderer's reflection input: two probes and the weight of the first.
struct ReflectionBlendData
{
    ReflectionBlendSlot slots[2];
    float blendFactor;
};
static_assert(sizeof(ReflectionBlendData) == 31 * 4);

class ReflectionProbes
{
public:
    static constexpr int kMinReflectionProbeResolution = 16;
    static constexpr int kMaxReflectionProbeResolution = 2048;

    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    void AddProbe(ReflectionProbe& probe);
    /// Leaves the list (the last probe takes its place), drops the probe's queued items (the others keep their
    /// order) and frees its capture context.
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    /// Queues a refresh item. Refused with a warning while the queue is being processed (a capture asked for it);
    /// a complete refresh already queued for the probe is not queued twice.
    void ScheduleRefresh(ReflectionProbe& probe, int32_t kind, int32_t faceMask);
    /// The frame's work: every-frame refresh requests, the table rebuild, then the queue.
    void UpdateRealtimeProbes();
    /// Runs the immediate items and at most one time-sliced item; nothing while the quality level switches
    /// realtime probes off. True when the time-sliced item finished a refresh.
    bool ProcessRefreshQueue();

    void RebuildTable();
    void WriteProbeRecord(ReflectionProbe& probe, int64_t index);
    /// Rewrites only the record's texture and decode values (the black cube for null).
    void SetProbeRecordTexture(ReflectionProbe& probe, Texture* texture);
    void SetDefaultReflection(InstanceID texture, float intensity);
    ReflectionBlendData MakeDefaultReflectionData() const;

    // The table, for culling (under the table mutex) and the render snapshot.
    Mutex& GetTableMutex() { return m_TableMutex; }
    const dynamic_array<AABB>& GetTableBounds() const { return m_Bounds; }
    const dynamic_array<ProbeRecord>& GetTableRecords() const { return m_Records; }
    const ReflectionBlendData& GetDefaultReflectionData() const { return m_DefaultReflectionData; }

    const dynamic_array<RefreshItem>& GetImmediateItems() const { return m_Immediate; }
    const std::deque<RefreshItem>& GetTimeSlicedItems() const { return m_TimeSliced; }

    /// Deletes every free context (and its textures when asked).
    void FreeUnusedContexts(bool deleteTextures);
    /// True while a probe's faces are being rendered. Main thread.
    bool IsRenderingProbe() const { return m_RenderingProbe; }

private:
    void RunRefreshItem(const RefreshItem& item);
    ProbeRenderContext& GetRenderContext(ReflectionProbe& probe);
    void RenderProbeFaces(ProbeRenderContext& context, ReflectionProbe& probe, int32_t faceMask);
    void FinishProbeRefresh(ReflectionProbe& probe);
    Camera* GetProbeCamera();

    InstanceID m_DefaultReflectionTexture = kInstanceIDNone;
    float m_DefaultReflectionIntensity = 1.0f;
    InstanceID m_ProbeCamera = kInstanceIDNone;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_RealtimeSwitch = -1;
    bool m_SchedulingAllowed = true;
    bool m_RenderingProbe = false;
    dynamic_array<ProbeRenderContext*> m_Contexts;
    dynamic_array<RefreshItem> m_Immediate;
    std::deque<RefreshItem> m_TimeSliced;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<ProbeRecord> m_Records;
    ReflectionBlendData m_DefaultReflectionData;
    Mutex m_TableMutex;
};

/// The manager; null before CreateReflectionProbes and after DestroyReflectionProbes.
ReflectionProbes* GetReflectionProbesPtr();
ReflectionProbes& GetReflectionProbes();
/// Made and destroyed by the render settings' class start-up and clean-up.
void CreateReflectionProbes();
void DestroyReflectionProbes();

/// The decode vector of a probe texture with an intensity (the default vector for no texture).
void GetReflectionTextureDecodeValues(const Texture* texture, float intensity, float out[4]);
