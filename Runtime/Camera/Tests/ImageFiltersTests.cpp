// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Image filter chains: the order of the lists, temporaries between filters (HDR until a filter transforms to LDR),
// a destination that is also the source written through a temporary and copied back.
#include "Runtime/Camera/ImageFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// One record per filter call, appended in call order. The callbacks here draw nothing, so a test
// runs a chain with RenderImageFilters or a whole frame with RenderCameras and then reads back
// which component was called and which textures it was given. The texture pointers serve to
// compare identity from call to call, while the format and name are copied during the call.
struct FilterCall
{
    Component* target;
    RenderTexture* source;
    RenderTexture* destination;
    // -1 with an empty name when the destination is null, which is how a filter sees the back
    // buffer.
    int destinationFormat;
    std::string destinationName;
};
// Filters are plain function pointers without a user argument, so the calls have to land in a
// global. SetUp and TearDown both clear it, and a test that runs several chains clears it between
// them.
std::vector<FilterCall> s_FilterCalls;

void RecordFilterCall(Component* target, RenderTexture* source, RenderTexture* destination)
{
    s_FilterCalls.push_back(FilterCall{target, source, destination, destination != nullptr ? destination->GetColorFormat() : -1,
                                       destination != nullptr ? destination->GetName() : ""});
}
// Records the same data from a second address. A component and function pair added twice is listed
// once, so two filters on one component need two different functions to both stay in the list.
void RecordOtherFilterCall(Component* target, RenderTexture* source, RenderTexture* destination)
{
    RecordFilterCall(target, source, destination);
}

// SetUp changes process-wide state: graphics caps, the graphics settings manager, the screen size
// and the current camera. TearDown has to put each of these back, or later tests would run with
// the values from here.
class ImageFiltersTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        s_FilterCalls.clear();
        // Saved before the next two statements alter the caps. TearDown writes the whole struct
        // back, so a further cap changed in a test needs no clean-up of its own.
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        // With 0 here RenderImageFilters calls no filter, as NothingRunsWithoutImageEffectSupport
        // shows, so the other tests depend on this line.
        GetGraphicsCaps().npotRenderTextureSupport = 1;
        // The same HDR settings go into each tier, so the intermediate's format does not depend on
        // which tier is active.
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        {
            TierGraphicsSettings settings = m_Settings->GetTierSettings(tier);
            settings.useHDR = true;
            settings.hdrMode = 1;
            m_Settings->SetTierSettings(tier, settings);
        }
        SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
        // Unlike the 64 x 32 textures in both directions, so a temporary's size tells whether it
        // came from the camera or from the source texture.
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Filter Camera");
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The current camera is cleared before its object is destroyed, so the render manager
        // keeps no pointer to it. In the same way the settings leave the manager table here, while
        // m_Settings is still alive.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        RenderTexture::SetBackBufferActive();
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
        s_FilterCalls.clear();
    }
    // A second target on the camera's own object. The Transform is component 0 and the Camera
    // component 1, which is what the ordering test relies on.
    Component* TransformComponent() { return m_Camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()); }
    // The source of the LDR test. Its colour format, 2, is the one temporaries are expected to
    // keep until a filter transforms to LDR.
    RenderTexture* MakeHDRTexture()
    {
        RenderTexture* texture = MakeTexture(64, 32, 0);
        texture->SetColorFormat(2);
        return texture;
    }

    SettingsTestObject<GraphicsSettings> m_Settings;
    GraphicsCaps m_Caps;
    Camera* m_Camera = nullptr;
};
} // namespace

// The camera's filter is added first but called second, because the list follows the component
// index on the object and not the order of Add. Two filters need one temporary: source to
// temporary, then temporary to destination.
TEST_F(ImageFiltersTest, FiltersRunInComponentOrderAndAreListedOnce)
{
    ImageFilterLists lists;
    const ImageFilter onCamera{m_Camera, &RecordFilterCall, false, kImageFilterDefault};
    const ImageFilter onTransform{TransformComponent(), &RecordOtherFilterCall, false, kImageFilterDefault};
    lists.Add(onCamera);
    lists.Add(onTransform);
    lists.Add(onCamera); // enabled twice
    // The opaque flag sends this one to the other list, so the main list stays at two entries and
    // the run below makes two calls.
    lists.Add(ImageFilter{m_Camera, &RecordOtherFilterCall, false, kImageFilterOpaque});
    ASSERT_EQ(lists.main.size(), 2u);
    ASSERT_EQ(lists.opaque.size(), 1u);
    RenderTexture* source = MakeTexture(64, 32, 0);
    RenderTexture* destination = MakeTexture(64, 32, 0);
    RenderImageFilters(*GetShaderGlobalContext(), lists.main, source, destination, nullptr);
    ASSERT_EQ(s_FilterCalls.size(), 2u);
    EXPECT_EQ(s_FilterCalls[0].target, TransformComponent()); // component 0 before component 1
    EXPECT_EQ(s_FilterCalls[0].source, source);
    EXPECT_EQ(s_FilterCalls[0].destinationName, "ImageEffects Temp");
    EXPECT_EQ(s_FilterCalls[1].target, static_cast<Component*>(m_Camera));
    // The link of the chain: the temporary written by the first filter is the very texture the
    // second one reads.
    EXPECT_EQ(s_FilterCalls[1].source, s_FilterCalls[0].destination);
    EXPECT_EQ(s_FilterCalls[1].destination, destination);
    // One Remove is enough although the filter was added twice, since the second Add left no
    // second entry: the count goes from 2 to 1.
    lists.Remove(onCamera);
    EXPECT_EQ(lists.main.size(), 1u);
}

// A single filter with distinct textures would write straight to the destination. Here that would
// mean reading and writing one texture at once, so the filter is handed a temporary instead.
TEST_F(ImageFiltersTest, OneFilterOnTheSameSourceAndDestinationWritesATemporaryCopiedBack)
{
    ImageFilterLists lists;
    lists.Add(ImageFilter{m_Camera, &RecordFilterCall, false, kImageFilterDefault});
    RenderTexture* texture = MakeTexture(64, 32, 0);
    LogCapture log; // the test world maps no blit shader: the copy back reports it
    RenderImageFilters(*GetShaderGlobalContext(), lists.main, texture, texture, nullptr);
    ASSERT_EQ(s_FilterCalls.size(), 1u);
    EXPECT_EQ(s_FilterCalls[0].source, texture);
    ASSERT_NE(s_FilterCalls[0].destination, texture);
    EXPECT_EQ(s_FilterCalls[0].destinationName, "ImageEffects Temp");
    // The temporary takes the width of the source, 64, and not the camera's 200.
    EXPECT_EQ(s_FilterCalls[0].destination->GetWidth(), 64);
    // The blit error is the evidence that the copy back was attempted after the filter ran. The
    // pixels of the texture are not checked.
    EXPECT_TRUE(log.Contains("Unable to blit. Shader is not yet initialized!"));
}

// An after-scale filter works at the camera's pixel size, so a 64 x 32 source is first copied into
// a 200 x 100 temporary. With distinct textures the filter still writes directly to the given
// destination.
TEST_F(ImageFiltersTest, AnAfterScaleFilterFirstReadsACameraSizeCopyOfTheSource)
{
    ImageFilterLists lists;
    lists.Add(ImageFilter{m_Camera, &RecordFilterCall, false, kImageFilterAfterScale});
    RenderTexture* source = MakeTexture(64, 32, 0);
    RenderTexture* destination = MakeTexture(64, 32, 0);
    LogCapture log; // the test world maps no blit shader: the copy reports it
    RenderImageFilters(*GetShaderGlobalContext(), lists.main, source, destination, nullptr);
    ASSERT_EQ(s_FilterCalls.size(), 1u);
    RenderTexture* copy = s_FilterCalls[0].source;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->GetName(), std::string("ImageEffects Temp"));
    EXPECT_EQ(copy->GetWidth(), 200); // the camera's pixel size, not the source's
    EXPECT_EQ(copy->GetHeight(), 100);
    EXPECT_EQ(s_FilterCalls[0].destination, destination);
}

// Three filters give two temporaries, one before and one after the middle filter, and the last
// filter writes to the given destination. The switch already applies to the output of the flagged
// filter itself: with toLDR set, call 0 writes to format 7, and so does call 1.
TEST_F(ImageFiltersTest, ATransformToLDRSwitchesTheLaterTemporariesToTheLDRFormat)
{
    // The run with false is the control: both temporaries keep the source's format 2.
    for (bool toLDR : {false, true})
    {
        s_FilterCalls.clear();
        ImageFilterLists lists;
        // The flagged filter sits on the Transform so that component order puts it first. On the
        // camera it could come after one of the temporaries it is meant to influence.
        lists.Add(ImageFilter{TransformComponent(), &RecordFilterCall, toLDR, kImageFilterDefault});
        lists.Add(ImageFilter{m_Camera, &RecordFilterCall, false, kImageFilterDefault});
        lists.Add(ImageFilter{m_Camera, &RecordOtherFilterCall, false, kImageFilterDefault});
        RenderTexture* source = MakeHDRTexture();
        RenderTexture* destination = MakeTexture(64, 32, 0);
        RenderImageFilters(*GetShaderGlobalContext(), lists.main, source, destination, nullptr);
        ASSERT_EQ(s_FilterCalls.size(), 3u);
        const int expected = toLDR ? 7 : 2;
        EXPECT_EQ(s_FilterCalls[0].destinationFormat, expected) << "to LDR " << toLDR;
        EXPECT_EQ(s_FilterCalls[1].destinationFormat, expected) << "to LDR " << toLDR;
        EXPECT_EQ(s_FilterCalls[2].destination, destination);
    }
}

TEST_F(ImageFiltersTest, NothingRunsWithoutImageEffectSupport)
{
    // Overrides the value from SetUp. TearDown restores the caps, so nothing has to be undone
    // here.
    GetGraphicsCaps().npotRenderTextureSupport = 0;
    ImageFilterLists lists;
    lists.Add(ImageFilter{m_Camera, &RecordFilterCall, false, kImageFilterDefault});
    RenderImageFilters(*GetShaderGlobalContext(), lists.main, MakeTexture(64, 32, 0), nullptr, nullptr);
    EXPECT_TRUE(s_FilterCalls.empty());
}

// Here the frame pass builds the chain itself. The camera has no target texture, so its filter
// reads a screen-wide intermediate and gets a null destination, the back buffer.
TEST_F(ImageFiltersTest, TheFramePassRunsACamerasFiltersFromItsIntermediateIntoTheBackBuffer)
{
    const ImageFilter filter{m_Camera, &RecordFilterCall, false, kImageFilterDefault};
    m_Camera->AddImageFilter(filter);
    // The camera preset by the fixture is cleared, so the frame pass starts without a current
    // camera and has to select the one to render.
    GetRenderManager().SetCurrentCamera(nullptr);
    GetRenderManager().RenderCameras(0);
    ASSERT_EQ(s_FilterCalls.size(), 1u);
    ASSERT_NE(s_FilterCalls[0].source, nullptr);
    EXPECT_EQ(s_FilterCalls[0].source->GetWidth(), 200);
    EXPECT_EQ(s_FilterCalls[0].source->GetColorFormat(), 2); // the tier allows HDR and the camera asks for it
    EXPECT_EQ(s_FilterCalls[0].destination, nullptr);
    // The stack state belongs to a running camera stack, so none may be left once the frame is
    // done.
    EXPECT_EQ(GetRenderManager().GetCurrentCameraStackState(), nullptr);
    m_Camera->RemoveImageFilter(filter);
}

TEST_F(ImageFiltersTest, TheOpaqueFiltersRunInTheirPlaceBeforeTheMainOnes)
{
    // The main filter records under the camera, the opaque one under the camera's transform.
    const ImageFilter main{m_Camera, &RecordFilterCall, false, kImageFilterDefault};
    // Recording under a different component is what lets the checks below tell the two calls
    // apart.
    const ImageFilter opaque{TransformComponent(), &RecordOtherFilterCall, false, kImageFilterOpaque};
    m_Camera->AddImageFilter(main);
    m_Camera->AddImageFilter(opaque);
    GetRenderManager().SetCurrentCamera(nullptr);
    GetRenderManager().RenderCameras(0);
    ASSERT_EQ(s_FilterCalls.size(), 2u);
    EXPECT_EQ(s_FilterCalls[0].target, TransformComponent());
    // The opaque filter reads the camera's intermediate image and its result goes back there (through a temporary
    // copied back), where the main filter then finds it.
    ASSERT_NE(s_FilterCalls[0].source, nullptr);
    EXPECT_EQ(s_FilterCalls[0].source->GetWidth(), 200);
    EXPECT_EQ(s_FilterCalls[0].destinationName, "ImageEffects Temp");
    EXPECT_EQ(s_FilterCalls[1].target, m_Camera);
    // The same pointer as the opaque filter's source, not its temporary: the main filter reads the
    // intermediate that the opaque result was copied back to.
    EXPECT_EQ(s_FilterCalls[1].source, s_FilterCalls[0].source);
    EXPECT_EQ(s_FilterCalls[1].destination, nullptr);
    m_Camera->RemoveImageFilter(opaque);
    m_Camera->RemoveImageFilter(main);
}

namespace
{
// What a filter of a camera covering part of the screen sees: the camera's render rectangle, and the viewport the
// back buffer gets when the filter makes it active to write its result (as a script's blit to the screen does).
struct PartialCameraFilterView
{
    Rectf renderRectangle;
    int sourceWidth = 0;
    RectInt backBufferViewport;
};
// Global for the same reason as the call list. The test resets it before rendering, so values from
// an earlier run cannot satisfy the checks.
PartialCameraFilterView s_PartialCameraFilterView;

// The cast holds only for filters registered with a Camera as their target. The destination goes
// unnamed because the callback activates the back buffer itself.
void RecordPartialCameraFilterView(Component* target, RenderTexture* source, RenderTexture*)
{
    s_PartialCameraFilterView.renderRectangle = static_cast<Camera*>(target)->GetRenderRectangle();
    s_PartialCameraFilterView.sourceWidth = source != nullptr ? source->GetWidth() : 0;
    // Making the back buffer active is what sets the viewport, so the viewport can only be read
    // after this call.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    s_PartialCameraFilterView.backBufferViewport = GetGfxDevice().GetViewport();
}
} // namespace

TEST_F(ImageFiltersTest, ACameraOnPartOfTheScreenFillsItsIntermediateAndItsFilterWritesItsPartOfTheScreen)
{
    s_PartialCameraFilterView = PartialCameraFilterView{};
    // The right half of the screen. On 200 x 100 pixels this is x = 0.5 * 200 = 100, width 0.5 *
    // 200 = 100 and height 100.
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    const ImageFilter filter{m_Camera, &RecordPartialCameraFilterView, false, kImageFilterDefault};
    m_Camera->AddImageFilter(filter);
    GetRenderManager().SetCurrentCamera(nullptr);
    GetRenderManager().RenderCameras(0);
    m_Camera->RemoveImageFilter(filter);
    // The camera-sized intermediate (100 x 100 of the 200 x 100 screen) is drawn whole, not at the camera's
    // place on the screen, which lies outside it.
    EXPECT_EQ(s_PartialCameraFilterView.sourceWidth, 100);
    EXPECT_EQ(s_PartialCameraFilterView.renderRectangle, Rectf(0.0f, 0.0f, 100.0f, 100.0f));
    // While the camera renders, activating the back buffer selects the camera's part of it: the
    // rectangle starts at x = 100, although the render rectangle above starts at 0.
    EXPECT_EQ(s_PartialCameraFilterView.backBufferViewport, (RectInt{100, 0, 100, 100}));
    // Outside a camera's render the back buffer is made active whole.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    const RenderSurfaceBase* backBuffer = GetGfxDevice().GetBackBufferColorSurface();
    // The maximum with 1 keeps the expected viewport at least one pixel in each direction, even if
    // the surface reports a size of 0.
    EXPECT_EQ(GetGfxDevice().GetViewport(), (RectInt{0, 0, std::max(backBuffer->width, 1), std::max(backBuffer->height, 1)}));
}
