// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ContrastEffects.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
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

// Runs three contrast effects against the recording test world and compares the calls of a frame,
// written as short text lines, with the expected sequence. The fixtures build on each other: the
// base one constructs an effect of a given class, and the derived ones assign shaders and put the
// effect into the state from which their tests start. Because the log accumulates, tests clear it
// before the step they want to look at. Temporaries are counted as well, so a missing release
// fails a test even where the picture would be right.
class ContrastEffectsTest : public EffectFrameTest
{
protected:
    // T must be the C++ type that belongs to klass, since the cast from the wrapper is unchecked.
    template <typename T> T* NewEffect(VelmirClass* klass)
    {
        auto* effect = static_cast<T*>(NewLiveWrapper(klass));
        effect->Construct();
        return effect;
    }
};

TEST_F(ContrastEffectsTest, UnsharpMaskBlursAQuarterSizeCopyInFiveBlits)
{
    auto* effect = NewEffect<ContrastEnhance>(GetImageEffectsClasses().contrastEnhance);
    effect->blurShader = shader;
    effect->compositeShader = shader;
    // Two halvings, 1000x600 to 500x300 to 250x150, lead to the size that is blurred. The
    // half-size copy is released once the quarter-size one is filled.
    SetTextureSize(source, 1000, 600);
    effect->OnRenderImage(source, destination);
    // The vertical step is spread / 150, the horizontal one spread / 250, both in quarter-size texels.
    EXPECT_EQ(FrameLines(),
              (Lines{"temp 500x300", "copy", "temp 250x150", "copy", "release", "vector _BlurStep 0,0.006666667,0,0",
                     "temp 250x150", "blit -1", "release", "vector _BlurStep 0.004,0,0,0", "temp 250x150", "blit -1", "release",
                     "texture _BlurredTex", "float _Intensity 0.5", "float _Threshold 0", "blit -1", "release"}));
    // The last call is the release of the blurred copy, so the one before it is the composite,
    // which reads the full-size source and writes the destination.
    EXPECT_EQ(Calls()[Calls().size() - 2].objects[0], source);
    EXPECT_EQ(Calls()[Calls().size() - 2].objects[1], destination);
    EXPECT_EQ(LiveTemporaries(), 0);
    // Each blur step holds its input and its output, then releases the input, so the count does
    // not grow with the steps.
    EXPECT_EQ(PeakTemporaries(), 2);
}

TEST_F(ContrastEffectsTest, UnsharpMaskWithoutItsShaderCopies)
{
    auto* effect = NewEffect<ContrastEnhance>(GetImageEffectsClasses().contrastEnhance);
    effect->blurShader = shader;
    effect->compositeShader = shader;
    // Both shader fields hold this same object, so one call makes both unsupported.
    SetUnsupportedShader(shader);
    effect->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_FALSE(effect->supported);
}

// Starts each test with the effect enabled, its two adaptation textures made and none of its
// materials, which the first rendered frame creates.
class ContrastStretchTest : public ContrastEffectsTest
{
protected:
    ContrastStretch* stretch = nullptr;

    void SetUp() override
    {
        ContrastEffectsTest::SetUp();
        stretch = NewEffect<ContrastStretch>(GetImageEffectsClasses().contrastStretch);
        stretch->luminanceShader = stretch->reduceShader = stretch->adaptationShader = stretch->applyShader = shader;
        stretch->OnEnable();
        // Drops the calls OnEnable made, so that a test's log begins with its own first step.
        ClearCalls();
    }
};

TEST_F(ContrastStretchTest, ReducesToOneTexelThenAdaptsAndStretches)
{
    struct Case
    {
        int width;
        int height;
        Lines reduces;
    };
    const Case cases[] = {
        {1920, 1080, {"960x540", "480x270", "240x135", "120x67", "60x33", "30x16", "15x8", "7x4", "3x2", "1x1"}},
        {1, 1, {}},
        {5, 1, {"2x1", "1x1"}},
    };
    // The default speed 0.02 at 60 frames per second moves 1 - 0.98^0.5 of the way.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        SetTextureSize(source, c.width, c.height);
        ClearCalls();
        // Each frame flips the index, so the three cases run with both values of it. Reading it
        // beforehand keeps the check independent of the order of the cases.
        const int previousIndex = stretch->currentAdaptationIndex;
        stretch->OnRenderImage(source, destination);
        Lines expected{"temp " + std::to_string(c.width) + "x" + std::to_string(c.height), "blit -1"};
        // A reduction releases its input after the blit, which leaves one temporary alive for the
        // next round.
        for (const std::string& size : c.reduces)
            expected.insert(expected.end(), {"temp " + size, "blit -1", "release"});
        // The one-texel luminance is blended into an adaptation texture that is set as the target
        // and cleared first; the last blit then stretches the image with that texture bound.
        expected.insert(expected.end(), {"texture _LuminanceTex", "vector _AdaptationParameters 0.01005048,0.2,0.6,0", "target",
                                         "clear", "blit -1", "texture _AdaptedTex", "blit -1", "release"});
        EXPECT_EQ(FrameLines(), expected);
        EXPECT_EQ(stretch->currentAdaptationIndex, 1 - previousIndex);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(ContrastStretchTest, AdaptationMovesAFrameRateIndependentShare)
{
    // The share is 1 - (1 - speed)^(30 * seconds), with a floor of 0.01. Speed 1 gives the whole
    // way whatever the frame time.
    EXPECT_FLOAT_EQ(ContrastStretch::AdaptationLerp(1.0f, 1.0f / 60.0f), 1.0f);
    EXPECT_FLOAT_EQ(ContrastStretch::AdaptationLerp(0.0001f, 1.0f / 60.0f), 0.01f); // about 0.00005, raised
    // At a thirtieth of a second the exponent is 1, so the share equals the speed itself.
    EXPECT_NEAR(ContrastStretch::AdaptationLerp(0.5f, 1.0f / 30.0f), 0.5f, 1e-6f);
}

TEST_F(ContrastStretchTest, EnableMakesTwoOneTexelTexturesAndDisableDestroysThem)
{
    stretch->OnDisable();
    EXPECT_EQ(FrameLines(), (Lines{"destroy", "destroy"})); // the textures; no material was made yet
    stretch->OnEnable();
    // Rendering one frame creates the four materials, which raises the count of destroyed objects
    // from two to six.
    stretch->OnRenderImage(source, destination);
    ClearCalls();
    stretch->OnDisable();
    EXPECT_EQ(FrameLines(), (Lines{"destroy", "destroy", "destroy", "destroy", "destroy", "destroy"})); // and the four materials
    ClearCalls();
    stretch->OnEnable();
    EXPECT_EQ(FrameLines(), (Lines{"create 1x1", "create 1x1"}));
    // The textures are flagged when they are made, and two entries show that OnEnable made no
    // material.
    const std::vector<float> flags = CallNumbers("SetHideFlags");
    EXPECT_EQ(flags, (std::vector<float>{61.0f, 61.0f}));
}

TEST_F(ContrastStretchTest, StartChecksTheShadersInOrderAndRaisesOnAnEmptyOne)
{
    stretch->Start();
    // Start tests the shaders without making materials: when all are supported it leaves no call
    // behind.
    EXPECT_TRUE(Calls().empty());
    SetUnsupportedShader(shader);
    stretch->Start();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"SetEnabled"}));
    ClearCalls();
    // The other shaders are still unsupported here. The exception instead of a SetEnabled call
    // shows that the adaptation shader is reached before them.
    stretch->adaptationShader = nullptr;
    EXPECT_THROW(stretch->Start(), VelmirRaisedException);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ContrastStretchTest, StartWithoutImageEffectsDisablesBeforeLookingAtTheShaders)
{
    SetImageEffectsSupported(false);
    stretch->luminanceShader = nullptr; // never reached: no null-reference error
    stretch->Start();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"SetEnabled"}));
    // The recorded number is the enabled state, 0 for off.
    EXPECT_EQ(Calls()[0].numbers, (std::vector<float>{0.0f}));
}

TEST_F(ContrastStretchTest, StartTestsAdaptationApplyLuminanceThenReduce)
{
    auto* unsupported = static_cast<KorvaEngine::Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
    SetUnsupportedShader(unsupported);
    struct Case
    {
        const char* what;
        KorvaEngine::Shader* ContrastStretch::*unsupportedShader;
        KorvaEngine::Shader* ContrastStretch::*emptyShader;
        bool raises; // the empty shader is reached before the unsupported one
    };
    // Each row makes one shader unsupported and another one empty. Whichever Start reaches first
    // decides the outcome: an unsupported one turns the effect off and ends the checks, an empty
    // one raises. Together the rows show that adaptation and apply are both reached before
    // luminance and reduce.
    const Case cases[] = {
        {"adaptation unsupported, luminance empty", &ContrastStretch::adaptationShader, &ContrastStretch::luminanceShader, false},
        {"apply unsupported, reduce empty", &ContrastStretch::applyShader, &ContrastStretch::reduceShader, false},
        {"luminance unsupported, apply empty", &ContrastStretch::luminanceShader, &ContrastStretch::applyShader, true},
        {"reduce unsupported, adaptation empty", &ContrastStretch::reduceShader, &ContrastStretch::adaptationShader, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Restores all four fields, since the previous row left one unsupported and one empty.
        stretch->luminanceShader = stretch->reduceShader = stretch->adaptationShader = stretch->applyShader = shader;
        stretch->*c.unsupportedShader = unsupported;
        stretch->*c.emptyShader = nullptr;
        ClearCalls();
        // RaisedClassName gives an empty string when nothing was raised.
        EXPECT_EQ(!RaisedClassName([&] { stretch->Start(); }).empty(), c.raises);
        EXPECT_EQ(CallNames(), c.raises ? std::vector<std::string>{} : std::vector<std::string>{"SetEnabled"});
    }
}

TEST_F(ContrastStretchTest, MaterialsDestroyedOnDisableAreMadeAgainWithHideFlags61)
{
    // Collects the flags set directly after a CreateMaterial. Textures get SetHideFlags calls too,
    // and the check of the preceding call keeps those out.
    const auto materialsMade = []
    {
        std::vector<float> flags;
        bool afterCreate = false;
        for (const RecordedCall& call : Calls())
        {
            if (afterCreate && call.name == "SetHideFlags")
                flags.push_back(call.numbers[0]);
            afterCreate = call.name == "CreateMaterial";
        }
        return flags;
    };
    stretch->OnRenderImage(source, destination);
    EXPECT_EQ(materialsMade(), (std::vector<float>{61.0f, 61.0f, 61.0f, 61.0f}));
    ClearCalls();
    stretch->OnRenderImage(source, destination);
    // A second frame reuses the materials of the first.
    EXPECT_TRUE(materialsMade().empty());
    stretch->OnDisable();
    stretch->OnEnable();
    ClearCalls();
    stretch->OnRenderImage(source, destination);
    EXPECT_EQ(materialsMade(), (std::vector<float>{61.0f, 61.0f, 61.0f, 61.0f}));
}

// Gives the effect a camera, whose depth texture mode it changes, and a 16:9 source, so that
// vertical and horizontal blur steps differ.
class CreaseShadingTest : public ContrastEffectsTest
{
protected:
    CreaseShading* crease = nullptr;

    void SetUp() override
    {
        ContrastEffectsTest::SetUp();
        crease = NewEffect<CreaseShading>(GetImageEffectsClasses().creaseShading);
        crease->blurShader = crease->depthFetchShader = crease->creaseApplyShader = shader;
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
        SetTextureSize(source, 1920, 1080);
    }
};

TEST_F(CreaseShadingTest, BlursTheHalfSizeDepthCopySoftnessTimes)
{
    struct Case
    {
        int softness;
        Lines blur;
    };
    // The vertical step is 1/512 = 0.001953125; the horizontal one is divided by the aspect ratio
    // 1920/1080, giving 0.001098633, so the blur is equally wide on screen in both directions.
    const Lines pair{"vector _BlurStep 0,0.001953125,0,0", "temp 960x540", "blit -1", "release",
                     "vector _BlurStep 0.001098633,0,0,0", "temp 960x540", "blit -1", "release"};
    Lines twice = pair;
    twice.insert(twice.end(), pair.begin(), pair.end());
    // Softness 0 skips the blur, and the half-size copy is composited as it is.
    for (const Case& c : {Case{0, {}}, Case{1, pair}, Case{2, twice}})
    {
        SCOPED_TRACE(c.softness);
        crease->softness = c.softness;
        ClearCalls();
        crease->OnRenderImage(source, destination);
        Lines expected{"temp 1920x1080", "temp 960x540", "blit -1", "copy"};
        expected.insert(expected.end(), c.blur.begin(), c.blur.end());
        expected.insert(expected.end(), {"texture _SharpDepthTex", "texture _BlurredDepthTex", "float _Intensity 0.5", "blit -1",
                                         "release", "release"});
        EXPECT_EQ(FrameLines(), expected);
        EXPECT_EQ(LiveTemporaries(), 0);
        // The full-size depth stays alive to the composite, beside the input and the output of the
        // current blur step.
        EXPECT_LE(PeakTemporaries(), 3);
    }
    EXPECT_EQ(CameraDepthTextureMode(), 1);
}

TEST_F(CreaseShadingTest, WithoutTheDepthFormatItCopiesAndTurnsOff)
{
    DeviceAnswers().depthFormat = false;
    crease->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_FALSE(crease->supported);
    // The camera's mode is left as it was, where a supported frame sets it to 1.
    EXPECT_EQ(CameraDepthTextureMode(), 0);
    EXPECT_EQ(LogLines().back(),
              std::make_pair(
                  2, std::string("The image effect object (Test) has been disabled as it is not supported on this device.")));
}
} // namespace
} // namespace EffectsTests
