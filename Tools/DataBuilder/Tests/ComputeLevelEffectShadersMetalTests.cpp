// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compute-level effect shader the builder ships (the camera motion blur's filter type 3) as its Metal programs,
// drawn through our Metal-shaped layer on lavapipe: the same tiles as the OpenGL ES test of the same pass
// (ComputeLevelEffectShadersGLESTests).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/MetalPrograms.h"

namespace
{
// Writes `values` floats into the constant member `name` of `pair`'s buffer; false when the pair has no such member.
bool SetMetalConstant(const MetalProgramPair& pair, std::vector<uint8_t>& buffer, const char* name, const float* values,
                      size_t count)
{
    for (const MetalProgramConstant& constant : pair.constants)
        if (constant.name == name)
        {
            std::memcpy(buffer.data() + constant.offset, values, count * sizeof(float));
            return true;
        }
    return false;
}

TEST(ComputeLevelEffectShadersMetal, TheMotionTilePassTakesTheLargestVelocityOfEachTile)
{
    const std::string pass = GetEffectShaderPassSources(kCameraMotionBlurComputeLevelShaderName).at(0);
    MetalProgramPair pair;
    std::string error;
    ASSERT_TRUE(WriteMetalPrograms(pass, pair, error)) << error;
    ASSERT_TRUE(CheckMetalPrograms(pair, error)) << error;
    ASSERT_EQ(pair.vertex.inputChannels, (std::vector<uint32_t>{0, 4}));
    const MetalProgramTexture* mainTexture = nullptr;
    for (const MetalProgramTexture& texture : pair.fragment.textures)
        if (texture.name == "_MainTex")
            mainTexture = &texture;
    ASSERT_NE(mainTexture, nullptr);

    metal::Ref<metal::Device> device = metal::Device::CreateSystemDefaultDevice();
    ASSERT_TRUE(device);
    metal::Ref<metal::Library> vertexLibrary =
        metal::NewLibraryWithSource(*device, pair.vertex.source, metal::CompileOptions(), &error);
    ASSERT_TRUE(vertexLibrary) << error;
    metal::Ref<metal::Library> fragmentLibrary =
        metal::NewLibraryWithSource(*device, pair.fragment.source, metal::CompileOptions(), &error);
    ASSERT_TRUE(fragmentLibrary) << error;
    metal::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = vertexLibrary->NewFunctionWithName(kMetalVertexEntryName);
    descriptor.fragmentFunction = fragmentLibrary->NewFunctionWithName(kMetalFragmentEntryName);
    // Buffer 0 of each stage is the constant buffer; the vertices come from buffer 1.
    descriptor.hasVertexDescriptor = true;
    descriptor.vertexDescriptor.attributes[0] = {metal::VertexFormat::Float4, 0, 1};
    descriptor.vertexDescriptor.attributes[4] = {metal::VertexFormat::Float2, 16, 1};
    descriptor.vertexDescriptor.layouts[1].stride = 24;
    descriptor.colorAttachments[0].pixelFormat = metal::PixelFormat::RGBA32Float;
    metal::Ref<metal::RenderPipelineState> pipeline = metal::NewRenderPipelineState(*device, descriptor, &error);
    ASSERT_TRUE(pipeline) << error;

    // An 8 x 4 velocity image, zero but for (1, 0) at texel (1, 1) and (3, -4) at texel (5, 2).
    std::vector<float> velocities(8 * 4 * 4, 0.0f);
    velocities[(1 * 8 + 1) * 4] = 1.0f;
    velocities[(2 * 8 + 5) * 4] = 3.0f;
    velocities[(2 * 8 + 5) * 4 + 1] = -4.0f;
    metal::TextureDescriptor textureDescriptor;
    textureDescriptor.format = metal::PixelFormat::RGBA32Float;
    textureDescriptor.width = 8;
    textureDescriptor.height = 4;
    metal::Ref<metal::Texture> velocity = device->NewTexture(textureDescriptor);
    velocity->ReplaceRegion({0, 0, 8, 4}, 0, 0, velocities.data(), 8 * 16);
    textureDescriptor.width = 2;
    textureDescriptor.height = 1;
    metal::Ref<metal::Texture> tiles = device->NewTexture(textureDescriptor);
    metal::Ref<metal::SamplerState> sampler = device->NewSamplerState(metal::SamplerDescriptor());

    std::vector<uint8_t> constants(pair.constantBufferSize, 0);
    const float tile = 4.0f;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(SetMetalConstant(pair, constants, KorvaEngine::ImageEffects::ShaderProperties::kMaxRadiusOrTile, &tile, 1));
    for (const char* matrix : {"korva_ObjectToWorld", "korva_MatrixVP"})
        ASSERT_TRUE(SetMetalConstant(pair, constants, matrix, identity, 16)) << matrix;
    metal::Ref<metal::Buffer> constantBuffer =
        device->NewBufferWithBytes(constants.data(), constants.size(), metal::StorageMode::Shared);
    // Two triangles over the target: clip-space positions and their texture coordinates.
    const float quad[] = {-1, -1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 0, 1,  1, 0, 1, 1, 1,
                          -1, -1, 0, 1, 0, 0, 1, 1,  0, 1, 1, 1, -1, 1, 0, 1, 0, 1};
    metal::Ref<metal::Buffer> vertices = device->NewBufferWithBytes(quad, sizeof(quad), metal::StorageMode::Shared);
    metal::Ref<metal::Buffer> readback = device->NewBuffer(2 * 16, metal::StorageMode::Shared);

    metal::Ref<metal::CommandQueue> queue = device->NewCommandQueue();
    metal::Ref<metal::CommandBuffer> commands = queue->MakeCommandBuffer();
    metal::RenderPassDescriptor renderPass;
    renderPass.colorAttachments[0].texture = tiles;
    renderPass.colorAttachments[0].loadAction = metal::LoadAction::Clear;
    metal::Ref<metal::RenderCommandEncoder> render = commands->MakeRenderCommandEncoder(renderPass);
    render->SetRenderPipelineState(pipeline.Get());
    render->SetVertexBuffer(constantBuffer.Get(), 0, 0);
    render->SetFragmentBuffer(constantBuffer.Get(), 0, 0);
    render->SetVertexBuffer(vertices.Get(), 0, 1);
    const int slot = static_cast<int>(mainTexture->slot);
    render->SetFragmentTexture(velocity.Get(), slot);
    render->SetFragmentSamplerState(sampler.Get(), slot);
    render->DrawPrimitives(metal::PrimitiveType::Triangle, 0, 6, 1);
    render->EndEncoding();
    metal::Ref<metal::BlitCommandEncoder> blit = commands->MakeBlitCommandEncoder();
    blit->CopyFromTexture(tiles.Get(), 0, 0, readback.Get(), 0, 2 * 16);
    blit->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();

    float result[8];
    std::memcpy(result, readback->Contents(), sizeof(result));
    EXPECT_EQ(result[0], 1.0f);
    EXPECT_EQ(result[1], 0.0f);
    EXPECT_EQ(result[4], 3.0f);
    EXPECT_EQ(result[5], -4.0f);
}
} // namespace
