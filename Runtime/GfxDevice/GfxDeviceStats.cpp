// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <cstring>

#include "Runtime/Utilities/PlatformClock.h"

// Gathers what a frame cost in counters and two time totals, which ResetFrame clears for the next
// frame. Main-thread and render-thread timing share one start time, so on one object the two
// intervals must not overlap or nest. Save and Restore use a single slot, so a second Save
// overwrites the first.
GfxDeviceStats::GfxDeviceStats()
{
    std::memset(&m_Draw, 0, sizeof(m_Draw));
    std::memset(&m_Batch, 0, sizeof(m_Batch));
    std::memset(&m_Frame, 0, sizeof(m_Frame));
    std::memset(&m_Backend, 0, sizeof(m_Backend));
    std::memset(&m_Skinning, 0, sizeof(m_Skinning));
    m_TimingStart = 0.0;
    m_MainThreadTime = 0.0f;
    m_RenderThreadTime = 0.0f;
    m_TimingActive = 0;
    std::memset(&m_Saved, 0, sizeof(m_Saved));
}

void GfxDeviceStats::ResetFrame()
{
    // The blocks are cleared whole, so the kept values are carried across in locals. Skinning is
    // cleared field by field instead, to spare its running totals.
    const int32_t keptDraw = m_Draw.kept;
    const int32_t keptBatch = m_Batch.kept;
    const int32_t keptFrame = m_Frame.kept;
    std::memset(&m_Draw, 0, sizeof(m_Draw));
    std::memset(&m_Batch, 0, sizeof(m_Batch));
    std::memset(&m_Frame, 0, sizeof(m_Frame));
    std::memset(&m_Backend, 0, sizeof(m_Backend));
    m_Draw.kept = keptDraw;
    m_Batch.kept = keptBatch;
    m_Frame.kept = keptFrame;
    m_Skinning.skinCalls = 0;
    m_Skinning.skinnedVertices = 0;
    m_MainThreadTime = 0.0f;
    m_RenderThreadTime = 0.0f;
}

void GfxDeviceStats::AddGPUSkinning(int vertexCount)
{
    ++m_Skinning.skinCalls;
    ++m_Skinning.skinCallsTotal;
    m_Skinning.skinnedVertices += vertexCount;
    m_Skinning.skinnedVerticesTotal += vertexCount;
    m_Draw.vertices += vertexCount;
}

void GfxDeviceStats::BeginTiming()
{
    m_TimingActive = 1;
    m_TimingStart = GetRealtimeSinceStartup();
}

void GfxDeviceStats::EndTiming()
{
    m_TimingActive = 0;
    m_MainThreadTime += static_cast<float>(GetRealtimeSinceStartup() - m_TimingStart);
}

void GfxDeviceStats::BeginRenderThreadTiming()
{
    m_TimingActive = 1;
    m_TimingStart = GetRealtimeSinceStartup();
}

void GfxDeviceStats::EndRenderThreadTiming(double waitSeconds)
{
    m_TimingActive = 0;
    m_RenderThreadTime += static_cast<float>(GetRealtimeSinceStartup() - m_TimingStart);
    // Waiting is taken off after the full interval is added: 10 ms elapsed with 4 ms of waiting
    // adds 6 ms.
    m_RenderThreadTime -= static_cast<float>(waitSeconds);
}

void GfxDeviceStats::Save()
{
    m_Saved = {m_Draw, m_Batch, m_Frame, m_Backend, m_MainThreadTime, m_RenderThreadTime};
}

// Skinning counters are not in the saved copy, so meshes skinned since Save stay counted there
// while their vertices leave m_Draw.
void GfxDeviceStats::Restore()
{
    m_Draw = m_Saved.draw;
    m_Batch = m_Saved.batch;
    m_Frame = m_Saved.frame;
    m_Backend = m_Saved.backend;
    m_MainThreadTime = m_Saved.mainThreadTime;
    m_RenderThreadTime = m_Saved.renderThreadTime;
}
