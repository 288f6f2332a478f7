// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The final blit of the Metal device: a textured quad that copies one level of a texture into a level and slice of
// another, optionally fitted into the target with the source's aspect ratio (the rest cleared to opaque black). Its
// program is the device's own source text, compiled on first use; one pipeline per target pixel format is kept in
// the record. Owner thread of the device.
#pragma once

#include <cstdint>

#include "Platform/Metal/MetalRenderPipeline.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceMetalBase;

/// One user's blit resources (the display code has one, texture copies another), built on first use; the pipeline
/// is rebuilt only when the target's pixel format changes.
struct MetalFinalBlit
{
    metal::Ref<metal::Function> vertexFunction;
    metal::Ref<metal::Function> fragmentFunction;
    metal::Ref<metal::Buffer> vertexBuffer; // four (x, y, u, v) corners
    metal::Ref<metal::Buffer> indexBuffer;  // six 16-bit indices
    metal::VertexDescriptor vertexDescriptor;
    metal::Ref<metal::RenderPipelineState> pipeline;
    metal::Ref<metal::Texture> target;
    // The layer has no constant samplers in shading source: the program's clamped linear sampler is bound with
    // the source.
    metal::Ref<metal::SamplerState> sampler;
    bool initialised = false;
};

/// Makes `target` the record's target (retained), building the functions, geometry and, for a new pixel format,
/// the pipeline ("Final Blit"). Whether the vertex function exists.
bool PrepareFinalBlit(MetalFinalBlit& record, metal::Device& device, metal::Texture* target);
/// Blits level 0 of the texture of `source` (its resolved texture when it has one) into the record's target; an
/// unknown ID draws nothing.
void BlitTextureId(MetalFinalBlit& record, GfxDeviceMetalBase& device, TextureID source, bool fit);
/// Ends the device's render encoder and draws `sourceLevel` of `source` into `targetLevel` and `targetSlice` of the
/// record's target in a pass of its own. Another slice, or a slice of a cube or array, is read through a
/// two-dimensional view of it; without texture views a level or slice other than the first is skipped with a
/// message.
void BlitTexture(MetalFinalBlit& record, GfxDeviceMetalBase& device, metal::Texture* source, int sourceSlice, int sourceLevel,
                 int targetSlice, int targetLevel, bool fit);
/// The rectangle a fitted blit of a `sourceWidth` x `sourceHeight` source draws into a target of the given size:
/// the source's aspect ratio, as large as fits, centred; empty at (0, 0) for an empty source.
RectInt MetalFinalBlitRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
