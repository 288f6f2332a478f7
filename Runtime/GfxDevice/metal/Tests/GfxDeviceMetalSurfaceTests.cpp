// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/GfxDeviceMetalDrawTests.h"

#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Covers the left part of the screen up to the vertical edge at normalised x = `edge`.
std::vector<float> LeftOf(float edge)
{
    return {edge, -1.0f, 0.5f, edge, 3.0f, 0.5f, edge - 4.0f, -1.0f, 0.5f};
}

const std::vector<float> kFullScreen = {-1.0f, -1.0f, 0.5f, -1.0f, 3.0f, 0.5f, 3.0f, -1.0f, 0.5f};

class GfxDeviceMetalSurfaceTests : public GfxDeviceMetalDrawTests
{
protected:
    /// A 16 x 16 surface: colour RGBA8 or depth of `depthFormat`, with `samples` and the generic `flags`.
    RenderSurfaceMetal* MakeSurface(bool colour, int samples, uint32_t flags = 0, uint32_t surfaceFlags = 0, int depthFormat = 2)
    {
        auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(colour));
        m_Surfaces.push_back(surface);
        surface->width = surface->height = 16;
        surface->depth = 1;
        surface->dimension = 2;
        surface->samples = samples;
        surface->flags = flags;
        surface->surfaceFlags = surfaceFlags;
        if (colour)
            m_Device->CreateColorRenderSurfacePlatform(surface, 8);
        else
            m_Device->CreateDepthRenderSurfacePlatform(surface, depthFormat);
        return surface;
    }

    void SetTargets(RenderSurfaceMetal* color, RenderSurfaceMetal* depth, uint8_t colorStore = 0, uint8_t depthStore = 0)
    {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        setup.colorStoreAction[0] = colorStore;
        setup.depthStoreAction = depthStore;
        m_Device->SetRenderTargets(setup);
    }

    /// Draws the left half of the targets with `fragment` under a depth test that always passes, writing stencil 1 there.
    void MarkTheLeftHalfInStencil(GpuProgramMetal* fragment)
    {
        GfxDepthState depthState{};
        depthState.depthFunc = 8;
        depthState.depthWrite = 0;
        m_Device->SetDepthState(m_Device->CreateDepthState(depthState));
        GfxStencilState write{};
        write.enabled = 1;
        write.stencilPassOpFront = write.stencilPassOpBack = 2; // replace
        m_Device->SetStencilState(m_Device->CreateStencilState(write), 1);
        DrawWith(fragment, LeftOf(0.0f), 0);
    }
    /// Draws the whole targets with `fragment` where the stencil holds 1.
    void DrawWhereTheStencilIsMarked(GpuProgramMetal* fragment)
    {
        GfxStencilState test{};
        test.enabled = 1;
        test.stencilFuncFront = test.stencilFuncBack = 3; // equal
        m_Device->SetStencilState(m_Device->CreateStencilState(test), 1);
        DrawWith(fragment, kFullScreen, 0);
    }

    /// A fresh 16 x 16 target cleared to red, under single-pass stereo `mode` (-1: off; eyes side by side in the
    /// left and right halves) with `eye` active.
    RenderSurfaceMetal* BeginStereoTarget(int mode, StereoscopicEye eye)
    {
        RenderSurfaceMetal* target = MakeSurface(true, 1);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectInt{0, 0, 8, 16});
        m_Device->SetStereoViewport(kStereoscopicEyeRight, RectInt{8, 0, 8, 16});
        m_Device->GetSinglePassStereoSupport().SetStereoEnabled(mode > 0);
        m_Device->SetSinglePassStereo(std::max(mode, 0));
        m_Device->SetStereoActiveEye(eye);
        return target;
    }
    void EndStereo()
    {
        m_Device->SetSinglePassStereo(0);
        m_Device->SetStereoActiveEye(kStereoscopicEyeMono);
        m_Device->GetSinglePassStereoSupport().SetStereoEnabled(false);
    }

    /// The pixels `surface` resolved into, read through a single-sample surface that adopts its resolve texture
    /// (and samples it under its own texture ID).
    std::vector<uint32_t> ReadResolved(RenderSurfaceMetal* surface)
    {
        auto* resolved = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
        m_Surfaces.push_back(resolved);
        resolved->textureID.m_ID = 77;
        m_Device->ResolveColorSurface(surface, resolved);
        EXPECT_EQ(resolved->texture.Get(), surface->resolveTexture.Get());
        const MetalTextureEntry* entry = m_Device->GetTextures().Find(resolved->textureID);
        EXPECT_TRUE(entry != nullptr && entry->texture.Get() == surface->resolveTexture.Get() && !entry->resolvedTexture);
        return ReadPixels(resolved);
    }
};

// A 4-sample target (private or memoryless) cleared and half covered resolves, in its pass's store action, into its
// single-sample twin: whole pixels take the draw or the clear colour, the column the edge halves takes the mean of
// the two (clear values chosen so that the mean is exact in 8 bits).
TEST_F(GfxDeviceMetalSurfaceTests, AFourSampleTargetResolvesTheMeanOfItsSamples)
{
    GpuProgramMetal* blue = m_Fragment;
    for (const uint32_t flags : {0u, static_cast<uint32_t>(kSurfaceMemoryless)})
    {
        SCOPED_TRACE(flags != 0 ? "memoryless" : "private");
        RenderSurfaceMetal* target = MakeSurface(true, 4, flags);
        ASSERT_TRUE(target->texture && target->resolveTexture);
        EXPECT_EQ(target->texture->Descriptor().textureType, metal::TextureType::Type2DMultisample);
        EXPECT_EQ(target->texture->Descriptor().storage,
                  flags != 0 ? metal::StorageMode::Memoryless : metal::StorageMode::Private);
        EXPECT_EQ(target->resolveTexture->Descriptor().sampleCount, 1u);
        EXPECT_EQ(target->resolveTexture->Descriptor().storage, metal::StorageMode::Private);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(0.4f, 0.0f, 0.2f, 1.0f), 1.0f, 0);
        // The edge halves column 8 (normalised x 0 to 0.125): two of its four samples lie left of the middle.
        DrawWith(blue, LeftOf(0.0625f), 0);
        const std::vector<uint32_t> pixels = ReadResolved(target);
        for (const int y : {0, 15})
        {
            EXPECT_EQ(pixels[y * 16 + 0], kDrawBlue);
            EXPECT_EQ(pixels[y * 16 + 7], kDrawBlue);
            EXPECT_EQ(pixels[y * 16 + 8], MetalTestPixel(51, 0, 153, 255));
            EXPECT_EQ(pixels[y * 16 + 9], MetalTestPixel(102, 0, 51, 255));
            EXPECT_EQ(pixels[y * 16 + 15], MetalTestPixel(102, 0, 51, 255));
        }
    }
}

// The load, store and resolve actions of the pass a surface opens, by the device's store-and-resolve and depth
// resolve support, the surface's sample count, flags and the setup's store code.
TEST_F(GfxDeviceMetalSurfaceTests, LoadStoreAndResolveActionsFollowTheSurfaceAndTheDevice)
{
    using metal::LoadAction;
    using metal::StoreAction;
    constexpr uint32_t kNoAutoResolve = 0x4000;
    struct Case
    {
        const char* name;
        bool depth;
        int samples;
        uint32_t flags;
        uint32_t surfaceFlags;
        uint8_t storeCode;
        bool storeAndResolve;
        bool depthResolve;
        StoreAction expected;
        bool resolves; // into the surface's own twin
        LoadAction load;
    };
    const Case cases[] = {
        {"4x, store, store-and-resolve", false, 4, 0, 0, 0, true, true, StoreAction::StoreAndMultisampleResolve, true,
         LoadAction::Load},
        {"4x, store, no store-and-resolve", false, 4, 0, 0, 0, false, true, StoreAction::MultisampleResolve, true,
         LoadAction::Load},
        {"4x, store and resolve", false, 4, 0, 0, 2, true, true, StoreAction::StoreAndMultisampleResolve, true, LoadAction::Load},
        {"4x, resolve", false, 4, 0, 0, 1, true, true, StoreAction::MultisampleResolve, true, LoadAction::Load},
        {"4x, don't care still resolves", false, 4, 0, 0, 3, true, true, StoreAction::MultisampleResolve, true, LoadAction::Load},
        {"4x without automatic resolve", false, 4, kNoAutoResolve, 0, 0, true, true, StoreAction::Store, false, LoadAction::Load},
        {"4x memoryless: never loaded nor stored", false, 4, kSurfaceMemoryless, 0, 0, true, true,
         StoreAction::MultisampleResolve, true, LoadAction::DontCare},
        {"4x under surface flag 4: single-sampled", false, 4, 0, 4, 0, false, true, StoreAction::Store, false, LoadAction::Load},
        {"1x, store", false, 1, 0, 0, 0, false, true, StoreAction::Store, false, LoadAction::Load},
        {"1x, don't care", false, 1, 0, 0, 3, false, true, StoreAction::DontCare, false, LoadAction::Load},
        {"4x depth resolves", true, 4, 0, 0, 0, false, true, StoreAction::MultisampleResolve, true, LoadAction::Load},
        {"4x depth without depth resolve is never stored", true, 4, 0, 0, 0, false, false, StoreAction::DontCare, false,
         LoadAction::Load},
        {"4x depth beside store-and-resolve is never stored", true, 4, 0, 0, 0, true, true, StoreAction::DontCare, false,
         LoadAction::Load},
        {"1x depth, store", true, 1, 0, 0, 0, false, true, StoreAction::Store, false, LoadAction::Load},
    };
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasStoreAndResolve = c.storeAndResolve ? 1 : 0;
        caps.hasDepthResolve = c.depthResolve ? 1 : 0;
        RenderSurfaceMetal* color =
            c.depth ? MakeSurface(true, c.samples) : MakeSurface(true, c.samples, c.flags, c.surfaceFlags);
        RenderSurfaceMetal* depth = c.depth ? MakeSurface(false, c.samples, c.flags, c.surfaceFlags) : nullptr;
        RenderSurfaceMetal* surface = c.depth ? depth : color;
        ASSERT_TRUE(surface->texture);
        SetTargets(color, depth, c.storeCode, c.storeCode);
        m_Device->EnsureRenderEncoder();
        metal::Ref<metal::RenderCommandEncoder> encoder = m_Device->GetRenderContext().renderEncoder;
        ASSERT_TRUE(encoder);
        const metal::RenderPassDescriptor& pass = encoder->Descriptor();
        if (c.depth)
        {
            EXPECT_EQ(pass.depthAttachment.storeAction, c.expected);
            EXPECT_EQ(pass.depthAttachment.loadAction, c.load);
            EXPECT_EQ(pass.depthAttachment.resolveTexture.Get(), c.resolves ? surface->resolveTexture.Get() : nullptr);
            ASSERT_TRUE(pass.stencilAttachment.texture);
            EXPECT_EQ(pass.stencilAttachment.storeAction, c.samples > 1 ? StoreAction::DontCare : StoreAction::Store);
            if (c.samples > 1)
                EXPECT_EQ(surface->storeAction, 3) << "the depth store code is forced to don't care";
        }
        else
        {
            EXPECT_EQ(pass.colorAttachments[0].storeAction, c.expected);
            EXPECT_EQ(pass.colorAttachments[0].loadAction, c.load);
            EXPECT_EQ(pass.colorAttachments[0].resolveTexture.Get(), c.resolves ? surface->resolveTexture.Get() : nullptr);
            EXPECT_EQ(pass.colorAttachments[0].texture->Descriptor().sampleCount,
                      (c.surfaceFlags & 4) != 0 ? 1u : 1u * c.samples);
        }
        m_Device->EndCurrentRenderPass(false);
        m_Device->CommitCommandBuffer(2);
    }
    caps = saved;
}

// With store actions decided when the pass ends, a multisampled depth target still ends as don't care and a
// multisampled colour target with store code 0 as store-and-resolve.
TEST_F(GfxDeviceMetalSurfaceTests, DeferredStoreActionsAreDecidedAtTheEndOfThePass)
{
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    caps.hasDeferredStoreActions = caps.hasStoreAndResolve = 1;
    RenderSurfaceMetal* color = MakeSurface(true, 4);
    RenderSurfaceMetal* depth = MakeSurface(false, 4);
    SetTargets(color, depth);
    m_Device->EnsureRenderEncoder();
    metal::Ref<metal::RenderCommandEncoder> encoder = m_Device->GetRenderContext().renderEncoder;
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->Descriptor().colorAttachments[0].storeAction, metal::StoreAction::Unknown);
    EXPECT_EQ(encoder->Descriptor().depthAttachment.storeAction, metal::StoreAction::Unknown);
    EXPECT_EQ(encoder->Descriptor().stencilAttachment.storeAction, metal::StoreAction::Unknown);
    m_Device->EndCurrentRenderPass(false);
    EXPECT_EQ(encoder->Descriptor().colorAttachments[0].storeAction, metal::StoreAction::StoreAndMultisampleResolve);
    EXPECT_EQ(encoder->Descriptor().depthAttachment.storeAction, metal::StoreAction::DontCare);
    EXPECT_EQ(encoder->Descriptor().stencilAttachment.storeAction, metal::StoreAction::DontCare);
    m_Device->CommitCommandBuffer(2);
    caps = saved;
}

// A depth surface with stencil: a first draw writes 1 into the stencil where it covers (left half), a second
// full-screen draw passes only where the stencil equals 1; where the pass has no stencil the state is left out and
// the second draw covers everything.
TEST_F(GfxDeviceMetalSurfaceTests, AStencilWriteMasksALaterStencilTestedDraw)
{
    GpuProgramMetal* blue = m_Fragment;
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    for (const int depthFormat : {2, 1})
    {
        SCOPED_TRACE(::testing::Message() << "depth format " << depthFormat);
        RenderSurfaceMetal* color = MakeSurface(true, 1);
        RenderSurfaceMetal* depth = MakeSurface(false, 1, 0, 0, depthFormat);
        ASSERT_EQ(static_cast<bool>(depth->stencilTexture), depthFormat == 2);
        SetTargets(color, depth);
        m_Device->Clear(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        MarkTheLeftHalfInStencil(blue);
        DrawWhereTheStencilIsMarked(green);
        const std::vector<uint32_t> pixels = ReadPixels(color);
        const uint32_t green8 = MetalTestPixel(0, 255, 0, 255);
        EXPECT_EQ(pixels[0], green8);
        EXPECT_EQ(pixels[15 * 16 + 7], green8);
        EXPECT_EQ(pixels[8], depthFormat == 2 ? MetalTestPixel(255, 0, 0, 255) : green8);
        EXPECT_EQ(pixels[15 * 16 + 15], depthFormat == 2 ? MetalTestPixel(255, 0, 0, 255) : green8);
    }
}

// A clear inside the open pass keeps the stencil an earlier draw wrote unless it clears stencil too: the left half
// marked 1 passes the later equal-to-1 test after a colour-only clear, and nothing passes after a stencil clear.
TEST_F(GfxDeviceMetalSurfaceTests, AColourOnlyClearInsideAnOpenPassLeavesTheStencilUntouched)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    const uint32_t green8 = MetalTestPixel(0, 255, 0, 255);
    const uint32_t white = MetalTestPixel(255, 255, 255, 255);
    for (const int clearFlags : {1, 5})
    {
        SCOPED_TRACE(::testing::Message() << "clear flags " << clearFlags);
        RenderSurfaceMetal* color = MakeSurface(true, 1);
        SetTargets(color, MakeSurface(false, 1, 0, 0, 2));
        m_Device->Clear(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        MarkTheLeftHalfInStencil(m_Fragment);
        const int passes = m_Device->GetRenderEncoderCount();
        m_Device->Clear(clearFlags, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        EXPECT_EQ(m_Device->GetRenderEncoderCount(), passes) << "drawn inside the open pass";
        DrawWhereTheStencilIsMarked(green);
        const std::vector<uint32_t> pixels = ReadPixels(color);
        EXPECT_EQ(pixels[15 * 16 + 3], clearFlags == 1 ? green8 : white) << "the marked left half";
        EXPECT_EQ(pixels[15 * 16 + 12], white) << "the unmarked right half";
    }
}

// A stencil clear inside the open pass is drawn only where the stencil may hold something else than 0: the pass
// opened by clearing it to 0 needs none (a colour clear with it still draws), a pass whose left half a draw marked
// does. Either way nothing passes a later equal-to-1 test.
TEST_F(GfxDeviceMetalSurfaceTests, AStencilClearInsideAnOpenPassIsDrawnOnlyOnceTheStencilMayHaveChanged)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    struct Case
    {
        const char* name;
        bool marked;
        uint32_t clearFlags;
        int clearDraws;
        uint32_t left; // the left half after the equal-to-1 draw
    };
    const Case cases[] = {
        {"stencil only, cleared pass", false, 4, 0, MetalTestPixel(255, 0, 0, 255)},
        {"colour and stencil, cleared pass", false, 5, 1, MetalTestPixel(255, 255, 255, 255)},
        {"stencil only, marked pass", true, 4, 1, kDrawBlue},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderSurfaceMetal* color = MakeSurface(true, 1);
        SetTargets(color, MakeSurface(false, 1, 0, 0, 2));
        m_Device->Clear(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        if (test.marked)
            MarkTheLeftHalfInStencil(m_Fragment);
        const int draws = m_Device->GetRenderContext().renderEncoder->DrawCount();
        m_Device->Clear(test.clearFlags, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount() - draws, test.clearDraws);
        DrawWhereTheStencilIsMarked(green);
        const std::vector<uint32_t> pixels = ReadPixels(color);
        EXPECT_EQ(pixels[15 * 16 + 3], test.left) << "the left half";
    }
}

// Null geometry under single-pass stereo: side by side (mode 1) it is drawn once per active eye in that eye's
// viewport (the left and right halves), by instancing (mode 2) once with twice the instances when both eyes are
// drawn. Instance 0 covers the left half of the viewport, instance 1 the right half. Statistics count the instances
// drawn, once per call.
TEST_F(GfxDeviceMetalSurfaceTests, StereoDrawsOncePerEyeSideBySideAndDoublesInstancesWhenInstanced)
{
    const char* source = "#pragma korva_function vertex vert\n"
                         "const vec2 kCorners[3] = vec2[3](vec2(0.0, -1.0), vec2(0.0, 3.0), vec2(-4.0, -1.0));\n"
                         "void main() {\n"
                         "  vec2 corner = kCorners[gl_VertexIndex] * vec2(gl_InstanceIndex == 0 ? 1.0 : -1.0, 1.0);\n"
                         "  gl_Position = vec4(corner, 0.0, 1.0);\n"
                         "}\n";
    GpuProgramMetal* halves = MakeProgram(23, "vert", source);
    ASSERT_FALSE(halves->IsFailed());
    const uint32_t b = kDrawBlue;
    const uint32_t r = kDrawClear;
    struct Case
    {
        const char* name;
        int mode; // -1: stereo off
        StereoscopicEye eye;
        int draws;
        int triangles;
        uint32_t columns[4]; // pixels in columns 1, 5, 9 and 13
    };
    const Case cases[] = {
        {"stereo off", -1, kStereoscopicEyeMono, 1, 1, {b, b, r, r}},
        {"side by side, both eyes", 1, kStereoscopicEyeBoth, 2, 1, {b, r, b, r}},
        {"side by side, right eye", 1, kStereoscopicEyeRight, 1, 1, {r, r, b, r}},
        {"side by side, left eye", 1, kStereoscopicEyeLeft, 1, 1, {b, r, r, r}},
        {"instanced, both eyes", 2, kStereoscopicEyeBoth, 1, 2, {b, b, b, b}},
        {"instanced, one eye", 2, kStereoscopicEyeLeft, 1, 1, {b, b, r, r}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* target = BeginStereoTarget(c.mode, c.eye);
        GfxRasterState raster{};
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, halves, m_Fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        m_Device->ResetFrameStats();
        m_Device->DrawNullGeometry(0, 3, 1);
        EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), c.draws);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, c.triangles);
        EndStereo();
        const std::vector<uint32_t> pixels = ReadPixels(target);
        for (int i = 0; i < 4; ++i)
            for (const int y : {0, 15})
                EXPECT_EQ(pixels[y * 16 + 1 + 4 * i], c.columns[i]) << "column " << 1 + 4 * i << ", row " << y;
    }

    // DrawBuffers goes the same way: instanced for both eyes, every range's instances double.
    BeginStereoTarget(2, kStereoscopicEyeBoth);
    m_Device->ResetFrameStats();
    DrawWith(m_Fragment, LeftOf(0.0f), 0);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, 2);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.vertices, 6);
    EndStereo();
}

// The stereo constants of each eye: a fragment program colours its pixels with the camera position of the eye it
// reads from "KorvaStereoEyeIndex" in "KorvaStereoGlobals". Without stereo the draw reads block 0 (the camera of
// both eyes, yellow), an eye drawn side by side or by instancing block 1 (left green, right blue); side by side the
// indirect draw goes once per eye like the others.
TEST_F(GfxDeviceMetalSurfaceTests, EachStereoEyeReadsItsOwnConstants)
{
    GpuProgramMetal* eyeColour = MakeProgram(24, "eyeColour", R"(#pragma korva_function fragment eyeColour
layout(set = 1, binding = 0, scalar) readonly buffer KorvaStereoGlobals { layout(offset = 1024) vec4 cameraPosition[2]; };
layout(set = 1, binding = 1, scalar) readonly buffer KorvaStereoEyeIndex { int eyeIndex; };
layout(location = 0) out vec4 result;
void main() { result = cameraPosition[eyeIndex]; }
)");
    ASSERT_FALSE(eyeColour->IsFailed());
    GpuProgramParameters parameters;
    parameters.ResizeConstantBuffers(2);
    parameters.GetConstantBuffer(0).name = ResolveFastPropertyNameNow("KorvaStereoGlobals");
    parameters.GetConstantBuffer(0).size = kStereoBlockSize;
    parameters.GetConstantBuffer(0).bindIndex = 0;
    parameters.GetConstantBuffer(1).name = ResolveFastPropertyNameNow("KorvaStereoEyeIndex");
    parameters.GetConstantBuffer(1).size = 16;
    parameters.GetConstantBuffer(1).bindIndex = 1;
    parameters.ComputeValuesBufferSize();
    const auto camera = [](float x, float y, float z)
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.m_Data[12] = x;
        matrix.m_Data[13] = y;
        matrix.m_Data[14] = z;
        return matrix;
    };
    m_Device->SetStereoMatrix(kStereoscopicEyeBoth, kStereoMatrixCameraToWorld, camera(1, 1, 0));
    m_Device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixCameraToWorld, camera(0, 1, 0));
    m_Device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixCameraToWorld, camera(0, 0, 1));
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 81, {3, 1, 0, 0}));
    GfxBuffer* vertices = MakeVertices(kFullScreen);
    const uint32_t stride = 12;

    const uint32_t y = MetalTestPixel(255, 255, 0, 255);
    const uint32_t g = MetalTestPixel(0, 255, 0, 255);
    const uint32_t b = kDrawBlue;
    const uint32_t r = kDrawClear;
    struct Case
    {
        const char* name;
        int mode; // -1: stereo off
        StereoscopicEye eye;
        bool indirect;
        int draws;
        uint32_t left, right; // pixels in columns 2 and 13
    };
    const Case cases[] = {
        {"stereo off", -1, kStereoscopicEyeMono, false, 1, y, y},
        {"side by side, both eyes", 1, kStereoscopicEyeBoth, false, 2, g, b},
        {"side by side, right eye", 1, kStereoscopicEyeRight, false, 1, r, b},
        {"instanced, right eye", 2, kStereoscopicEyeRight, false, 1, b, b},
        {"indirect, stereo off", -1, kStereoscopicEyeMono, true, 1, y, y},
        {"indirect, side by side, both eyes", 1, kStereoscopicEyeBoth, true, 2, g, b},
        {"indirect, side by side, left eye", 1, kStereoscopicEyeLeft, true, 1, g, r},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* target = BeginStereoTarget(c.mode, c.eye);
        GfxRasterState raster{};
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, m_Vertex, eyeColour, nullptr, nullptr, nullptr};
        const void* programParameters[6] = {nullptr, nullptr, &parameters, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, programParameters, nullptr);
        const auto draw = [&]
        {
            if (c.indirect)
            {
                m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{81}, 0);
                return;
            }
            DrawVertices(vertices);
        };
        draw();
        EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), c.draws);
        if (c.mode < 0 && !c.indirect)
        {
            // The same constants again: every piece compares equal, no region moves.
            const int moves = m_Device->GetConstantBuffers().GetRegionMoveCount();
            draw();
            EXPECT_EQ(m_Device->GetConstantBuffers().GetRegionMoveCount(), moves);
        }
        EndStereo();
        const std::vector<uint32_t> pixels = ReadPixels(target);
        for (const int row : {0, 15})
        {
            EXPECT_EQ(pixels[row * 16 + 2], c.left) << "row " << row;
            EXPECT_EQ(pixels[row * 16 + 13], c.right) << "row " << row;
        }
    }
}

// A surface with mips (flag 0x02) has the full chain of its size, a multisampled one a single level; with
// automatic mips (0x80 as well) the chain is filled when a pass into it ends.
TEST_F(GfxDeviceMetalSurfaceTests, MipMappedSurfacesHaveTheirChainAndGenerateItAfterAPass)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        int samples;
        uint32_t levels;
        bool generated;
    };
    const Case cases[] = {
        {"no mips", 0, 1, 1, false},
        {"mips", 0x02, 1, 5, false},
        {"automatic mips", 0x82, 1, 5, true},
        {"multisampled", 0x82, 4, 1, false},
    };
    const uint32_t green = MetalTestPixel(0, 255, 0, 255);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* surface = MakeSurface(true, c.samples, c.flags);
        ASSERT_TRUE(surface->texture);
        EXPECT_EQ(surface->texture->Descriptor().mipmapLevelCount, c.levels);
        if (!c.generated)
            continue;
        SetTargets(surface, nullptr);
        m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        SetTargets(MakeSurface(true, 1), nullptr); // ends the pass
        EXPECT_EQ(ReadPixels(surface, 2), std::vector<uint32_t>(16, green));
        EXPECT_EQ(ReadPixels(surface, 4), std::vector<uint32_t>(1, green));
    }
}

// Without store-and-resolve, surface flag 4 is dropped while an active target renders into the surface's texture;
// other surfaces, and every surface on a device with store-and-resolve, keep it.
TEST_F(GfxDeviceMetalSurfaceTests, SurfaceFlagFourIsRefusedForActiveTargetsWithoutStoreAndResolve)
{
    struct Case
    {
        const char* name;
        bool storeAndResolve;
        int active; // 0 no, 1 as the colour target, 2 as the depth target
        uint32_t expected;
    };
    const Case cases[] = {
        {"inactive", false, 0, 5},
        {"active colour", false, 1, 1},
        {"active depth", false, 2, 1},
        {"active colour, store-and-resolve", true, 1, 5},
    };
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasStoreAndResolve = c.storeAndResolve ? 1 : 0;
        RenderSurfaceMetal* color = MakeSurface(true, 4);
        RenderSurfaceMetal* depth = MakeSurface(false, 4);
        SetTargets(c.active == 0 ? MakeSurface(true, 1) : color, c.active == 0 ? nullptr : depth);
        RenderSurfaceMetal* surface = c.active == 2 ? depth : color;
        m_Device->SetSurfaceFlags(surface, 5);
        EXPECT_EQ(surface->surfaceFlags, c.expected);
    }
    caps = saved;
}

// Leaving the targets: on a device with neither store-and-resolve nor depth resolve, multisampled surfaces that
// stop being targets lose surface flag 4; with depth resolve they keep it. Each change of targets counts once, the
// active targets again not at all.
TEST_F(GfxDeviceMetalSurfaceTests, TargetChangesCountAndResetSurfaceFlagFourWithoutResolveSupport)
{
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    for (const bool depthResolve : {false, true})
    {
        SCOPED_TRACE(depthResolve ? "depth resolve" : "no resolve support");
        caps.hasStoreAndResolve = 0;
        caps.hasDepthResolve = depthResolve ? 1 : 0;
        RenderSurfaceMetal* color = MakeSurface(true, 4, 0, 4);
        RenderSurfaceMetal* depth = MakeSurface(false, 4, 0, 4);
        color->textureID.m_ID = 93;
        depth->textureID.m_ID = 94;
        m_Device->ResetFrameStats();
        SetTargets(color, depth);
        SetTargets(color, depth);
        EXPECT_EQ(m_Device->GetFrameStats().m_Frame.renderTargetChanges, 1);
        SetTargets(MakeSurface(true, 1), nullptr);
        EXPECT_EQ(m_Device->GetFrameStats().m_Frame.renderTargetChanges, 2);
        EXPECT_EQ(color->surfaceFlags, depthResolve ? 4u : 0u);
        EXPECT_EQ(depth->surfaceFlags, depthResolve ? 4u : 0u);
    }
    caps = saved;
}

// A surface aliased under another texture ID: shaders sampling that ID read the surface's texture.
TEST_F(GfxDeviceMetalSurfaceTests, AnAliasedSurfaceRegistersItsTextureUnderTheNewID)
{
    RenderSurfaceMetal* source = MakeSurface(true, 1);
    source->textureID.m_ID = 91;
    RenderSurfaceBase* alias = m_Device->AliasRenderSurface(TextureID{92}, source);
    const MetalTextureEntry* entry = m_Device->GetTextures().Find(TextureID{92});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture.Get(), source->texture.Get());
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(alias)->texture.Get(), source->texture.Get());
    m_Device->DeallocRenderSurface(alias);
}

// The active depth target's depth (cleared to 0.25, stored reversed as 0.75) copied into another depth surface's
// texture; the pass it ended reopens keeping its colour.
TEST_F(GfxDeviceMetalSurfaceTests, ResolveDepthIntoTextureCopiesTheActiveDepth)
{
    RenderSurfaceMetal* color = MakeSurface(true, 1);
    RenderSurfaceMetal* depth = MakeSurface(false, 1, 0, 0, 1);
    RenderSurfaceMetal* destination = MakeSurface(false, 1, 0, 0, 1);
    SetTargets(color, depth);
    m_Device->Clear(3, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.25f, 0);
    const int encoders = m_Device->GetRenderEncoderCount();
    m_Device->ResolveDepthIntoTexture(color, destination);
    EXPECT_FALSE(m_Device->GetRenderContext().encoderOpen);
    DrawWith(m_Fragment, LeftOf(0.0f), 0);
    EXPECT_EQ(m_Device->GetRenderEncoderCount(), encoders + 1);
    const std::vector<uint32_t> pixels = ReadPixels(color);
    EXPECT_EQ(pixels[0], kDrawBlue);
    EXPECT_EQ(pixels[15], kDrawClear) << "the reopened pass loads what the first one stored";
    const float stored = 0.75f;
    uint32_t storedBits;
    std::memcpy(&storedBits, &stored, 4);
    EXPECT_EQ(ReadPixels(destination), std::vector<uint32_t>(256, storedBits));
}

// A render texture's name labels its surfaces' textures: " MSAA" on multisampled ones, the twins they resolve into
// after them with " resolved", a separate stencil texture as its depth texture; a failed surface stays unnamed.
TEST_F(GfxDeviceMetalSurfaceTests, ARenderSurfaceNameLabelsEachOfItsTextures)
{
    RenderSurfaceMetal* color = MakeSurface(true, 4);
    RenderSurfaceMetal* depth = MakeSurface(false, 4);
    RenderSurfaceMetal* single = MakeSurface(true, 1);
    // The device resolves depth: the depth surface has single-sample twins too.
    ASSERT_TRUE(color->resolveTexture && depth->stencilTexture && depth->resolveTexture && depth->resolveStencilTexture);
    m_Device->SetRenderSurfaceName(color, "Glow");
    m_Device->SetRenderSurfaceName(depth, "Glow");
    m_Device->SetRenderSurfaceName(single, "Plain");
    EXPECT_EQ(color->texture->Label(), "Glow MSAA");
    EXPECT_EQ(color->resolveTexture->Label(), "Glow MSAA resolved");
    EXPECT_EQ(depth->texture->Label(), "Glow MSAA");
    EXPECT_EQ(depth->stencilTexture->Label(), "Glow MSAA");
    EXPECT_EQ(depth->resolveTexture->Label(), "Glow MSAA resolved");
    EXPECT_EQ(depth->resolveStencilTexture->Label(), "Glow MSAA resolved");
    EXPECT_EQ(single->texture->Label(), "Plain");
    const std::string before = single->texture->Label();
    single->flags |= kSurfaceCreateFailed;
    m_Device->SetRenderSurfaceName(single, "Other");
    EXPECT_EQ(single->texture->Label(), before);
}

// Viewport and scissor rectangles have their origin at the bottom left: a flipped (or back-buffer) target takes
// them moved to the top left, others as given; the getters return them as given.
TEST_F(GfxDeviceMetalSurfaceTests, ViewportAndScissorOfFlippedTargetsMoveTheirOriginToTheTop)
{
    for (const uint32_t flags : {0u, static_cast<uint32_t>(kSurfaceFlipped)})
    {
        SCOPED_TRACE(flags != 0 ? "flipped" : "not flipped");
        RenderSurfaceMetal* target = MakeSurface(true, 1, flags);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->SetViewport(RectInt{0, 0, 16, 8});
        m_Device->SetScissorRect(RectInt{0, 0, 16, 4});
        EXPECT_EQ(m_Device->GetViewport(), (RectInt{0, 0, 16, 8}));
        EXPECT_EQ(m_Device->GetScissorRect(), (RectInt{0, 0, 16, 4}));
        DrawWith(m_Fragment, kFullScreen, 0);
        m_Device->DisableScissor();
        const std::vector<uint32_t> pixels = ReadPixels(target);
        for (int row = 0; row < 16; ++row)
        {
            const bool drawn = flags != 0 ? row >= 12 : row < 4;
            EXPECT_EQ(pixels[row * 16 + 5], drawn ? kDrawBlue : kDrawClear) << "row " << row;
        }
    }
}

// Null geometry drawn through indices: the vertex program places its corners by vertex index; the first three
// indices are a degenerate triangle, the next three the left half. Statistics count the indices drawn; the indirect
// forms take count, instances and first index (or first vertex) from their arguments and count nothing.
TEST_F(GfxDeviceMetalSurfaceTests, IndexedNullGeometryDrawsTheIndicesFromItsFirstIndex)
{
    GpuProgramMetal* corners = MakeProgram(23, "vert",
                                           "#pragma korva_function vertex vert\n"
                                           "const vec2 kCorners[3] = vec2[3](vec2(0.0, -1.0), vec2(0.0, 3.0), "
                                           "vec2(-4.0, -1.0));\n"
                                           "void main() { gl_Position = vec4(kCorners[gl_VertexIndex], 0.0, 1.0); }\n");
    ASSERT_FALSE(corners->IsFailed());
    GfxBufferDesc desc;
    desc.size = 12;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 2;
    GfxBuffer* indices = m_Device->CreateBuffer(desc);
    const uint16_t values[6] = {0, 0, 0, 0, 1, 2};
    m_Device->InitializeBuffer(indices, values, 0);
    m_Buffers.push_back(indices);
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 82, {3, 1, 3, 0, 0}));
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 83, {3, 1, 0, 0})); // vertices 0 to 2, without indices
    // The same indices in a buffer that compute also reads, after its hidden counter: read from the counter on, index
    // 3 would start at the second 0.
    GfxBuffer* computeIndices = MakeIndices({0, 0, 0, 0, 1, 2}, 89);
    struct Case
    {
        const char* name;
        bool indirect;
        int firstIndex;
        bool drawn;
        bool compute = false;
        bool indexed = true;
    };
    const Case cases[] = {
        {"from index 3", false, 3, true},
        {"from index 0: degenerate", false, 0, false},
        {"indirect, from index 3", true, 0, true},
        {"compute buffer, from index 3", false, 3, true, true},
        {"compute buffer, indirect, from index 3", true, 0, true, true},
        {"indirect without indices", true, 0, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* target = MakeSurface(true, 1);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GfxRasterState raster{};
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, corners, m_Fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        m_Device->ResetFrameStats();
        GfxBuffer* drawn = c.compute ? computeIndices : indices;
        if (!c.indexed)
            m_Device->DrawNullGeometryIndirect(0, ComputeBufferID{83}, 0);
        else if (c.indirect)
            m_Device->DrawIndexedNullGeometryIndirect(0, drawn, ComputeBufferID{82}, 0);
        else
            m_Device->DrawIndexedNullGeometry(0, drawn, 3, 1, c.firstIndex);
        EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, c.indirect ? 0 : 1);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.vertices, c.indirect ? 0 : 3);
        const std::vector<uint32_t> pixels = ReadPixels(target);
        EXPECT_EQ(pixels[3], c.drawn ? kDrawBlue : kDrawClear);
        EXPECT_EQ(pixels[15 * 16 + 3], c.drawn ? kDrawBlue : kDrawClear);
        EXPECT_EQ(pixels[12], kDrawClear);
    }
}

// The raster state at draw time beyond culling: wireframe draws a triangle's edges only, a raster state without
// depth clipping keeps a triangle beyond the far plane (clamped), and a depth bias moves a draw off the depth an
// identical earlier one wrote, so that an equal depth test drops it.
TEST_F(GfxDeviceMetalSurfaceTests, WireframeDepthClampAndDepthBiasApplyAtDrawTime)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    const auto triangle = [](float z) { return std::vector<float>{-0.8f, -0.8f, z, 0.0f, 0.8f, z, 0.8f, -0.8f, z}; };
    const auto draw = [this](GpuProgramMetal* fragment, const std::vector<float>& positions, const GfxRasterState& raster)
    {
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, m_Vertex, fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        DrawVertices(MakeVertices(positions));
    };
    const uint32_t g = MetalTestPixel(0, 255, 0, 255);
    struct Case
    {
        const char* name;
        bool wireframe;
        uint8_t depthClip;
        float z;
        int biasedRedraw; // -1: none; else the depth bias of a green redraw under an equal depth test
        // Pixels (8, 10) inside and (8, 14), just below the bottom edge: outside, but on the edge's line.
        uint32_t inside, edge;
    };
    const uint32_t r = kDrawClear;
    const Case cases[] = {
        {"filled", false, 1, 0.5f, -1, kDrawBlue, r},
        {"wireframe", true, 1, 0.5f, -1, r, kDrawBlue},
        {"beyond the far plane, clipped", false, 1, 1.5f, -1, r, r},
        {"beyond the far plane, clamped", false, 0, 1.5f, -1, kDrawBlue, r},
        {"redrawn without bias", false, 1, 0.5f, 0, g, r},
        {"redrawn with bias", false, 1, 0.5f, 4, kDrawBlue, r},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* color = MakeSurface(true, 1);
        SetTargets(color, MakeSurface(false, 1, 0, 0, 1));
        m_Device->Clear(3, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GfxDepthState always{};
        always.depthFunc = 8;
        always.depthWrite = 1;
        m_Device->SetDepthState(m_Device->CreateDepthState(always));
        m_Device->SetWireframe(c.wireframe);
        GfxRasterState raster{};
        raster.cullMode = 0;
        raster.depthClip = c.depthClip;
        draw(m_Fragment, triangle(c.z), raster);
        if (c.biasedRedraw >= 0)
        {
            GfxDepthState equal{};
            equal.depthFunc = 3;
            equal.depthWrite = 0;
            m_Device->SetDepthState(m_Device->CreateDepthState(equal));
            raster.depthBias = c.biasedRedraw;
            draw(green, triangle(c.z), raster);
        }
        m_Device->SetWireframe(false);
        const std::vector<uint32_t> pixels = ReadPixels(color);
        EXPECT_EQ(pixels[10 * 16 + 8], c.inside);
        EXPECT_EQ(pixels[14 * 16 + 8], c.edge);
    }
}

// Disabling the scissor inside an open pass sets the full target on the encoder first: the next draw covers it all.
TEST_F(GfxDeviceMetalSurfaceTests, DisablingTheScissorInAnOpenPassLetsTheNextDrawCoverTheTarget)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    RenderSurfaceMetal* target = MakeSurface(true, 1);
    SetTargets(target, nullptr);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->SetScissorRect(RectInt{0, 0, 4, 4});
    DrawWith(m_Fragment, kFullScreen, 0);
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    DrawWith(green, kFullScreen, 0);
    EXPECT_EQ(ReadPixels(target), std::vector<uint32_t>(256, MetalTestPixel(0, 255, 0, 255)));
}

// A matrix written again unchanged after a draw costs no region move and no binding call on the encoder.
TEST_F(GfxDeviceMetalSurfaceTests, AnUnchangedMatrixAfterADrawSendsNothingToTheEncoder)
{
    GpuProgramMetal* fragment = MakeProgram(24, "frag",
                                            "#pragma korva_function fragment frag\n"
                                            "layout(set = 1, binding = 0, scalar) readonly buffer FGlobals { mat4 m; };\n"
                                            "layout(location = 0) out vec4 result;\n"
                                            "void main() { result = m[0]; }\n");
    ASSERT_FALSE(fragment->IsFailed());
    constexpr int32_t kGlobalsName = 4343;
    GpuProgramParameters parameters;
    parameters.ResizeConstantBuffers(1);
    parameters.GetConstantBuffer(0).name = kGlobalsName;
    parameters.GetConstantBuffer(0).size = 64;
    parameters.GetConstantBuffer(0).bindIndex = 0;
    parameters.ComputeValuesBufferSize();
    RenderSurfaceMetal* target = MakeSurface(true, 1);
    SetTargets(target, nullptr);
    GpuProgram* programs[6] = {nullptr, m_Vertex, fragment, nullptr, nullptr, nullptr};
    const void* programParameters[6] = {nullptr, nullptr, &parameters, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, programParameters, nullptr);
    float matrix[16] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->UpdateConstantBuffer(kGlobalsName, 64, matrix);
    GfxBuffer* vertices = MakeVertices(kFullScreen);
    DrawVertices(vertices);
    const metal::RenderCommandEncoder& encoder = *m_Device->GetRenderContext().renderEncoder;
    const metal::RenderCommandEncoder::BufferCallCounts before = encoder.BufferCalls();
    const int moves = m_Device->GetConstantBuffers().GetRegionMoveCount();
    m_Device->UpdateConstantBuffer(kGlobalsName, 64, matrix);
    m_Device->UpdateConstantBuffer(kGlobalsName, 64, matrix);
    DrawVertices(vertices);
    EXPECT_EQ(encoder.DrawCount(), 2);
    EXPECT_EQ(m_Device->GetConstantBuffers().GetRegionMoveCount(), moves);
    EXPECT_EQ(encoder.BufferCalls().buffers, before.buffers);
    EXPECT_EQ(encoder.BufferCalls().offsets, before.offsets);
    EXPECT_EQ(encoder.BufferCalls().ranges, before.ranges);
    EXPECT_EQ(ReadPixels(target)[5 * 16 + 5], MetalTestPixel(0, 255, 0, 255));
}
} // namespace
