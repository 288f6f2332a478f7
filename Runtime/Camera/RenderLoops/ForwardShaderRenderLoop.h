// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The forward path: for each draw record the subshader to use and the passes to draw (ForwardPassEntry), sorted
// so that objects with equal state follow one another, then drawn by ForwardShaderRenderLoopJob through the
// device's async command execution (in order on the calling thread). Each visible node gets its light set from the
// camera's active lights: the base pass draws with the main light, the vertex lights and the ambient SH, and the
// "FORWARDADD" passes draw once per pixel light, added onto the base. Receivers of the main light's shadow draw
// their base pass with "SHADOWS_DEPTH" and its shadow map; light probes and reflection probes do not exist yet. List building and
// drawing run on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Camera/Lighting/ForwardLighting.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobFence.h"

class SharedLightData;
class SharedLightmapSettingsData;
class SharedMaterialData;
class Texture;
struct ShaderGlobalContext;
namespace Glimstack
{
class Pass;
}

// ForwardPassEntry flag bits.
enum ForwardPassEntryFlags : uint32_t
{
    kForwardPassIndexMask = 0xFF,
    kForwardPassLightModeShift = 8,
    kForwardPassFirst = 1u << 24,
    kForwardPassMultiPass = 1u << 25,
    kForwardPassGrab = 1u << 26,
};

struct ForwardPassEntry
{
    Glimstack::Pass* pass;
    uint32_t objectIndex;
    uint32_t flags;

    int GetPassIndex() const { return static_cast<int>(flags & kForwardPassIndexMask); }
    int GetLightMode() const { return static_cast<int>((flags >> kForwardPassLightModeShift) & 0xFF); }
};

// A pass entry with every value the opaque order compares, packed so that the sort reads one record instead of the
// entry's object, node and shader (at tens of thousands of nodes those reads miss the cache on every comparison).
struct ForwardOpaqueSortRecord
{
    uint64_t head;  // sorting key, queue, first pass, distance byte, static batch: compared as one number
    uint64_t state; // static: material key, mesh; else lightmaps, shader
    uint64_t pass;  // static: first submesh; else material key, pass index
    uint32_t invertedInstancingKey;
    float sortDistance;
    uint16_t sortPriority;
    ForwardPassEntry entry;
};

// renderFlags bits of the loop.
enum ForwardLoopRenderFlags : uint8_t
{
    kForwardShadowsRendered = 1 << 0,
    kForwardDynamicBatching = 1 << 1,
    kForwardInstancingAllowed = 1 << 2,
    kForwardSoftShadows = 1 << 3,
    kForwardSingleJob = 1 << 4,
};

struct ForwardShaderRenderLoop : GfxAsyncCommandArg
{
    explicit ForwardShaderRenderLoop(RenderLoopContext& loopContext);
    ~ForwardShaderRenderLoop() override;

    RenderLoopContext* context; // not counted: every scratch holds a counted reference
    dynamic_array<RenderObjectData> objects;
    dynamic_array<ForwardPassEntry> passes;
    uint8_t renderFlags = 0;
    uint8_t sortOpaque = 1;                             // which order the sort job applies
    uint8_t sortByDistance = 1;                         // opaque order only
    JobFence sortFence;                                 // the drawing jobs wait for the sort
    std::vector<ForwardLightSet> nodeLightSets;         // per visible node: its lights and ambient SH
    std::vector<ForwardOpaqueSortRecord> sortRecords;   // the opaque sort's records of the pass entries
    const SharedLightData* shadowedMainLight = nullptr; // the main light whose base passes sample its shadow map
    bool shadowSplitSpheres = false;       // stable fit: shaders choose the main light's cascade by its split spheres
    bool screenSpaceShadows = false;       // the main light's shadow is its collected screen-space mask
    Texture* defaultSpotTexture = nullptr; // "_LightTexture0" of spot lights without a cookie
    Texture* attenuationTexture = nullptr; // "_LightTexture0" of point lights without a cookie
    const SharedLightmapSettingsData* lightmaps = nullptr; // +1 ref (null without a scene), dropped in the destructor
};

/// Draws `objects` with the forward lighting model; `clearFirst` clears the camera's target before drawing.
void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, CullResults& results,
                          bool opaque, bool noDynamicBatching, bool clearFirst, int cameraTargetFlags);
/// Whether a pass of that light mode is drawn for an object (vertex-lit objects: 0, 1 without lightmap, 2 with;
/// others: 0, 4, and 5 only with additive lights); soft-vegetation passes need the quality switch; the material
/// may disable the pass's light mode.
bool IsForwardPassAllowed(bool softVegetation, int passFlags, int lightMode, bool lightmapped, bool vertexLit,
                          bool hasAdditiveLights, const SharedMaterialData* material, const Glimstack::Pass& pass);
/// Strict orders of the forward pass entries (true: a before b).
bool ForwardOpaqueLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b,
                       bool byDistance);
bool ForwardTransparentLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b);
/// Schedules the sort of the loop's pass entries as a job (run at once without a job system) into `sortFence`.
void ScheduleForwardSort(ForwardShaderRenderLoop& loop, bool opaque, bool byDistance);
/// Cuts the entries into job ranges (at least one) and runs ForwardShaderRenderLoopJob for each through the device,
/// after the sort fence.
void ExecuteForwardJobs(ForwardShaderRenderLoop& loop, bool opaque, const ShaderGlobalContext& globalContext);
