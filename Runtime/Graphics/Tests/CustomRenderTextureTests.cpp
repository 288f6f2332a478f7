// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Custom render textures: update zones and their draw batches, the once-per-frame update, slices of cubes and
// volumes, the dependency order and the re-initialisation after a device restart.
#include "Runtime/Graphics/CustomRenderTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Runs custom render textures through their manager on a test device that logs its calls. The
// constructor creates the manager and the destructor removes it after the textures. A test makes a
// texture, sets it up, asks for an update, lets the manager run it, and then reads the update
// count or the device log. The tests usually pass true to the manager's Update, because a plain
// second call within one frame does nothing. Zone tests skip the manager and build the draw
// commands directly.
class CustomRenderTextureTest : public RenderTextureTestBase
{
protected:
    CustomRenderTextureTest() { InitializeCustomRenderTextureManager(); }
    ~CustomRenderTextureTest() override
    {
        // The textures are destroyed first, while the manager still exists.
        for (CustomRenderTexture* texture : m_Textures)
            DestroyObjectWithRules(texture, true);
        CleanupCustomRenderTextureManager();
    }
    static CustomRenderTextureManager& Manager() { return *GetCustomRenderTextureManager(); }

    CustomRenderTexture* Make(int width = 64, int height = 64, int dimension = 2, int volumeDepth = 1)
    {
        // Built by hand in a fixed order: the instance ID, then Reset, then the settings, then
        // waking. Reset comes before the setters so its defaults cannot overwrite them, and waking
        // comes last so it sees the final size and dimension.
        CustomRenderTexture* texture = KORVA_NEW(CustomRenderTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        texture->SetVolumeDepth(volumeDepth);
        texture->SetDepthFormat(0);
        texture->AwakeAfterLoad(4);
        m_Textures.push_back(texture);
        return texture;
    }
    // The faces and slices the device was asked to bind, in order.
    std::vector<std::string> Bindings()
    {
        std::vector<std::string> bindings;
        // Searching backwards from position 0 makes rfind a prefix test. The kept text runs from
        // "face=" to the end of the line, so it includes the closing bracket, as in "face=0
        // slice=0)". A matching line must contain "face=", or substr throws out_of_range.
        for (const std::string& line : m_Device->GetLog())
            if (line.rfind("SetRenderTargetsImpl(", 0) == 0)
                bindings.push_back(line.substr(line.find("face=")));
        return bindings;
    }

    std::vector<CustomRenderTexture*> m_Textures;
};

// Makes a small square zone in normalised coordinates, leaving its depth values at their defaults.
// Pass -1 stands for the texture's own pass.
CustomRenderTextureUpdateZone Zone(float x, float y, int pass = -1, bool swap = false)
{
    CustomRenderTextureUpdateZone zone;
    zone.center[0] = x;
    zone.center[1] = y;
    zone.size[0] = zone.size[1] = 0.1f;
    zone.shaderPass = pass;
    zone.swap = swap;
    return zone;
}
} // namespace

TEST_F(CustomRenderTextureTest, ZonesAreDrawnSixteenPerCommand)
{
    CustomRenderTexture* texture = Make();
    texture->m_ShaderPass = 2;
    dynamic_array<CustomRenderTextureUpdateZone> zones;
    // The zones share pass 2 through their -1 and none swaps, so the size limit alone splits them:
    // 20 zones become 16 and 4.
    for (int i = 0; i < 20; ++i)
        zones.push_back(Zone(0.5f, 0.5f));
    texture->SetUpdateZones(zones);
    texture->BuildUpdateZones();
    ASSERT_EQ(texture->GetDrawCommands().size(), 2u);
    EXPECT_EQ(texture->GetDrawCommands()[0].zoneCount, 16);
    EXPECT_EQ(texture->GetDrawCommands()[1].zoneCount, 4);

    // A swap always starts a command; pass -1 joins a command of the texture's own pass; other passes split.
    zones = {Zone(0.5f, 0.5f, 2), Zone(0.5f, 0.5f, -1), Zone(0.5f, 0.5f, -1, true), Zone(0.5f, 0.5f, 3)};
    texture->SetUpdateZones(zones);
    // Commands are built from the zones set at this moment, so changed zones need another build.
    // Here the first two zones both resolve to pass 2 and share a command, the swap opens the
    // second, and pass 3 the third.
    texture->BuildUpdateZones();
    ASSERT_EQ(texture->GetDrawCommands().size(), 3u);
    EXPECT_EQ(texture->GetDrawCommands()[0].zoneCount, 2);
    EXPECT_TRUE(texture->GetDrawCommands()[1].swap);
    EXPECT_EQ(texture->GetDrawCommands()[2].shaderPass, 3);
}

TEST_F(CustomRenderTextureTest, AWrappedZoneAcrossTheRightBorderGetsOneShiftedCopy)
{
    CustomRenderTexture* texture = Make();
    CustomRenderTextureUpdateZone zone = Zone(0.95f, 0.5f);
    // Centred at 0.95 with width 0.2, the zone spans 0.85 to 1.05 and overhangs the right border
    // by 0.05. In y it spans 0.4 to 0.6 and needs no copy.
    zone.size[0] = zone.size[1] = 0.2f;
    texture->SetUpdateZones({zone});
    texture->SetWrapUpdateZones(true);
    texture->BuildUpdateZones();
    // Each zone takes four floats, so eight mean the original plus one copy, which starts at index
    // 4. The copy's centre of -0.05 spans -0.15 to 0.05 and so covers the overhang at the left
    // border.
    ASSERT_EQ(texture->GetZoneCenters().size(), 8u);
    EXPECT_FLOAT_EQ(texture->GetZoneCenters()[4], 0.95f - 1.0f);
    EXPECT_FLOAT_EQ(texture->GetZoneCenters()[5], 0.5f);
}

TEST_F(CustomRenderTextureTest, TheSecondUpdateOfAFrameWithoutForceReturnsAtOnce)
{
    CustomRenderTexture* texture = Make();
    texture->RequestUpdate(1);
    Manager().Update(false);
    EXPECT_EQ(texture->GetUpdateCount(), 1u);
    texture->RequestUpdate(1);
    // The skipped call keeps the request pending, which is why the forced update below still
    // raises the count to 2 without a new request.
    Manager().Update(false);
    EXPECT_EQ(texture->GetUpdateCount(), 1u);
    Manager().Update(true);
    EXPECT_EQ(texture->GetUpdateCount(), 2u);
}

// The loop step updates only on frames that render, as the player's gate answers.
bool s_FrameRenders = true;
TEST_F(CustomRenderTextureTest, TheLoopStepUpdatesOnlyOnRenderedFrames)
{
    CustomRenderTexture* texture = Make();
    // The step is taken from the player loop's table, so the test runs the function the loop
    // itself would call.
    PlayerLoopStepFunction step = PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateCustomRenderTextures];
    ASSERT_NE(step, nullptr);
    SetCustomRenderTextureFrameQuery([] { return s_FrameRenders; });
    s_FrameRenders = false;
    texture->RequestUpdate(1);
    step();
    // The request is not lost on a frame that does not render; the next step carries it out.
    EXPECT_EQ(texture->GetUpdateCount(), 0u);
    s_FrameRenders = true;
    step();
    EXPECT_EQ(texture->GetUpdateCount(), 1u);
    // The query is global, so it is reset before later tests can meet this test's answer.
    SetCustomRenderTextureFrameQuery(nullptr);
}

TEST_F(CustomRenderTextureTest, ARealtimeTextureWaitsItsPeriodBetweenUpdatesAndIgnoresRequests)
{
    CustomRenderTexture* texture = Make();
    texture->m_UpdatePeriod = 0.5f;
    texture->SetUpdateMode(1);
    // If the request counted, frame 1 would appear in the list; the first entry is 32.
    texture->RequestUpdate(1);
    std::vector<int> updatedFrames;
    for (int frame = 1; frame <= 96; ++frame)
    {
        // 32 ticks of 1/64 make exactly the 0.5 second period, so no rounding can shift an update
        // to a neighbouring frame.
        texture->Tick(1.0f / 64.0f); // the frame time, exact in binary
        const uint32_t before = texture->GetUpdateCount();
        Manager().Update(true);
        if (texture->GetUpdateCount() != before)
            updatedFrames.push_back(frame);
    }
    EXPECT_EQ(updatedFrames, (std::vector<int>{32, 64, 96}));
    // Frame 96 is itself an update, so the timer has just returned to zero when the loop ends.
    EXPECT_EQ(texture->GetTimeSinceUpdate(), 0.0f);
}

TEST_F(CustomRenderTextureTest, CubesUpdateTheMaskedFacesAndVolumesTheZonesSlices)
{
    CustomRenderTexture* cube = Make(64, 64, 4);
    // Bits 0 and 2 are set, so faces 0 and 2 are updated and face 1 between them is skipped.
    cube->m_CubemapFaceMask = 0b000101;
    // Gets the work due after creation out of the way. Clearing the log then leaves the bindings
    // of the requested update.
    Manager().Update(true);
    m_Device->ClearLog();
    cube->RequestUpdate(1);
    Manager().Update(true);
    std::vector<std::string> bindings = Bindings();
    ASSERT_GE(bindings.size(), 2u);
    EXPECT_EQ(bindings[0], "face=0 slice=0)");
    EXPECT_EQ(bindings[1], "face=2 slice=0)");

    CustomRenderTexture* volume = Make(16, 16, 3, 8);
    CustomRenderTextureUpdateZone zone;
    zone.center[2] = 0.5f;
    // In depth the zone spans 0.375 to 0.625. Times 8 slices that is 3 to 5, so slices 3 and 4 are
    // drawn, and the device sees face -1 since a volume has no faces.
    zone.size[2] = 0.25f;
    volume->SetUpdateZones({zone});
    Manager().Update(true);
    m_Device->ClearLog();
    volume->RequestUpdate(1);
    Manager().Update(true);
    bindings = Bindings();
    ASSERT_GE(bindings.size(), 2u);
    EXPECT_EQ(bindings[0], "face=-1 slice=3)");
    EXPECT_EQ(bindings[1], "face=-1 slice=4)");
}

TEST_F(CustomRenderTextureTest, TexturesUpdateAfterTheTexturesTheyRead)
{
    CustomRenderTexture* a = Make();
    CustomRenderTexture* b = Make();
    CustomRenderTexture* c = Make();
    CustomRenderTexture* alone = Make();
    a->SetInitializationTexture(b); // A reads B, B reads C
    b->SetInitializationTexture(c);
    for (CustomRenderTexture* texture : {a, b, c, alone})
        Manager().QueueDependencyRefresh(*texture);
    // Requests are made against the dependency order: a comes first although it must be updated
    // last. Only alone and c read nothing, and alone is requested before c, so it leads.
    a->RequestUpdate(1);
    b->RequestUpdate(1);
    alone->RequestUpdate(1);
    c->RequestUpdate(1);
    Manager().Update(true);
    const std::vector<int32_t> order(Manager().GetLastUpdateOrder().begin(), Manager().GetLastUpdateOrder().end());
    // Textures that read nothing first (in their request order), then each after what it reads.
    EXPECT_EQ(order, (std::vector<int32_t>{alone->GetInstanceID(), c->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID()}));
    // a reads b directly and reaches c just through b, so both must be collected.
    EXPECT_EQ(a->CollectTransitiveDependencies(), (std::set<int32_t>{b->GetInstanceID(), c->GetInstanceID()}));

    // A texture never depends on itself.
    c->SetInitializationTexture(c);
    c->RefreshDependencies();
    EXPECT_TRUE(c->GetDependencies().empty());
}

TEST_F(CustomRenderTextureTest, ADeviceRestartReinitialisesAndUpdatesEveryTexture)
{
    CustomRenderTexture* first = Make();
    CustomRenderTexture* second = Make(32, 32);
    Manager().Update(true);
    // Kept as a baseline, since the blit resources were already created at least once before the
    // restart.
    const int creations = Manager().GetBlitResourceCreations();
    m_Device->ClearLog();
    GetGfxDeviceRecreateCallbacks().Invoke();
    // Checked before the next Update, so the restart callback itself has recreated the resources.
    EXPECT_EQ(Manager().GetBlitResourceCreations(), creations + 1);
    Manager().Update(true);
    // No line of this test requests an update, so the count comes from the manager's own handling.
    EXPECT_EQ(first->GetUpdateCount(), 1u);
    EXPECT_EQ(second->GetUpdateCount(), 1u);
    // Each was initialised: without an initialisation texture, a clear of its target.
    EXPECT_EQ(m_Device->CountCalls("Clear("), 2);
}

TEST_F(CustomRenderTextureTest, DoubleBufferingKeepsAHiddenCopyUntilSwitchedOff)
{
    CustomRenderTexture* texture = Make();
    texture->SetName("Ripples");
    texture->SetDoubleBuffered(true);
    // A tick of zero seconds applies the buffering switch without advancing time; the second
    // buffer is read only after it.
    texture->Tick(0.0f);
    RenderTexture* copy = texture->GetSecondBuffer();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Ripples_2");
    EXPECT_EQ(copy->GetHideFlags(), 61u);
    // While double buffered, drawing goes to the copy; once switched off, the texture is its own
    // target again.
    EXPECT_EQ(texture->GetRenderTarget(), copy);
    texture->SetDoubleBuffered(false);
    texture->Tick(0.0f);
    EXPECT_EQ(texture->GetSecondBuffer(), nullptr);
    EXPECT_EQ(texture->GetRenderTarget(), texture);
}

TEST_F(CustomRenderTextureTest, AnUpdateGivesTheMaterialItsSizeAndSliceAndAMaterialEditUpdatesOnce)
{
    // The sides differ so that a swapped width and height would show in the viewport and the
    // material values.
    CustomRenderTexture* texture = Make(32, 16);
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(0);
    texture->SetUpdateMaterial(material);
    texture->SetDoubleBuffered(true);
    Manager().QueueDependencyRefresh(*texture);
    Manager().Update(true);
    // The first update may include work due after creation, so later counts are taken relative to
    // this one.
    const uint32_t settled = texture->GetUpdateCount();

    m_Device->ClearLog();
    texture->RequestUpdate(1);
    Manager().Update(true);
    EXPECT_EQ(texture->GetUpdateCount(), settled + 1);
    EXPECT_GE(m_Device->CountCalls("SetViewport(0, 0, 32, 16)"), 1);
    const ColorRGBAf info = material->GetColor(InternPropertyName("_CustomRenderTextureInfo"));
    EXPECT_EQ(info, ColorRGBAf(32.0f, 16.0f, 1.0f, 0.0f));
    const ColorRGBAf parameters = material->GetColor(InternPropertyName("CustomRenderTextureParameters"));
    EXPECT_EQ(parameters, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)) << "normalised zones, slice 0, not a volume";

    // An edit of the update material is seen by the next tick and makes exactly one update.
    material->EnableKeyword("RIPPLE_ON");
    Manager().Update(true);
    EXPECT_EQ(texture->GetUpdateCount(), settled + 2);
    Manager().Update(true);
    // The edit was used up by the update before, so an unchanged material causes no further one.
    EXPECT_EQ(texture->GetUpdateCount(), settled + 2);

    // The texture lives until the fixture is destroyed, so it must let go of the material before
    // the material is destroyed.
    texture->SetUpdateMaterial(nullptr);
    DestroyObjectWithRules(material, true);
}
