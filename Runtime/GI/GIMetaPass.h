// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GI meta pass: the renderer entries the albedo and emission re-renders are given, the request flags, the meta
// pass of a material, the list of {material, sub-mesh} pairs a renderer draws, the emission filter by a material's
// lightmap flags, and the rendering of those draws into an image laid out by the renderers' lightmap coordinates.
// A renderer is drawn through the render node its type builds (AddRendererRenderNode: the mesh library registers
// the mesh renderer's), so this library draws meshes without linking the mesh library. Main thread (they read
// objects by instance ID and drive the graphics device).
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class Light;
class Material;
class Renderer;
struct GITexelMap;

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

/// What RenderMetaPassToImage renders.
enum GIMetaImageKind : int
{
    kGIMetaImageAlbedo = 0,   // 8-bit colour, sRGB write, cleared to (0, 0, 0, 0)
    kGIMetaImageEmission = 1, // half floats, linear, cleared to (0, 0, 0, 1)
};

/// An image of the meta pass: width x height texels, 4 bytes each (albedo: R, G, B, A after the reorder, A, R, G, B
/// before it) or 8 (emission: R, G, B, A half floats); rows bottom-up as the device reads them back.
struct GIMetaImage
{
    int width = 0;
    int height = 0;
    bool halfFloat = false;
    dynamic_array<uint8_t> pixels;

    /// Sizes the pixels for width x height texels of the kind's format.
    void Init(int imageWidth, int imageHeight, bool halfFloats);
};

/// Renders `entries` with their materials' meta passes into a temporary render texture of the image's size
/// (orthographic 0..1 over the lightmap coordinates, identity view and world matrices saved and restored), twice:
/// filled, then in wireframe so that thin triangles still cover their texels; reads it back into `image` and, with
/// `reorder`, turns its A, R, G, B bytes into R, G, B, A. Begins (and ends) a frame when the device is outside one;
/// leaves the back buffer active. False without a graphics device or a temporary texture.
bool RenderMetaPassToImage(int kind, const MetaRendererEntry* entries, size_t entryCount, uint32_t flags, GIMetaImage& image,
                           bool reorder);

/// Draws each entry's {material, sub-mesh} pairs with the material's meta pass (or the default material's when it
/// has none; a message names the material and object when neither has one), its world matrix and its lightmap
/// scale and offset as "korva_LightmapST" and "korva_DynamicLightmapST"; emission (`kind` 1) draws only materials
/// ShouldDrawMetaEmission accepts. Sets the meta control vectors and output values first and clears the control
/// vectors after. Entries that do not name a loaded renderer of the mesh renderer's kind are skipped.
void DrawMetaPassRenderers(uint32_t flags, const MetaRendererEntry* entries, size_t entryCount, int kind);

/// The albedo of a GI system: width x height in 8-bit colour (or half floats when `flags` asks for emission),
/// copied to `output` (width x height x 4 bytes) or, with `postProcess`, dilated `dilations` times and reduced
/// `reductions` times into it (DilateAndReduceAlbedo, with the texel map's values as the chart map when the map has
/// the image's size; a map of another size is not used).
/// Fails with "Error: Global Illumination requires a graphics device to render albedo." without a device or on
/// the null device.
bool RenderAlbedoForGI(int width, int height, const MetaRendererEntry* entries, size_t entryCount, uint8_t* output,
                       int reductions, int dilations, uint32_t flags, bool postProcess, const GITexelMap* texelMap);
/// The emission of a GI system in half floats, as RenderAlbedoForGI (8 bytes per texel, DilateAndReduceEmission);
/// no device check of its own beyond the render's.
bool RenderEmissionForGI(int width, int height, const MetaRendererEntry* entries, size_t entryCount, uint16_t* output,
                         int reductions, int dilations, uint32_t flags, bool postProcess, const GITexelMap* texelMap);
