// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pieces of the GI meta pass that decide what is drawn: the renderer entries the albedo and emission
// re-renders are given, the request flags, the meta pass of a material, the list of {material, sub-mesh} pairs a
// renderer draws and the emission filter by a material's lightmap flags. Main thread (they read objects by
// instance ID).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Light;
class Material;
class Renderer;

/// One renderer of a GI system: its realtime lightmap scale and offset and a secondary one ((1, 1, 0, 0) for
/// ordinary renderers).
struct MetaRendererEntry
{
    InstanceID instanceID = kInstanceIDNone;
    Vector4f lightmapST = {1, 1, 0, 0};
    Vector4f secondaryST = {1, 1, 0, 0};
};

/// What a meta pass request renders.
enum GIMetaRequestFlags : uint32_t
{
    kGIMetaAlbedo = 1u << 0,
    kGIMetaRealtimeEmission = 1u << 1,
    kGIMetaBakedEmission = 1u << 2,
    kGIMetaStaticLightmapUVs = 1u << 3, // the static lightmap coordinates instead of the realtime ones
};

/// One draw of a renderer in the meta pass; the material may be null (an empty slot).
struct MetaDrawItem
{
    Material* material = nullptr;
    int subMesh = 0;
};

/// The highest-numbered pass of the material's shader's active subshader whose light mode is "META"; -1 without
/// a material, a shader or such a pass.
int FindMetaPass(const Material* material);

/// Appends one pair per material slot of `renderer`: the slot's material (loaded if needed) and its sub-mesh, the
/// renderer's first static-batch sub-mesh plus the slot index, where the index becomes count - 1 when the
/// renderer's static-batch sub-mesh count is non-zero and not above it (extra slots draw the last sub-mesh again).
void CollectMetaDrawList(const Renderer& renderer, dynamic_array<MetaDrawItem>& out);

/// Whether an emission request with `flags` draws a material of `lightmapFlags`: realtime emission for realtime
/// emissive materials (flags & 5 == 1), baked emission for baked emissive ones (flags & 6 == 2). Materials marked
/// black (bit 2) are never drawn.
bool ShouldDrawMetaEmission(uint32_t requestFlags, uint32_t lightmapFlags);

/// The object of `id` when it is already loaded and exactly a MeshRenderer (resp. a Light); null otherwise.
Renderer* FindMeshRendererByInstanceID(InstanceID id);
Light* FindLightByInstanceID(InstanceID id);
