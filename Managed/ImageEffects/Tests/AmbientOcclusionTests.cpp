// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/AmbientOcclusion.h"

#include <algorithm>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/DrawingStandIns.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirException.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

class AmbientOcclusionTest : public EffectFrameTest
{
protected:
    ScreenSpaceAmbientOcclusion* effect = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        RegisterDrawingStandIns();
        // Start rejects a shader with another number of passes, so the count must be in place
        // before a test calls it.
        DrawingPassCount() = kOcclusionShaderPassCount;
        effect = static_cast<ScreenSpaceAmbientOcclusion*>(NewLiveWrapper(GetImageEffectsClasses().ambientOcclusion));
        effect->Construct();
        effect->occlusionShader = shader;
        effect->randomNormals = static_cast<KorvaEngine::Texture2D*>(NewLiveWrapper(GetCoreModuleClasses().texture2D));
        // The noise scale is the estimate's size divided by this size: 960 / 64 = 15 and 540 / 64
        // = 8.4375.
        SetTextureSize(effect->randomNormals, 64, 64);
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
        SetTextureSize(source, 1920, 1080);
    }

    // Start, then the frame's calls only.
    void StartAndClear()
    {
        // Clearing after Start also drops the material's creation and its _RandomTex line, so the
        // expected frames begin with the estimate's temporary.
        effect->Start();
        ClearCalls();
    }
};

TEST_F(AmbientOcclusionTest, DefaultsEstimateAtHalfSizeBlurAlongEachAxisAndComposite)
{
    StartAndClear();
    effect->OnRenderImage(source, destination);
    // The far corner of a 60 degree, 16:9 view with its far plane at 1000.
    EXPECT_EQ(FrameLines(),
              (Lines{"temp 960x540", "vector _FarCorner 1026.401,577.3503,1000,0", "vector _NoiseScale 15,8.4375,0,0",
                     "vector _OcclusionParams 0.4,0.01,1,1.5", "blit 1", "temp 1920x1080", "vector _BlurStep 0.001041667,0,0,0",
                     "texture _OcclusionTex", "blit 3", "release", "temp 1920x1080", "vector _BlurStep 0,0.001851852,0,0",
                     "texture _OcclusionTex", "blit 3", "release", "texture _OcclusionTex", "blit 4", "release"}));
    // The estimate and the horizontal blur read no source; the vertical blur and the composite read the image.
    const std::vector<const void*> inputs = CallObjects("BlitMaterial");
    // The four inputs are in drawing order: estimate, horizontal blur, vertical blur, composite.
    EXPECT_EQ(inputs, (std::vector<const void*>{nullptr, nullptr, source, source}));
    EXPECT_EQ(LiveTemporaries(), 0);
    EXPECT_EQ(CameraDepthTextureMode(), 0); // asked for when enabled, not per frame
}

TEST_F(AmbientOcclusionTest, NoBlurDrawsTheEstimateFromTheSourceWithoutFullSizeTemporaries)
{
    StartAndClear();
    // A width of zero skips both blur passes, and sampleSet picks the estimate's pass, so 2 shows
    // as "blit 2" below.
    effect->blurWidth = 0;
    effect->sampleSet = 2;
    effect->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(),
              (Lines{"temp 960x540", "vector _FarCorner 1026.401,577.3503,1000,0", "vector _NoiseScale 15,8.4375,0,0",
                     "vector _OcclusionParams 0.4,0.01,1,1.5", "blit 2", "texture _OcclusionTex", "blit 4", "release"}));
    // Call 4 is the estimate, after the temporary and three vectors. With no blur it reads the
    // source, where the blurred path passes null.
    EXPECT_EQ(Calls()[4].objects[0], source);
    EXPECT_EQ(PeakTemporaries(), 1);
}

TEST_F(AmbientOcclusionTest, WithoutRandomNormalsTheNoiseScaleIsTheEstimateSize)
{
    // With no texture there is no size to divide by, so the scale stays at the estimate's 960 by
    // 540.
    effect->randomNormals = nullptr;
    StartAndClear();
    effect->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLinesStartingWith("vector _NoiseScale "), (Lines{"vector _NoiseScale 960,540,0,0"}));
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(AmbientOcclusionTest, RangedFieldsAreClampedAndStoredBeforeDividing)
{
    struct Case
    {
        int downsample;
        float radius, delta, strength, attenuation;
        int blur;
        int storedDownsample;
        float storedRadius, storedDelta, storedStrength, storedAttenuation;
        int storedBlur;
        const char* estimate;
    };
    // The first row lies below the ranges, the second above them and the third inside, where
    // nothing may change. A downsample of 0 becomes 1 and keeps 1920x1080; 9 becomes 6 and gives
    // 1920 / 6 = 320 by 1080 / 6 = 180.
    const Case cases[] = {
        {0, 0.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0.05f, 0.00001f, 0.5f, 0.2f, 0, "temp 1920x1080"},
        {9, 2.0f, 1.0f, 9.0f, 5.0f, 7, 6, 1.0f, 0.5f, 4.0f, 2.0f, 4, "temp 320x180"},
        {3, 0.5f, 0.1f, 2.0f, 1.0f, 1, 3, 0.5f, 0.1f, 2.0f, 1.0f, 1, "temp 640x360"},
    };
    StartAndClear();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.downsample);
        effect->downsampleFactor = c.downsample;
        effect->occlusionRadius = c.radius;
        effect->minDepthDelta = c.delta;
        effect->occlusionStrength = c.strength;
        effect->attenuation = c.attenuation;
        effect->blurWidth = c.blur;
        ClearCalls();
        effect->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines().front(), c.estimate);
        // The clamped values are written back to the fields, not just used for the frame, so the
        // component's stored settings change.
        EXPECT_EQ(effect->downsampleFactor, c.storedDownsample);
        EXPECT_FLOAT_EQ(effect->occlusionRadius, c.storedRadius);
        EXPECT_FLOAT_EQ(effect->minDepthDelta, c.storedDelta);
        EXPECT_FLOAT_EQ(effect->occlusionStrength, c.storedStrength);
        EXPECT_FLOAT_EQ(effect->attenuation, c.storedAttenuation);
        EXPECT_EQ(effect->blurWidth, c.storedBlur);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(AmbientOcclusionTest, StartAcceptsOnlyAFivePassShader)
{
    for (const int passes : {4, 5, 6})
    {
        SCOPED_TRACE(passes);
        DrawingPassCount() = passes;
        // Cleared so that the five-pass round's true cannot carry over into the six-pass round.
        effect->occlusionSupported = false;
        ClearCalls();
        effect->Start();
        EXPECT_EQ(effect->occlusionSupported, passes == 5);
        const std::vector<std::string> names = CallNames();
        // A rejected shader also disables the component, exactly once.
        EXPECT_EQ(std::count(names.begin(), names.end(), "SetEnabled"), passes == 5 ? 0 : 1);
    }
    DeviceAnswers().depthFormat = false;
    effect->Start();
    EXPECT_FALSE(effect->occlusionSupported);
}

TEST_F(AmbientOcclusionTest, TurningOffCopiesTheImageSoTheFrameIsNotLeftUnwritten)
{
    effect->OnRenderImage(source, destination); // never started: not supported
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_EQ(CallNames().front(), "SetEnabled");
    StartAndClear();
    // Start has already accepted the shader, so this checks that support is tested again when a
    // frame is drawn.
    SetUnsupportedShader(shader);
    effect->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_EQ(Calls().back().objects, (std::vector<const void*>{source, destination}));
}

TEST_F(AmbientOcclusionTest, EnableAsksForDepthNormalsAndDisableDestroysTheMaterial)
{
    // Enabling must add its flag to what the camera already has: 1 combined with 2 is 3, so the
    // existing request survives.
    CameraDepthTextureMode() = 1;
    effect->OnEnable();
    EXPECT_EQ(CameraDepthTextureMode(), 3);
    StartAndClear();
    effect->OnDisable();
    EXPECT_EQ(FrameLines(), (Lines{"destroy"}));
    ClearCalls();
    effect->OnRenderImage(source, destination); // the material is made again, with the random texture
    const std::vector<std::string> names = CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "CreateMaterial"), 1);
    // The random texture belongs to the material, so it has to be set again on the new one, before
    // the estimate's temporary is taken.
    EXPECT_EQ(FrameLines().front(), "texture _RandomTex");
}

TEST_F(AmbientOcclusionTest, EmptyShaderOrCameraRaisesNullReference)
{
    effect->occlusionShader = nullptr;
    // An empty reference surfaces as a managed exception that the caller can catch, as does the
    // empty camera below.
    EXPECT_THROW(effect->Start(), VelmirRaisedException);
    SetCamera(nullptr);
    EXPECT_THROW(effect->OnEnable(), VelmirRaisedException);
}
} // namespace
} // namespace EffectsTests
