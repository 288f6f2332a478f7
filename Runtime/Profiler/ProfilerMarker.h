// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Named sample markers. Each marker is a static object of the code that owns it, linked at load
// into one process-wide list (newest first) and never freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Profiler/ProfilerCategory.h"

enum ProfilerMarkerFlags : uint16_t
{
    kProfilerMarkerFlagNone = 0,
    kProfilerMarkerFlagEngine = 8, // set on the engine's own markers
};

struct ProfilerMarker
{
    /// Links the marker in front of the process-wide list. `name` is not copied and must outlive
    /// the marker. Not locked: markers are built during static initialisation on one thread.
    ProfilerMarker(uint16_t category, const char* name, uint16_t flags);
    ProfilerMarker(const ProfilerMarker&) = delete;
    ProfilerMarker& operator=(const ProfilerMarker&) = delete;

    void* m_Reserved0;
    int m_ID; // -1 until a profiler manager registers the marker; no manager exists in this build
    uint16_t m_Flags;
    uint16_t m_Category;
    const char* m_Name;
    void* m_Reserved1;
    ProfilerMarker* m_Next;
};
static_assert(offsetof(ProfilerMarker, m_ID) == 8);
static_assert(offsetof(ProfilerMarker, m_Flags) == 12);
static_assert(offsetof(ProfilerMarker, m_Category) == 14);
static_assert(offsetof(ProfilerMarker, m_Name) == 16);
static_assert(offsetof(ProfilerMarker, m_Next) == 32);
static_assert(sizeof(ProfilerMarker) == 40);

/// The newest marker of the process-wide list (null before any marker exists); read-only after load.
ProfilerMarker* GetProfilerMarkerListHead();

// The engine's own markers.
extern ProfilerMarker gProfilerMarkerFrameTime;          // "FrameTime", Internal
extern ProfilerMarker gProfilerMarkerCollectGlobalStats; // "Profiler.CollectGlobalStats", Overhead
extern ProfilerMarker gProfilerMarkerCollectAudioStats;  // "Profiler.CollectAudioStats", Overhead
extern ProfilerMarker gProfilerMarkerCollectGPUSamples;  // "CollectGPUSamples", Overhead
