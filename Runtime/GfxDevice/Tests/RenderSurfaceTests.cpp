// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A pass world: surfaces owned by the test, attachments built from them.
struct PassWorld
{
    // Only a reference is kept, so a test has to declare its ScopedTestGfxDevice before the
    // PassWorld. Locals are destroyed in reverse order, which lets the destructor below hand the
    // surfaces back while the device still exists.
    explicit PassWorld(GfxDevice& device) : m_Device(device) {}
    ~PassWorld()
    {
        // Gives back what Surface() took from AllocRenderSurface. Attachments hold plain pointers
        // to these surfaces, so none of them may be used once the world has gone out of scope.
        for (RenderSurfaceBase* surface : m_Surfaces)
            m_Device.DeallocRenderSurface(surface);
    }

    // Fills in the fields directly instead of going through the device's Create functions, so a
    // test can build combinations such as a 0x0 or a four-sample surface. The world keeps
    // ownership; callers must not free the result.
    RenderSurfaceBase* Surface(uint32_t id, int width, int height, bool color, int samples = 1)
    {
        RenderSurfaceBase* surface = m_Device.AllocRenderSurface(color);
        // The id identifies the surface in the device's call log: surface 11 appears there as
        // "11:load/store". Ids therefore have to differ within a test.
        surface->textureID = TextureID{id};
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        m_Surfaces.push_back(surface);
        return surface;
    }

    // The order is load action, then store action, both plain ints, so swapped arguments would
    // still compile. Value initialisation zeroes the remaining fields. A resolve target is not set
    // here; a test that needs one sets resolveSurface on the surface itself.
    static RenderPassAttachment Attachment(RenderSurfaceBase* surface, int load, int store)
    {
        RenderPassAttachment attachment{};
        attachment.surface = surface;
        attachment.loadAction = load;
        attachment.storeAction = store;
        return attachment;
    }

    GfxDevice& m_Device;
    std::vector<RenderSurfaceBase*> m_Surfaces;
};

// The result points into the two vectors and copies nothing, so both must outlive it. Callers pass
// named vectors for that reason; a braced list in the call would be destroyed at the end of the
// statement and leave dangling pointers.
RenderPassSubPass SubPass(const std::vector<int32_t>& inputs, const std::vector<int32_t>& colors, bool readOnlyDepth = false)
{
    return RenderPassSubPass{inputs.data(), static_cast<int32_t>(inputs.size()), colors.data(),
                             static_cast<int32_t>(colors.size()), static_cast<uint8_t>(readOnlyDepth ? 1 : 0)};
}
} // namespace

// Each row of the table is passed to BeginRenderPass, and either its message is found with nothing
// bound, or the pass begins with an empty log.
TEST(RenderPass, ValidationMessagesInCheckOrder)
{
    ScopedTestGfxDevice device;
    PassWorld world(*device);
    RenderSurfaceBase* big = world.Surface(1, 512, 512, true);
    RenderSurfaceBase* small = world.Surface(2, 256, 256, true);
    // Used in the last row, where a 0x0 surface sits between two 512x512 ones and the pass still
    // begins, so an empty size does not count as a resolution mismatch.
    RenderSurfaceBase* zero = world.Surface(3, 0, 0, true);
    RenderSurfaceBase* depth = world.Surface(4, 512, 512, false);
    // Has the same size as big, so the sample count, 4 against 1, is the only difference the check
    // can report.
    RenderSurfaceBase* multisampled = world.Surface(5, 512, 512, true, 4);
    const std::vector<int32_t> none, color0 = {0}, color1 = {1};
    // The numbers in a subpass are positions in the attachment array, not texture ids: oneColor
    // draws to attachment 0 and secondColor to attachment 1.
    RenderPassSubPass oneColor = SubPass(none, color0);
    RenderPassSubPass secondColor = SubPass(none, color1);

    struct Case
    {
        std::vector<RenderPassAttachment> attachments;
        std::vector<RenderPassSubPass> subPasses;
        // Position of the depth attachment in the same array, or -1 for a pass without depth.
        int depthIndex;
        const char* message; // null: the pass begins
    };
    // Some rows break more than one rule and so pin the order. The first has no attachments, which
    // also puts colour index 0 out of range, yet the missing attachments are expected in the log.
    // In the depth-as-colour row attachment 1 is a valid depth attachment, so only its use by
    // secondColor is wrong. Index 3 and index 1 with a single attachment test the range for depth
    // and for colour.
    const Case kCases[] = {
        {{}, {oneColor}, -1, "BeginRenderPass: No attachments specified"},
        {{PassWorld::Attachment(big, 0, 0)}, {}, -1, "BeginRenderPass: No subpasses specified"},
        {{PassWorld::Attachment(nullptr, 0, 0)}, {oneColor}, -1, "BeginRenderPass: Attachment surface == NULL"},
        {{PassWorld::Attachment(big, 0, 0), PassWorld::Attachment(small, 0, 0)},
         {oneColor},
         -1,
         "BeginRenderPass: Attachment resolutions must match: (512x512) vs (256x256) in attachment 1"},
        {{PassWorld::Attachment(big, 0, 0), PassWorld::Attachment(multisampled, 0, 0)},
         {oneColor},
         -1,
         "BeginRenderPass: Attachment AA sample counts must match"},
        {{PassWorld::Attachment(big, 0, 0), PassWorld::Attachment(big, 0, 0)},
         {oneColor},
         1,
         "BeginRenderPass: Cannot use color surface as depth attachment"},
        {{PassWorld::Attachment(big, 0, 0), PassWorld::Attachment(depth, 0, 0)},
         {secondColor},
         1,
         "BeginRenderPass: Cannot use depth surface as color attachment"},
        {{PassWorld::Attachment(big, 0, 0)}, {oneColor}, 3, "BeginRenderPass: Attachment index out of range"},
        {{PassWorld::Attachment(big, 0, 0)}, {secondColor}, -1, "BeginRenderPass: Attachment index out of range"},
        {{PassWorld::Attachment(big, 0, 0), PassWorld::Attachment(zero, 0, 0), PassWorld::Attachment(depth, 0, 0)},
         {oneColor},
         2,
         nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.message != nullptr ? c.message : "valid");
        // A new capture for each row keeps a message from an earlier row from satisfying this one.
        // The device's own call log is separate and is cleared on the next line.
        LogCapture log;
        device->ClearLog();
        // Setup only points at the row's vectors; they live in kCases, so the pointers hold
        // through BeginRenderPass.
        const RenderPassSetup setup{c.attachments.data(), static_cast<int32_t>(c.attachments.size()), c.subPasses.data(),
                                    static_cast<int32_t>(c.subPasses.size()), c.depthIndex};
        device->BeginRenderPass(setup);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
            // A refused pass leaves the device outside any pass: the subpass index stays -1 and no
            // targets reach the implementation. It must not be ended either, since EndRenderPass
            // would then log an error of its own.
            EXPECT_EQ(device->GetCurrentSubPass(), -1);
            EXPECT_EQ(device->CountCalls("SetRenderTargetsImpl"), 0);
        }
        else
        {
            EXPECT_EQ(log.Text(), "");
            EXPECT_EQ(device->GetCurrentSubPass(), 0);
            device->EndRenderPass();
        }
    }
}

// Checks how one load and one store action per attachment turn into actions per subpass, then
// steps through the pass and compares the calls that reach the implementation.
TEST(RenderPass, ActionDerivation)
{
    ScopedTestGfxDevice device;
    PassWorld world(*device);
    RenderSurfaceBase* a = world.Surface(11, 64, 64, true);
    RenderSurfaceBase* b = world.Surface(12, 64, 64, true);
    RenderSurfaceBase* c = world.Surface(13, 64, 64, true);
    RenderSurfaceBase* depth = world.Surface(14, 64, 64, false);
    // a: DontCare store but read as input by subpass 1 -> Store.
    // b: Clear, first written in subpass 1, written again in subpass 2 -> Clear in 1, Load in 2.
    // c: Clear + DontCare written only in subpass 0 -> kept.
    const RenderPassAttachment attachments[] = {
        PassWorld::Attachment(a, kSurfaceDontCareLoad, kSurfaceDontCareStore),
        PassWorld::Attachment(b, kSurfaceClear, kSurfaceResolve),
        PassWorld::Attachment(c, kSurfaceClear, kSurfaceDontCareStore),
        PassWorld::Attachment(depth, kSurfaceClear, kSurfaceDontCareStore),
    };
    // The action arrays are indexed by position in these lists, not by attachment. Subpass 0 lists
    // {0, 2}, so its colorLoad[1] belongs to c, while colorLoad[0] of subpasses 1 and 2 belongs to
    // b.
    const std::vector<int32_t> none, pass0 = {0, 2}, pass1Inputs = {0}, pass1 = {1}, pass2 = {1};
    const RenderPassSubPass subPasses[] = {SubPass(none, pass0), SubPass(pass1Inputs, pass1, true), SubPass(none, pass2)};
    LogCapture log;
    // Four attachments, three subpasses, and attachment 3 as depth.
    device->BeginRenderPass(RenderPassSetup{attachments, 4, subPasses, 3, 3});
    const RenderPassActions* s0 = device->GetSubPassActions(0);
    const RenderPassActions* s1 = device->GetSubPassActions(1);
    const RenderPassActions* s2 = device->GetSubPassActions(2);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s0->colorLoad[0], kSurfaceDontCareLoad);
    EXPECT_EQ(s0->colorStore[0], kSurfaceStore); // read as input later
    // Slot 1 of subpass 0 is attachment 2, which is c. No other subpass uses it, so its Clear and
    // DontCare come through unchanged.
    EXPECT_EQ(s0->colorLoad[1], kSurfaceClear);
    EXPECT_EQ(s0->colorStore[1], kSurfaceDontCareStore);
    EXPECT_EQ(s1->colorLoad[0], kSurfaceClear);
    EXPECT_EQ(s1->colorStore[0], kSurfaceStore); // resolve becomes store
    // The clear of b was used up in subpass 1. Repeating it here would wipe what that subpass
    // drew.
    EXPECT_EQ(s2->colorLoad[0], kSurfaceLoad);
    EXPECT_EQ(s0->depthLoad, kSurfaceClear);
    EXPECT_EQ(s0->depthStore, kSurfaceDontCareStore);
    EXPECT_EQ(s1->depthLoad, kSurfaceLoad);
    EXPECT_EQ(s1->depthStore, kSurfaceStore);
    // Subpass 0 was set up: targets, then one clear of colour (attachment c) plus depth and stencil.
    ASSERT_GE(device->GetLog().size(), 2u);
    // Each target is printed as id:load/store. Surface 11 is DontCare load (2) with the derived
    // Store (0); surface 13 is Clear (1) with DontCare store (3).
    EXPECT_EQ(device->GetLog()[0], "SetRenderTargetsImpl(colors=[11:2/0 13:1/3] depth=14:1/3 flags=0x20 mip=0 face=0 slice=0)");
    // Searching backwards from position 0 can only match at the very start, so this compares the
    // prefix and leaves the other clear arguments open.
    EXPECT_EQ(device->GetLog()[1].rfind("Clear(7,", 0), 0u) << device->GetLog()[1];
    // With the log emptied, entry 0 below is the first call made by NextSubPass.
    device->ClearLog();
    device->NextSubPass();
    // Surface 12 is b, with Clear (1) and Store (0). The Resolve it asked for does not show up as
    // a store action here.
    EXPECT_EQ(device->GetLog()[0], "SetRenderTargetsImpl(colors=[12:1/0] depth=14:0/0 flags=0x60 mip=0 face=0 slice=0)");
    device->NextSubPass();
    device->EndRenderPass();
    // b asked for a resolve but has no resolve surface.
    EXPECT_TRUE(log.Contains("Error: Attempting to resolve render surface with no resolve target specified."));
}

TEST(RenderPass, SubPassStepsOutsideAndPastThePass)
{
    ScopedTestGfxDevice device;
    PassWorld world(*device);
    RenderSurfaceBase* color = world.Surface(21, 32, 32, true);
    RenderSurfaceBase* resolveTarget = world.Surface(22, 32, 32, true);
    // With a resolve target in place, the error expected further down can only come from the
    // sample count.
    color->resolveSurface = resolveTarget;
    LogCapture log;
    device->NextSubPass();
    EXPECT_TRUE(log.Contains("NextSubPass: Not inside a renderpass"));
    device->EndRenderPass();
    EXPECT_TRUE(log.Contains("EndRenderPass: Not inside a renderpass"));
    // Drops the two messages from outside a pass, so that the counting below starts from an empty
    // text.
    log.Clear();

    const RenderPassAttachment attachments[] = {PassWorld::Attachment(color, kSurfaceLoad, kSurfaceResolve)};
    const std::vector<int32_t> none, colors = {0};
    const RenderPassSubPass subPasses[] = {SubPass(none, colors)};
    device->BeginRenderPass(RenderPassSetup{attachments, 1, subPasses, 1, -1});
    // The pass has one subpass, so both steps go past the end. Each logs the message, and the
    // index still advances from 0 to 1 and then to 2.
    device->NextSubPass();
    device->NextSubPass();
    size_t count = 0;
    // Contains cannot tell one message from two, so the text is searched repeatedly, each time
    // from one character after the last hit.
    for (size_t at = log.Text().find("NextSubPass: Already at the last subpass"); at != std::string::npos;
         at = log.Text().find("NextSubPass: Already at the last subpass", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(device->GetCurrentSubPass(), 2);
    // Limits the ResolveColorSurface counts below to calls made from this point on.
    device->ClearLog();
    device->EndRenderPass();
    EXPECT_EQ(device->GetCurrentSubPass(), -1);
    // A one-sample surface is not resolved.
    EXPECT_TRUE(log.Contains("Error: Attempting to resolve a render surface that isn't antialiased."));
    EXPECT_EQ(device->CountCalls("ResolveColorSurface"), 0);

    // The attachment array is reused as it is; it points at color, so the second pass sees the new
    // sample count. The call log was not cleared after the count of 0 above, so the single resolve
    // from 21 to 22 belongs to this pass.
    color->samples = 4;
    resolveTarget->samples = 4;
    device->BeginRenderPass(RenderPassSetup{attachments, 1, subPasses, 1, -1});
    device->EndRenderPass();
    EXPECT_EQ(device->CountCalls("ResolveColorSurface(21, 22)"), 1);
}

TEST(RenderSurface, SetRenderTargetsChecksRoles)
{
    ScopedTestGfxDevice device;
    PassWorld world(*device);
    RenderSurfaceBase* color = world.Surface(31, 8, 8, true);
    RenderSurfaceBase* depth = world.Surface(32, 8, 8, false);
    RenderTargetSetup setup{};
    setup.colorCount = 1;
    // A depth surface in a colour slot. The second attempt puts a colour surface in the depth
    // slot, so each role is tested with the other one valid or unset.
    setup.color[0] = depth;
    LogCapture log;
    device->SetRenderTargets(setup);
    EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a depth surface as a color render target"));
    setup.color[0] = color;
    setup.depth = color;
    device->SetRenderTargets(setup);
    EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a color surface as a depth render target"));
    // Both bad setups were turned away before the implementation was called.
    EXPECT_EQ(device->CountCalls("SetRenderTargetsImpl"), 0);
    setup.depth = depth;
    setup.mipLevel = 2;
    setup.cubeFace = 3;
    setup.depthSlice = 4;
    device->SetRenderTargets(setup);
    EXPECT_EQ(device->GetDeviceFlags().activeMipLevel, 2);
    EXPECT_EQ(device->GetDeviceFlags().activeCubeFace, 3);
    EXPECT_EQ(device->GetDeviceFlags().activeDepthSlice, 4);
    // The width is that of the whole surface. Mip level 2 is active, but the expected value is 8,
    // not 8 >> 2 = 2.
    EXPECT_EQ(device->GetActiveRenderTargetWidth(), 8);
    EXPECT_FALSE(device->IsRenderingToBackBuffer());
}

TEST(RenderSurface, CreationDestructionAndBackBuffers)
{
    ScopedTestGfxDevice device;
    // The capability is changed between the two creations, because the actions a memoryless
    // surface starts with depend on it.
    GetGraphicsCaps().hasMemorylessRenderTargets = 0;
    RenderSurfaceBase* memoryless = device->CreateRenderColorSurface(TextureID{41}, 16, 16, 1, 1, 2, 8, kSurfaceMemoryless);
    EXPECT_EQ(memoryless->loadAction, kSurfaceDontCareLoad);
    // Without device support the contents must really be stored, so only the load is DontCare.
    // With support, checked below, both load and store are DontCare.
    EXPECT_EQ(memoryless->storeAction, kSurfaceStore);
    EXPECT_EQ(memoryless->isColor, 1);
    GetGraphicsCaps().hasMemorylessRenderTargets = 1;
    RenderSurfaceBase* supported = device->CreateRenderDepthSurface(TextureID{42}, 16, 16, 1, 1, 2, 1, kSurfaceMemoryless);
    EXPECT_EQ(supported->loadAction, kSurfaceDontCareLoad);
    EXPECT_EQ(supported->storeAction, kSurfaceDontCareStore);
    EXPECT_EQ(supported->isColor, 0);

    // Makes the platform part of creation fail. A surface object still comes back, marked with
    // kSurfaceCreateFailed and left out of the scalable buffer manager although it asked for
    // scaling, and it has to be destroyed like the others.
    device->SetPlatformSurfaceCreationResult(false);
    RenderSurfaceBase* failed = device->CreateRenderColorSurface(TextureID{43}, 16, 16, 1, 1, 2, 8, kSurfaceDynamicallyScalable);
    EXPECT_NE(failed->flags & kSurfaceCreateFailed, 0u);
    EXPECT_FALSE(GetScalableBufferManager().IsRegistered(failed));
    device->SetPlatformSurfaceCreationResult(true);
    RenderSurfaceBase* scalable =
        device->CreateRenderColorSurface(TextureID{44}, 16, 16, 1, 1, 2, 8, kSurfaceDynamicallyScalable);
    EXPECT_TRUE(GetScalableBufferManager().IsRegistered(scalable));
    // The alias has its own texture id, takes its width from the source, and is registered for
    // scaling in its own right.
    RenderSurfaceBase* alias = device->AliasRenderSurface(TextureID{45}, scalable);
    EXPECT_EQ(alias->textureID.m_ID, 45u);
    EXPECT_EQ(alias->width, 16);
    EXPECT_TRUE(GetScalableBufferManager().IsRegistered(alias));

    for (RenderSurfaceBase* surface : {memoryless, supported, failed, scalable, alias})
    {
        // DestroyRenderSurface sets the pointer it is given to null. Passing a copy leaves the
        // outer variables unchanged, and scalable is needed again for the check after the loop.
        RenderSurfaceBase* pointer = surface;
        device->DestroyRenderSurface(pointer);
        EXPECT_EQ(pointer, nullptr);
    }
    EXPECT_FALSE(GetScalableBufferManager().IsRegistered(scalable));
    // One platform call for each of the five, including the failed surface and the alias.
    EXPECT_EQ(device->CountCalls("DestroyRenderSurfacePlatform"), 5);

    // Back buffers belong to the device: destroying one changes neither the caller's pointer nor
    // the platform call count, which stays at 5.
    RenderSurfaceBase* backBuffer = device->GetBackBufferColorSurface();
    device->DestroyRenderSurface(backBuffer);
    EXPECT_EQ(backBuffer, device->GetBackBufferColorSurface());
    EXPECT_EQ(device->CountCalls("DestroyRenderSurfacePlatform"), 5);
    RenderSurfaceBase shellColor{};
    shellColor.width = 640;
    shellColor.isColor = 1;
    // shellColor starts with isBackBuffer at 0, so the flag read back as 1 below was set by this
    // call, for colour and depth alike.
    device->SetBackBufferColorDepthSurface(&shellColor, &shellColor);
    EXPECT_EQ(device->GetBackBufferColorSurface()->width, 640);
    EXPECT_EQ(device->GetBackBufferColorSurface()->isBackBuffer, 1);
    EXPECT_EQ(device->GetBackBufferDepthSurface()->isBackBuffer, 1);
}

TEST(RenderSurface, FlipFitAndDepthFormatTables)
{
    RenderSurfaceBase surface{};
    surface.height = 100;
    const RectInt rect{5, 10, 20, 30};
    EXPECT_EQ(FlipRectForSurface(&surface, rect), rect); // neither back buffer nor flipped
    surface.flags = kSurfaceFlipped;
    // Flipping measures y from the other edge: 100 - (10 + 30) = 60. Only y changes.
    EXPECT_EQ(FlipRectForSurface(&surface, rect), (RectInt{5, 60, 20, 30}));
    surface.flags = 0;
    // A back buffer is flipped even without kSurfaceFlipped.
    surface.isBackBuffer = 1;
    // 100 - (90 + 30) gives -20. The y is clamped to 0 and the height loses the 20 rows that fell
    // outside, 30 - 20 = 10.
    EXPECT_EQ(FlipRectForSurface(&surface, (RectInt{0, 90, 10, 30})), (RectInt{0, 0, 10, 10}));
    // Here y would be -30, more than the height of 10, so the height stops at 0 instead of going
    // negative.
    EXPECT_EQ(FlipRectForSurface(&surface, (RectInt{0, 120, 10, 10})), (RectInt{0, 0, 10, 0}));

    struct FitCase
    {
        // Source width and height, then target width and height.
        int sw, sh, tw, th;
        RectInt expected;
    };
    // For 16x9 in 100x100 the full width is used, the height is 100 * 9 / 16 = 56.25, cut to 56,
    // and y centres it at (100 - 56) / 2 = 22. The 9x16 row is the same with the axes exchanged. A
    // source with a zero side has no aspect and gives an empty rectangle.
    const FitCase kFits[] = {
        {0, 10, 100, 100, RectInt{}},
        {16, 9, 100, 100, RectInt{0, 22, 100, 56}},
        {9, 16, 100, 100, RectInt{22, 0, 56, 100}},
        {4, 3, 800, 600, RectInt{0, 0, 800, 600}},
    };
    for (const FitCase& c : kFits)
        EXPECT_EQ(FitRectPreservingAspect(c.sw, c.sh, c.tw, c.th), c.expected) << c.sw << "x" << c.sh;

    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(GetDepthStencilFormat(0), 0u);
    EXPECT_EQ(GetDepthStencilFormat(1), 94u); // nothing renderable
    // Bit 3 of a format's usage marks it as renderable for this lookup. With only 92 marked,
    // requests 1 and 2 both move from the fallback 94 to 92.
    caps.formatUsage[92] |= 1u << 3;
    EXPECT_EQ(GetDepthStencilFormat(1), 92u);
    EXPECT_EQ(GetDepthStencilFormat(2), 92u);
    // With both marked, request 1 prefers 90 to 92.
    caps.formatUsage[90] |= 1u << 3;
    EXPECT_EQ(GetDepthStencilFormat(1), 90u);
    // The capabilities are global, so the bits set above would otherwise reach later tests.
    ResetGraphicsCaps();
}

TEST(ScalableBufferManager, RegistrationAndRecordRing)
{
    ScopedTestGfxDevice device;
    ScalableBufferManager manager;
    RenderSurfaceBase surface{};
    // The scale factors are still 1, so registering sends no scale call to the device.
    manager.RegisterSurface(&surface);
    EXPECT_EQ(device->CountCalls("ScaleRenderSurface"), 0);
    RenderSurfaceBase other{};
    EXPECT_FALSE(manager.UnregisterSurface(&other, true));
    EXPECT_TRUE(manager.UnregisterSurface(&surface, false));
    // No surface is registered at this moment, so the 0.5 call counted below comes from
    // RegisterSurface, which brings a newcomer to the current scale.
    manager.SetScaleFactors(0.5f, 0.5f);
    manager.RegisterSurface(&surface);
    EXPECT_EQ(device->CountCalls("ScaleRenderSurface(0, 0.5, 0.5)"), 1);
    // With true, the surface is put back to scale 1 as it leaves the manager.
    EXPECT_TRUE(manager.UnregisterSurface(&surface, true));
    EXPECT_EQ(device->CountCalls("ScaleRenderSurface(0, 1, 1)"), 1);

    // A second manager gives an untouched ring, since the record positions below count from
    // construction.
    ScalableBufferManager fresh;
    const ScalableBufferScaleRecord* first = fresh.PushScaleRecord(); // construction pushed record 0
    const ScalableBufferScaleRecord* records[4];
    for (int i = 0; i < 4; ++i)
        records[i] = fresh.PushScaleRecord();
    // Six pushes in a row write records 0 (construction, sent to the device), 1, 2, 3, 4, 0.
    const ScalableBufferScaleRecord* record0 = records[3];
    // The records lie in one array, so pointer differences give their positions. The ring holds
    // five: first is at 1, the next three at 2, 3 and 4, and the last push wraps round to 0.
    EXPECT_EQ(first - record0, 1);
    EXPECT_EQ(records[0] - record0, 2);
    EXPECT_EQ(records[1] - record0, 3);
    EXPECT_EQ(records[2] - record0, 4);
    EXPECT_EQ(record0->widthScale, 1.0f);
    EXPECT_EQ(record0->heightScale, 1.0f);
}

TEST(RenderTargets, SetFromSurfacesTakesAndResetsPendingActions)
{
    ScopedTestGfxDevice device;
    PassWorld world(*device);
    RenderSurfaceBase* a = world.Surface(31, 64, 64, true);
    RenderSurfaceBase* b = world.Surface(32, 64, 64, true);
    RenderSurfaceBase* depth = world.Surface(33, 64, 64, false);
    // Only b's storeAction is left alone; the log line below expects 0, Store, for it, which is
    // the value it had from allocation.
    a->loadAction = kSurfaceClear;
    a->storeAction = kSurfaceDontCareStore;
    b->loadAction = kSurfaceDontCareLoad;
    depth->loadAction = kSurfaceClear;
    depth->storeAction = kSurfaceResolve;
    RenderSurfaceBase* colors[2] = {a, b};
    // The last four arguments are mip level, cube face, depth slice and flags, in that order; the
    // log prints the flags first.
    SetRenderTargetsFromSurfaces(*device, 2, colors, depth, 1, 3, 2, 0x10);
    EXPECT_EQ(device->CountCalls("SetRenderTargetsImpl(colors=[31:1/3 32:2/0] depth=33:1/1 flags=0x10 mip=1 face=3 slice=2)"), 1);
    EXPECT_EQ(device->GetActiveRenderColorSurface(1), b);
    // The pending actions apply to one bind. Were they left in place, the next bind would clear a
    // and depth again.
    for (const RenderSurfaceBase* surface : {a, b, depth})
    {
        EXPECT_EQ(surface->loadAction, kSurfaceLoad);
        EXPECT_EQ(surface->storeAction, kSurfaceStore);
    }
    EXPECT_EQ(device->GetDeviceFlags().activeCubeFace, 3);
}

TEST(RenderTargets, RandomWriteSlotsStopAtEight)
{
    ScopedTestGfxDevice device;
    device->SetRandomWriteTargetBuffer(7, ComputeBufferID{5});
    EXPECT_TRUE(device->HasActiveRandomWriteTarget());
    // Empties slot 7, so the later check for an active target can only be affected by the two
    // refused calls.
    device->ClearRandomWriteTargets();
    LogCapture log;
    // 8 is one past the last slot and -1 one before the first, so both ends of the range 0 to 7
    // are tested.
    device->SetRandomWriteTargetBuffer(8, ComputeBufferID{5});
    device->SetRandomWriteTargetBuffer(-1, ComputeBufferID{5});
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
    EXPECT_EQ(device->CountCalls("SetRandomWriteTargetBuffer(7, 5)"), 1);
    // The missing closing bracket is deliberate: it matches a call for slot 8 with whatever buffer
    // id.
    EXPECT_EQ(device->CountCalls("SetRandomWriteTargetBuffer(8"), 0);
}
