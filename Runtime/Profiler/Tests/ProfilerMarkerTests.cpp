// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
// Walks the process-wide marker list to check what construction leaves behind: a new marker at the
// head with an ID of -1, and the engine's own markers already linked when a test body runs. The
// lookup compares names by content, and as the list runs newest first, it returns the newest of
// several markers that share a name.
const ProfilerMarker* FindMarker(const char* name)
{
    for (const ProfilerMarker* marker = GetProfilerMarkerListHead(); marker != nullptr; marker = marker->m_Next)
    {
        if (std::strcmp(marker->m_Name, name) == 0)
            return marker;
    }
    return nullptr;
}
} // namespace

TEST(ProfilerMarker, NewMarkerKeepsUnregisteredIdAndBecomesListHead)
{
    // Read before control reaches the static below, whose construction replaces the head.
    ProfilerMarker* previousHead = GetProfilerMarkerListHead();
    // Markers are never unlinked, so this one has static storage like the engine's own.
    static ProfilerMarker marker(kProfilerCategoryLoading, "Test.Marker", kProfilerMarkerFlagNone);
    EXPECT_EQ(GetProfilerMarkerListHead(), &marker);
    EXPECT_EQ(marker.m_Next, previousHead);
    EXPECT_EQ(marker.m_ID, -1);
    EXPECT_EQ(marker.m_Category, kProfilerCategoryLoading);
    EXPECT_EQ(marker.m_Flags, 0);
    EXPECT_EQ(marker.m_Reserved0, nullptr);
    EXPECT_EQ(marker.m_Reserved1, nullptr);
}

TEST(ProfilerMarker, EngineMarkersAreLinkedAtLoad)
{
    struct Expected
    {
        const char* name;
        uint16_t category;
    };
    const Expected kMarkers[] = {
        {"FrameTime", kProfilerCategoryInternal},
        {"Profiler.CollectGlobalStats", kProfilerCategoryOverhead},
        {"Profiler.CollectAudioStats", kProfilerCategoryOverhead},
        {"CollectGPUSamples", kProfilerCategoryOverhead},
    };
    for (const Expected& expected : kMarkers)
    {
        SCOPED_TRACE(expected.name);
        const ProfilerMarker* marker = FindMarker(expected.name);
        // A fatal check, because the lines after it dereference the marker.
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->m_Category, expected.category);
        EXPECT_EQ(marker->m_Flags, kProfilerMarkerFlagEngine);
        EXPECT_EQ(marker->m_ID, -1);
    }
}
