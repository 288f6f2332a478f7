// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What a frame cost: draw counters filled by the back ends, the counters the base device updates itself
// (set-pass calls, dynamic batching), frame timing and a saved copy for rendering that must not count.
#pragma once

#include <cstdint>

struct GfxDrawCounters
{
    int32_t drawCalls;
    int32_t kept; // survives ResetFrameStats
    int64_t triangles;
    int64_t vertices;
    int32_t batches;
    int32_t padding;
};

struct GfxBatchCounters
{
    int32_t dynamicBatches;
    int32_t dynamicBatchedDrawCalls;
    int64_t dynamicBatchedPrimitives;
    int64_t dynamicBatchedVertices;
    int64_t setPassCalls;
    int64_t dynamicBatchingTicks;
    int32_t kept; // survives ResetFrameStats
    int32_t padding;
};

struct GfxFrameValues
{
    int32_t renderTargetChanges;
    int32_t kept; // survives ResetFrameStats
    int64_t grabs;
};

// Neither reset nor saved.
struct GfxScreenStats
{
    int32_t width = 64;
    int32_t height = 64;
    int32_t valueA = 4;
    int32_t valueB = 4;
    int32_t valueC = 4;
    int64_t bytes = 49152;
};

struct GfxBackendCounters
{
    int64_t vertexUploads;
    int64_t vertexUploadBytes;
    int64_t indexUploads;
    int64_t indexUploadBytes;
};

// Meshes skinned by the device (GPU skinning): this frame's and the totals since start-up.
struct GfxSkinningCounters
{
    int32_t skinCalls;
    int32_t padding;
    int64_t skinCallsTotal;
    int64_t skinnedVertices;
    int64_t skinnedVerticesTotal;
};

struct GfxSavedStats
{
    GfxDrawCounters draw;
    GfxBatchCounters batch;
    GfxFrameValues frame;
    GfxBackendCounters backend;
    float mainThreadTime;
    float renderThreadTime;
};

class GfxDeviceStats
{
public:
    GfxDeviceStats();

    /// Zeroes the per-frame counters except the one value of each block that is kept.
    void ResetFrame();
    /// Starts timing at the realtime clock.
    void BeginTiming();
    /// Adds the time since BeginTiming to the main-thread time.
    void EndTiming();
    /// Starts timing the render thread's share of the frame (same flag and start time as BeginTiming).
    void BeginRenderThreadTiming();
    /// Adds the time since BeginRenderThreadTiming, less `waitSeconds` spent waiting for commands, to the
    /// render-thread time.
    void EndRenderThreadTiming(double waitSeconds);
    /// Adds `seconds` (negative to take away waiting) to the main-thread time.
    void AddMainThreadTime(double seconds) { m_MainThreadTime += static_cast<float>(seconds); }
    void Save();
    void Restore();
    void AddSetPassCall() { ++m_Batch.setPassCalls; }
    /// One mesh skinned by the device: its vertices also count as vertices processed this frame.
    void AddGPUSkinning(int vertexCount);

    GfxDrawCounters m_Draw;
    GfxBatchCounters m_Batch;
    GfxFrameValues m_Frame;
    GfxScreenStats m_Screen;
    GfxBackendCounters m_Backend;
    GfxSkinningCounters m_Skinning;
    double m_TimingStart;
    float m_MainThreadTime;
    float m_RenderThreadTime;
    uint8_t m_TimingActive;
    GfxSavedStats m_Saved;
};

// The frame timing manager: created with the engine's graphics, nothing queries it.
struct FrameTiming
{
    uint64_t values[2];
};

class FrameTimingManager
{
public:
    virtual ~FrameTimingManager() = default;
    virtual void CaptureFrameTimings() {}
    virtual void FrameEnd() {}
    virtual FrameTiming GetLatestTimings() { return FrameTiming{{0, 0}}; }
    virtual uint64_t GetCpuTimerFrequency() { return 0; }
    virtual uint64_t GetGpuTimerFrequency() { return 0; }
};
