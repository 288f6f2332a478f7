// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
// Constant-initialised, so it is null before any marker's dynamic initialiser runs, in whatever
// order the units that own markers are initialised.
constinit ProfilerMarker* gProfilerMarkerListHead = nullptr;
} // namespace

ProfilerMarker::ProfilerMarker(uint16_t category, const char* name, uint16_t flags)
    : m_Reserved0(nullptr), m_ID(-1), m_Flags(flags), m_Category(category), m_Name(name), m_Reserved1(nullptr),
      m_Next(gProfilerMarkerListHead)
{
    // No profiler manager is ever created in this build, so linking is all registration does.
    gProfilerMarkerListHead = this;
}

ProfilerMarker* GetProfilerMarkerListHead()
{
    return gProfilerMarkerListHead;
}

ProfilerMarker gProfilerMarkerFrameTime(kProfilerCategoryInternal, "FrameTime", kProfilerMarkerFlagEngine);
ProfilerMarker gProfilerMarkerCollectGlobalStats(kProfilerCategoryOverhead, "Profiler.CollectGlobalStats",
                                                 kProfilerMarkerFlagEngine);
ProfilerMarker gProfilerMarkerCollectAudioStats(kProfilerCategoryOverhead, "Profiler.CollectAudioStats",
                                                kProfilerMarkerFlagEngine);
ProfilerMarker gProfilerMarkerCollectGPUSamples(kProfilerCategoryOverhead, "CollectGPUSamples", kProfilerMarkerFlagEngine);
