// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"

#include <algorithm>
#include <string>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Corners (x, y) with texture coordinates (u, v) in; the level stands in for the platform's one-level view of the
// source, so that other levels need no view object (other slices are read through a view of the slice).
const char kFinalBlitSource[] = R"(#pragma korva_function vertex vprog
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec2 uv;
void main()
{
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
    uv = in_POSITION0.zw;
}
#pragma korva_function fragment fshader
layout(set = 1, binding = 0, scalar) readonly buffer BlitSourceLevel { float level; };
layout(set = 4, binding = 0) uniform texture2D source;
layout(set = 4, binding = 32) uniform sampler blit_tex_sampler;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 result;
void main() { result = textureLod(sampler2D(source, blit_tex_sampler), uv, level); }
)";

// Top left, bottom left, bottom right, top right: texture row 0 lands at the top of the target.
const float kFinalBlitVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// Two triangles share the diagonal from top left to bottom right: corners 0, 1, 2 and corners 2,
// 3, 0.
const uint16_t kFinalBlitIndices[6] = {0, 1, 2, 2, 3, 0};

// Builds what does not depend on the target: both functions, the geometry, the vertex layout and
// the sampler. The pipeline needs the target's pixel format and is left to PrepareFinalBlit.
void InitialiseFinalBlit(MetalFinalBlit& record, metal::Device& device)
{
    // Set before compiling, so a failed compile is reported once and not tried again at each blit.
    // The function references then stay empty, which PrepareFinalBlit reports as false.
    record.initialised = true;
    std::string error;
    metal::Ref<metal::Library> library = metal::NewLibraryWithSource(device, kFinalBlitSource, metal::CompileOptions(), &error);
    if (!library)
    {
        KORVA_ERROR("Metal: the final blit did not compile: %s", error.c_str());
        return;
    }
    record.vertexFunction = library->NewFunctionWithName("vprog");
    record.fragmentFunction = library->NewFunctionWithName("fshader");
    record.vertexBuffer = device.NewBufferWithBytes(kFinalBlitVertices, sizeof(kFinalBlitVertices), metal::StorageMode::Shared);
    record.indexBuffer = device.NewBufferWithBytes(kFinalBlitIndices, sizeof(kFinalBlitIndices), metal::StorageMode::Shared);
    // One four-float attribute at offset 0 of buffer 0 carries position and texture coordinate
    // together, hence the stride of 4 * 4 = 16 bytes.
    record.vertexDescriptor.attributes[0] = {metal::VertexFormat::Float4, 0, 0};
    record.vertexDescriptor.layouts[0] = {16, metal::VertexStepFunction::PerVertex, 1};
    metal::SamplerDescriptor sampler;
    sampler.minFilter = sampler.magFilter = metal::SamplerMinMagFilter::Linear;
    sampler.mipFilter = metal::SamplerMipFilter::Nearest; // the level comes from the program
    sampler.label = "blit_tex_sampler";
    record.sampler = device.NewSamplerState(sampler);
}
} // namespace

// Call this before BlitTexture, which takes its target and pipeline from the record. The result
// speaks of the vertex function alone; a pipeline that could not be built shows as an empty
// `pipeline`, and BlitTexture then draws nothing.
bool PrepareFinalBlit(MetalFinalBlit& record, metal::Device& device, metal::Texture* target)
{
    if (!record.initialised)
        InitialiseFinalBlit(record, device);
    // Must be worked out before the next statement replaces record.target, since it compares the
    // old target's format with the new one. An empty pipeline counts as a mismatch, so a failed
    // build is tried again at the next call.
    const bool sameFormat = record.target && target != nullptr && record.pipeline &&
                            record.target->Descriptor().format == target->Descriptor().format;
    record.target = metal::Ref<metal::Texture>::Share(target);
    // A null target keeps the pipeline but empties record.target, so BlitTexture returns early.
    // The next real target then builds a pipeline anew, even for the same format, because there is
    // no old target to compare with.
    if (sameFormat || target == nullptr)
        return static_cast<bool>(record.vertexFunction);
    metal::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = record.vertexFunction;
    descriptor.fragmentFunction = record.fragmentFunction;
    descriptor.hasVertexDescriptor = true;
    descriptor.vertexDescriptor = record.vertexDescriptor;
    // Metal requires the pipeline's attachment format to match the texture of the pass, which is
    // why a new format needs a new pipeline.
    descriptor.colorAttachments[0].pixelFormat = target->Descriptor().format;
    descriptor.label = "Final Blit";
    std::string error;
    record.pipeline = metal::NewRenderPipelineState(device, descriptor, &error);
    if (!record.pipeline)
        PrintConsole("Metal: Error creating pipeline state: %s\n%s\n", error.c_str(), "");
    return static_cast<bool>(record.vertexFunction);
}

// Compares the aspect ratios by cross multiplication, which avoids fractions, then fills the
// target along one axis and scales the other. A 1920x1080 source in a 1024x768 target compares
// 1474560 with 1105920, so the width is 1024, the height 1105920 / 1920 = 576 and y is 96.
RectInt MetalFinalBlitRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return RectInt{};
    RectInt rect;
    // Widened to 64 bits before multiplying: 65536 * 65536 would not fit in an int.
    const int64_t sourceByTarget = static_cast<int64_t>(sourceWidth) * targetHeight;
    const int64_t targetBySource = static_cast<int64_t>(sourceHeight) * targetWidth;
    if (sourceByTarget >= targetBySource)
    {
        rect.width = targetWidth;
        rect.height = static_cast<int>(targetBySource / sourceWidth);
    }
    else
    {
        // The source is narrower than the target, so bars fall left and right: 800x600 in
        // 1920x1080 gives a width of 864000 / 600 = 1440 and x = 240.
        rect.width = static_cast<int>(sourceByTarget / sourceHeight);
        rect.height = targetHeight;
    }
    // With an odd remainder the halves are unequal: 101 spare pixels put 50 on the left and 51 on
    // the right.
    rect.x = (targetWidth - rect.width) / 2;
    rect.y = (targetHeight - rect.height) / 2;
    return rect;
}

void BlitTextureId(MetalFinalBlit& record, GfxDeviceMetalBase& device, TextureID source, bool fit)
{
    const MetalTextureEntry* entry = device.GetTextures().Find(source);
    if (entry == nullptr)
        return;
    metal::Texture* texture = entry->resolvedTexture ? entry->resolvedTexture.Get() : entry->texture.Get();
    if (texture != nullptr)
        BlitTexture(record, device, texture, 0, 0, 0, 0, fit);
}

// Picks a readable form of the source, closes the encoder in progress, then records a pass of its
// own with one quad. Bindings go straight to the encoder and not through the device's state
// setters.
void BlitTexture(MetalFinalBlit& record, GfxDeviceMetalBase& device, metal::Texture* source, int sourceSlice, int sourceLevel,
                 int targetSlice, int targetLevel, bool fit)
{
    if (source == nullptr || !record.target)
        return;
    // This stays the descriptor of the original texture even when `source` is pointed at a view
    // further down; the fitted size is computed from it.
    const metal::TextureDescriptor& from = source->Descriptor();
    // Another slice, or a texture of another type, is read through a two-dimensional view of the slice.
    metal::Ref<metal::Texture> sliceView;
    if (sourceSlice != 0 || sourceLevel != 0 || from.textureType != metal::TextureType::Type2D)
    {
        if (!GetGraphicsCaps().hasTextureViews)
        {
            PrintConsole("Metal: device doesn't support creating texture view with specific slice and level, skipping blit\n");
            return;
        }
        KORVA_FAIL_COND(sourceLevel < 0 || static_cast<uint32_t>(sourceLevel) >= from.mipmapLevelCount,
                        "Metal: the final blit's source has no level %d (%u levels)", sourceLevel, from.mipmapLevelCount);
        if (sourceSlice != 0 || from.textureType != metal::TextureType::Type2D)
        {
            KORVA_FAIL_COND(sourceSlice < 0, "Metal: the final blit's source has no slice %d", sourceSlice);
            // The view spans all mip levels of the one slice, so sourceLevel means the same level
            // in the view as in the original.
            sliceView = source->NewTextureView(from.format, metal::TextureType::Type2D, {0, from.mipmapLevelCount},
                                               {static_cast<uint32_t>(sourceSlice), 1});
            if (!sliceView)
                return; // the layer logged why the slice has no view
            // `sliceView` holds the reference until the function returns, which keeps this raw
            // pointer valid through the draw.
            source = sliceView.Get();
        }
    }
    // A Metal command buffer has one open encoder at a time, so the current one must end before a
    // new pass begins. It ends even if the missing pipeline stops the blit just below.
    device.EndRenderEncoder();
    if (!record.pipeline)
        return;
    const metal::TextureDescriptor& to = record.target->Descriptor();
    // Each level halves the size but never goes below one texel: a width of 1280 is 160 at level
    // 3, and a width of 4 is 1 there instead of 0.
    const int targetWidth = static_cast<int>(std::max(to.width >> targetLevel, 1u));
    const int targetHeight = static_cast<int>(std::max(to.height >> targetLevel, 1u));
    RectInt rect{0, 0, targetWidth, targetHeight};
    metal::RenderPassDescriptor pass;
    metal::RenderPassColorAttachment& colour = pass.colorAttachments[0];
    colour.texture = record.target;
    colour.slice = static_cast<uint32_t>(targetSlice);
    colour.level = static_cast<uint32_t>(targetLevel);
    // The old contents need no loading when the quad covers the whole target.
    colour.loadAction = metal::LoadAction::DontCare;
    colour.clearColor = {0.0, 0.0, 0.0, 1.0};
    colour.storeAction = metal::StoreAction::Store;
    if (fit)
    {
        rect = MetalFinalBlitRect(static_cast<int>(std::max(from.width >> sourceLevel, 1u)),
                                  static_cast<int>(std::max(from.height >> sourceLevel, 1u)), targetWidth, targetHeight);
        // Bars remain when the fitted rectangle is smaller than the target. The load action clears
        // the whole attachment, not just the viewport, so the bars come out opaque black.
        const bool partial = rect.width != targetWidth || rect.height != targetHeight;
        colour.loadAction = partial ? metal::LoadAction::Clear : metal::LoadAction::DontCare;
    }
    device.BeginRenderEncoder(pass, false);
    // The encoder is new and gets its bindings directly below, so state the device remembers as
    // set no longer describes it.
    device.InvalidateState();
    metal::RenderCommandEncoder* encoder = device.GetRenderContext().renderEncoder.Get();
    if (encoder == nullptr)
        return;
    // The quad always spans clip space, so the viewport alone does the fitting. Without this call
    // a new encoder's viewport covers the whole attachment.
    if (fit && (rect.width != targetWidth || rect.height != targetHeight))
        encoder->SetViewport({static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.width),
                              static_cast<double>(rect.height), 0.0, 1.0});
    const float level = static_cast<float>(sourceLevel);
    // Made anew for each blit, so an earlier blit that the GPU has not run yet keeps its own level
    // value.
    metal::Ref<metal::Buffer> levelBuffer =
        device.GetMTLDevice().NewBufferWithBytes(&level, sizeof(level), metal::StorageMode::Shared);
    encoder->SetRenderPipelineState(record.pipeline.Get());
    encoder->SetCullMode(metal::CullMode::None);
    encoder->SetVertexBuffer(record.vertexBuffer.Get(), 0, 0);
    encoder->SetFragmentBuffer(levelBuffer.Get(), 0, 0);
    encoder->SetFragmentTexture(source, 0);
    encoder->SetFragmentSamplerState(record.sampler.Get(), 0);
    encoder->DrawIndexedPrimitives(metal::PrimitiveType::Triangle, 6, metal::IndexType::UInt16, record.indexBuffer.Get(), 0, 1,
                                   0);
    // Closing the pass also ends the blit's pipeline, viewport and bindings, as encoder state does
    // not carry over to the next encoder.
    device.EndRenderEncoder();
}
