// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed table of profiler categories: every marker is filed under one row.
#pragma once

#include <cstdint>

enum ProfilerCategory : uint16_t
{
    kProfilerCategoryRender = 0,
    kProfilerCategoryScripts = 1,
    kProfilerCategoryManagedJobs = 2,
    kProfilerCategoryTolvarJobs = 3,
    kProfilerCategoryGUI = 4,
    kProfilerCategoryPhysics = 5,
    kProfilerCategoryAnimation = 6,
    kProfilerCategoryAI = 7,
    kProfilerCategoryAudio = 8,
    kProfilerCategoryVideo = 9,
    kProfilerCategoryParticles = 10,
    kProfilerCategoryGi = 11,
    kProfilerCategoryNetwork = 12,
    kProfilerCategoryLoading = 13,
    kProfilerCategoryOther = 14,
    kProfilerCategoryGC = 15,
    kProfilerCategoryVSync = 16,
    kProfilerCategoryOverhead = 17,
    kProfilerCategoryPlayerLoop = 18,
    kProfilerCategoryDirector = 19,
    kProfilerCategoryVR = 20,
    kProfilerCategoryNativeMem = 21,
    kProfilerCategoryInternal = 22,
    kProfilerCategoryFileIO = 23,
    kProfilerCategoryUILayout = 24,
    kProfilerCategoryUIRender = 25,
    kProfilerCategoryBuildInterface = 26,
    kProfilerCategoryCount = 27,
};

/// Name of a category ("Render", ...). No range check: callers pass 0..26; any thread.
const char* GetProfilerCategoryName(uint16_t category);
/// The category colour as 0xRRGGBBAA. No range check; any thread.
uint32_t GetProfilerCategoryColorValue(uint16_t category);
/// The category colour as four bytes R, G, B, A (static storage). No range check; any thread.
const uint8_t* GetProfilerCategoryColor(uint16_t category);
