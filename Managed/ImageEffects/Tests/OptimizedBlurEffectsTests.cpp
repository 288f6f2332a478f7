// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/OptimizedBlurEffects.h"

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
using KorvaEngine::RenderTexture;
using KorvaEngine::Shader;
using namespace KorvaEngine::ImageEffects;

// The frame as the stand-ins saw it, one line per call that matters: "vector a,b,c,d", "temp WxH", "blit P",
// "copy", "release", "bloom".
class OptimizedBlurEffectsTest : public EffectFrameTest
{
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        // Both sides divide evenly by four, so halves and quarters are exact: 500 x 300 and 250 x
        // 150.
        SetTextureSize(source, 1000, 600);
    }

    // klass has to be the class of T, because the cast is unchecked. T needs Construct() and a
    // shader field.
    template <typename T> T* NewEffect(VelmirClass* klass)
    {
        auto* effect = static_cast<T*>(NewLiveWrapper(klass));
        effect->Construct();
        effect->shader = shader;
        return effect;
    }

    // A new bloom with these settings after one frame; Calls() holds that frame's calls only.
    BloomOptimized* RenderBloom(int resolution, int blurType, int blurIterations)
    {
        auto* bloom = NewEffect<BloomOptimized>(GetImageEffectsClasses().bloomOptimized);
        bloom->resolution = resolution;
        bloom->blurType = blurType;
        bloom->blurIterations = blurIterations;
        // Drops what construction recorded, so the first line of Frame() is the first step of the
        // render.
        ClearCalls();
        bloom->OnRenderImage(source, destination);
        return bloom;
    }

    // A new blur with these settings after one frame; Calls() holds that frame's calls only.
    BlurOptimized* RenderBlur(int downsample, int blurType, int blurIterations)
    {
        auto* blur = NewEffect<BlurOptimized>(GetImageEffectsClasses().blurOptimized);
        blur->downsample = downsample;
        blur->blurType = blurType;
        blur->blurIterations = blurIterations;
        // The log is emptied after the settings are written and just before the frame.
        ClearCalls();
        blur->OnRenderImage(source, destination);
        return blur;
    }

    // std::to_string gives six decimals, and the zeros at the end are cut: 0.750000 becomes
    // "0.75". The search stops at the point, so 250.000000 becomes "250." and then "250", keeping
    // its own zero.
    static std::string Number(float value)
    {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    }

    // Calls with other names, such as SetFilterMode, SetEnabled and CreateMaterial, give no line;
    // tests that need them read Calls() directly.
    std::vector<std::string> Frame() const
    {
        std::vector<std::string> lines;
        for (const RecordedCall& call : Calls())
        {
            if (call.name == "SetVector")
                lines.push_back("vector " + Number(call.numbers[0]) + "," + Number(call.numbers[1]) + "," +
                                Number(call.numbers[2]) + "," + Number(call.numbers[3]));
            else if (call.name == "GetTemporary")
                lines.push_back("temp " + Number(call.numbers[0]) + "x" + Number(call.numbers[1]));
            else if (call.name == "BlitMaterial")
                lines.push_back("blit " + Number(call.numbers[0]));
            else if (call.name == "Blit")
                lines.push_back("copy");
            else if (call.name == "ReleaseTemporary")
                lines.push_back("release");
            else if (call.name == "SetTexture")
                lines.push_back("texture " + call.property);
        }
        return lines;
    }
};

TEST_F(OptimizedBlurEffectsTest, BlurDownsamplesAndRunsItsPassPairs)
{
    // Only the blur type varies; both cases use two iterations.
    struct Case
    {
        int blurType;
        std::vector<std::string> frame;
    };
    // downsample 2 on 1000 x 600: working 250 x 150, s = 3 * 0.25.
    const Case cases[] = {
        {0,
         {"vector 0.75,-0.75,0,0", "temp 250x150", "blit 0", "vector 0.75,-0.75,0,0", "temp 250x150", "blit 1", "release",
          "temp 250x150", "blit 2", "release", "vector 1.75,-1.75,0,0", "temp 250x150", "blit 1", "release", "temp 250x150",
          "blit 2", "release", "copy", "release"}},
        {1,
         {"vector 0.75,-0.75,0,0", "temp 250x150", "blit 0", "vector 0.75,-0.75,0,0", "temp 250x150", "blit 3", "release",
          "temp 250x150", "blit 4", "release", "vector 1.75,-1.75,0,0", "temp 250x150", "blit 3", "release", "temp 250x150",
          "blit 4", "release", "copy", "release"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blurType);
        // Type 0 runs the pass pair 1 and 2 and type 1 the pair 3 and 4, after the same
        // downsampling pass 0. The second iteration widens the offset by one, from 0.75 to 1.75.
        RenderBlur(2, c.blurType, 2);
        std::vector<std::string> frame = Frame();
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(LiveTemporaries(), 0);
        // Each pass takes its target, draws, and then releases the texture it read, so two are
        // alive at most however many iterations run.
        EXPECT_LE(PeakTemporaries(), 2);
        EXPECT_EQ(Calls().back().objects[0], Calls()[Calls().size() - 2].objects[0]); // the copied texture is released
    }
}

TEST_F(OptimizedBlurEffectsTest, BlurWithoutIterationsGoesStraightToTheCopy)
{
    // A shift of 0 keeps the full size and the full width of 3. The downsampling pass still runs,
    // so there is a temporary to copy from and release.
    RenderBlur(0, 0, 0);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"vector 3,-3,0,0", "temp 1000x600", "blit 0", "copy", "release"}));
    // The temporary has the source's format, no depth buffer and the script temporary flags (sRGB, from script).
    for (const RecordedCall& call : Calls())
        if (call.name == "GetTemporary")
        {
            EXPECT_EQ(call.numbers, (std::vector<float>{1000.0f, 600.0f, 9.0f, 0.0f, static_cast<float>(0x82 | 0x4 | 0x20)}));
        }
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(OptimizedBlurEffectsTest, BloomSizeAndWidthFactorFollowTheResolution)
{
    // temp and vector are the expected size of the first temporary and the first parameter vector.
    struct Case
    {
        int resolution;
        const char* temp;
        const char* vector;
    };
    // Resolution 1 halves the source with a factor of 1; resolution 0 takes a quarter with a
    // factor of 0.5. The last two numbers of the vector do not depend on it.
    for (const Case& c : {Case{1, "temp 500x300", "vector 1,0,0.25,0.75"}, Case{0, "temp 250x150", "vector 0.5,0,0.25,0.75"}})
    {
        SCOPED_TRACE(c.resolution);
        RenderBloom(c.resolution, 0, 1);
        const std::vector<std::string> frame = Frame();
        // Guards the three indexed lines below and the slice at the end.
        ASSERT_GE(frame.size(), 3u);
        EXPECT_EQ(frame[0], c.vector);
        EXPECT_EQ(frame[1], c.temp);
        EXPECT_EQ(frame[2], "blit 1");
        const std::vector<std::string> tail(frame.end() - 3, frame.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"texture _Bloom", "blit 0", "release"}));
        // The call before the final release is the composite. It reads the source, while the
        // blurred image comes in through _Bloom.
        EXPECT_EQ(Calls()[Calls().size() - 2].objects[0], source);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(OptimizedBlurEffectsTest, TheSourceIsLeftLinearlyFiltered)
{
    auto* blur = NewEffect<BlurOptimized>(GetImageEffectsClasses().blurOptimized);
    blur->OnRenderImage(source, destination);
    std::vector<float> sourceModes;
    for (const RecordedCall& call : Calls())
        if (call.name == "SetFilterMode" && call.objects[0] == source)
            sourceModes.push_back(call.numbers[0]);
    // Exactly one call is expected: the mode is set to 1 and not put back afterwards.
    EXPECT_EQ(sourceModes, (std::vector<float>{1.0f}));
}

TEST_F(OptimizedBlurEffectsTest, AnUnsupportedShaderCopiesAndDisables)
{
    auto* blur = NewEffect<BlurOptimized>(GetImageEffectsClasses().blurOptimized);
    // Marked after the effect was built, so it is the check inside the frame that notices it.
    SetUnsupportedShader(shader);
    blur->OnRenderImage(source, destination);
    // The image still reaches the destination on the frame in which the effect gives up.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"copy"}));
    EXPECT_EQ(LogLines().back(),
              std::make_pair(
                  2, std::string("The image effect object (Test) has been disabled as it is not supported on this device.")));
    EXPECT_FALSE(blur->supported);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(OptimizedBlurEffectsTest, AMissingShaderDisablesAndRaisesBeforeTakingTemporaries)
{
    auto* blur = NewEffect<BlurOptimized>(GetImageEffectsClasses().blurOptimized);
    // A null shader is handled differently from an unsupported one: there is no copy, the log
    // level is 3 instead of 2, and the frame ends in an exception.
    blur->shader = nullptr;
    EXPECT_THROW(blur->OnRenderImage(source, destination), VelmirRaisedException);
    EXPECT_EQ(LogLines().back(), std::make_pair(3, std::string("Missing shader in object (Test)")));
    // The component is disabled before the exception leaves the method.
    EXPECT_EQ(Calls().front().name, "SetEnabled");
    // The exception skips the rest of the frame, so a temporary taken before it would never be
    // released.
    EXPECT_EQ(LiveTemporaries(), 0);
}
TEST_F(OptimizedBlurEffectsTest, BloomIterationsWidenByOneTexelAndUseTheirBlurType)
{
    // first and second are the two passes of one iteration for the given blur type.
    struct Case
    {
        int blurType;
        const char* first;
        const char* second;
    };
    // Type 0 uses passes 2 and 3, type 1 passes 4 and 5; pass 1 downsamples and pass 0 composites
    // in both.
    for (const Case& c : {Case{0, "blit 2", "blit 3"}, Case{1, "blit 4", "blit 5"}})
    {
        SCOPED_TRACE(c.blurType);
        RenderBloom(0, c.blurType, 2);
        // Resolution 0: a quarter of 1000 x 600 and s = 1 x 0.5.
        EXPECT_EQ(Frame(), (std::vector<std::string>{"vector 0.5,0,0.25,0.75",
                                                     "temp 250x150",
                                                     "blit 1",
                                                     "vector 0.5,0,0.25,0.75",
                                                     "temp 250x150",
                                                     c.first,
                                                     "release",
                                                     "temp 250x150",
                                                     c.second,
                                                     "release",
                                                     "vector 1.5,0,0.25,0.75",
                                                     "temp 250x150",
                                                     c.first,
                                                     "release",
                                                     "temp 250x150",
                                                     c.second,
                                                     "release",
                                                     "texture _Bloom",
                                                     "blit 0",
                                                     "release"}));
        EXPECT_EQ(LiveTemporaries(), 0);
        // Iterations reuse the same pattern of taking one and releasing one, so the peak does not
        // grow with their number.
        EXPECT_LE(PeakTemporaries(), 2);
    }
}

TEST_F(OptimizedBlurEffectsTest, TheDownsampleShiftIsTakenModulo32)
{
    // 33 and -31 shift as 1 does: half of 1000 x 600 and s = 3 x 0.5.
    for (const int downsample : {1, 33, -31})
    {
        SCOPED_TRACE(downsample);
        const BlurOptimized* blur = RenderBlur(downsample, 0, 0);
        EXPECT_EQ(Frame(), (std::vector<std::string>{"vector 1.5,-1.5,0,0", "temp 500x300", "blit 0", "copy", "release"}));
        // The reduced count is used for the frame only; the field keeps what was set.
        EXPECT_EQ(blur->downsample, downsample);
    }
}

TEST_F(OptimizedBlurEffectsTest, DisablingDestroysTheMaterialAndTheNextFrameMakesANewOne)
{
    auto* bloom = NewEffect<BloomOptimized>(GetImageEffectsClasses().bloomOptimized);
    bloom->OnRenderImage(source, destination);
    // Kept to compare addresses after the object has been destroyed.
    KorvaEngine::Material* first = bloom->material;
    ASSERT_NE(first, nullptr);
    ClearCalls();
    bloom->OnDisable();
    EXPECT_EQ(CallNames(), std::vector<std::string>{"DestroyImmediate"});
    EXPECT_EQ(Calls()[0].objects[0], first);
    EXPECT_EQ(bloom->material, first); // the dead reference stays until the next check replaces it
    // A second disable finds the material already dead and must not destroy it again.
    bloom->OnDisable();
    EXPECT_EQ(Calls().size(), 1u);
    bloom->OnRenderImage(source, destination);
    EXPECT_NE(bloom->material, first);
    // The log was not cleared after OnDisable(), so index 0 is still the destruction and index 1
    // the first call of the new frame.
    EXPECT_EQ(Calls()[1].name, "CreateMaterial");
}
} // namespace
} // namespace EffectsTests
