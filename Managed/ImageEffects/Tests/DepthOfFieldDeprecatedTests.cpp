// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/DepthOfFieldDeprecated.h"

#include <algorithm>
#include <string>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/QuadDrawing.h"
#include "Managed/ImageEffects/Tests/DrawingStandIns.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

// Renders frames with the older depth of field effect in the recording test world and checks the
// parameters, passes, targets and buffer sizes it chooses. The fixture prepares shaders, a camera,
// a full HD source and a ready-made sprite grid; a test then changes a few fields, calls
// OnRenderImage and reads the log. Sprite mesh draws are counted apart from that log, in a
// file-level counter. Both the log and the counter accumulate, so loops over cases reset what they
// are going to check.
int s_OldFocusTestMeshDraws = 0;
// Counts the draw and ignores its arguments; the tests care how often sprites are drawn, not with
// which mesh or matrix.
void OldFocusTestDrawMeshNow(const void*, int32_t, const void*)
{
    ++s_OldFocusTestMeshDraws;
}

// Holds the effect and a bokeh shader of its own. The grid mesh cache is static and outlives a
// test, so it is filled in SetUp and emptied in TearDown.
class DepthOfFieldDeprecatedTest : public EffectFrameTest
{
protected:
    DepthOfFieldDeprecated* focus = nullptr;
    KorvaEngine::Shader* bokeh = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        RegisterDrawingStandIns();
        VelmirAddInternalCall("KorvaEngine.Graphics::Internal_DrawMeshNow2_Injected",
                              reinterpret_cast<const void*>(&OldFocusTestDrawMeshNow));
        s_OldFocusTestMeshDraws = 0;
        focus = static_cast<DepthOfFieldDeprecated*>(NewLiveWrapper(GetImageEffectsClasses().depthOfFieldDeprecated));
        focus->Construct();
        // A separate object from the other shaders, so that a test can make the bokeh shader alone
        // unsupported.
        bokeh = static_cast<KorvaEngine::Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
        focus->blurShader = focus->depthOfFieldShader = shader;
        focus->bokehShader = bokeh;
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
        SetTextureSize(source, 1920, 1080);
        // The bokeh sprites' grid for the default 480 x 270 bokeh buffers, made beforehand so that no mesh is built.
        ScreenQuadMeshCache::gridMeshes = VelmirArrayNew(GetCoreModuleClasses().mesh, 1);
        *static_cast<KorvaEngine::Object**>(VelmirArrayAddressAt(ScreenQuadMeshCache::gridMeshes, sizeof(void*), 0)) =
            NewLiveWrapper(GetCoreModuleClasses().mesh);
        // The count has to agree with the bokeh buffer size, 129600 cells, or the prepared mesh
        // would not be taken for the right grid.
        ScreenQuadMeshCache::gridCellCount = 480 * 270;
    }
    void TearDown() override
    {
        // Clears the static references before the base class takes the world down, so the next
        // test does not find meshes of this one.
        ScreenQuadMeshCache::gridMeshes = nullptr;
        ScreenQuadMeshCache::gridCellCount = 0;
        EffectFrameTest::TearDown();
    }
};

TEST_F(DepthOfFieldDeprecatedTest, DefaultsWorkAtHalfAndQuarterSizeWithTheHexagonalBlur)
{
    focus->OnRenderImage(source, destination);
    // The focal plane 1 unit away: 0.7 beyond the near plane of a 999.7-unit range.
    const float depth = 0.7f / 999.7f;
    const RecordedCall* curve = nullptr;
    for (const RecordedCall& call : Calls())
        if (call.property == "_FocusCurveParams")
            curve = &call;
    // An ASSERT ends the test here, since the lines below dereference the pointer and index four
    // numbers.
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->numbers.size(), 4u);
    // The default smoothness 0.5 scales the focal depth: 1 / (0.00070021 * 0.5) is about 2856. The
    // tolerance is wide because the small divisor magnifies rounding.
    EXPECT_NEAR(curve->numbers[0], 1.0f / (depth * 0.5f), 0.5f);
    EXPECT_NEAR(curve->numbers[1], 1.0f / (depth * 0.5f), 0.5f);
    EXPECT_EQ(curve->numbers[2], 0.0f);
    EXPECT_FLOAT_EQ(curve->numbers[3], depth);
    // The vertical blur step is 1.75 / 512; the horizontal one below is that divided by the aspect
    // ratio 16/9.
    const std::string s = "0.003417969";
    const std::string sx = "0.001922607";
    // After the buffers are made and the source is prepared, the medium buffer gets a vertical and
    // a horizontal blur with pass 4. The low buffer gets four with pass 0: vertical, horizontal
    // and the two diagonals. _InverseTargetSize follows the size being read, from 1/1920 to 1/960
    // to 1/480. Two composites end the frame.
    EXPECT_EQ(FrameLines(),
              (Lines{"float _ForegroundExtrude 1.15", "vector _FocusCurveParams 2856.286,2856.286,0,0.00070021",
                     "vector _InverseTargetSize 0.0005208334,0.0009259259,0,0", "temp 960x540", "temp 960x540", "temp 480x270",
                     "filter 1", "filter 1", "filter 1", "filter 1",
                     // The source's preparation through a copy.
                     "temp 1920x1080", "blit 3", "copy", "release", "vector _InverseTargetSize 0.001041667,0.001851852,0,0",
                     "blit 6", "temp 960x540", "vector _BlurStep 0," + s + ",0,0", "blit 4", "vector _BlurStep " + sx + ",0,0,0",
                     "blit 4", "release", "vector _InverseTargetSize 0.002083333,0.003703704,0,0", "blit 6", "temp 480x270",
                     "vector _BlurStep 0," + s + ",0,0", "blit 0", "vector _BlurStep " + sx + ",0,0,0", "blit 0",
                     "vector _BlurStep " + sx + "," + s + ",0,0", "blit 0", "vector _BlurStep " + sx + ",-" + s + ",0,0",
                     "blit 0", "release", "texture _TapLow", "texture _TapMedium", "blit 3", "texture _TapLowBackground",
                     "texture _TapMedium", "blit 0", "release", "release", "release"}));
    // Three releases follow the last composite, which makes it the fourth call from the end.
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[1], destination);
    ExpectNoDrawIntoItsOwnInput();
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(DepthOfFieldDeprecatedTest, BokehStagesRunOnlyWithTheirTargetBit)
{
    struct Case
    {
        int targets;
        int marks;
        int sprites;
    };
    // Bit 2 brings the marks and the sprites, while value 1 alone brings neither. Adding bit 1 to
    // it changes no count at this quality mode.
    for (const Case& c : {Case{1, 0, 0}, Case{2, 1, 1}, Case{3, 1, 1}})
    {
        SCOPED_TRACE(c.targets);
        ClearCalls();
        s_OldFocusTestMeshDraws = 0;
        focus->bokehEnabled = true;
        focus->bokehTargets = c.targets;
        focus->OnRenderImage(source, destination);
        // The bokeh buffers are made and the marks cleared either way.
        EXPECT_EQ(FrameLinesStartingWith("clear").size(), 1u + static_cast<size_t>(c.sprites));
        EXPECT_EQ(FrameLinesStartingWith("blit 11").size(), static_cast<size_t>(c.marks));
        EXPECT_EQ(FrameLinesStartingWith("blit 8").size(), static_cast<size_t>(c.sprites));
        EXPECT_EQ(s_OldFocusTestMeshDraws, c.sprites);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(DepthOfFieldDeprecatedTest, StoredClampsAndTheResolutionTable)
{
    // Both values lie below their minimum. The effect writes the clamped ones back to its fields,
    // so they stay changed after the frame.
    focus->smoothness = 0.05f;
    focus->bokehEnabled = true;
    focus->bokehDownscale = 0;
    focus->OnRenderImage(source, destination);
    EXPECT_FLOAT_EQ(focus->smoothness, 0.1f);
    EXPECT_EQ(focus->bokehDownscale, 1);

    struct Case
    {
        int level;
        Lines temporaries;
    };
    // Sizes of the first three temporaries, which the default level makes 960x540 twice and
    // 480x270. Level 2 doubles each side of all three, level 3 puts all at half size and level 7
    // all at full size.
    const Case cases[] = {{2, {"temp 1920x1080", "temp 1920x1080", "temp 960x540"}},
                          {3, {"temp 960x540", "temp 960x540", "temp 960x540"}},
                          {7, {"temp 1920x1080", "temp 1920x1080", "temp 1920x1080"}}};
    // Bokeh would add buffers of its own to the temporaries.
    focus->bokehEnabled = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        ClearCalls();
        focus->resolutionLevel = c.level;
        focus->OnRenderImage(source, destination);
        const Lines temporaries = FrameLinesStartingWith("temp ");
        // Guards the range below, which would run past the end of a shorter list.
        ASSERT_GE(temporaries.size(), 3u);
        EXPECT_EQ(Lines(temporaries.begin(), temporaries.begin() + 3), c.temporaries);
    }
}

TEST_F(DepthOfFieldDeprecatedTest, AnUnsupportedBokehShaderTurnsBokehOffForGood)
{
    focus->bokehEnabled = true;
    SetUnsupportedShader(bokeh);
    focus->OnRenderImage(source, destination);
    EXPECT_FALSE(focus->bokehEnabled);
    // With no clear recorded, the bokeh buffers were skipped within the same frame that found the
    // shader unsupported.
    EXPECT_TRUE(FrameLinesStartingWith("clear").empty());
    // A second frame shows that the flag stays off rather than being worked out anew.
    focus->OnRenderImage(source, destination);
    EXPECT_FALSE(focus->bokehEnabled);
}

TEST_F(DepthOfFieldDeprecatedTest, TheForegroundPassRunsOnlyWithAFocusBeyondTheNearPlane)
{
    // Quality mode 2 asks for a foreground stage; the focus distance decides whether it runs.
    focus->qualityMode = 2;
    // Exactly the near plane's distance, so the focal depth is 0 and nothing can lie in front of
    // the focus.
    focus->focusDistance = 0.3f;
    focus->OnRenderImage(source, destination);
    EXPECT_TRUE(FrameLinesStartingWith("blit 5").empty());
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[1], destination);

    ClearCalls();
    focus->focusDistance = 5.0f;
    focus->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("blit 5").size(), 1u);
    // Searches from the end, so the check does not depend on how many releases follow the last
    // draw.
    const auto last =
        std::find_if(Calls().rbegin(), Calls().rend(), [](const RecordedCall& call) { return call.name == "BlitMaterial"; });
    ASSERT_NE(last, Calls().rend());
    EXPECT_EQ(last->objects[1], destination);
    // Pass 4 is the foreground composite. It comes after the background one, so here it is the
    // draw that fills the destination.
    EXPECT_EQ(last->numbers.back(), 4.0f);
    ExpectNoDrawIntoItsOwnInput();
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(DepthOfFieldDeprecatedTest, AdvancedModeSendsItsCurvesAsTheyAre)
{
    focus->simpleMode = false;
    focus->focusDistanceAdvanced = 10.3f;
    // Set to a different value to show that advanced mode ignores it: it would give a depth of
    // 0.0007 instead of 0.010003.
    focus->focusDistance = 1.0f;
    // Simple mode derives both curves from the smoothness; here 3 and 4 must arrive unchanged.
    focus->nearCurve = 3.0f;
    focus->farCurve = 4.0f;
    focus->focusRange = 99.97f; // a tenth of the 999.7-unit depth range
    focus->OnRenderImage(source, destination);
    const Lines curves = FrameLinesStartingWith("vector _FocusCurveParams ");
    ASSERT_EQ(curves.size(), 1u);
    // The focal plane 10 units beyond the near plane; half the sharp range.
    EXPECT_EQ(curves[0], "vector _FocusCurveParams 3,4,0.05,0.010003");
    // The near plane at 0.3 is taken off first: 10.3 - 0.3 = 10 units of the 999.7-unit range.
    EXPECT_FLOAT_EQ(focus->focusDepth01, 10.0f / 999.7f);
    EXPECT_EQ(focus->appliedNearCurve, 3.0f);
    EXPECT_EQ(focus->appliedFarCurve, 4.0f);

    // A focus target wins over the distance: it stands where the camera is, at viewport depth 0.
    focus->focusTarget = static_cast<KorvaEngine::Transform*>(NewLiveWrapper(GetCoreModuleClasses().transform));
    ClearCalls();
    focus->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("vector _FocusCurveParams "), (Lines{"vector _FocusCurveParams 3,4,0.05,0"}));
    // The focal depth drops to 0 although focusDistanceAdvanced still holds 10.3.
    EXPECT_EQ(focus->focusDepth01, 0.0f);
}

TEST_F(DepthOfFieldDeprecatedTest, LowBlurIterationsChooseSeparableOrHexagonalPatterns)
{
    struct Case
    {
        int iterations;
        size_t lowBlurs; // blits with blur pass 0, beside the background composite's pass 0
    };
    // The count is clamped to 1 to 3: 0 behaves like 1, and 5 like 3. One iteration blurs with two
    // blits, two with four, and three with six.
    for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 4}, Case{3, 6}, Case{5, 6}})
    {
        SCOPED_TRACE(c.iterations);
        ClearCalls();
        focus->blurIterations = c.iterations;
        focus->OnRenderImage(source, destination);
        // The background composite also uses pass 0, hence the extra one.
        EXPECT_EQ(FrameLinesStartingWith("blit 0").size(), c.lowBlurs + 1);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(DepthOfFieldDeprecatedTest, ShowFocusDrawsTheVisualisationPassesInPlaceOfTheComposites)
{
    struct Case
    {
        bool showFocus;
        int qualityMode;
        std::vector<float> composites; // the main shader's background and foreground composites, in order
    };
    // Showing the focus swaps pass 0 for 2 in the background and pass 4 for 1 in the foreground.
    // Quality mode 1 has no foreground composite.
    const Case cases[] = {{false, 1, {0.0f}}, {true, 1, {2.0f}}, {false, 2, {0.0f, 4.0f}}, {true, 2, {2.0f, 1.0f}}};
    // Lies beyond the near plane, so the foreground stage runs in quality mode 2.
    focus->focusDistance = 5.0f;
    for (const Case& c : cases)
    {
        // Gives each case its own number, such as 21 for quality mode 2 with the focus shown.
        SCOPED_TRACE(c.qualityMode * 10 + (c.showFocus ? 1 : 0));
        ClearCalls();
        focus->showFocus = c.showFocus;
        focus->qualityMode = c.qualityMode;
        focus->OnRenderImage(source, destination);
        std::vector<float> composites;
        const void* lastTarget = nullptr;
        for (const RecordedCall& call : Calls())
        {
            // Other calls may carry no numbers, so they get -1, which matches no pass.
            const float pass = call.name == "BlitMaterial" ? call.numbers[0] : -1.0f;
            // The blur material also uses passes 0 and 4, so the pass number alone would count
            // blurs as composites. Object 2 of the blit is the material.
            if (call.name == "BlitMaterial" && call.objects[2] == focus->depthOfFieldMaterial &&
                (pass == 0.0f || pass == 1.0f || pass == 2.0f || pass == 4.0f))
            {
                composites.push_back(pass);
                lastTarget = call.objects[1];
            }
        }
        EXPECT_EQ(composites, c.composites);
        // Whichever composite comes last has to write the destination.
        EXPECT_EQ(lastTarget, destination);
    }
}

TEST_F(DepthOfFieldDeprecatedTest, BokehSpritesAreScaledFromTheMarksAndTheSpread)
{
    focus->bokehEnabled = true;
    focus->bokehTargets = 2;
    // Together with a focus beyond the near plane this adds the foreground stage, so each bokeh
    // value below is sent twice.
    focus->qualityMode = 2;
    focus->focusDistance = 5.0f;
    focus->OnRenderImage(source, destination);
    // The background stage's thresholds, then the foreground's with half the contrast.
    EXPECT_EQ(FrameLinesStartingWith("vector _BokehThresholds "),
              (Lines{"vector _BokehThresholds 0.1,0.55,0.95,0", "vector _BokehThresholds 0.05,0.55,0,0"}));
    // Marks of 480 x 270: 2/480 + 2.4 x 1.75 x 2 / 512 across, times 480/270 down.
    EXPECT_EQ(FrameLinesStartingWith("vector _BokehSpriteScale "),
              (Lines{"vector _BokehSpriteScale 0.02057292,0.03657408,0.5,0.8888889",
                     "vector _BokehSpriteScale 0.02057292,0.03657408,0.5,0.8888889"}));
    EXPECT_EQ(FrameLinesStartingWith("float _Intensity "), (Lines{"float _Intensity 0.15", "float _Intensity 0.15"}));
    // The marks are read point-filtered while the sprites draw, then go back to bilinear.
    const void* marks = nullptr;
    // Pass 11 writes the marks, so its target identifies their buffer among the temporaries.
    for (const RecordedCall& call : Calls())
        if (call.name == "BlitMaterial" && call.numbers[0] == 11.0f)
            marks = call.objects[1];
    ASSERT_NE(marks, nullptr);
    std::vector<float> markFilters;
    for (const RecordedCall& call : Calls())
        if (call.name == "SetFilterMode" && call.objects[0] == marks)
            markFilters.push_back(call.numbers[0]);
    // The buffer starts bilinear; each of the two sprite draws then switches it to point filtering
    // and back.
    EXPECT_EQ(markFilters, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f, 1.0f}));
    // One draw for each stage, as the cached grid consists of a single mesh.
    EXPECT_EQ(s_OldFocusTestMeshDraws, 2);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(DepthOfFieldDeprecatedTest, EnableAsksForDepthAndDisableReleasesTheGridMeshes)
{
    // A mode already set on the camera has to survive: enabling adds bit 1 to 2, which gives 3.
    CameraDepthTextureMode() = 2;
    focus->OnEnable();
    EXPECT_EQ(CameraDepthTextureMode(), 3);
    EXPECT_NE(focus->cameraRef, nullptr);
    ClearCalls();
    focus->OnDisable();
    EXPECT_EQ(ScreenQuadMeshCache::gridMeshes, nullptr);
    // One call for the one cached mesh. No frame was rendered, so there are no materials to
    // destroy.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"DestroyImmediate"}));
}

TEST_F(DepthOfFieldDeprecatedTest, AnEmptyBokehShaderRaisesANullReference)
{
    // The shader is needed even though bokeh is off by default.
    focus->bokehShader = nullptr;
    EXPECT_EQ(RaisedClassName([&] { focus->OnRenderImage(source, destination); }), "NullReferenceException");
    // The raise leaves no temporary behind.
    EXPECT_EQ(LiveTemporaries(), 0);
}
} // namespace
} // namespace EffectsTests
