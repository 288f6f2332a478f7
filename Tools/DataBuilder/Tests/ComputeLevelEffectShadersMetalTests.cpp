// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compute-level effect shaders the builder ships (the camera motion blur's filter type 3, the depth of field's
// scatter) as their Metal programs, drawn through our Metal-shaped layer on lavapipe: the same results as the
// OpenGL ES tests of the same passes (ComputeLevelEffectShadersGLESTests).
#include <gtest/gtest.h>

#include <algorithm>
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

// A pass of the scatter shader as a pipeline into one RGBA8 target; the vertex stage reads `vertexInputs` from buffer
// 2 (positions and texture coordinates) or nothing. Vulkan pipelines per primitive class are the layer's affair.
metal::Ref<metal::RenderPipelineState> ScatterPipeline(metal::Device& device, const MetalProgramPair& pair, bool vertexInputs,
                                                       std::string& error)
{
    metal::Ref<metal::Library> vertexLibrary =
        metal::NewLibraryWithSource(device, pair.vertex.source, metal::CompileOptions(), &error);
    metal::Ref<metal::Library> fragmentLibrary =
        metal::NewLibraryWithSource(device, pair.fragment.source, metal::CompileOptions(), &error);
    if (!vertexLibrary || !fragmentLibrary)
        return {};
    metal::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = vertexLibrary->NewFunctionWithName(kMetalVertexEntryName);
    descriptor.fragmentFunction = fragmentLibrary->NewFunctionWithName(kMetalFragmentEntryName);
    descriptor.hasVertexDescriptor = vertexInputs;
    descriptor.vertexDescriptor.attributes[0] = {metal::VertexFormat::Float4, 0, 2};
    descriptor.vertexDescriptor.attributes[4] = {metal::VertexFormat::Float2, 16, 2};
    descriptor.vertexDescriptor.layouts[2].stride = 24;
    descriptor.colorAttachments[0].pixelFormat = metal::PixelFormat::RGBA8Unorm;
    return metal::NewRenderPipelineState(device, descriptor, &error);
}

uint32_t ScatterTexture(const MetalProgramStage& stage, const char* name)
{
    for (const MetalProgramTexture& texture : stage.textures)
        if (texture.name == name)
            return texture.slot;
    ADD_FAILURE() << "no texture " << name;
    return 0;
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

// On a 16 x 16 image one bright, fully blurred pixel among dark ones (the OpenGL ES test's case): the append pass
// writes one point for it through the buffer's counter and shows its blurred surroundings there; the sprite pass
// reads the point from the buffer in its vertex stage and draws its 6-pixel sprite.
TEST(ComputeLevelEffectShadersMetal, TheScatterAppendsTheBrightPixelAndDrawsItsSprite)
{
    namespace Props = KorvaEngine::ImageEffects::ShaderProperties;
    const std::vector<std::string> passes = GetEffectShaderPassSources(kDepthOfFieldScatterShaderName);
    MetalProgramPair append;
    MetalProgramPair sprite;
    std::string error;
    ASSERT_TRUE(WriteMetalPrograms(passes.at(0), append, error)) << error;
    ASSERT_TRUE(CheckMetalPrograms(append, error)) << error;
    ASSERT_TRUE(WriteMetalPrograms(passes.at(1), sprite, error)) << error;
    ASSERT_TRUE(CheckMetalPrograms(sprite, error)) << error;
    ASSERT_EQ(append.fragment.buffers.size(), 1u);
    EXPECT_EQ(append.fragment.buffers[0].name, Props::kPointBuffer);
    EXPECT_EQ(append.fragment.buffers[0].index, 1u);
    EXPECT_TRUE(append.fragment.buffers[0].counter);
    ASSERT_EQ(sprite.vertex.buffers.size(), 1u);
    EXPECT_EQ(sprite.vertex.buffers[0].index, 1u);
    EXPECT_FALSE(sprite.vertex.buffers[0].counter);

    metal::Ref<metal::Device> device = metal::Device::CreateSystemDefaultDevice();
    ASSERT_TRUE(device);
    metal::Ref<metal::RenderPipelineState> appendPipeline = ScatterPipeline(*device, append, true, error);
    ASSERT_TRUE(appendPipeline) << error;
    metal::Ref<metal::RenderPipelineState> spritePipeline = ScatterPipeline(*device, sprite, false, error);
    ASSERT_TRUE(spritePipeline) << error;

    const auto texture = [&device](uint32_t width, uint32_t height, const std::vector<uint8_t>& texels)
    {
        metal::TextureDescriptor descriptor;
        descriptor.width = width;
        descriptor.height = height;
        metal::Ref<metal::Texture> made = device->NewTexture(descriptor);
        made->ReplaceRegion({0, 0, width, height}, 0, 0, texels.data(), width * 4);
        return made;
    };
    std::vector<uint8_t> image(16 * 16 * 4, 26);
    const std::vector<uint8_t> around = image;
    for (size_t i = 3; i < image.size(); i += 4)
        image[i] = 0;
    const size_t bright = (8 * 16 + 8) * 4;
    image[bright] = 255;
    image[bright + 1] = 128;
    image[bright + 2] = 64;
    image[bright + 3] = 255; // the circle of confusion
    metal::Ref<metal::Texture> source = texture(16, 16, image);
    metal::Ref<metal::Texture> blurred = texture(16, 16, around);
    metal::Ref<metal::Texture> shape = texture(1, 1, {255, 255, 255, 255});
    metal::TextureDescriptor targetDescriptor;
    targetDescriptor.width = targetDescriptor.height = 16;
    metal::Ref<metal::Texture> target = device->NewTexture(targetDescriptor);
    metal::Ref<metal::SamplerState> sampler = device->NewSamplerState(metal::SamplerDescriptor());

    std::vector<uint8_t> appendConstants(append.constantBufferSize, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float heuristic = 0.5f;
    const float bokeh[4] = {2.0f, 1.0f, 0.2f, 3.0f}; // scale, intensity, threshold, blur width
    for (const char* matrix : {"korva_ObjectToWorld", "korva_MatrixVP"})
        ASSERT_TRUE(SetMetalConstant(append, appendConstants, matrix, identity, 16)) << matrix;
    ASSERT_TRUE(SetMetalConstant(append, appendConstants, Props::kSpawnHeuristic, &heuristic, 1));
    ASSERT_TRUE(SetMetalConstant(append, appendConstants, Props::kBokehParameters, bokeh, 4));
    metal::Ref<metal::Buffer> appendConstantBuffer =
        device->NewBufferWithBytes(appendConstants.data(), appendConstants.size(), metal::StorageMode::Shared);
    std::vector<uint8_t> spriteConstants(std::max(sprite.constantBufferSize, 16u), 0);
    metal::Ref<metal::Buffer> spriteConstantBuffer =
        device->NewBufferWithBytes(spriteConstants.data(), spriteConstants.size(), metal::StorageMode::Shared);
    // The point buffer as the device keeps a counted compute buffer: the counter, then room for 64 points.
    std::vector<uint8_t> pointBytes(4 + 64 * 28, 0);
    metal::Ref<metal::Buffer> points =
        device->NewBufferWithBytes(pointBytes.data(), pointBytes.size(), metal::StorageMode::Shared);
    // The target's top row takes the image's first row.
    const float quad[] = {-1, 1, 0, 1, 0, 0, 1, 1,  0, 1, 1, 0, 1,  -1, 0, 1, 1, 1,
                          -1, 1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 1, -1, -1, 0, 1, 0, 1};
    metal::Ref<metal::Buffer> vertices = device->NewBufferWithBytes(quad, sizeof(quad), metal::StorageMode::Shared);
    metal::Ref<metal::Buffer> readback = device->NewBuffer(2 * 16 * 16 * 4, metal::StorageMode::Shared);

    metal::Ref<metal::CommandQueue> queue = device->NewCommandQueue();
    metal::Ref<metal::CommandBuffer> commands = queue->MakeCommandBuffer();
    metal::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = metal::LoadAction::Clear;
    metal::Ref<metal::RenderCommandEncoder> render = commands->MakeRenderCommandEncoder(pass);
    render->SetRenderPipelineState(appendPipeline.Get());
    render->SetVertexBuffer(appendConstantBuffer.Get(), 0, 0);
    render->SetFragmentBuffer(appendConstantBuffer.Get(), 0, 0);
    render->SetFragmentBuffer(points.Get(), 0, 1);
    render->SetVertexBuffer(vertices.Get(), 0, 2);
    for (const char* name : {Props::kMainTexture, Props::kBlurredColourTexture})
    {
        const int slot = static_cast<int>(ScatterTexture(append.fragment, name));
        render->SetFragmentTexture(name == Props::kMainTexture ? source.Get() : blurred.Get(), slot);
        render->SetFragmentSamplerState(sampler.Get(), slot);
    }
    render->DrawPrimitives(metal::PrimitiveType::Triangle, 0, 6, 1);
    render->EndEncoding();
    metal::Ref<metal::BlitCommandEncoder> blit = commands->MakeBlitCommandEncoder();
    blit->CopyFromTexture(target.Get(), 0, 0, readback.Get(), 0, 16 * 4);
    blit->EndEncoding();
    // The sprite pass draws the one point into the target cleared to opaque black.
    pass.colorAttachments[0].clearColor = {0, 0, 0, 1};
    render = commands->MakeRenderCommandEncoder(pass);
    render->SetRenderPipelineState(spritePipeline.Get());
    render->SetVertexBuffer(spriteConstantBuffer.Get(), 0, 0);
    render->SetFragmentBuffer(spriteConstantBuffer.Get(), 0, 0);
    render->SetVertexBuffer(points.Get(), 0, 1);
    const int shapeSlot = static_cast<int>(ScatterTexture(sprite.fragment, Props::kMainTexture));
    render->SetFragmentTexture(shape.Get(), shapeSlot);
    render->SetFragmentSamplerState(sampler.Get(), shapeSlot);
    render->DrawPrimitives(metal::PrimitiveType::Point, 0, 1, 1);
    render->EndEncoding();
    blit = commands->MakeBlitCommandEncoder();
    blit->CopyFromTexture(target.Get(), 0, 0, readback.Get(), 16 * 16 * 4, 16 * 4);
    blit->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();

    const auto* pixels = static_cast<const uint8_t*>(readback->Contents());
    const auto pixel = [pixels](int frame, int x, int y)
    {
        const uint8_t* p = pixels + frame * 16 * 16 * 4 + (y * 16 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 8, 8), (std::vector<int>{26, 26, 26, 255})) << "the point's pixel shows its surroundings";
    EXPECT_EQ(pixel(0, 3, 3), (std::vector<int>{26, 26, 26, 0})) << "the others are copied";
    uint32_t count = 0;
    float point[7] = {};
    std::memcpy(&count, points->Contents(), 4);
    std::memcpy(point, static_cast<const uint8_t*>(points->Contents()) + 4, sizeof(point));
    ASSERT_EQ(count, 1u);
    EXPECT_FLOAT_EQ(point[0], 8.5f / 16.0f);
    EXPECT_FLOAT_EQ(point[1], 8.5f / 16.0f);
    EXPECT_FLOAT_EQ(point[2], 1.0f);
    EXPECT_NEAR(point[3], 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(point[5], 6.0f) << "circle x scale x blur width";
    EXPECT_FLOAT_EQ(point[6], 1.0f);
    // The sprite's centre: texture coordinates (8.5, 8.5) / 16 are clip position (1, 1) / 16, pixel row 7 (y up).
    EXPECT_EQ(pixel(1, 8, 7), (std::vector<int>{255, 128, 64, 255}));
    EXPECT_EQ(pixel(1, 6, 9), (std::vector<int>{255, 128, 64, 255})) << "inside the 6-pixel sprite";
    EXPECT_EQ(pixel(1, 2, 2), (std::vector<int>{0, 0, 0, 255})) << "outside it";
}
} // namespace
