// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture views: a run of levels and slices of a texture read, written and rendered as a texture of its own, in the
// texture's format or another of the same size.
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
using namespace metal;

// A full-screen triangle whose fragments read fragment texture 0 at their own texel of a 4 x 4 target.
const char* const kViewTestSource = R"(
#pragma korva_function vertex vert
void main()
{
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#pragma korva_function fragment frag
layout(set = 4, binding = 0) uniform texture2D image;
layout(set = 4, binding = 32) uniform sampler imageSampler;
layout(location = 0) out vec4 result;
void main() { result = textureLod(sampler2D(image, imageSampler), gl_FragCoord.xy / 4.0, 0.0); }
)";

// Texels as little-endian words: the lowest byte is red and the highest alpha, so kGreen lies in
// memory as 00 FF 00 FF. The words can be compared directly with what is read back.
constexpr uint32_t kRed = 0xFF0000FFu;  // RGBA8 bytes FF 00 00 FF
constexpr uint32_t kBlue = 0xFFFF0000u; // 00 00 FF FF
constexpr uint32_t kGreen = 0xFF00FF00u;

// Fixture for the view tests. A test fills a texture with known colours, makes a view of it and
// checks the view along two separate paths: DrawSampled goes through the shader and its sampler,
// ReadSlice through a blit copy. A view can be right on one path and wrong on the other, so
// several tests use both.
class MetalTextureViewTests : public MetalLayerTest
{
protected:
    // A fatal failure inside a called function returns only from that function. The wrappers make
    // it end SetUp too, so the pipeline is not built on a missing device or library.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kViewTestSource));
        std::string error;
        // Needs the library compiled just above, since "vert" and "frag" are the function names
        // declared in its source.
        m_Pipeline = NewRenderPipelineState(*m_Device, PipelineDescriptor("vert", "frag"), &error);
        ASSERT_TRUE(m_Pipeline) << error;
        // The default filter is good enough because the shader samples at texel centres:
        // gl_FragCoord.x is 0.5 in the first column, and 0.5 / 4 = 0.125 is the centre of the
        // first of four texels.
        m_Sampler = m_Device->NewSamplerState(SamplerDescriptor());
    }

    /// A width x height RGBA8 texture of `slices` slices (an array above one) and `levels` levels, slice s of level
    /// l filled with colours[(s + l) % size].
    Ref<Texture> MakeFilled(uint32_t size, uint32_t slices, uint32_t levels, const std::vector<uint32_t>& colours)
    {
        // The format stays at the descriptor's default, and the uploads below count on it taking
        // four bytes per texel.
        TextureDescriptor descriptor;
        descriptor.textureType = slices > 1 ? TextureType::Type2DArray : TextureType::Type2D;
        descriptor.width = descriptor.height = size;
        descriptor.arrayLength = slices;
        descriptor.mipmapLevelCount = levels;
        Ref<Texture> texture = m_Device->NewTexture(descriptor);
        // Colours rotate with slice and level, so that neighbours differ when the list has more
        // than one entry. With {red, green, blue}, slice 2 of level 0 takes entry 2, blue; with
        // {red, green}, level 1 of slice 0 takes entry 1, green. A single entry fills everything
        // alike. An empty list would divide by zero.
        for (uint32_t level = 0; level < levels; ++level)
            for (uint32_t slice = 0; slice < slices; ++slice)
            {
                // Size 8 gives sides 8, 4, 2, 1; the maximum keeps the side at 1 for levels where
                // the shift would reach 0.
                const uint32_t side = std::max(size >> level, 1u);
                const std::vector<uint32_t> texels(side * side, colours[(slice + level) % colours.size()]);
                // Rows are packed without padding, so the row stride is the level's own side times
                // four bytes, not that of level 0.
                texture->ReplaceRegion({0, 0, side, side}, level, slice, texels.data(), side * 4);
            }
        return texture;
    }

    /// Samples `texture` (a 2D texture) into a 4 x 4 RGBA8 target and reads the target back.
    std::vector<uint32_t> DrawSampled(Texture* texture)
    {
        TextureDescriptor descriptor;
        descriptor.width = descriptor.height = 4;
        Ref<Texture> target = m_Device->NewTexture(descriptor);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        // Clearing gives the target defined contents, so a texel the draw missed would come back
        // as the clear colour and not as leftovers.
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        render->SetRenderPipelineState(m_Pipeline.Get());
        // Texture index 0 and sampler index 0 are bindings 0 and 32 of set 4 in the shader source.
        render->SetFragmentTexture(texture, 0);
        render->SetFragmentSamplerState(m_Sampler.Get(), 0);
        // No vertex buffer is bound: vertex indices 0, 1 and 2 become the clip positions (-1, -1),
        // (3, -1) and (-1, 3), one triangle that covers the whole target.
        render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
        // The encoder must be ended before the command buffer is used further. The buffer goes to
        // ReadBack uncommitted.
        render->EndEncoding();
        return ReadBack<uint32_t>(*buffer, target.Get());
    }

    /// Slice `slice` of level 0 of a 4 x 4 RGBA8 `texture`, read back.
    std::vector<uint32_t> ReadSlice(Texture* texture, uint32_t slice)
    {
        // 4 x 4 texels of four bytes are 64 bytes. Shared storage lets the CPU read them through
        // Contents().
        Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        // The slice and level are those of the texture passed in, so for a view they count from
        // the view's first slice and level. The last argument is the row stride, 4 texels * 4
        // bytes.
        blit->CopyFromTexture(texture, slice, 0, readback.Get(), 0, 16);
        blit->EndEncoding();
        // The copy runs asynchronously on the GPU; without the wait the memcpy could read the
        // buffer before it is filled.
        buffer->Commit();
        buffer->WaitUntilCompleted();
        std::vector<uint32_t> texels(16);
        std::memcpy(texels.data(), readback->Contents(), 64);
        return texels;
    }

    // Built afresh by SetUp for each test and bound in DrawSampled.
    Ref<RenderPipelineState> m_Pipeline;
    Ref<SamplerState> m_Sampler;
};

TEST_F(MetalTextureViewTests, OneSliceOfAnArrayIsSampledAsATwoDimensionalTexture)
{
    Ref<Texture> array = MakeFilled(4, 3, 1, {kRed, kGreen, kBlue});
    // Both ranges are {first, count}, levels before slices: this is level 0 and slice 2, which
    // MakeFilled made blue.
    Ref<Texture> view = array->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {2, 1});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Descriptor().textureType, TextureType::Type2D);
    EXPECT_EQ(view->Descriptor().arrayLength, 1u);
    EXPECT_EQ(DrawSampled(view.Get()), std::vector<uint32_t>(16, kBlue));
    // Slice 0 of the view is slice 2 of the array. A copy that passed the index on untranslated
    // would return red.
    EXPECT_EQ(ReadSlice(view.Get(), 0), std::vector<uint32_t>(16, kBlue)) << "copies name the view's own slices";
}

TEST_F(MetalTextureViewTests, ALevelRangeStartsAtItsFirstLevel)
{
    Ref<Texture> texture = MakeFilled(8, 1, 2, {kRed, kGreen});
    // Level 1 of the 8 x 8 texture becomes level 0 of the view, so the view reports a width of 8
    // >> 1 = 4 and reads green; red would mean that level 0 was read.
    Ref<Texture> view = texture->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {1, 1}, {0, 1});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Descriptor().width, 4u);
    EXPECT_EQ(view->Descriptor().mipmapLevelCount, 1u);
    EXPECT_EQ(DrawSampled(view.Get()), std::vector<uint32_t>(16, kGreen));
    EXPECT_EQ(ReadSlice(view.Get(), 0), std::vector<uint32_t>(16, kGreen));
}

TEST_F(MetalTextureViewTests, AnotherFormatOfTheSameSizeReadsTheSameBytes)
{
    Ref<Texture> texture = MakeFilled(4, 1, 1, {0xFF302010u}); // bytes 10 20 30 FF
    Ref<Texture> swapped = texture->NewTextureView(PixelFormat::BGRA8Unorm, TextureType::Type2D, {0, 1}, {0, 1});
    ASSERT_TRUE(swapped);
    // The stored bytes 10 20 30 FF are taken as blue 10, green 20, red 30. Written to the RGBA8
    // target they become 30 20 10 FF, the word 0xFF102030. The texels are all alike, so checking
    // one is enough.
    EXPECT_EQ(DrawSampled(swapped.Get())[5], 0xFF102030u) << "the view reads the first byte as blue";
    Ref<Texture> bits = texture->NewTextureView(PixelFormat::R32Uint, TextureType::Type2D, {0, 1}, {0, 1});
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->Descriptor().format, PixelFormat::R32Uint);
    // Checked by copy and not by drawing, because the shader declares a float texture and cannot
    // sample an integer format. The copy returns the stored bytes unconverted.
    EXPECT_EQ(ReadSlice(bits.Get(), 0)[0], 0xFF302010u);
}

TEST_F(MetalTextureViewTests, WritesThroughAViewShowInItsSliceOfTheTexture)
{
    Ref<Texture> array = MakeFilled(4, 3, 1, {kRed});
    Ref<Texture> view = array->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {1, 1});
    ASSERT_TRUE(view);
    // A pass that clears the view.
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    // The pass draws nothing: the load action alone writes the attachment, so no pipeline is
    // needed. The clear colour (0, 1, 0, 1) is stored as kGreen.
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = view;
    pass.colorAttachments[0].loadAction = LoadAction::Clear;
    pass.colorAttachments[0].clearColor = {0.0, 1.0, 0.0, 1.0};
    Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
    ASSERT_TRUE(render);
    render->EndEncoding();
    buffer->Commit();
    // The clear must be finished before the slice is read and then written again from the CPU.
    buffer->WaitUntilCompleted();
    EXPECT_EQ(ReadSlice(array.Get(), 1), std::vector<uint32_t>(16, kGreen));
    // An upload into the view.
    const std::vector<uint32_t> blue(16, kBlue);
    // Level 0 and slice 0 are the view's own and land in slice 1 of the array.
    view->ReplaceRegion({0, 0, 4, 4}, 0, 0, blue.data(), 16);
    EXPECT_EQ(ReadSlice(array.Get(), 1), blue);
    // The neighbours on both sides must still be red, which shows that neither the clear nor the
    // upload spilled out of the viewed slice.
    EXPECT_EQ(ReadSlice(array.Get(), 0), std::vector<uint32_t>(16, kRed));
    EXPECT_EQ(ReadSlice(array.Get(), 2), std::vector<uint32_t>(16, kRed));
}

TEST_F(MetalTextureViewTests, AViewOfAViewNamesTheSlicesOfTheFirstTexture)
{
    Ref<Texture> array = MakeFilled(4, 4, 1, {kRed, kGreen, kBlue, kRed});
    Ref<Texture> middle = array->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2DArray, {0, 1}, {1, 2});
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->Descriptor().arrayLength, 2u);
    // The offsets add up: slice 1 of the middle view, which itself starts at slice 1, is slice 2
    // of the array, blue. Counting from the array directly would give slice 1, green.
    Ref<Texture> last = middle->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {1, 1});
    ASSERT_TRUE(last);
    EXPECT_EQ(DrawSampled(last.Get()), std::vector<uint32_t>(16, kBlue));
    LogCapture log;
    // Start 2 would be slice 3 of the array, which exists, but the range is held against the two
    // slices of the view it is made from.
    EXPECT_FALSE(middle->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {2, 1}))
        << "slice 2 of the view lies outside it";
    EXPECT_TRUE(log.Contains("NewTextureView:")) << log.Text();
}

TEST_F(MetalTextureViewTests, AViewKeepsTheTexturesTexelsAfterItsRelease)
{
    Ref<Texture> array = MakeFilled(4, 2, 1, {kRed, kGreen});
    Ref<Texture> view = array->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {1, 1});
    ASSERT_TRUE(view);
    // Drops the test's only reference to the array, so the view alone has to keep the texels alive
    // for the draw below.
    array = nullptr;
    EXPECT_EQ(DrawSampled(view.Get()), std::vector<uint32_t>(16, kGreen));
}

TEST_F(MetalTextureViewTests, ViewsOfAnotherShapeAreRefusedWithTheReason)
{
    TextureDescriptor cube;
    cube.textureType = TextureType::TypeCube;
    cube.width = cube.height = 4;
    TextureDescriptor volume;
    volume.textureType = TextureType::Type3D;
    volume.width = volume.height = volume.depth = 4;
    TextureDescriptor depth;
    depth.format = PixelFormat::Depth32Float;
    depth.width = depth.height = 4;
    TextureDescriptor compressed;
    compressed.format = PixelFormat::BC1_RGBA;
    compressed.width = compressed.height = 4;
    TextureDescriptor array;
    array.textureType = TextureType::Type2DArray;
    array.width = array.height = 4;
    array.arrayLength = 3;
    array.mipmapLevelCount = 2;
    // One refused request and a part of the message it must log. The descriptor is held by
    // reference, so the locals above must outlive the table.
    struct Case
    {
        const char* what;
        const TextureDescriptor& of;
        PixelFormat format;
        TextureType type;
        TextureRange levels;
        TextureRange slices;
        const char* message;
    };
    // Each row is meant to break one rule. Levels {1, 2} ask for levels 1 and 2 of a texture that
    // ends at level 1, slices {2, 2} for slices 2 and 3 of three, and an empty range counts as
    // outside too. RG8Unorm has two bytes per texel against four, and a cube view needs all six
    // faces, not three.
    const Case cases[] = {
        {"another size", array, PixelFormat::RG8Unorm, TextureType::Type2D, {0, 1}, {0, 1}, "cannot be viewed as"},
        {"levels past the last", array, PixelFormat::RGBA8Unorm, TextureType::Type2D, {1, 2}, {0, 1}, "are outside"},
        {"no levels", array, PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 0}, {0, 1}, "are outside"},
        {"slices past the last", array, PixelFormat::RGBA8Unorm, TextureType::Type2DArray, {0, 1}, {2, 2}, "are outside"},
        {"2D of two slices", array, PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {0, 2}, "has no view of type"},
        {"cube of an array", array, PixelFormat::RGBA8Unorm, TextureType::TypeCube, {0, 1}, {0, 3}, "has no view of type"},
        {"cube of some faces", cube, PixelFormat::RGBA8Unorm, TextureType::TypeCube, {0, 1}, {0, 3}, "has no view of type"},
        {"2D of a volume", volume, PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {0, 1}, "has no view of type"},
        {"depth", depth, PixelFormat::Depth32Float, TextureType::Type2D, {0, 1}, {0, 1}, "depth or stencil"},
        {"compressed as colour", compressed, PixelFormat::RG16Float, TextureType::Type2D, {0, 1}, {0, 1}, "cannot be viewed as"},
    };
    for (const Case& c : cases)
    {
        Ref<Texture> texture = m_Device->NewTexture(c.of);
        // The texture itself must be valid, so that the failure below can only come from the view.
        ASSERT_TRUE(texture) << c.what;
        // A new capture per row, begun after the texture is made, so that a message from an
        // earlier row cannot satisfy this one.
        LogCapture log;
        EXPECT_FALSE(texture->NewTextureView(c.format, c.type, c.levels, c.slices)) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.Text();
    }
}

TEST_F(MetalTextureViewTests, ACubeFaceAndAVolumesLevelsHaveViews)
{
    TextureDescriptor cube;
    cube.textureType = TextureType::TypeCube;
    cube.width = cube.height = 4;
    Ref<Texture> faces = m_Device->NewTexture(cube);
    ASSERT_TRUE(faces);
    const std::vector<uint32_t> green(16, kGreen);
    // Cube faces are addressed as slices 0 to 5; this fills level 0 of face 4, the one the 2D view
    // below picks.
    faces->ReplaceRegion({0, 0, 4, 4}, 0, 4, green.data(), 16);
    Ref<Texture> face = faces->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {4, 1});
    ASSERT_TRUE(face);
    EXPECT_EQ(DrawSampled(face.Get()), green);
    // All six faces together may be viewed as a cube again, here in the sRGB format of the same
    // size.
    EXPECT_TRUE(faces->NewTextureView(PixelFormat::RGBA8Unorm_sRGB, TextureType::TypeCube, {0, 1}, {0, 6}));
    TextureDescriptor volume;
    volume.textureType = TextureType::Type3D;
    volume.width = volume.height = volume.depth = 4;
    volume.mipmapLevelCount = 3;
    Ref<Texture> planes = m_Device->NewTexture(volume);
    ASSERT_TRUE(planes);
    // A volume counts as a single slice whatever its depth, hence {0, 1}. Levels 1 and 2 are
    // taken, so the view's depth is 4 >> 1 = 2.
    Ref<Texture> small = planes->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type3D, {1, 2}, {0, 1});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Descriptor().depth, 2u);
    EXPECT_EQ(small->Descriptor().mipmapLevelCount, 2u);
}
} // namespace
