// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture copies of the Metal device: blit-encoder copies between textures of one texel size, and the internal
// texture blit, a full-target triangle sampling one level of the source, for copies into a renderable texture of
// another format.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kTextureBlitSource[] = R"(
#pragma korva_function vertex korvaTextureBlitVertex
layout(location = 0) out vec2 uv;
void main()
{
    vec2 position = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
    // Normalised y points up and texture rows run from the top.
    uv = vec2(position.x + 1.0, 1.0 - position.y) * 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
#pragma korva_function fragment korvaTextureBlitFragment
layout(set = 1, binding = 0, scalar) readonly buffer BlitLevel { float level; };
layout(set = 4, binding = 0) uniform texture2D source;
layout(set = 4, binding = 32) uniform sampler sourceSampler;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 result;
void main() { result = textureLod(sampler2D(source, sourceSampler), uv, level); }
)";

// The internal texture blit: its library, sampler and one pipeline per destination pixel format, made on first use
// and kept for the process (as the platform's blitter is).
struct MetalTextureBlitter
{
    metal::Ref<metal::Library> library;
    metal::Ref<metal::SamplerState> sampler;
    std::map<metal::PixelFormat, metal::Ref<metal::RenderPipelineState>> pipelines;
};

MetalTextureBlitter* GetMetalTextureBlitter(metal::Device& device)
{
    static MetalTextureBlitter* s_Blitter = nullptr;
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   [&device]
                   {
                       std::string error;
                       s_Blitter = new MetalTextureBlitter();
                       s_Blitter->library =
                           metal::NewLibraryWithSource(device, kTextureBlitSource, metal::CompileOptions(), &error);
                       if (!s_Blitter->library)
                           KORVA_ERROR("Metal: the internal texture blit did not compile: %s", error.c_str());
                       metal::SamplerDescriptor descriptor;
                       descriptor.mipFilter = metal::SamplerMipFilter::Nearest;
                       descriptor.label = "Internal texture blit";
                       s_Blitter->sampler = device.NewSamplerState(descriptor);
                   });
    return s_Blitter;
}

metal::RenderPipelineState* MetalTextureBlitPipeline(metal::Device& device, MetalTextureBlitter& blitter,
                                                     metal::PixelFormat format)
{
    metal::Ref<metal::RenderPipelineState>& pipeline = blitter.pipelines[format];
    if (!pipeline && blitter.library)
    {
        metal::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = blitter.library->NewFunctionWithName("korvaTextureBlitVertex");
        descriptor.fragmentFunction = blitter.library->NewFunctionWithName("korvaTextureBlitFragment");
        descriptor.colorAttachments[0].pixelFormat = format;
        descriptor.label = "Internal texture blit";
        std::string error;
        pipeline = metal::NewRenderPipelineState(device, descriptor, &error);
        if (!pipeline)
            KORVA_ERROR("Metal: the internal texture blit has no pipeline for pixel format %d: %s", static_cast<int>(format),
                        error.c_str());
    }
    return pipeline.Get();
}

bool MetalIsRenderable(metal::PixelFormat format)
{
    return format != metal::PixelFormat::Invalid;
}

uint32_t MetalLevelSize(uint32_t size, int level)
{
    return std::max(size >> std::min(level, 31), 1u);
}
} // namespace

void GfxDeviceMetalBase::CopyTextureCore(const MetalTextureCopy& copy)
{
    EndRenderEncoder();
    metal::Texture* source = copy.source;
    metal::Texture* destination = copy.destination;
    if (source == nullptr || destination == nullptr)
        return;
    // The stand-in keeps no texture in a PVRTC pixel format (such textures are decoded on upload), so the
    // platform's whole-texture rule for them never applies here.
    const metal::TextureDescriptor& from = source->Descriptor();
    const metal::TextureDescriptor& to = destination->Descriptor();
    EnsureCommandBuffer();
    if (!m_Context.commandBuffer)
        return;
    if (!copy.direct)
    {
        MetalTextureBlitter* blitter = GetMetalTextureBlitter(m_Device);
        metal::RenderPipelineState* pipeline = MetalTextureBlitPipeline(m_Device, *blitter, to.format);
        if (pipeline == nullptr)
            return;
        for (int slice = 0; slice < copy.sliceCount; ++slice)
            for (int level = 0; level < copy.levelCount; ++level)
            {
                const uint32_t destinationLevel = static_cast<uint32_t>(copy.destinationLevel + level);
                if (destinationLevel >= to.mipmapLevelCount ||
                    static_cast<uint32_t>(copy.sourceLevel + level) >= from.mipmapLevelCount)
                    break;
                metal::RenderPassDescriptor pass;
                pass.colorAttachments[0].texture = metal::Ref<metal::Texture>::Share(destination);
                pass.colorAttachments[0].slice = static_cast<uint32_t>(copy.destinationElement + slice);
                pass.colorAttachments[0].level = destinationLevel;
                pass.colorAttachments[0].loadAction = metal::LoadAction::DontCare;
                metal::Ref<metal::RenderCommandEncoder> encoder = m_Context.commandBuffer->MakeRenderCommandEncoder(pass);
                if (!encoder)
                    return;
                const float sourceLevel = static_cast<float>(copy.sourceLevel + level);
                metal::Ref<metal::Buffer> levelBuffer =
                    m_Device.NewBufferWithBytes(&sourceLevel, sizeof(sourceLevel), metal::StorageMode::Shared);
                encoder->SetRenderPipelineState(pipeline);
                encoder->SetFragmentBuffer(levelBuffer.Get(), 0, 0);
                encoder->SetFragmentTexture(source, 0);
                encoder->SetFragmentSamplerState(blitter->sampler.Get(), 0);
                encoder->DrawPrimitives(metal::PrimitiveType::Triangle, 0, 3, 1);
                encoder->EndEncoding();
            }
        return;
    }
    int levels = copy.levelCount;
    if (copy.sourceLevel + levels >= static_cast<int>(from.mipmapLevelCount))
        levels = static_cast<int>(from.mipmapLevelCount) - copy.sourceLevel;
    if (copy.destinationLevel + levels >= static_cast<int>(to.mipmapLevelCount))
        levels = static_cast<int>(to.mipmapLevelCount) - copy.destinationLevel;
    metal::Ref<metal::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    for (int slice = 0; slice < copy.sliceCount; ++slice)
        for (int level = 0; level < levels; ++level)
        {
            const metal::Region region{copy.sourceX >> level, copy.sourceY >> level,
                                       std::max(copy.width >> level, copy.blockWidth),
                                       std::max(copy.height >> level, copy.blockWidth)};
            blit->CopyTextureToTexture(
                source, static_cast<uint32_t>(copy.sourceElement + slice), static_cast<uint32_t>(copy.sourceLevel + level),
                region, destination, static_cast<uint32_t>(copy.destinationElement + slice),
                static_cast<uint32_t>(copy.destinationLevel + level), copy.destinationX >> level, copy.destinationY >> level);
        }
    blit->EndEncoding();
    m_LastCopyLevels = levels;
}

GfxDeviceMetalBase::MetalTextureCopy GfxDeviceMetalBase::MakeTextureCopy(TextureID sourceID, TextureID destinationID, bool region)
{
    MetalTextureCopy copy;
    const MetalTextureEntry* source = m_Textures.Find(sourceID);
    const MetalTextureEntry* destination = m_Textures.Find(destinationID);
    if (source == nullptr || destination == nullptr)
        return copy;
    copy.source = source->resolvedTexture ? source->resolvedTexture.Get() : source->texture.Get();
    copy.destination = destination->texture.Get();
    if (copy.source == nullptr || copy.destination == nullptr)
    {
        copy.source = copy.destination = nullptr;
        return copy;
    }
    const metal::TextureDescriptor& from = copy.source->Descriptor();
    const metal::TextureDescriptor& to = copy.destination->Descriptor();
    copy.sliceCount = static_cast<int>(from.SliceCount());
    copy.levelCount = static_cast<int>(std::min(from.mipmapLevelCount, to.mipmapLevelCount));
    copy.direct = from.format == to.format || !MetalIsRenderable(to.format) || region;
    return copy;
}

void GfxDeviceMetalBase::CopyTexture(TextureID source, TextureID destination)
{
    MetalTextureCopy copy = MakeTextureCopy(source, destination, false);
    if (copy.source != nullptr)
    {
        copy.width = copy.source->Descriptor().width;
        copy.height = copy.source->Descriptor().height;
    }
    CopyTextureCore(copy);
}

void GfxDeviceMetalBase::CopyTextureElement(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination,
                                            int dstElement, int dstMip, int dstMipCount)
{
    (void)srcMipCount;
    (void)dstMipCount;
    MetalTextureCopy copy = MakeTextureCopy(source, destination, false);
    copy.sourceElement = srcElement;
    copy.sourceLevel = srcMip;
    copy.destinationElement = dstElement;
    copy.destinationLevel = dstMip;
    copy.sliceCount = 1;
    copy.levelCount = 1;
    if (copy.source != nullptr)
    {
        copy.width = std::max(MetalLevelSize(copy.source->Descriptor().width, srcMip), copy.blockWidth);
        copy.height = std::max(MetalLevelSize(copy.source->Descriptor().height, srcMip), copy.blockWidth);
    }
    CopyTextureCore(copy);
}

void GfxDeviceMetalBase::CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY,
                                           int width, int height, TextureID destination, int dstElement, int dstMip,
                                           int dstMipCount, int dstX, int dstY)
{
    (void)srcMipCount;
    (void)dstMipCount;
    if (width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0)
        return;
    MetalTextureCopy copy = MakeTextureCopy(source, destination, true);
    copy.sourceElement = srcElement;
    copy.sourceLevel = srcMip;
    copy.destinationElement = dstElement;
    copy.destinationLevel = dstMip;
    copy.sliceCount = 1;
    copy.levelCount = 1;
    copy.sourceX = static_cast<uint32_t>(srcX);
    copy.sourceY = static_cast<uint32_t>(srcY);
    copy.destinationX = static_cast<uint32_t>(dstX);
    copy.destinationY = static_cast<uint32_t>(dstY);
    copy.width = static_cast<uint32_t>(width);
    copy.height = static_cast<uint32_t>(height);
    CopyTextureCore(copy);
}
