// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalRenderPipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace metal;

const char* const kPipelineTestSource = R"(
#pragma korva_function vertex vert
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
#pragma korva_function fragment frag
layout(set = 1, binding = 0, scalar) readonly buffer Colour { vec4 colour; };
layout(location = 0) out vec4 result;
void main() { result = colour; }
)";

class MetalRenderPipelineTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = Device::CreateSystemDefaultDevice();
        ASSERT_TRUE(m_Device);
        m_Queue = m_Device->NewCommandQueue();
        std::string error;
        m_Library = NewLibraryWithSource(*m_Device, kPipelineTestSource, CompileOptions(), &error);
        ASSERT_TRUE(m_Library) << error;
        RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = m_Library->NewFunctionWithName("vert");
        descriptor.fragmentFunction = m_Library->NewFunctionWithName("frag");
        descriptor.hasVertexDescriptor = true;
        descriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float2, 0, 0};
        descriptor.vertexDescriptor.layouts[0].stride = 8;
        descriptor.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
        m_Pipeline = NewRenderPipelineState(*m_Device, descriptor, &error);
        ASSERT_TRUE(m_Pipeline) << error;
    }

    /// Draws `positions` (x, y pairs) with `cull` into a cleared 8 x 8 target and reads it back.
    std::vector<uint32_t> Draw(const std::vector<float>& positions, CullMode cull)
    {
        TextureDescriptor textureDescriptor;
        textureDescriptor.width = 8;
        textureDescriptor.height = 8;
        Ref<Texture> target = m_Device->NewTexture(textureDescriptor);
        Ref<Buffer> vertices = m_Device->NewBufferWithBytes(positions.data(), positions.size() * 4, StorageMode::Shared);
        const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        Ref<Buffer> colourBuffer = m_Device->NewBufferWithBytes(colour, sizeof(colour), StorageMode::Shared);
        Ref<Buffer> readback = m_Device->NewBuffer(8 * 8 * 4, StorageMode::Shared);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.colorAttachments[0].clearColor = {1.0, 0.0, 0.0, 1.0};
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        render->SetRenderPipelineState(m_Pipeline.Get());
        render->SetVertexBuffer(vertices.Get(), 0, 0);
        render->SetFragmentBuffer(colourBuffer.Get(), 0, 0);
        if (m_StaleBindings)
        {
            // Left from earlier draws at offsets no storage descriptor could take: the shaders read neither.
            render->SetVertexBuffer(colourBuffer.Get(), 4, 7);
            render->SetFragmentBuffer(colourBuffer.Get(), 8, 5);
        }
        render->SetCullMode(cull);
        render->DrawPrimitives(PrimitiveType::Triangle, 0, positions.size() / 2, 1);
        EXPECT_EQ(render->DrawCount(), 1);
        render->EndEncoding();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(target.Get(), 0, 0, readback.Get(), 0, 32);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        std::vector<uint32_t> pixels(64);
        std::memcpy(pixels.data(), readback->Contents(), 256);
        return pixels;
    }

    Ref<Device> m_Device;
    Ref<CommandQueue> m_Queue;
    Ref<Library> m_Library;
    Ref<RenderPipelineState> m_Pipeline;
    bool m_StaleBindings = false;
};

constexpr uint32_t kPipelineGreen = 0xFF00FF00u;
constexpr uint32_t kPipelineRed = 0xFF0000FFu;

TEST_F(MetalRenderPipelineTests, ATriangleLandsWhereThePlatformPutsItAndCullingFollowsItsWinding)
{
    // Bottom left, top left, bottom right: clockwise on the screen, so front facing by default.
    const std::vector<float> clockwise = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f};
    const std::vector<float> counterClockwise = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    struct Case
    {
        const std::vector<float>* positions;
        CullMode cull;
        bool drawn;
    };
    const Case cases[] = {
        {&clockwise, CullMode::None, true},        {&clockwise, CullMode::Back, true},
        {&clockwise, CullMode::Front, false},      {&counterClockwise, CullMode::Back, false},
        {&counterClockwise, CullMode::None, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        const std::vector<uint32_t> pixels = Draw(*c.positions, c.cull);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                if (x == y)
                    continue;              // on the diagonal edge
                const bool inside = x < y; // rows counted from the top: the lower-left half
                ASSERT_EQ(pixels[y * 8 + x], inside && c.drawn ? kPipelineGreen : kPipelineRed) << "pixel " << x << ", " << y;
            }
    }
}

TEST_F(MetalRenderPipelineTests, BuffersBoundWhereTheShadersReadNothingAreNotPassedToThem)
{
    EXPECT_EQ(m_Library->NewFunctionWithName("vert")->BufferBindings(), 0u);
    EXPECT_EQ(m_Library->NewFunctionWithName("frag")->BufferBindings(), 1u) << "fragment buffer 0 only";
    std::string error;
    Ref<Library> library = NewLibraryWithSource(*m_Device,
                                                "#pragma korva_function vertex v\n"
                                                "layout(set = 0, binding = 3, scalar) readonly buffer A { vec4 a; };\n"
                                                "layout(set = 0, binding = 30, scalar) readonly buffer B { vec4 b; };\n"
                                                "void main() { gl_Position = a + b; }\n",
                                                CompileOptions(), &error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(library->NewFunctionWithName("v")->BufferBindings(), (1u << 3) | (1u << 30));

    m_StaleBindings = true;
    const std::vector<uint32_t> pixels = Draw({-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f}, CullMode::None);
    EXPECT_EQ(pixels[7 * 8 + 0], kPipelineGreen);
    EXPECT_EQ(pixels[0 * 8 + 7], kPipelineRed);
}

TEST_F(MetalRenderPipelineTests, CompileErrorsNameTheSectionAndLine)
{
    const std::string source =
        "float shared_value;\n#pragma korva_function vertex broken\nvoid main() { gl_Position = undefined_name; }\n";
    std::string error;
    EXPECT_FALSE(NewLibraryWithSource(*m_Device, source, CompileOptions(), &error));
    EXPECT_NE(error.find("broken:3: error"), std::string::npos) << error;
    EXPECT_NE(error.find("undefined_name"), std::string::npos) << error;
}

TEST_F(MetalRenderPipelineTests, APipelineWhoseVertexInputHasNoAttributeIsRefused)
{
    RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = m_Library->NewFunctionWithName("vert");
    descriptor.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
    std::string error;
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, descriptor, &error));
    EXPECT_EQ(error, "vertex function 'vert' reads attribute 0, which the vertex descriptor does not give");
    EXPECT_FALSE(m_Library->NewFunctionWithName("missing"));
    descriptor.vertexFunction = m_Library->NewFunctionWithName("frag");
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, descriptor, &error));
    EXPECT_EQ(error, "function 'frag' is not a vertex function");
}
} // namespace

namespace
{
using namespace metal;

// Positions with depth; the colour comes from fragment buffer 0.
const char* const kDepthTestSource = R"(
#pragma korva_function vertex vert
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
#pragma korva_function fragment frag
layout(set = 1, binding = 0, scalar) readonly buffer Colour { vec4 colour; };
layout(location = 0) out vec4 result;
void main() { result = colour; }
)";

// A near red quad and a far green one over the whole 4 x 4 target, drawn in both orders: with a depth test the
// near one shows either way; without one the last drawn shows.
TEST(MetalDepthAttachmentTests, TheDepthTestKeepsTheNearerSurfaceWhateverTheOrder)
{
    Ref<Device> device = Device::CreateSystemDefaultDevice();
    ASSERT_TRUE(device);
    Ref<CommandQueue> queue = device->NewCommandQueue();
    std::string error;
    Ref<Library> library = NewLibraryWithSource(*device, kDepthTestSource, CompileOptions(), &error);
    ASSERT_TRUE(library) << error;
    RenderPipelineDescriptor pipelineDescriptor;
    pipelineDescriptor.vertexFunction = library->NewFunctionWithName("vert");
    pipelineDescriptor.fragmentFunction = library->NewFunctionWithName("frag");
    pipelineDescriptor.hasVertexDescriptor = true;
    pipelineDescriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float3, 0, 0};
    pipelineDescriptor.vertexDescriptor.layouts[0].stride = 12;
    pipelineDescriptor.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
    pipelineDescriptor.depthAttachmentPixelFormat = PixelFormat::Depth32Float;
    Ref<RenderPipelineState> pipeline = NewRenderPipelineState(*device, pipelineDescriptor, &error);
    ASSERT_TRUE(pipeline) << error;

    const auto quad = [](float z) { return std::vector<float>{-1, -1, z, -1, 3, z, 3, -1, z}; };
    const std::vector<float> near = quad(0.25f);
    const std::vector<float> far = quad(0.75f);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    DepthStencilDescriptor lessWrite;
    lessWrite.depthCompare = CompareFunction::Less;
    lessWrite.depthWriteEnabled = true;
    struct Case
    {
        bool nearFirst;
        bool depthTest;
        uint32_t expected;
    };
    const Case cases[] = {{true, true, 0xFF0000FFu}, {false, true, 0xFF0000FFu}, {true, false, 0xFF00FF00u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "near first " << c.nearFirst << ", depth test " << c.depthTest);
        TextureDescriptor colourDescriptor;
        colourDescriptor.width = colourDescriptor.height = 4;
        TextureDescriptor depthDescriptor = colourDescriptor;
        depthDescriptor.format = PixelFormat::Depth32Float;
        Ref<Texture> colour = device->NewTexture(colourDescriptor);
        Ref<Texture> depth = device->NewTexture(depthDescriptor);
        ASSERT_TRUE(depth);
        Ref<Buffer> readback = device->NewBuffer(64, StorageMode::Shared);
        Ref<Buffer> depthReadback = device->NewBuffer(64, StorageMode::Shared);
        Ref<CommandBuffer> buffer = queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = colour;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.depthAttachment.texture = depth;
        pass.depthAttachment.loadAction = LoadAction::Clear;
        pass.depthAttachment.storeAction = StoreAction::Store;
        pass.depthAttachment.clearDepth = 1.0;
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        ASSERT_TRUE(render);
        render->SetRenderPipelineState(pipeline.Get());
        if (c.depthTest)
            render->SetDepthStencilState(device->NewDepthStencilState(lessWrite).Get());
        const std::vector<float>* order[2] = {c.nearFirst ? &near : &far, c.nearFirst ? &far : &near};
        for (const std::vector<float>* positions : order)
        {
            Ref<Buffer> vertices = device->NewBufferWithBytes(positions->data(), positions->size() * 4, StorageMode::Shared);
            Ref<Buffer> colourBuffer = device->NewBufferWithBytes(positions == &near ? red : green, 16, StorageMode::Shared);
            render->SetVertexBuffer(vertices.Get(), 0, 0);
            render->SetFragmentBuffer(colourBuffer.Get(), 0, 0);
            render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
        }
        render->EndEncoding();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(colour.Get(), 0, 0, readback.Get(), 0, 16);
        blit->CopyFromTexture(depth.Get(), 0, 0, depthReadback.Get(), 0, 16);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        const auto* pixels = static_cast<const uint32_t*>(readback->Contents());
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(pixels[i], c.expected) << "pixel " << i;
        const auto* depths = static_cast<const float*>(depthReadback->Contents());
        EXPECT_FLOAT_EQ(depths[5], c.depthTest ? 0.25f : 1.0f) << "the stored depth";
    }
}
} // namespace
