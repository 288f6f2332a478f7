// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Profiler/ProfilerCategory.h"

#include <iterator>

namespace
{
// Looks up a profiler category's name and colour in a table built at compile time. A row's
// position is its category number, so the getters index the table directly and the rows must stay
// in the order of the ProfilerCategory enum. The returned pointers refer to static data, which
// callers must not free.
struct ProfilerCategoryRow
{
    const char* name;
    uint32_t colorValue;   // 0xRRGGBBAA
    uint8_t colorBytes[4]; // R, G, B, A
};

constexpr ProfilerCategoryRow MakeRow(const char* name, uint32_t rgba)
{
    // Shifting takes the bytes from the top down, whatever the machine's byte order: 0x7B9E05FF
    // gives 7B, 9E, 05, FF.
    return {name, rgba, {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)}};
}

constexpr ProfilerCategoryRow kProfilerCategoryRows[] = {
    MakeRow("Render", 0x7B9E05FF),      MakeRow("Scripts", 0x3488A7FF),   MakeRow("Managed Jobs", 0x3488A7FF),
    MakeRow("Tolvar Jobs", 0x3488A7FF), MakeRow("GUI", 0x7A7B1EFF),       MakeRow("Physics", 0xCC7000FF),
    MakeRow("Animation", 0x5AB2BCFF),   MakeRow("AI", 0x7A7B1EFF),        MakeRow("Audio", 0x7A7B1EFF),
    MakeRow("Video", 0x7A7B1EFF),       MakeRow("Particles", 0x7A7B1EFF), MakeRow("Gi", 0x882807FF),
    MakeRow("Network", 0x7A7B1EFF),     MakeRow("Loading", 0x7A7B1EFF),   MakeRow("Other", 0x7A7B1EFF),
    MakeRow("GC", 0x72680CFF),          MakeRow("VSync", 0xC5A206FF),     MakeRow("Overhead", 0x7A7B1EFF),
    MakeRow("PlayerLoop", 0x7A7B1EFF),  MakeRow("Director", 0x7A7B1EFF),  MakeRow("VR", 0x7A7B1EFF),
    MakeRow("NativeMem", 0xB2194CFF),   MakeRow("Internal", 0x646464BF),  MakeRow("FileIO", 0x7A7B1EFF),
    MakeRow("UI Layout", 0x614985FF),   MakeRow("UI Render", 0x614985FF), MakeRow("Build Interface", 0x4EC9B0FF),
};
// Stops the build on a missing or extra row, but cannot notice two swapped rows.
static_assert(std::size(kProfilerCategoryRows) == kProfilerCategoryCount);
} // namespace

const char* GetProfilerCategoryName(uint16_t category)
{
    return kProfilerCategoryRows[category].name;
}

uint32_t GetProfilerCategoryColorValue(uint16_t category)
{
    return kProfilerCategoryRows[category].colorValue;
}

const uint8_t* GetProfilerCategoryColor(uint16_t category)
{
    return kProfilerCategoryRows[category].colorBytes;
}
