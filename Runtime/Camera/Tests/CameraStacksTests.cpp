// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Camera stacks: only consecutive cameras with equal targets merge; where a stack draws follows its HDR, target and
// anti-aliasing settings; built-in textures come from the pool and are handed back.
#include "Runtime/Camera/CameraStacks.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs each test on a test graphics device with a GraphicsSettings object of its own in the
// manager table, so a test can turn HDR on or off for the tiers. The graphics caps, the manager
// table and the current camera are global state: SetUp and the tests change them, and TearDown
// puts them back or clears them before the base fixture goes down.
class CameraStacksTest : public CameraTestFixture
{
protected:
    void SetUp() override
    {
        CameraTestFixture::SetUp();
        // The caps are copied before the formats are made renderable, so that TearDown restores
        // them as the base SetUp left them.
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    }
    void TearDown() override
    {
        // The table holds a plain pointer to m_Settings, which dies with the fixture, so the entry
        // has to be cleared here.
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        GetGraphicsCaps() = m_Caps;
        CameraTestFixture::TearDown();
    }
    // Writes the same HDR choice into every tier, so the result does not depend on which tier is
    // active. hdrMode is 1 in both cases and useHDR alone tells them apart.
    void SetTierHDR(bool on)
    {
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        {
            TierGraphicsSettings settings = m_Settings->GetTierSettings(tier);
            settings.useHDR = on;
            settings.hdrMode = 1;
            m_Settings->SetTierSettings(tier, settings);
        }
    }
    static dynamic_array<int32_t> IDs(std::initializer_list<Camera*> cameras)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }

    ScopedTestGfxDevice m_Device;
    SettingsTestObject<GraphicsSettings> m_Settings;
    GraphicsCaps m_Caps;
};
} // namespace

// The list a, b, c, disabled, d gives the stacks {a, b}, {c} and {d}. The viewport of d equals
// that of a and b, yet d gets a stack of its own because c stands between them: a camera is
// compared with its neighbour and not with earlier stacks.
TEST_F(CameraStacksTest, OnlyConsecutiveCamerasWithEqualTargetsShareAStack)
{
    Camera* a = Make("a");
    Camera* b = Make("b");
    Camera* c = Make("c");
    // Half the width is enough to make the targets of two cameras unequal.
    c->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    Camera* d = Make("d");
    Camera* disabled = Make("disabled");
    // The disabled camera appears in no stack.
    disabled->SetEnabled(false);
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(IDs({a, b, c, disabled, d}), stacks);
    ASSERT_EQ(stacks.size(), 3u);
    ASSERT_EQ(stacks[0].cameras.size(), 2u);
    EXPECT_EQ(stacks[0].cameras[0], a->GetInstanceID());
    EXPECT_EQ(stacks[0].cameras[1], b->GetInstanceID());
    ASSERT_EQ(stacks[1].cameras.size(), 1u);
    EXPECT_EQ(stacks[1].cameras[0], c->GetInstanceID());
    ASSERT_EQ(stacks[2].cameras.size(), 1u);
    EXPECT_EQ(stacks[2].cameras[0], d->GetInstanceID());
}

// The camera itself asks for HDR in both passes, so the tier setting alone decides between the
// intermediate and the back buffer.
TEST_F(CameraStacksTest, AnHDRCameraDrawsIntoAHalfFloatIntermediateOnlyWhenTheTierAllowsHDR)
{
    Camera* camera = Make();
    ASSERT_TRUE(camera->GetHDR());
    GetRenderManager().SetCurrentCamera(camera);
    for (bool tierHDR : {true, false})
    {
        // The tier is set before the stacks are built, because the HDR choice is recorded in the
        // stack.
        SetTierHDR(tierHDR);
        dynamic_array<CameraStack> stacks(kMemTempAlloc);
        BuildCameraStacks(IDs({camera}), stacks);
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(stacks[0].hdr, tierHDR);
        CameraStackRenderingState state;
        state.BeginStack(stacks[0], true);
        if (tierHDR)
        {
            EXPECT_EQ(state.GetTargetKind(), kCameraTargetIntermediate);
            RenderTexture* target = state.GetCurrentTarget();
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->GetColorFormat(), 2);
            EXPECT_EQ(target->GetWidth(), 1280);
            EXPECT_EQ(state.GetCurrentTarget(), target); // taken once per stack
        }
        else
        {
            EXPECT_EQ(state.GetTargetKind(), kCameraTargetBackBuffer);
            // Drawing straight to the back buffer is expressed as a null target, so callers must
            // not take null for a failure here.
            EXPECT_EQ(state.GetCurrentTarget(), nullptr);
        }
        // Runs in both passes: a release leaves no intermediate behind, and it also works when
        // none was taken.
        state.ReleaseTextures();
        EXPECT_EQ(state.GetIntermediateTarget(), nullptr);
    }
}

TEST_F(CameraStacksTest, ATargetTextureIsDrawnIntoStraightAndAnyMSAANeedsTheQualityLevel)
{
    Camera* camera = Make();
    SetTierHDR(false);
    RenderTestTexture* texture = CreateTestTexture();
    camera->SetTargetTexture(texture);
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(IDs({camera}), stacks);
    ASSERT_EQ(stacks.size(), 1u);
    // The device has no multisampled render textures: quality anti-aliasing 1, no MSAA.
    EXPECT_EQ(GetQualityAntiAliasing(), 1);
    EXPECT_FALSE(stacks[0].msaa);
    CameraStackRenderingState state;
    state.BeginStack(stacks[0], true);
    EXPECT_EQ(state.GetTargetKind(), kCameraTargetTexture);
    // The camera lets go of the texture before it is destroyed, so it does not keep a pointer to a
    // dead object.
    camera->SetTargetTexture(nullptr);
    DestroyTestObject(texture);
}

TEST_F(CameraStacksTest, BuiltinTexturesComeFromThePoolOncePerStack)
{
    Camera* camera = Make();
    GetRenderManager().SetCurrentCamera(camera);
    CameraStackRenderingState state;
    state.BeginStandalone(*camera);
    // Type 9 at 64 x 32 with one sample. A second request with the same arguments in the same
    // stack must give the same texture and not take another from the pool.
    RenderTexture* first = state.GetOrCreateBuiltinTexture(9, 64, 32, 0, 0, 0, 0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(state.GetOrCreateBuiltinTexture(9, 64, 32, 0, 0, 0, 0, 1), first);
    {
        LogCapture log;
        EXPECT_EQ(state.GetOrCreateBuiltinTexture(10, 64, 32, 0, 0, 0, 0, 0), nullptr); // no samples: refused
        EXPECT_TRUE(
            log.Contains("Failed to create temporary builtin render texture (type 10 size 64x32 color format 0 depth format 0)"));
    }
    state.ReleaseTextures();
    EXPECT_EQ(state.GetOrCreateBuiltinTexture(9, 64, 32, 0, 0, 0, 0, 1), first); // back from the pool
    // Hands the texture back once more, so that the test leaves none taken from the pool.
    state.ReleaseTextures();
}

namespace
{
// Has an empty body because the test below needs only its address: a camera with a filter in its
// list is what changes the target.
void CameraStacksTestFilter(Component*, RenderTexture*, RenderTexture*) {}
} // namespace

TEST_F(CameraStacksTest, ACameraWithAnImageFilterDrawsIntoAnIntermediate)
{
    SetTierHDR(false);
    Camera* camera = Make();
    GetRenderManager().SetCurrentCamera(camera);
    const ImageFilter filter{camera, &CameraStacksTestFilter, false, kImageFilterDefault};
    camera->AddImageFilter(filter);
    CameraStackRenderingState state;
    state.BeginStandalone(*camera);
    // HDR is off and there is no target texture, so the filter alone moves the drawing off the
    // back buffer. The colour format is then 7, and not the 2 of the HDR case.
    EXPECT_EQ(state.GetTargetKind(), kCameraTargetIntermediate);
    EXPECT_EQ(state.GetCurrentTarget()->GetColorFormat(), 7);
    // The last camera's filters end in its own target (the back buffer here).
    EXPECT_EQ(state.GetImageEffectTarget(false), nullptr);
    // With true the effects stay in the intermediate, where the camera has been drawing.
    EXPECT_EQ(state.GetImageEffectTarget(true), state.GetCurrentTarget());
    camera->RemoveImageFilter(filter);
    // The state is reset and begun again after the filter is gone, and the same camera now draws
    // straight to the back buffer.
    state.Reset();
    state.BeginStandalone(*camera);
    EXPECT_EQ(state.GetTargetKind(), kCameraTargetBackBuffer);
}
