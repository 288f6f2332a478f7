// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/CameraMotionBlur.h"

#include <algorithm>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

class CameraMotionBlurTest : public EffectFrameTest
{
protected:
    CameraMotionBlur* blur = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        blur = static_cast<CameraMotionBlur*>(NewLiveWrapper(GetImageEffectsClasses().cameraMotionBlur));
        blur->Construct();
        blur->shader = blur->computeLevelShader = blur->clearShader = shader;
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
        SetTextureSize(source, 1920, 1080);
    }
};

TEST_F(CameraMotionBlurTest, VelocityAndTileImagesFollowTheDownsampleAndTheStoredMaximumVelocity)
{
    struct Case
    {
        int filterType;
        float maxVelocity;
        int downsample;
        float storedVelocity;
        int storedDownsample;
        Lines temporaries;
        const char* tile;
        const char* finalBlit;
    };
    const Case cases[] = {
        {2, 1.0f, 1, 2.0f, 1, {"temp 1920x1080", "temp 960x540", "temp 960x540"}, "2", "blit 4"},
        {2, 25.0f, 1, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 4"},
        {2, 7.0f, 1, 7.0f, 1, {"temp 1920x1080", "temp 275x155", "temp 275x155"}, "6", "blit 4"},
        {4, 25.0f, 1, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 7"},
        // Without the tile reconstruction the maximum is not lowered: 1920 / 77 = 24 texels a tile.
        {1, 25.0f, 1, 25.0f, 1, {"temp 1920x1080", "temp 77x44", "temp 77x44"}, "24", "blit 5"},
        {2, 10.0f, 2, 10.0f, 2, {"temp 960x540", "temp 96x54", "temp 96x54"}, "10", "blit 4"},
        // A downsample below 1 would divide by zero: it is kept at 1.
        {2, 10.0f, 0, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 4"},
        {2, 10.0f, -3, 10.0f, 1, {"temp 1920x1080", "temp 192x108", "temp 192x108"}, "10", "blit 4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.filterType << " " << c.maxVelocity << " " << c.downsample);
        ClearCalls();
        blur->filterType = c.filterType;
        blur->maxVelocity = c.maxVelocity;
        blur->velocityDownsample = c.downsample;
        blur->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLinesStartingWith("temp "), c.temporaries);
        EXPECT_EQ(FrameLinesStartingWith("float _TileTexels "), (Lines{std::string("float _TileTexels ") + c.tile}));
        EXPECT_EQ(FrameLinesStartingWith("float _TileSize "), (Lines{std::string("float _TileSize ") + c.tile}));
        EXPECT_EQ(FrameLines()[FrameLines().size() - 4], c.finalBlit);
        EXPECT_EQ(blur->maxVelocity, c.storedVelocity);
        EXPECT_EQ(blur->velocityDownsample, c.storedDownsample);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(CameraMotionBlurTest, TheTileReconstructionDrawsVelocityTilesNeighboursThenTheImage)
{
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"temp 1920x1080",
                                   "temp 240x135",
                                   "temp 240x135",
                                   "filter 0",
                                   "filter 0",
                                   "filter 0",
                                   "wrap 1",
                                   "wrap 1",
                                   "wrap 1",
                                   "wrap 1",
                                   "float _TileTexels 8",
                                   "float _TileSize 8",
                                   "float _MinVelocity 0.1",
                                   "float _VelocityScale 0.375",
                                   "float _Jitter 0.05",
                                   "texture _NoiseTex",
                                   "texture _VelocityTex",
                                   "texture _NeighbourMaxTex",
                                   "texture _TileMaxTex",
                                   "blit 0",
                                   "filter 1",
                                   "float _SoftDepthDistance 0.005",
                                   "blit 2",
                                   "blit 3",
                                   "blit 4",
                                   "release",
                                   "release",
                                   "release"}));
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[0], source);
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[1], destination);
    EXPECT_EQ(CameraDepthTextureMode(), 1);
}

TEST_F(CameraMotionBlurTest, AMotionlessCameraOrATranslationWithoutWeightGivesNoBlurVector)
{
    blur->filterType = 0;
    blur->previousPosition = DeviceAnswers().cameraPosition;
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("vector _CameraBlurVector"), (Lines{"vector _CameraBlurVector 0,0,0,0"}));
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 6"}));

    ClearCalls();
    blur->previousPosition = KorvaEngine::Vector3(4.0f, 0.5f, -2.0f);
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("vector _CameraBlurVector"), (Lines{"vector _CameraBlurVector 0,0,0,0"}));

    // With a weight the move along the camera's axes is sent: w forward, x up, y right, each by half the width.
    ClearCalls();
    blur->movementScale = 1.0f;
    blur->previousPosition = KorvaEngine::Vector3(0.0f, 0.5f, 4.0f);
    blur->OnRenderImage(source, destination);
    // The start of the frame moves the previous position a quarter of the way back: 4 x 0.25 = 1 forward.
    EXPECT_EQ(FrameLinesStartingWith("vector _CameraBlurVector"), (Lines{"vector _CameraBlurVector 0,0,0,960"}));
}

TEST_F(CameraMotionBlurTest, ShowingTheVelocityBypassesTheFiltersButKeepsTheTileImages)
{
    blur->showVelocity = true;
    blur->showVelocityScale = 3.0f;
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("temp "), (Lines{"temp 1920x1080", "temp 240x135", "temp 240x135"}));
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 1"}));
    EXPECT_EQ(FrameLinesStartingWith("float _VelocityDisplayScale"), (Lines{"float _VelocityDisplayScale 3"}));
    EXPECT_EQ(Calls()[Calls().size() - 4].objects[1], destination);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(CameraMotionBlurTest, TheComputeLevelFilterFallsBackWithoutComputeAndNeverMakesItsMaterial)
{
    blur->filterType = 3;
    blur->maxVelocity = 25.0f;
    blur->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("blit"), (Lines{"blit 0", "blit 2", "blit 3", "blit 4"}));
    EXPECT_EQ(blur->maxVelocity, 10.0f);
    EXPECT_EQ(blur->computeLevelMaterial, nullptr);
    const auto created =
        std::count_if(Calls().begin(), Calls().end(), [](const RecordedCall& call) { return call.name == "CreateMaterial"; });
    EXPECT_EQ(created, 1);
}

TEST_F(CameraMotionBlurTest, WithoutDepthOrHdrTexturesTheEffectTurnsOffAndCopies)
{
    for (const bool depth : {false, true})
    {
        SCOPED_TRACE(depth);
        ClearCalls();
        DeviceAnswers().depthFormat = depth;
        DeviceAnswers().floatFormat = !depth;
        blur->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines(), (Lines{"copy"}));
        EXPECT_FALSE(blur->supported);
    }
}

TEST_F(CameraMotionBlurTest, DisablingDestroysTheMaterials)
{
    blur->OnRenderImage(source, destination);
    const void* material = blur->material;
    ASSERT_NE(material, nullptr);
    ClearCalls();
    blur->OnDisable();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"DestroyImmediate"}));
    EXPECT_EQ(Calls()[0].objects[0], material);
    EXPECT_EQ(blur->material, nullptr);
}
} // namespace
} // namespace EffectsTests
