// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/DepthOfField.h"

#include <algorithm>
#include <iterator>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/DrawingStandIns.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirException.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

class DepthOfFieldTest : public EffectFrameTest
{
protected:
    DepthOfField* focus = nullptr;

    void SetUp() override
    {
        // The shader and source used below are members of the base fixture, so its SetUp goes
        // first.
        EffectFrameTest::SetUp();
        focus = static_cast<DepthOfField*>(NewLiveWrapper(GetImageEffectsClasses().depthOfField));
        // Construct runs before the fields are assigned, so the shaders set below are not
        // overwritten by what it writes.
        focus->Construct();
        focus->focusShader = focus->bokehShader = shader;
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
        // The expected temporaries follow from this size: 960x540 is the half and 480x270 the
        // quarter of it.
        SetTextureSize(source, 1920, 1080);
    }
};

TEST_F(DepthOfFieldTest, SanitisedValuesAreStoredAndSentInTheFocusCurve)
{
    struct Case
    {
        // The values written to the effect before the frame; the next row holds what the same
        // three fields must contain after it.
        float aperture, maxBlur, focalSize;
        float storedAperture, storedBlur, storedSize;
        const char* curve;
    };
    // The focal plane 10 units away: 9.7 beyond the near plane of a 999.7-unit depth range.
    const Case cases[] = {
        {-1.0f, 2.0f, 0.05f, 0.0f, 2.0f, 0.05f, "vector _FocusCurve 1,0.05,0,0.009702911"},
        {0.5f, 0.05f, 3.0f, 0.5f, 0.1f, 2.0f, "vector _FocusCurve 1,2,1,0.009702911"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.aperture);
        // Both cases render with the same effect, so without clearing, the second would also find
        // the curve line of the first.
        ClearCalls();
        focus->aperture = c.aperture;
        focus->maxBlurSize = c.maxBlur;
        focus->focalSize = c.focalSize;
        focus->OnRenderImage(source, destination);
        // Comparing the whole list also proves that the curve is sent exactly once in a frame.
        EXPECT_EQ(FrameLinesStartingWith("vector _FocusCurve"), (Lines{c.curve}));
        EXPECT_EQ(focus->aperture, c.storedAperture);
        EXPECT_EQ(focus->maxBlurSize, c.storedBlur);
        EXPECT_EQ(focus->focalSize, c.storedSize);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

// Runs with the settings Construct leaves, so the expected lines also pin the defaults: half size,
// no near blur and the passes of sample count 2. Three temporaries are taken and three released,
// the full-size one before the half-size pair is requested.
TEST_F(DepthOfFieldTest, TheHalfSizeDiscBlurWritesTheCircleThroughACopyThenBlursAndComposites)
{
    focus->OnRenderImage(source, destination);
    // The circle of confusion is drawn into a temporary and copied back instead of into the source itself.
    EXPECT_EQ(FrameLines(),
              (Lines{"vector _FocusCurve 1,0.05,1,0.009702911", "filter 1", "texture _ForegroundOverlapTex", "temp 1920x1080",
                     "blit 0", "copy", "release", "temp 960x540", "temp 960x540", "vector _BlurStep 0,2,0.1,2", "blit 6",
                     "blit 17", "texture _LowResolutionTex", "texture _ForegroundOverlapTex", "vector _BlurStep 4,4,4,4",
                     "blit 18", "release", "release"}));
    // The circle's two-step reference: source into the temporary with pass 0, the temporary copied into the source.
    const auto first =
        std::find_if(Calls().begin(), Calls().end(), [](const RecordedCall& call) { return call.name == "BlitMaterial"; });
    // The iterator is dereferenced next, so a missing call has to stop the test here.
    ASSERT_NE(first, Calls().end());
    EXPECT_EQ(first->objects[0], source);
    // The search starts at the first material blit, so a copy made before it would not count.
    const auto copy = std::find_if(first, Calls().end(), [](const RecordedCall& call) { return call.name == "Blit"; });
    ASSERT_NE(copy, Calls().end());
    // In a recorded blit the first object is read from and the second written to. The copy must
    // therefore read the very temporary that pass 0 wrote.
    EXPECT_EQ(copy->objects[0], first->objects[1]);
    EXPECT_EQ(copy->objects[1], source);
    ExpectNoDrawIntoItsOwnInput();
    // This test never calls OnEnable itself; the depth texture mode has to be in place after
    // rendering as well.
    EXPECT_EQ(CameraDepthTextureMode(), 1);
}

// The count decides two passes separately. Any count of the table above 0 blurs with pass 17
// instead of 11, but only 2 composites with pass 18 instead of 12. A negative count behaves like
// 0.
TEST_F(DepthOfFieldTest, TheSampleCountPicksTheBlurAndCompositePasses)
{
    struct Case
    {
        int count;
        Lines passes;
    };
    const Case cases[] = {{0, {"blit 0", "blit 6", "blit 11", "blit 12"}},
                          {1, {"blit 0", "blit 6", "blit 17", "blit 12"}},
                          {2, {"blit 0", "blit 6", "blit 17", "blit 18"}},
                          {-5, {"blit 0", "blit 6", "blit 11", "blit 12"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        ClearCalls();
        focus->blurSampleCount = c.count;
        focus->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLinesStartingWith("blit"), c.passes);
    }
}

// At full size the last blit is the blur itself, pass 17, with no half-size copy (pass 6) and no
// composite after it. The near blur puts pass 4, two runs of pass 2 and pass 13 in front, in place
// of the plain circle pass 0.
TEST_F(DepthOfFieldTest, FullResolutionAndNearBlurWidenTheCircleWithoutSelfDraws)
{
    focus->highResolution = true;
    focus->nearBlur = true;
    focus->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 4", "blit 2", "blit 2", "blit 13", "blit 17"}));
    // The first two steps move along one axis each, vertical and then horizontal; the third
    // belongs to the final blur, whose third component is 0.025 here against 0.1 at half size.
    EXPECT_EQ(FrameLinesStartingWith("vector _BlurStep"),
              (Lines{"vector _BlurStep 0,4,0,4", "vector _BlurStep 4,0,0,4", "vector _BlurStep 0,4,0.025,4"}));
    // The width is 4 here, while the half-size disc blur steps by 2 with the same maxBlurSize.
    EXPECT_FLOAT_EQ(focus->internalBlurWidth, 4.0f);
    ExpectNoDrawIntoItsOwnInput();
    EXPECT_EQ(LiveTemporaries(), 0);
    // The peak limits how many temporaries are held at once, which the live count at the end
    // cannot show.
    EXPECT_EQ(PeakTemporaries(), 2);
}

// Both blur types must give the same two passes: the circle and then its display. Neither the
// half-size copy nor a blur pass may run.
TEST_F(DepthOfFieldTest, VisualizingTheFocusWinsOverEveryBlur)
{
    for (const int blurType : {0, 1})
    {
        SCOPED_TRACE(blurType);
        ClearCalls();
        focus->visualizeFocus = true;
        focus->blurType = blurType;
        focus->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 16"}));
        // The last recorded call is the blit into the destination, so the temporaries are already
        // given back before it.
        EXPECT_EQ(Calls().back().objects[1], destination);
    }
}

// Asks for the scatter on a device whose answers were not changed to offer compute. The frame must
// match the default disc blur, and nothing belonging to the scatter may be created.
TEST_F(DepthOfFieldTest, TheScatterNeedsComputeElseTheDiscBlurRunsWithoutBokehResources)
{
    focus->blurType = 1;
    focus->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 6", "blit 17", "blit 18"}));
    // The bokeh shader is assigned in SetUp, so a missing shader is not why this stays null.
    EXPECT_EQ(focus->bokehMaterial, nullptr);
    EXPECT_EQ(focus->bokehPoints, nullptr);
    EXPECT_EQ(focus->drawArguments, nullptr);
    const auto created =
        std::count_if(Calls().begin(), Calls().end(), [](const RecordedCall& call) { return call.name == "CreateMaterial"; });
    // One material in total: the one for the focus shader.
    EXPECT_EQ(created, 1);
}

class DepthOfFieldScatterTest : public DepthOfFieldTest
{
protected:
    void SetUp() override
    {
        // The base SetUp creates the effect that the last line here writes to.
        DepthOfFieldTest::SetUp();
        RegisterDrawingStandIns();
        // The tests of this fixture run with both answers in place, the shader level and the
        // compute support.
        DeviceAnswers().shaderLevel = 50;
        DeviceAnswers().computeShaders = true;
        focus->blurType = 1;
    }
};

// Two frames are rendered, yet only three calls are expected in total, which proves that the
// second frame reuses the buffers of the first.
TEST_F(DepthOfFieldScatterTest, ComputeMakesTheBokehBuffersOnceAndDisableReleasesThem)
{
    focus->OnRenderImage(source, destination);
    focus->OnRenderImage(source, destination);
    std::vector<RecordedCall> made;
    std::copy_if(Calls().begin(), Calls().end(), std::back_inserter(made),
                 [](const RecordedCall& call)
                 { return call.name == "CreateComputeBuffer" || call.name == "SetComputeBufferData"; });
    ASSERT_EQ(made.size(), 3u);
    // Count, stride and type. The 16 bytes hold the four values written next, 4 bytes each.
    EXPECT_EQ(made[0].numbers, (std::vector<float>{1, 16, 256}));
    // The arguments start with a point count of 0; the scatter test shows a counter being copied
    // to offset 0 before the draw.
    EXPECT_EQ(made[1].numbers, (std::vector<float>{0, 1, 0, 0}));
    // Room for 90000 points of 28 bytes, which is 2520000 bytes.
    EXPECT_EQ(made[2].numbers, (std::vector<float>{90000, 28, 2}));
    ASSERT_NE(focus->bokehMaterial, nullptr);
    // Drops the calls of both frames, so the count below covers only what OnDisable does.
    ClearCalls();
    focus->OnDisable();
    const auto destroyed = std::count_if(Calls().begin(), Calls().end(),
                                         [](const RecordedCall& call) { return call.name == "DestroyComputeBuffer"; });
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(focus->drawArguments, nullptr);
    EXPECT_EQ(focus->bokehPoints, nullptr);
    EXPECT_EQ(focus->bokehMaterial, nullptr);
}

// Pins the whole order of the frame, because the steps feed each other: the points must be
// appended before their count is copied, and the count copied before the indirect draw. Random
// writes are cleared after the appending pass, before any later blit. Five temporaries are taken
// and five released.
TEST_F(DepthOfFieldScatterTest, TheHalfSizeScatterAppendsPointsAndDrawsThemOverTheGatheredBlur)
{
    focus->OnRenderImage(source, destination);
    // The circle of confusion, the half-size copy and the blurred bright parts at a quarter; the points appended
    // while the bokeh pass draws the half-size image, the gathered box blur, the points drawn over it, the composite.
    EXPECT_EQ(FrameLines(), (Lines{"buffer 1x16 type 256",
                                   "buffer 90000x28 type 2",
                                   "vector _FocusCurve 1,0.05,1,0.009702911",
                                   "temp 960x540",
                                   "temp 960x540",
                                   "texture _ForegroundOverlapTex",
                                   "temp 1920x1080",
                                   "blit 0",
                                   "copy",
                                   "release",
                                   "filter 1",
                                   "blit 6",
                                   "temp 480x270",
                                   "temp 480x270",
                                   "blit 15",
                                   "vector _BlurStep 0,1.5,0,1.5",
                                   "blit 19",
                                   "vector _BlurStep 1.5,0,0,1.5",
                                   "blit 19",
                                   "texture _BlurredColourTex",
                                   "float _SpawnHeuristic 0.0875",
                                   "vector _BokehParameters 1.2,2.5,0.5,2",
                                   "texture _ForegroundCocTex",
                                   "random write 1",
                                   "blit 0",
                                   "clear random writes",
                                   "release",
                                   "release",
                                   "vector _BlurStep 2,0,0,2",
                                   "blit 5",
                                   "vector _BlurStep 0,2,0,2",
                                   "blit 5",
                                   "copy count 0",
                                   "buffer _BokehPoints",
                                   "texture _MainTex",
                                   "vector _SpriteScreen 0.001041667,0.001851852,2,0",
                                   "draw points 5 at 0",
                                   "texture _LowResolutionTex",
                                   "texture _ForegroundOverlapTex",
                                   "vector _BlurStep 4,4,4,4",
                                   "blit 9",
                                   "release",
                                   "release"}));
    EXPECT_EQ(DrawingCalls(), (Lines{"SetActive", "Pass 1"}));
    ExpectNoDrawIntoItsOwnInput();
    EXPECT_EQ(LiveTemporaries(), 0);
}

// At full size the points are drawn with bokeh pass 2 instead of the half-size pass 1. The near
// blur adds pass 4, two runs of pass 2 and pass 3, and the source is written during the frame,
// which makes the self-draw check matter here.
TEST_F(DepthOfFieldScatterTest, TheFullSizeScatterWithNearBlurOverwritesTheSourceOnlyFromAnotherTexture)
{
    focus->highResolution = true;
    focus->nearBlur = true;
    focus->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 15", "blit 19", "blit 19", "blit 4", "blit 0", "blit 2",
                                                     "blit 2", "blit 3", "blit 20", "blit 5", "blit 21"}));
    // The points are counted into the arguments the indirect draw reads, after the gathered blur, before the copy out.
    EXPECT_EQ(FrameLinesStartingWith("draw points"), (Lines{"draw points 5 at 0"}));
    // The first two components are one texel of the full-size target, 1/1920 and 1/1080; at half
    // size they are 1/960 and 1/540.
    EXPECT_EQ(FrameLinesStartingWith("vector _SpriteScreen"), (Lines{"vector _SpriteScreen 0.0005208334,0.0009259259,2,0"}));
    EXPECT_EQ(Calls().back().name, "ReleaseTemporary");
    EXPECT_EQ(DrawingCalls(), (Lines{"SetActive", "Pass 2"}));
    ExpectNoDrawIntoItsOwnInput();
    EXPECT_EQ(LiveTemporaries(), 0);
}

// Same frame as the plain half-size scatter, with passes 4, 2, 2 and 3 inserted around the bokeh
// pass.
TEST_F(DepthOfFieldScatterTest, TheHalfSizeScatterWithNearBlurWidensTheForegroundAtHalfSize)
{
    focus->nearBlur = true;
    focus->OnRenderImage(source, destination);
    // The foreground circles at half size (pass 4) are blurred along both axes through the half-size image and
    // applied over the scattered one before the gathered box blur.
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 6", "blit 15", "blit 19", "blit 19", "blit 4", "blit 0",
                                                     "blit 2", "blit 2", "blit 3", "blit 5", "blit 5", "blit 9"}));
    // In order: two steps of 1.5 for the bright parts, two of 2 for the foreground circles
    // (vertical first), two of 2 for the box blur (horizontal first) and the composite's 4.
    EXPECT_EQ(
        FrameLinesStartingWith("vector _BlurStep"),
        (Lines{"vector _BlurStep 0,1.5,0,1.5", "vector _BlurStep 1.5,0,0,1.5", "vector _BlurStep 0,2,0,2",
               "vector _BlurStep 2,0,0,2", "vector _BlurStep 2,0,0,2", "vector _BlurStep 0,2,0,2", "vector _BlurStep 4,4,4,4"}));
    // The foreground circles reach the bokeh pass and the composite.
    for (const char* property : {"_ForegroundCocTex", "_ForegroundOverlapTex"})
    {
        SCOPED_TRACE(property);
        // Each match replaces the one before, so the loop ends on the value the property kept at
        // the end of the frame.
        const RecordedCall* last = nullptr;
        for (const RecordedCall& call : Calls())
            if (call.name == "SetTexture" && call.property == property)
                last = &call;
        ASSERT_NE(last, nullptr);
        // The frame lines name only the property, so whether a texture or null was set has to be
        // read from the raw call.
        EXPECT_NE(last->objects.back(), nullptr);
    }
    ExpectNoDrawIntoItsOwnInput();
    EXPECT_EQ(LiveTemporaries(), 0);
}

// The focus shader stays supported, so the bokeh shader alone must be enough to switch the effect
// off. Compute is on in this fixture, which is what brings that shader into play.
TEST_F(DepthOfFieldScatterTest, AnUnsupportedBokehShaderTurnsTheEffectOff)
{
    auto* unsupported = static_cast<KorvaEngine::Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
    SetUnsupportedShader(unsupported);
    focus->bokehShader = unsupported;
    focus->OnRenderImage(source, destination);
    EXPECT_FALSE(focus->supported);
    // Blits with a material appear as "blit" lines and plain ones as "copy", so the fallback copy
    // is not listed here.
    EXPECT_EQ(FrameLinesStartingWith("blit"), Lines{});
    EXPECT_EQ(Calls().back().name, "Blit");
    EXPECT_EQ(Calls().back().objects, (std::vector<const void*>{source, destination}));
}

TEST_F(DepthOfFieldTest, AFocalTransformIsFocusedOnByItsViewportDepth)
{
    // The stand-in viewport depth of the transform's position is 0, unlike the 0.0097 of the focal length.
    focus->focalTransform = static_cast<KorvaEngine::Transform*>(Transform());
    focus->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("vector _FocusCurve"), (Lines{"vector _FocusCurve 1,0.05,1,0"}));
    // The depth found through the transform is stored as well as sent as the curve's fourth
    // component.
    EXPECT_EQ(focus->focalDistance, 0.0f);
}

// The mode is a set of flags: with 2 already there, adding depth (1) must give 3 and not replace
// it.
TEST_F(DepthOfFieldTest, EnablingAddsTheDepthTextureToTheCameraAndRaisesWithoutOne)
{
    CameraDepthTextureMode() = 2;
    focus->OnEnable();
    EXPECT_EQ(CameraDepthTextureMode(), 3);
    // A second instance is needed, because the first has already been enabled with a camera.
    auto* lone = static_cast<DepthOfField*>(NewLiveWrapper(GetImageEffectsClasses().depthOfField));
    lone->Construct();
    SetCamera(nullptr);
    EXPECT_THROW(lone->OnEnable(), VelmirRaisedException);
}

// The only frame line is the plain copy, so the image still reaches the screen and no vector,
// texture or temporary is touched first.
TEST_F(DepthOfFieldTest, WithoutDepthTexturesTheEffectTurnsOffAndCopies)
{
    DeviceAnswers().depthFormat = false;
    focus->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_FALSE(focus->supported);
}
} // namespace
} // namespace EffectsTests
