// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace metal;

// Draws small scenes into 4 x 4 and 8 x 8 targets and compares the texels read back, for vertex
// input and culling, buffer bindings, the depth test, and stencil textures paired with depth
// textures. The usual path is to compile a library, describe a pipeline from its functions, encode
// a pass and call ReadBack. That call adds a blit, commits and waits, so a command buffer handed
// to it can take no further pass, and tests that go on make a new one. Refused libraries and
// pipelines are checked by their error string, refused passes by the captured log.
const char* const kPipelineTestSource = R"(
#pragma korva_function vertex vert
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
#pragma korva_function fragment frag
layout(set = 1, binding = 0, scalar) readonly buffer Colour { vec4 colour; };
layout(location = 0) out vec4 result;
void main() { result = colour; }
)";

// One pipeline is built per test and used by Draw, which runs a whole pass from target to
// readback. A test that needs other shaders puts its own pipeline into m_Pipeline.
class MetalRenderPipelineTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kPipelineTestSource));
        RenderPipelineDescriptor descriptor = PipelineDescriptor("vert", "frag");
        descriptor.hasVertexDescriptor = true;
        // One pair of floats at the start of buffer 0, 8 bytes per vertex: this has to agree with
        // the shader's vec2 at location 0 and with the x, y pairs given to Draw.
        descriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float2, 0, 0};
        descriptor.vertexDescriptor.layouts[0].stride = 8;
        std::string error;
        m_Pipeline = NewRenderPipelineState(*m_Device, descriptor, &error);
        ASSERT_TRUE(m_Pipeline) << error;
    }

    /// Draws `positions` (x, y pairs) with `cull` into a cleared 8 x 8 target and reads it back.
    std::vector<uint32_t> Draw(const std::vector<float>& positions, CullMode cull)
    {
        // The format stays at the descriptor's default, which has to match the RGBA8 target the
        // pipeline was made for.
        TextureDescriptor textureDescriptor;
        textureDescriptor.width = 8;
        textureDescriptor.height = 8;
        Ref<Texture> target = m_Device->NewTexture(textureDescriptor);
        // Four bytes per float: the six floats of a triangle make 24 bytes.
        Ref<Buffer> vertices = m_Device->NewBufferWithBytes(positions.data(), positions.size() * 4, StorageMode::Shared);
        const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        Ref<Buffer> colourBuffer = m_Device->NewBufferWithBytes(colour, sizeof(colour), StorageMode::Shared);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        // The clear is red and the draw green, so each texel tells whether the triangle covered
        // it.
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
        // Two floats make a vertex, so six floats draw three.
        render->DrawPrimitives(PrimitiveType::Triangle, 0, positions.size() / 2, 1);
        // An EXPECT, because a fatal assertion can only be used in a function that returns void.
        EXPECT_EQ(render->DrawCount(), 1);
        render->EndEncoding();
        return ReadBack<uint32_t>(*buffer, target.Get());
    }

    Ref<RenderPipelineState> m_Pipeline;
    // Set before a call of Draw to have it bind two more buffers at slots the shaders do not use.
    bool m_StaleBindings = false;
};

constexpr uint32_t kPipelineGreen = 0xFF00FF00u;
constexpr uint32_t kPipelineRed = 0xFF0000FFu;

TEST_F(MetalRenderPipelineTests, ATriangleLandsWhereThePlatformPutsItAndCullingFollowsItsWinding)
{
    // Bottom left, top left, bottom right: clockwise on the screen, so front facing by default.
    const std::vector<float> clockwise = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f};
    // The same three corners with the last two exchanged: the area is equal and only the winding
    // differs.
    const std::vector<float> counterClockwise = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    struct Case
    {
        const std::vector<float>* positions;
        CullMode cull;
        bool drawn;
    };
    // Clockwise is the front, so Back removes the counter-clockwise triangle and Front the
    // clockwise one; None draws both.
    const Case cases[] = {
        {&clockwise, CullMode::None, true},        {&clockwise, CullMode::Back, true},
        {&clockwise, CullMode::Front, false},      {&counterClockwise, CullMode::Back, false},
        {&counterClockwise, CullMode::None, true},
    };
    for (const Case& c : cases)
    {
        // The index comes from the address of `c`, so the loop has to take the cases by reference.
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        const std::vector<uint32_t> pixels = Draw(*c.positions, c.cull);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // The long edge runs from the top left corner to the bottom right one, through the
                // centres of these pixels; whether they are covered is up to the rasterizer's edge
                // rule, so they are not checked.
                if (x == y)
                    continue;              // on the diagonal edge
                // Pixel (0, 7) at the bottom left is inside and (7, 0) at the top right is not. An
                // image upside down would exchange the two and fail.
                const bool inside = x < y; // rows counted from the top: the lower-left half
                ASSERT_EQ(pixels[y * 8 + x], inside && c.drawn ? kPipelineGreen : kPipelineRed) << "pixel " << x << ", " << y;
            }
    }
}

TEST_F(MetalRenderPipelineTests, BuffersBoundWhereTheShadersReadNothingAreNotPassedToThem)
{
    // A mask with bit n for buffer n. The vertex function takes its positions as an attribute and
    // declares no buffer block, so its mask is empty although the draw feeds it from vertex buffer
    // 0.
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
    // Bits 3 and 30, that is 0x40000008: the gaps between the bindings stay zero.
    EXPECT_EQ(library->NewFunctionWithName("v")->BufferBindings(), (1u << 3) | (1u << 30));

    // Has to be set before Draw, which reads it while encoding.
    m_StaleBindings = true;
    const std::vector<uint32_t> pixels = Draw({-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f}, CullMode::None);
    // Index 56 is the bottom left texel, inside the triangle, and index 7 the top right one,
    // outside. The picture is the same as without the extra bindings.
    EXPECT_EQ(pixels[7 * 8 + 0], kPipelineGreen);
    EXPECT_EQ(pixels[0 * 8 + 7], kPipelineRed);
}

TEST_F(MetalRenderPipelineTests, UniformBlocksAndStorageBuffersOfOneStageAreReadTogether)
{
    // The vertex stage reads buffer 2 as a uniform block; the fragment stage buffer 0 as one and buffer 1 as storage.
    std::string error;
    // The masks below show the numbering: a uniform block is declared at 40 plus its buffer index,
    // so 42 is buffer 2 and 40 is buffer 0, while a storage block is declared at the index itself.
    Ref<Library> library = NewLibraryWithSource(*m_Device, R"(
#pragma korva_function vertex v
layout(location = 0) in vec2 position;
layout(set = 0, binding = 42, scalar) uniform Offset { vec2 offset; };
void main() { gl_Position = vec4(position + offset, 0.0, 1.0); }
#pragma korva_function fragment f
layout(set = 1, binding = 40, scalar) uniform Colour { vec3 colour; };
layout(set = 1, binding = 1, scalar) readonly buffer Alpha { float alpha; };
layout(location = 0) out vec4 result;
void main() { result = vec4(colour, alpha); }
)",
                                                CompileOptions(), &error);
    ASSERT_TRUE(library) << error;
    // BufferBindings covers both kinds and UniformBufferBindings only the uniform part. The
    // fragment function has 3, bits 0 and 1, in the first mask and 1 in the second: buffer 0 is
    // the uniform block and buffer 1 the storage buffer.
    EXPECT_EQ(library->NewFunctionWithName("v")->BufferBindings(), 1u << 2);
    EXPECT_EQ(library->NewFunctionWithName("v")->UniformBufferBindings(), 1u << 2);
    EXPECT_EQ(library->NewFunctionWithName("f")->BufferBindings(), 3u);
    EXPECT_EQ(library->NewFunctionWithName("f")->UniformBufferBindings(), 1u);
    RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunctionWithName("v");
    descriptor.fragmentFunction = library->NewFunctionWithName("f");
    descriptor.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
    descriptor.hasVertexDescriptor = true;
    descriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float2, 0, 0};
    descriptor.vertexDescriptor.layouts[0].stride = 8;
    // Takes the place of the fixture's pipeline. The vertex layout is the same, but the functions
    // come from the library compiled above.
    m_Pipeline = NewRenderPipelineState(*m_Device, descriptor, &error);
    ASSERT_TRUE(m_Pipeline) << error;

    TextureDescriptor textureDescriptor;
    textureDescriptor.width = 8;
    textureDescriptor.height = 8;
    Ref<Texture> target = m_Device->NewTexture(textureDescriptor);
    // A triangle over the left half, moved right by the uniform offset to cover the whole target.
    const float positions[] = {-3.0f, -1.0f, -3.0f, 3.0f, 1.0f, -1.0f};
    // The shader adds it to each vertex: (-3, -1), (-3, 3) and (1, -1) become (-1, -1), (-1, 3)
    // and (3, -1), which enclose the whole target.
    const float offset[2] = {2.0f, 0.0f};
    // Uniform blocks at a multiple of the driver's offset step, after bytes the shaders do not read.
    std::vector<float> colours(32, 0.0f);
    // Float 16 sits at byte 64, the offset bound below. The three floats from there are green; a
    // read from the start of the buffer would find zeros and give black.
    colours[16] = 0.0f;
    colours[17] = 1.0f;
    colours[18] = 0.0f;
    // Comes from the storage buffer, while red, green and blue come from the uniform block. The
    // expected word has alpha 0xFF, so it appears only if the stage reads both.
    const float alpha = 1.0f;
    Ref<Buffer> vertices = m_Device->NewBufferWithBytes(positions, sizeof(positions), StorageMode::Shared);
    Ref<Buffer> offsets = m_Device->NewBufferWithBytes(offset, sizeof(offset), StorageMode::Shared);
    Ref<Buffer> colourBuffer = m_Device->NewBufferWithBytes(colours.data(), colours.size() * 4, StorageMode::Shared);
    Ref<Buffer> alphas = m_Device->NewBufferWithBytes(&alpha, sizeof(alpha), StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = LoadAction::Clear;
    pass.colorAttachments[0].clearColor = {1.0, 0.0, 0.0, 1.0};
    Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
    render->SetRenderPipelineState(m_Pipeline.Get());
    render->SetVertexBuffer(vertices.Get(), 0, 0);
    // Bound by buffer index: 2 here answers to the block declared at binding 42.
    render->SetVertexBuffer(offsets.Get(), 0, 2);
    render->SetFragmentBuffer(colourBuffer.Get(), 64, 0);
    render->SetFragmentBuffer(alphas.Get(), 0, 1);
    render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
    render->EndEncoding();
    const std::vector<uint32_t> pixels = ReadBack<uint32_t>(*buffer, target.Get());
    // Three corners of the target: top left, bottom right and bottom left.
    EXPECT_EQ(pixels[0], kPipelineGreen);
    EXPECT_EQ(pixels[7 * 8 + 7], kPipelineGreen);
    EXPECT_EQ(pixels[7 * 8 + 0], kPipelineGreen);
}

TEST_F(MetalRenderPipelineTests, CompileErrorsNameTheSectionAndLine)
{
    const std::string source =
        "float shared_value;\n#pragma korva_function vertex broken\nvoid main() { gl_Position = undefined_name; }\n";
    std::string error;
    EXPECT_FALSE(NewLibraryWithSource(*m_Device, source, CompileOptions(), &error));
    // Searched for and not compared whole, since the test only depends on the place and the name
    // within the message.
    EXPECT_NE(error.find("broken:3: error"), std::string::npos) << error;
    EXPECT_NE(error.find("undefined_name"), std::string::npos) << error;
}

TEST_F(MetalRenderPipelineTests, APipelineWhoseVertexInputHasNoAttributeIsRefused)
{
    RenderPipelineDescriptor descriptor;
    // The function reads location 0, and hasVertexDescriptor is not set, so nothing feeds that
    // attribute.
    descriptor.vertexFunction = m_Library->NewFunctionWithName("vert");
    descriptor.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
    std::string error;
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, descriptor, &error));
    EXPECT_EQ(error, "vertex function 'vert' reads attribute 0, which the vertex descriptor does not give");
    // An unknown name gives a null function and not a failed test or an error string.
    EXPECT_FALSE(m_Library->NewFunctionWithName("missing"));
    // A function of the wrong stage in the vertex slot; the rest of the descriptor is kept from
    // the first attempt.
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
using MetalDepthAttachmentTests = MetalLayerTest;

TEST_F(MetalDepthAttachmentTests, TheDepthTestKeepsTheNearerSurfaceWhateverTheOrder)
{
    // The fixture is only an alias of the base, whose SetUp compiles no shaders, so the test does
    // it.
    ASSERT_NO_FATAL_FAILURE(CompileLibrary(kDepthTestSource));
    RenderPipelineDescriptor pipelineDescriptor = PipelineDescriptor("vert", "frag");
    pipelineDescriptor.hasVertexDescriptor = true;
    pipelineDescriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float3, 0, 0};
    pipelineDescriptor.vertexDescriptor.layouts[0].stride = 12;
    // The pipeline has to name the depth format of the pass it is used in.
    pipelineDescriptor.depthAttachmentPixelFormat = PixelFormat::Depth32Float;
    std::string error;
    Ref<RenderPipelineState> pipeline = NewRenderPipelineState(*m_Device, pipelineDescriptor, &error);
    ASSERT_TRUE(pipeline) << error;

    // A single triangle with the corners (-1, -1), (-1, 3) and (3, -1), large enough to cover the
    // target, at one depth. Three floats per vertex fit the stride of 12.
    const auto quad = [](float z) { return std::vector<float>{-1, -1, z, -1, 3, z, 3, -1, z}; };
    const std::vector<float> near = quad(0.25f);
    const std::vector<float> far = quad(0.75f);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    // Less with writing on: the near surface leaves 0.25, and the far one then fails because 0.75
    // is not less. In the other order 0.75 is stored first and 0.25 still passes.
    DepthStencilDescriptor lessWrite;
    lessWrite.depthCompare = CompareFunction::Less;
    lessWrite.depthWriteEnabled = true;
    struct Case
    {
        bool nearFirst;
        bool depthTest;
        uint32_t expected;
    };
    // The last case draws the near surface first without a test, so the far green one lies on top.
    // This shows that it is the depth state that saves red in the first case.
    const Case cases[] = {{true, true, 0xFF0000FFu}, {false, true, 0xFF0000FFu}, {true, false, 0xFF00FF00u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "near first " << c.nearFirst << ", depth test " << c.depthTest);
        TextureDescriptor colourDescriptor;
        colourDescriptor.width = colourDescriptor.height = 4;
        TextureDescriptor depthDescriptor = colourDescriptor;
        depthDescriptor.format = PixelFormat::Depth32Float;
        Ref<Texture> colour = m_Device->NewTexture(colourDescriptor);
        Ref<Texture> depth = m_Device->NewTexture(depthDescriptor);
        ASSERT_TRUE(depth);
        // 16 texels of 4 bytes, for the colour and the depth copy alike.
        Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);
        Ref<Buffer> depthReadback = m_Device->NewBuffer(64, StorageMode::Shared);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = colour;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.depthAttachment.texture = depth;
        pass.depthAttachment.loadAction = LoadAction::Clear;
        pass.depthAttachment.storeAction = StoreAction::Store;
        // The far end of the range, so that the first surface drawn passes Less at either depth.
        pass.depthAttachment.clearDepth = 1.0;
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        ASSERT_TRUE(render);
        render->SetRenderPipelineState(pipeline.Get());
        // Without this call the encoder keeps its initial state, which is expected neither to test
        // nor to write: the stored depth stays at the clear value of 1.
        if (c.depthTest)
            render->SetDepthStencilState(m_Device->NewDepthStencilState(lessWrite).Get());
        // Holds the addresses of `near` and `far` themselves, which lets the loop pick the colour
        // by comparing pointers.
        const std::vector<float>* order[2] = {c.nearFirst ? &near : &far, c.nearFirst ? &far : &near};
        for (const std::vector<float>* positions : order)
        {
            Ref<Buffer> vertices = m_Device->NewBufferWithBytes(positions->data(), positions->size() * 4, StorageMode::Shared);
            // Four floats make the 16 bytes. A new buffer for each surface keeps the first draw's
            // colour from being overwritten before the commands run.
            Ref<Buffer> colourBuffer = m_Device->NewBufferWithBytes(positions == &near ? red : green, 16, StorageMode::Shared);
            render->SetVertexBuffer(vertices.Get(), 0, 0);
            render->SetFragmentBuffer(colourBuffer.Get(), 0, 0);
            render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
        }
        render->EndEncoding();
        // Encoded by hand because two textures are copied in one command buffer; ReadBack would
        // commit it after the first.
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        // The last argument is the length of a row: 4 texels of 4 bytes, for RGBA8 and
        // Depth32Float alike.
        blit->CopyFromTexture(colour.Get(), 0, 0, readback.Get(), 0, 16);
        blit->CopyFromTexture(depth.Get(), 0, 0, depthReadback.Get(), 0, 16);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        const auto* pixels = static_cast<const uint32_t*>(readback->Contents());
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(pixels[i], c.expected) << "pixel " << i;
        const auto* depths = static_cast<const float*>(depthReadback->Contents());
        // One texel is enough, as each surface covers the target at a constant depth. With the
        // test on, 0.25 is left in either order.
        EXPECT_FLOAT_EQ(depths[5], c.depthTest ? 0.25f : 1.0f) << "the stored depth";
    }
}

// Stencil: Stencil8 textures attached beside a depth texture share its image. The fixture draws quads (x from
// `left` to `right` over the whole height) of one colour with a stencil state into a 4 x 4 RGBA8 target.
class MetalStencilAttachmentTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kDepthTestSource));
    }

    // `depth` has to say whether the pass will have a depth attachment: true for passes with both,
    // false for one with the stencil texture alone. A failure is only recorded here, as the
    // function returns a value, so callers assert on the result.
    Ref<RenderPipelineState> Pipeline(bool depth)
    {
        RenderPipelineDescriptor descriptor = PipelineDescriptor("vert", "frag");
        descriptor.hasVertexDescriptor = true;
        descriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float3, 0, 0};
        descriptor.vertexDescriptor.layouts[0].stride = 12;
        // Invalid stands for no depth attachment.
        descriptor.depthAttachmentPixelFormat = depth ? PixelFormat::Depth32Float : PixelFormat::Invalid;
        descriptor.stencilAttachmentPixelFormat = PixelFormat::Stencil8;
        std::string error;
        Ref<RenderPipelineState> pipeline = NewRenderPipelineState(*m_Device, descriptor, &error);
        EXPECT_TRUE(pipeline) << error;
        return pipeline;
    }

    // The labels matter to the tests: the messages of refused passes quote them.
    Ref<Texture> NewTexture(PixelFormat format, const char* label, uint32_t size = 4)
    {
        TextureDescriptor descriptor;
        descriptor.format = format;
        descriptor.width = descriptor.height = size;
        Ref<Texture> texture = m_Device->NewTexture(descriptor);
        EXPECT_TRUE(texture) << label;
        // The expectation above does not leave the function, so a null texture has to be kept from
        // the label call.
        if (texture)
            texture->SetLabel(label);
        return texture;
    }

    // `left` and `right` are clip-space x: -1 to 0 covers columns 0 and 1 of the 4 x 4 target, 0
    // to 1 columns 2 and 3. `reference` serves twice: it is the value compared with the stored one
    // and the value that Replace writes.
    struct Quad
    {
        float left;
        float right;
        uint32_t colour; // RGBA8 word
        StencilDescriptor stencil;
        uint32_t reference;
    };

    // Draws in the order of the list within one pass, so a later quad can test against what an
    // earlier one wrote into the stencil.
    void DrawQuads(RenderCommandEncoder& render, RenderPipelineState& pipeline, const std::vector<Quad>& quads)
    {
        render.SetRenderPipelineState(&pipeline);
        for (const Quad& quad : quads)
        {
            // Two triangles of three vertices each, all at depth 0.5, with the stride of 12 set in
            // Pipeline.
            const float positions[18] = {quad.left,  -1, 0.5f, quad.left, 1, 0.5f, quad.right, -1, 0.5f,
                                         quad.right, -1, 0.5f, quad.left, 1, 0.5f, quad.right, 1,  0.5f};
            // Splits the word into floats for the shader: 0xFF00FF00 gives red 0, green 1 and blue
            // 0. The top byte is not read, as alpha is fixed at 1.
            const float colour[4] = {static_cast<float>(quad.colour & 0xFF) / 255.0f,
                                     static_cast<float>((quad.colour >> 8) & 0xFF) / 255.0f,
                                     static_cast<float>((quad.colour >> 16) & 0xFF) / 255.0f, 1.0f};
            Ref<Buffer> vertices = m_Device->NewBufferWithBytes(positions, sizeof(positions), StorageMode::Shared);
            Ref<Buffer> colourBuffer = m_Device->NewBufferWithBytes(colour, sizeof(colour), StorageMode::Shared);
            // Depth compare and depth write keep their defaults. The test that loads or clears
            // 0.25 and then marks at 0.5 depends on them: the quad has to pass the depth test for
            // its mark to be written, and it must leave the stored 0.25 alone.
            DepthStencilDescriptor state;
            state.hasFrontStencil = state.hasBackStencil = true;
            // Both faces get the same stencil state, so the winding of the triangles has no say in
            // the result.
            state.front = state.back = quad.stencil;
            // The state object lives only to the end of this statement, so the encoder has to keep
            // what it needs of it.
            render.SetDepthStencilState(m_Device->NewDepthStencilState(state).Get());
            // Set for each quad, because the encoder would otherwise go on with the value of the
            // quad before.
            render.SetStencilReferenceValue(quad.reference);
            render.SetVertexBuffer(vertices.Get(), 0, 0);
            render.SetFragmentBuffer(colourBuffer.Get(), 0, 0);
            render.DrawPrimitives(PrimitiveType::Triangle, 0, 6, 1);
        }
    }

    /// The 16 texels of a 4 x 4 texture of `bytesPerPixel` bytes, copied after `buffer`'s passes.
};

constexpr uint32_t kStencilRed = 0xFF0000FFu;
constexpr uint32_t kStencilGreen = 0xFF00FF00u;
constexpr uint32_t kStencilBlue = 0xFFFF0000u;

// The left half is marked with 1, then a green quad over the whole target is drawn where the stencil test passes:
// only the pixels it selects turn green, the rest keep the mark's red or the blue clear colour; the depth written by
// the marking draw is kept beside the stencil.
TEST_F(MetalStencilAttachmentTests, AStencilTestMasksADrawToThePixelsAnEarlierDrawMarked)
{
    Ref<RenderPipelineState> pipeline = Pipeline(true);
    ASSERT_TRUE(pipeline);
    StencilDescriptor mark;
    // Where the quad passes, the reference value is written into the stencil: 1 in the left half,
    // over a clear value of 0.
    mark.depthStencilPass = StencilOperation::Replace;
    struct Case
    {
        CompareFunction compare;
        uint32_t readMask;
        uint32_t left;
        uint32_t right;
    };
    // The reference is 1. Equal passes on the left, where 1 is stored, and the right keeps the
    // blue clear colour; NotEqual turns this round, and the left keeps the mark's red. A read mask
    // of 0 reduces both sides of the comparison to 0.
    const Case cases[] = {{CompareFunction::Equal, 0xFF, kStencilGreen, kStencilBlue},
                          {CompareFunction::NotEqual, 0xFF, kStencilRed, kStencilGreen},
                          {CompareFunction::Equal, 0x00, kStencilGreen, kStencilGreen}}; // masked: 0 == 0 everywhere
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "compare " << static_cast<int>(c.compare) << ", read mask " << c.readMask);
        Ref<Texture> colour = NewTexture(PixelFormat::RGBA8Unorm, "colour");
        Ref<Texture> depth = NewTexture(PixelFormat::Depth32Float, "depth");
        Ref<Texture> stencil = NewTexture(PixelFormat::Stencil8, "stencil");
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = colour;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.colorAttachments[0].clearColor = {0.0, 0.0, 1.0, 1.0};
        pass.depthAttachment = {depth, 0, 0, LoadAction::Clear, StoreAction::Store, 1.0, nullptr};
        pass.stencilAttachment = {stencil, 0, 0, LoadAction::Clear, StoreAction::Store, 0};
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        ASSERT_TRUE(render);
        StencilDescriptor test;
        test.compare = c.compare;
        test.readMask = c.readMask;
        // The second quad can test the marks but not change them.
        test.writeMask = 0;
        // The marking quad has to come first: the green one is compared with the values it leaves.
        DrawQuads(*render, *pipeline, {{-1.0f, 0.0f, kStencilRed, mark, 1}, {-1.0f, 1.0f, kStencilGreen, test, 1}});
        render->EndEncoding();
        const std::vector<uint32_t> pixels = ReadBack<uint32_t>(*buffer, colour.Get());
        // i % 4 is the column: 0 and 1 are the left half, 2 and 3 the right.
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(pixels[i], i % 4 < 2 ? c.left : c.right) << "pixel " << i;
    }
}

// The stencil values live in the depth texture's image once paired: a later pass attaching the stencil texture
// alone sees them, a copy of it reads them, and a pass pairing it with another depth texture is refused.
TEST_F(MetalStencilAttachmentTests, AStencilTextureStaysWithTheDepthTextureItWasFirstUsedWith)
{
    // Two pipelines, since the attachment formats have to match the pass: the first pass has depth
    // and stencil, the last one stencil only.
    Ref<RenderPipelineState> withDepth = Pipeline(true);
    Ref<RenderPipelineState> alone = Pipeline(false);
    ASSERT_TRUE(withDepth && alone);
    Ref<Texture> colour = NewTexture(PixelFormat::RGBA8Unorm, "colour");
    Ref<Texture> first = NewTexture(PixelFormat::Depth32Float, "first depth");
    Ref<Texture> second = NewTexture(PixelFormat::Depth32Float, "second depth");
    Ref<Texture> stencil = NewTexture(PixelFormat::Stencil8, "stencil");
    StencilDescriptor mark;
    mark.depthStencilPass = StencilOperation::Replace;

    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = colour;
    pass.colorAttachments[0].loadAction = LoadAction::Clear;
    // Attaching both textures in one pass is what pairs them; the rest of the test depends on this
    // pass having been encoded first.
    pass.depthAttachment = {first, 0, 0, LoadAction::Clear, StoreAction::Store, 1.0, nullptr};
    pass.stencilAttachment = {stencil, 0, 0, LoadAction::Clear, StoreAction::Store, 0};
    Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
    ASSERT_TRUE(render);
    // Only the right half gets 7; the left half keeps the cleared 0, so values lost or moved would
    // show.
    DrawQuads(*render, *withDepth, {{0.0f, 1.0f, kStencilRed, mark, 7}});
    render->EndEncoding();
    // One byte per texel, so the blit copies rows of 4 bytes. The call also commits and waits, so
    // the passes below come after the marks were written.
    const std::vector<uint8_t> marks = ReadBack<uint8_t>(*buffer, stencil.Get());
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(marks[i], i % 4 < 2 ? 0 : 7) << "stencil " << i;

    {
        LogCapture log;
        RenderPassDescriptor other = pass;
        // The only difference from the pass accepted before is the depth texture, so the refusal
        // can only come from the pairing.
        other.depthAttachment.texture = second;
        Ref<CommandBuffer> refused = m_Queue->MakeCommandBuffer();
        EXPECT_FALSE(refused->MakeRenderCommandEncoder(other));
        EXPECT_TRUE(log.Contains("the stencil texture 'stencil' is paired with the depth texture 'first depth' and cannot be "
                                 "used with 'second depth'"))
            << log.Text();
        // Emptied so that the message of the first refusal cannot stand in for the second.
        log.Clear();
        RenderPassDescriptor misshapen = pass;
        // Both textures are new and belong to no pair yet, so it is their sizes, 8 x 8 against 4 x
        // 4, that are refused. The command buffer is the one of the first refusal, which left no
        // encoder open.
        misshapen.depthAttachment.texture = NewTexture(PixelFormat::Depth32Float, "large depth", 8);
        misshapen.stencilAttachment.texture = NewTexture(PixelFormat::Stencil8, "small stencil");
        EXPECT_FALSE(refused->MakeRenderCommandEncoder(misshapen));
        EXPECT_TRUE(log.Contains("the stencil texture 'small stencil' (4 x 4) cannot be paired with the depth texture "
                                 "'large depth' (8 x 8) of another shape"))
            << log.Text();
    }

    Ref<CommandBuffer> later = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor stencilOnly;
    // Takes over the clearing load action as well, so the red of the first pass is wiped and only
    // this pass's colours remain.
    stencilOnly.colorAttachments[0] = pass.colorAttachments[0];
    stencilOnly.colorAttachments[0].clearColor = {0.0, 0.0, 1.0, 1.0};
    // Load keeps the stored values. No depth attachment is given, so they have to be found through
    // the stencil texture alone.
    stencilOnly.stencilAttachment = {stencil, 0, 0, LoadAction::Load, StoreAction::Store, 0};
    render = later->MakeRenderCommandEncoder(stencilOnly);
    ASSERT_TRUE(render);
    StencilDescriptor marked;
    // Passes where the stored value equals the reference 7. The quad spans the whole width, yet
    // only columns 2 and 3 turn green.
    marked.compare = CompareFunction::Equal;
    DrawQuads(*render, *alone, {{-1.0f, 1.0f, kStencilGreen, marked, 7}});
    render->EndEncoding();
    const std::vector<uint32_t> pixels = ReadBack<uint32_t>(*later, colour.Get());
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(pixels[i], i % 4 < 2 ? kStencilBlue : kStencilGreen) << "pixel " << i;
}

// A pass that clears a depth texture without a stencil attachment clears its depth and keeps the values of the
// stencil texture paired with it; a depth texture never paired clears the same way.
TEST_F(MetalStencilAttachmentTests, ADepthOnlyClearKeepsThePairedStencilValues)
{
    Ref<RenderPipelineState> withDepth = Pipeline(true);
    ASSERT_TRUE(withDepth);
    Ref<Texture> colour = NewTexture(PixelFormat::RGBA8Unorm, "colour");
    Ref<Texture> paired = NewTexture(PixelFormat::Depth32Float, "paired depth");
    Ref<Texture> unpaired = NewTexture(PixelFormat::Depth32Float, "unpaired depth");
    Ref<Texture> stencil = NewTexture(PixelFormat::Stencil8, "stencil");
    StencilDescriptor mark;
    mark.depthStencilPass = StencilOperation::Replace;
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor marking;
    marking.colorAttachments[0].texture = colour;
    marking.colorAttachments[0].loadAction = LoadAction::Clear;
    marking.depthAttachment = {paired, 0, 0, LoadAction::Clear, StoreAction::Store, 1.0, nullptr};
    // Pairs `stencil` with `paired`; `unpaired` is in no pass that has a stencil attachment.
    marking.stencilAttachment = {stencil, 0, 0, LoadAction::Clear, StoreAction::Store, 0};
    Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(marking);
    ASSERT_TRUE(render);
    DrawQuads(*render, *withDepth, {{0.0f, 1.0f, kStencilRed, mark, 7}});
    render->EndEncoding();
    // Both textures go through the same pass. It draws nothing: the load action alone does the
    // clearing, to 0.25 in place of the 1 that `paired` was cleared to before.
    for (Texture* depth : {paired.Get(), unpaired.Get()})
    {
        RenderPassDescriptor clearing;
        clearing.colorAttachments[0].texture = colour;
        clearing.colorAttachments[0].loadAction = LoadAction::Load;
        clearing.depthAttachment = {Ref<Texture>::Share(depth), 0, 0, LoadAction::Clear, StoreAction::Store, 0.25, nullptr};
        Ref<RenderCommandEncoder> clear = buffer->MakeRenderCommandEncoder(clearing);
        ASSERT_TRUE(clear);
        clear->EndEncoding();
    }
    // Commits the marking pass and both clears together. The copy comes after them, so a clear
    // that touched the stencil would show here as zeros in the right half.
    const std::vector<uint8_t> marks = ReadBack<uint8_t>(*buffer, stencil.Get());
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(marks[i], i % 4 < 2 ? 0 : 7) << "stencil " << i;
    for (Texture* depth : {paired.Get(), unpaired.Get()})
    {
        // A new buffer for each copy, as ReadBack commits the one it gets.
        Ref<CommandBuffer> copy = m_Queue->MakeCommandBuffer();
        // The comparison below is exact on purpose: 0.25 has an exact value as a 32-bit float.
        const std::vector<float> depths = ReadBack<float>(*copy, depth);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(depths[i], 0.25f) << depth->Label() << " depth " << i;
    }
}

// A depth texture used without a stencil texture keeps its depth when one is paired with it later: after a pass of
// the same command buffer, after one of a command buffer committed before, and after none (a texture never used).
// The pairing pass marks the right half; depth and stencil read back as written.
TEST_F(MetalStencilAttachmentTests, ADepthTextureKeepsItsDepthWhenAStencilTextureIsPairedWithItLater)
{
    Ref<RenderPipelineState> pipeline = Pipeline(true);
    ASSERT_TRUE(pipeline);
    StencilDescriptor mark;
    mark.depthStencilPass = StencilOperation::Replace;
    enum class EarlierPass
    {
        SameCommandBuffer,
        CommittedBefore,
        None,
    };
    for (const EarlierPass earlier : {EarlierPass::SameCommandBuffer, EarlierPass::CommittedBefore, EarlierPass::None})
    {
        SCOPED_TRACE(::testing::Message() << "earlier pass " << static_cast<int>(earlier));
        // New textures in each round, because a pairing lasts: textures of the round before would
        // already be a pair.
        Ref<Texture> colour = NewTexture(PixelFormat::RGBA8Unorm, "colour");
        Ref<Texture> depth = NewTexture(PixelFormat::Depth32Float, "depth");
        Ref<Texture> stencil = NewTexture(PixelFormat::Stencil8, "stencil");
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        if (earlier != EarlierPass::None)
        {
            // Either a second name for the buffer that will also take the pairing pass, or a
            // buffer of its own that is committed ahead of it.
            Ref<CommandBuffer> first = earlier == EarlierPass::SameCommandBuffer ? buffer : m_Queue->MakeCommandBuffer();
            RenderPassDescriptor depthAlone;
            // Depth is the only attachment, so the texture is used once before any stencil texture
            // is known to it.
            depthAlone.depthAttachment = {depth, 0, 0, LoadAction::Clear, StoreAction::Store, 0.25, nullptr};
            Ref<RenderCommandEncoder> clear = first->MakeRenderCommandEncoder(depthAlone);
            ASSERT_TRUE(clear);
            clear->EndEncoding();
            // Only the separate buffer is committed here, and it is not waited for: the pairing
            // pass is encoded while this work may still be running. The shared buffer has to stay
            // open for the second pass.
            if (earlier == EarlierPass::CommittedBefore)
                first->Commit();
        }
        RenderPassDescriptor pairing;
        pairing.colorAttachments[0].texture = colour;
        pairing.colorAttachments[0].loadAction = LoadAction::Clear;
        // After an earlier pass the 0.25 has to survive through Load. A texture never used has
        // nothing to load and is cleared to the same value, so one expectation fits all rounds.
        pairing.depthAttachment = {
            depth, 0, 0, earlier != EarlierPass::None ? LoadAction::Load : LoadAction::Clear, StoreAction::Store, 0.25, nullptr};
        pairing.stencilAttachment = {stencil, 0, 0, LoadAction::Clear, StoreAction::Store, 0};
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pairing);
        ASSERT_TRUE(render);
        // Drawn at depth 0.5 over a stored 0.25: the marks are written and the depth is expected
        // to stay.
        DrawQuads(*render, *pipeline, {{0.0f, 1.0f, kStencilRed, mark, 7}});
        render->EndEncoding();
        const std::vector<float> depths = ReadBack<float>(*buffer, depth.Get());
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(depths[i], 0.25f) << "depth " << i;
        // The depth readback has committed `buffer`, so the stencil copy needs a new one.
        Ref<CommandBuffer> copy = m_Queue->MakeCommandBuffer();
        const std::vector<uint8_t> marks = ReadBack<uint8_t>(*copy, stencil.Get());
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(marks[i], i % 4 < 2 ? 0 : 7) << "stencil " << i;
    }
}

// Depth copies between a depth texture with a stencil paired and one without, both ways, move the depth values.
TEST_F(MetalStencilAttachmentTests, DepthCopiesBetweenPairedAndUnpairedDepthTexturesKeepTheValues)
{
    Ref<Texture> paired = NewTexture(PixelFormat::Depth32Float, "paired depth");
    Ref<Texture> unpaired = NewTexture(PixelFormat::Depth32Float, "unpaired depth");
    Ref<Texture> target = NewTexture(PixelFormat::Depth32Float, "target depth");
    Ref<Texture> stencil = NewTexture(PixelFormat::Stencil8, "stencil");
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    // With a null `withStencil` the pass has depth only, so one lambda makes both kinds of
    // texture. It returns void to allow a fatal assertion, which leaves just the lambda; the calls
    // are wrapped to end the test as well.
    const auto clear = [&buffer](const Ref<Texture>& depth, double value, const Ref<Texture>& withStencil)
    {
        RenderPassDescriptor pass;
        pass.depthAttachment = {depth, 0, 0, LoadAction::Clear, StoreAction::Store, value, nullptr};
        pass.stencilAttachment = {withStencil, 0, 0, LoadAction::Clear, StoreAction::Store, 0};
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        ASSERT_TRUE(render);
        render->EndEncoding();
    };
    // The only pass with a stencil texture, and so the one that pairs `paired`. The three clear
    // values differ, so each texel of the result names its source.
    ASSERT_NO_FATAL_FAILURE(clear(paired, 0.75, stencil));
    ASSERT_NO_FATAL_FAILURE(clear(unpaired, 0.25, nullptr));
    ASSERT_NO_FATAL_FAILURE(clear(target, 1.0, nullptr));
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    // The order counts: the left half, 2 x 4 texels, of the unpaired 0.25 goes into the paired
    // texture, and then all of that goes into the target. The target ends with 0.25 in columns 0
    // and 1 and 0.75 in 2 and 3, and nothing of its own 1.
    blit->CopyTextureToTexture(unpaired.Get(), 0, 0, {0, 0, 2, 4}, paired.Get(), 0, 0, 0, 0);
    blit->CopyTextureToTexture(paired.Get(), 0, 0, {0, 0, 4, 4}, target.Get(), 0, 0, 0, 0);
    blit->EndEncoding();
    const std::vector<float> depths = ReadBack<float>(*buffer, target.Get());
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(depths[i], i % 4 < 2 ? 0.25f : 0.75f) << "depth " << i;
}

TEST_F(MetalStencilAttachmentTests, PipelinesAndPassesWithAttachmentsOfTheWrongKindAreRefused)
{
    RenderPipelineDescriptor descriptor = PipelineDescriptor("vert", "frag");
    descriptor.hasVertexDescriptor = true;
    descriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float3, 0, 0};
    descriptor.vertexDescriptor.layouts[0].stride = 12;
    // A depth format in the stencil slot. Apart from this the descriptor is the one that Pipeline
    // builds.
    descriptor.stencilAttachmentPixelFormat = PixelFormat::Depth32Float;
    std::string error;
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, descriptor, &error));
    EXPECT_EQ(error, "the stencil attachment format is not a stencil format");
    // Put back to no attachment, so that the second refusal is about the depth format and not
    // about this slot again.
    descriptor.stencilAttachmentPixelFormat = PixelFormat::Invalid;
    descriptor.depthAttachmentPixelFormat = PixelFormat::Stencil8;
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, descriptor, &error));
    EXPECT_EQ(error, "the depth attachment format is not a depth format");

    LogCapture log;
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor pass;
    // The pass has no other attachment, so nothing else can be the cause of the refusal; the
    // message quotes the label given here.
    pass.stencilAttachment.texture = NewTexture(PixelFormat::Depth32Float, "depth");
    EXPECT_FALSE(buffer->MakeRenderCommandEncoder(pass));
    EXPECT_TRUE(log.Contains("MakeRenderCommandEncoder: the stencil attachment 'depth' has no stencil format")) << log.Text();
}
} // namespace
