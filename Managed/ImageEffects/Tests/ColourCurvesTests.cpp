// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourCurves.h"

#include <map>
#include <set>
#include <utility>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/CurveStandIns.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::AnimationCurve;
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Keyframe;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

class ColourCurvesTest : public EffectFrameTest
{
protected:
    ColorCorrectionCurves* curves = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        RegisterCurveStandIns();
        curves = static_cast<ColorCorrectionCurves*>(NewLiveWrapper(GetImageEffectsClasses().colorCorrectionCurves));
        curves->Construct();
        // One shader fills all three slots, so the tests tell the draws apart by the properties
        // set and the order of the blits, not by shader.
        curves->simpleShader = curves->depthShader = curves->selectiveShader = shader;
        // This size comes back as the "temp 640x480" line when the selective pass asks for a
        // temporary.
        SetTextureSize(source, 640, 480);
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
    }

    // A curve of straight pieces through `points`.
    static AnimationCurve* Curve(std::initializer_list<std::pair<float, float>> points) { return StraightCurve(points); }
};

TEST_F(ColourCurvesTest, TheConstructorMakesSevenIdentityCurves)
{
    // Seven curves match the seven rows the bake fills: three in each of the two channel textures
    // and one in the depth curve texture.
    ASSERT_EQ(CreatedCurves().size(), 7u);
    for (const std::vector<Keyframe>& keys : CreatedCurves())
    {
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(std::make_pair(keys[0].time, keys[0].value), std::make_pair(0.0f, 0.0f));
        EXPECT_EQ(std::make_pair(keys[1].time, keys[1].value), std::make_pair(1.0f, 1.0f));
        EXPECT_EQ(keys[1].inSlope, 0.0f);
        EXPECT_EQ(keys[1].outWeight, 0.0f);
    }
    EXPECT_FLOAT_EQ(curves->saturation, 1.0f);
    // The flag starts set, so the first frame bakes without the caller asking for it.
    EXPECT_TRUE(curves->texturesNeedUpdate);
}

TEST_F(ColourCurvesTest, TheBakeWritesEveryColumnOnceAndNeverRowThree)
{
    // Only red is inverted, so swapped rows would show: at column 128 row 0 holds about 0.498 and
    // row 1 about 0.502, and at the ends the two are opposite.
    curves->redChannel = Curve({{0.0f, 1.0f}, {1.0f, 0.0f}}); // inverted red
    // The texture pointers are read after this frame, since the frame is what makes the textures.
    curves->OnRenderImage(source, destination);
    const void* channel = curves->channelTexture;
    const void* depthChannel = curves->depthChannelTexture;
    const void* depthBlend = curves->depthCurveTexture;
    std::set<int> rows;
    // Each key is (texture, column, row), so a count of 1 means that no texel was written twice in
    // the bake.
    for (const auto& [key, count] : PixelWrites())
    {
        EXPECT_EQ(count, 1);
        rows.insert(std::get<2>(key));
    }
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(PixelWrites().size(), 256u * 7u); // three rows of each 4-row texture and one of the depth curve
    // Columns are divided by 255, not 256, so the last column samples the curve at exactly 1.
    for (int column : {0, 128, 255})
    {
        EXPECT_NEAR((WrittenPixels()[{channel, column, 0}]), 1.0f - static_cast<float>(column) / 255.0f, 1e-4f);
        EXPECT_NEAR((WrittenPixels()[{channel, column, 1}]), static_cast<float>(column) / 255.0f, 1e-4f);
        EXPECT_NEAR((WrittenPixels()[{depthBlend, column, 0}]), static_cast<float>(column) / 255.0f, 1e-4f);
        EXPECT_NEAR((WrittenPixels()[{depthChannel, column, 2}]), static_cast<float>(column) / 255.0f, 1e-4f);
    }
    // Each texture is applied once, in this order, so the upload is not repeated for every row or
    // column.
    EXPECT_EQ(AppliedTextures(), (std::vector<const void*>{channel, depthChannel, depthBlend}));
    // The bake clears the flag itself; otherwise every later frame would bake again.
    EXPECT_FALSE(curves->texturesNeedUpdate);
}

TEST_F(ColourCurvesTest, ACurveChangeWaitsForTheUpdateFlag)
{
    curves->OnRenderImage(source, destination);
    const void* channel = curves->channelTexture;
    // The first frame has already baked the identity curves, so its pixels must go before the next
    // frame can be shown to write nothing.
    WrittenPixels().clear();
    curves->redChannel = Curve({{0.0f, 0.5f}, {1.0f, 0.5f}});
    curves->OnRenderImage(source, destination);
    EXPECT_TRUE(WrittenPixels().empty());
    curves->texturesNeedUpdate = true;
    curves->OnRenderImage(source, destination);
    // The flat curve gives 0.5 at column 0, where the identity gave 0. Looking it up under the old
    // pointer also shows that the new bake went into the same texture.
    EXPECT_FLOAT_EQ((WrittenPixels()[{channel, 0, 0}]), 0.5f);
}

TEST_F(ColourCurvesTest, MissingCurvesLeaveEveryTextureAsItWas)
{
    // A missing colour curve stops the bake quietly; a missing depth curve is the null-reference error, raised
    // before anything is written.
    curves->greenChannel = nullptr;
    curves->UpdateTextures();
    EXPECT_TRUE(PixelWrites().empty());
    EXPECT_TRUE(AppliedTextures().empty());
    // Constructing again puts the green curve back, so the second half tests the missing depth
    // curve alone.
    curves->Construct();
    curves->depthBlueChannel = nullptr;
    EXPECT_EQ(RaisedClassName([&] { curves->UpdateTextures(); }), "NullReferenceException");
    // Nothing is cleared between the two halves, so these checks cover both calls.
    EXPECT_TRUE(PixelWrites().empty());
    EXPECT_TRUE(AppliedTextures().empty());
}

TEST_F(ColourCurvesTest, SelectiveReplacementAddsASecondBlitIntoTheDestination)
{
    struct Case
    {
        bool selective;
        bool depth;
        Lines frame;
    };
    // Every resource check clamps the three lookup textures again.
    const Case cases[] = {
        {false, false, {"wrap 1", "wrap 1", "wrap 1", "texture _CurvesTex", "float _Saturation 1", "blit -1"}},
        {true,
         false,
         {"wrap 1", "wrap 1", "wrap 1", "temp 640x480", "texture _CurvesTex", "float _Saturation 1", "blit -1",
          "vector _SelectedColour 1,1,1,1", "vector _ReplacementColour 1,1,1,1", "blit -1", "release"}},
        {false,
         true,
         {"wrap 1", "wrap 1", "wrap 1", "texture _CurvesTex", "texture _DepthBlendTex", "texture _DepthCurvesTex",
          "float _Saturation 1", "blit -1"}},
    };
    // The cases share one effect, so each iteration sets both switches again instead of relying on
    // the defaults.
    for (const Case& c : cases)
    {
        // The trace number is 0 for neither switch, 1 for depth alone and 2 for selective alone.
        SCOPED_TRACE(c.selective * 2 + c.depth);
        curves->selective = c.selective;
        curves->useDepthCorrection = c.depth;
        // With the flag down no bake runs, so the frames differ only through the two switches.
        curves->texturesNeedUpdate = false;
        ClearCalls();
        curves->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines(), c.frame);
        // A selective frame ends with ReleaseTemporary, so its last blit is the call before that.
        // Either way objects[1] of the last blit must be the destination, or the result would be
        // left in the temporary.
        EXPECT_EQ(Calls().back().name == "ReleaseTemporary" ? Calls()[Calls().size() - 2].objects[1] : Calls().back().objects[1],
                  destination);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(ColourCurvesTest, DepthIsAskedForByModeOneOrByTheDepthCorrection)
{
    curves->texturesNeedUpdate = false;
    curves->mode = 1;
    curves->OnRenderImage(source, destination);
    EXPECT_EQ(CameraDepthTextureMode(), 1);
    // The camera already holds 4 here, and the frame must add its own bit without losing it: 4 | 1
    // = 5.
    CameraDepthTextureMode() = 4;
    // Mode 0 leaves the depth correction as the only reason to ask for depth.
    curves->mode = 0;
    curves->useDepthCorrection = true;
    curves->OnRenderImage(source, destination);
    EXPECT_EQ(CameraDepthTextureMode(), 5);
    // Without the depth format mode 1 turns the effect off; the depth correction alone still runs.
    DeviceAnswers().depthFormat = false;
    curves->mode = 1;
    ClearCalls();
    curves->OnRenderImage(source, destination);
    // The texture check still runs before the effect gives up, so the three wrap lines appear,
    // followed by a plain copy with no property set.
    EXPECT_EQ(FrameLines(), (Lines{"wrap 1", "wrap 1", "wrap 1", "copy"}));
    EXPECT_FALSE(curves->supported);
}

TEST_F(ColourCurvesTest, TheLookupTexturesAreMadeOnceAndClampedEveryCheck)
{
    curves->PrepareResources();
    KorvaEngine::Texture2D* channel = curves->channelTexture;
    // 256 wide, four rows for the colour curves and one for the depth curve, 32-bit colour read linearly, no mips.
    const int linearColour = KorvaEngine::Experimental::Rendering::GraphicsFormatUtility::GetGraphicsFormat(5, false);
    // This is an ASSERT because the loop below indexes three entries. Their order is the order of
    // creation.
    ASSERT_EQ(CreatedTextures().size(), 3u);
    const std::tuple<const void*, int, int> expected[] = {
        {curves->channelTexture, 256, 4}, {curves->depthChannelTexture, 256, 4}, {curves->depthCurveTexture, 256, 1}};
    for (size_t i = 0; i < 3; ++i)
    {
        const CreatedTexture& created = CreatedTextures()[i];
        EXPECT_EQ(std::make_tuple(created.texture, created.width, created.height), expected[i]);
        EXPECT_EQ(created.graphicsFormat, linearColour);
        EXPECT_EQ(created.flags, 0);
    }
    // Clearing here leaves only the second check's calls, which shows that wrap mode and hide
    // flags are set again on textures that already exist.
    ClearCalls();
    curves->PrepareResources();
    EXPECT_EQ(curves->channelTexture, channel);
    std::vector<float> wraps;
    std::vector<float> flags;
    for (const RecordedCall& call : Calls())
    {
        if (call.name == "SetWrapMode")
            wraps.push_back(call.numbers[0]);
        if (call.name == "SetHideFlags")
            flags.push_back(call.numbers[0]);
    }
    EXPECT_EQ(wraps, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(flags, (std::vector<float>{52.0f, 52.0f, 52.0f}));
}
} // namespace
} // namespace EffectsTests
