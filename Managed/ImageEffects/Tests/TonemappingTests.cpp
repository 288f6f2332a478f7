// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Tonemapping.h"

#include <limits>

#include "Managed/ImageEffects/EffectMessages.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/CurveStandIns.h"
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

// Checks the tonemapping effect frame by frame: the parameters it sends, the passes it draws, the
// textures it keeps and the temporaries it gives back. The fixture builds one constructed effect,
// and a test changes its settings and calls OnRenderImage directly. `AdaptiveLines` spells out the
// long sequence shared by the adaptive frames, to which a test adds the creation line in front and
// the final draw behind. The effect keeps its textures and corrected settings between frames, so
// the order of the frames within a test matters.
class TonemappingTest : public EffectFrameTest
{
protected:
    Tonemapping* tone = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        RegisterCurveStandIns();
        tone = static_cast<Tonemapping*>(NewLiveWrapper(GetImageEffectsClasses().tonemapping));
        // The defaults set here show up in the expected lines: the rate 1.5, the key value 0.4,
        // and the white point 2, which is sent squared as 4.
        tone->Construct();
        tone->tonemapShader = shader;
        SetTextureSize(source, 1920, 1080);
    }

    // The adaptive frame's lines up to the final pass: the square copy of `size`, the chain, the reductions drawn
    // as `reduction` ("copy" or "blit 9"), the adaptation with `adaptPass` and the parameters.
    static Lines AdaptiveLines(int size, const std::string& reduction, int adaptPass)
    {
        Lines lines{"temp " + std::to_string(size) + "x" + std::to_string(size), "copy"};
        int count = 0;
        // Halves down to 1 and counts the steps: 64 gives 32, 16, 8, 4, 2 and 1, so `count` is 6.
        for (int edge = size / 2; edge >= 1; edge /= 2, ++count)
            lines.push_back("temp " + std::to_string(edge) + "x" + std::to_string(edge));
        lines.push_back("blit 1");
        // One draw fewer than there are chain textures, because `blit 1` has already filled the
        // first: five for size 64. An empty `reduction` stands for a frame that draws none.
        for (int i = 0; i + 1 < count && !reduction.empty(); ++i)
            lines.push_back(reduction);
        for (const char* line : {"float _AdaptationSpeed 1.5", "restore"})
            lines.push_back(line);
        lines.push_back("blit " + std::to_string(adaptPass));
        for (const char* line : {"vector _ToneParameters 0.4,0.4,0.4,4", "texture _AdaptedLuminanceTex"})
            lines.push_back(line);
        // One release for each chain texture and one for the square copy, so seven for size 64.
        for (int i = 0; i <= count; ++i)
            lines.push_back("release");
        return lines;
    }
};

TEST_F(TonemappingTest, FixedOperatorsSendTheirExposureAndDrawTheirPass)
{
    struct Case
    {
        int operatorKind;
        float exposure;
        const char* sent;
        int pass;
        float stored;
    };
    // The minimum is applied before operator 4 halves the exposure: 0 is stored as 0.001 and sent
    // as 0.0005. With 1.5 the field keeps 1.5 and the shader gets 0.75. The NaN row must end at
    // the minimum as well.
    const Case cases[] = {
        {0, 1.5f, "1.5", 6, 1.5f},
        {2, 1.5f, "1.5", 5, 1.5f},
        {3, 1.5f, "1.5", 8, 1.5f},
        {4, 1.5f, "0.75", 7, 1.5f},
        {0, 0.0f, "0.001", 6, 0.001f},
        {4, 0.0f, "0.0005", 7, 0.001f},
        {2, std::numeric_limits<float>::quiet_NaN(), "0.001", 5, 0.001f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operatorKind);
        ClearCalls();
        tone->operatorKind = c.operatorKind;
        tone->exposure = c.exposure;
        tone->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines(), (Lines{std::string("float _Exposure ") + c.sent, "blit " + std::to_string(c.pass)}));
        EXPECT_FLOAT_EQ(tone->exposure, c.stored);
        EXPECT_EQ(Calls().back().objects[1], destination);
    }
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(TonemappingTest, AnEmptyUserCurveBecomesTheTwoKeyDefaultBakedOverItsRange)
{
    tone->operatorKind = 1;
    tone->responseCurve = StraightCurve({});
    tone->OnRenderImage(source, destination);
    // The default curve's last key lies at time 2, so the scale sent is 1 / 2 = 0.5.
    EXPECT_EQ(FrameLines(), (Lines{"filter 1", "wrap 1", "float _CurveRangeScale 0.5", "texture _CurvesTex", "blit 4"}));
    // The first is the empty curve handed in above, the second the default that replaces it.
    ASSERT_EQ(CreatedCurves().size(), 2u);
    ASSERT_EQ(CreatedCurves().back().size(), 2u);
    EXPECT_EQ(CreatedCurves().back()[1].time, 2.0f);
    EXPECT_EQ(CreatedCurves().back()[1].value, 1.0f);
    // Columns 0 to 255 once each: the curve at time 0, then at its last key's time.
    ASSERT_EQ(PixelWrites().size(), 256u);
    for (const auto& [pixel, writes] : PixelWrites())
        EXPECT_EQ(writes, 1);
    EXPECT_FLOAT_EQ(WrittenPixels().begin()->second, 0.0f);
    // The bake adds up a float step, so its last sample may miss time 1 by a rounding error; hence
    // the tolerance.
    EXPECT_NEAR(WrittenPixels().rbegin()->second, 1.0f, 1e-5f);
    EXPECT_EQ(AppliedTextures().size(), 1u);
}

TEST_F(TonemappingTest, AdaptiveOperatorsMeasureAdaptAndMapWithTheirPasses)
{
    tone->operatorKind = 5;
    tone->adaptiveSize = 64;
    tone->OnRenderImage(source, destination);
    // The 1x1 adaptation texture is created before any temporary is taken, and only in the first
    // frame.
    Lines first{"create 1x1"};
    for (const std::string& line : AdaptiveLines(64, "copy", 3))
        first.push_back(line);
    first.push_back("blit 0");
    EXPECT_EQ(FrameLines(), first);
    EXPECT_EQ(LiveTemporaries(), 0);

    // The next frame adapts from the kept texture.
    ClearCalls();
    tone->OnRenderImage(source, destination);
    Lines next = AdaptiveLines(64, "copy", 2);
    next.push_back("blit 0");
    EXPECT_EQ(FrameLines(), next);

    // Changing the operator keeps the adapted texture, so the adaptation still draws pass 2 and
    // nothing is created; only the reductions and the final pass differ.
    ClearCalls();
    tone->operatorKind = 6;
    tone->OnRenderImage(source, destination);
    Lines reduced = AdaptiveLines(64, "blit 9", 2);
    reduced.push_back("blit 10");
    EXPECT_EQ(FrameLines(), reduced);
    EXPECT_EQ(tone->luminanceFormat, 13);
}

TEST_F(TonemappingTest, AdaptiveSettingsAreKeptAboveTheirMinimum)
{
    tone->operatorKind = 5;
    tone->adaptiveSize = 8;
    tone->keyValue = 0.0f;
    tone->adaptationRate = std::numeric_limits<float>::quiet_NaN();
    tone->OnRenderImage(source, destination);
    // The corrected values are written back to the fields as well as sent to the shader.
    EXPECT_FLOAT_EQ(tone->keyValue, 0.001f);
    EXPECT_FLOAT_EQ(tone->adaptationRate, 0.001f);
    EXPECT_EQ(FrameLinesStartingWith("float _AdaptationSpeed "), (Lines{"float _AdaptationSpeed 0.001"}));
    EXPECT_EQ(FrameLinesStartingWith("vector _ToneParameters "), (Lines{"vector _ToneParameters 0.001,0.001,0.001,4"}));
}

TEST_F(TonemappingTest, LuminanceTexturesTakeFormat13WhereSupported)
{
    struct Case
    {
        bool singleChannel;
        int format;
    };
    for (const Case& c : {Case{true, 13}, Case{false, 2}})
    {
        SCOPED_TRACE(c.format);
        DeviceAnswers().singleChannelHalfFormat = c.singleChannel;
        // The format is chosen only while the adaptation texture is being made, so without this
        // the second case would keep the first one's format.
        tone->OnDisable(); // the next adaptive frame makes the adaptation texture again
        ClearCalls();
        tone->operatorKind = 6;
        tone->adaptiveSize = 4;
        tone->OnRenderImage(source, destination);
        EXPECT_EQ(tone->luminanceFormat, c.format);
        const std::vector<float> formats = CallNumbers("GetTemporary", 2);
        // The square copy and its chain of two.
        EXPECT_EQ(formats, std::vector<float>(3, static_cast<float>(c.format)));
    }
}

TEST_F(TonemappingTest, AnUnknownOperatorMeasuresThenLogsAndShowsTheImageUnmapped)
{
    tone->operatorKind = 7;
    tone->adaptiveSize = 8;
    tone->OnRenderImage(source, destination);
    // The measuring still runs, down to the first adaptation with pass 3, but no reduction is
    // drawn between the chain's textures.
    Lines expected{"create 1x1"};
    for (const std::string& line : AdaptiveLines(8, "", 3))
        expected.push_back(line);
    expected.push_back("copy");
    EXPECT_EQ(FrameLines(), expected);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0], std::make_pair(0, std::string(EffectMessages::kUnknownToneOperator)));
}

TEST_F(TonemappingTest, AdaptiveSizesBelowTwoMeasureInATwoByTwoSquare)
{
    for (const int size : {1, 0, -4})
    {
        SCOPED_TRACE(size);
        ClearCalls();
        tone->operatorKind = 5;
        tone->adaptiveSize = size;
        tone->OnRenderImage(source, destination);
        EXPECT_EQ(tone->adaptiveSize, 2);
        const Lines lines = FrameLines();
        ASSERT_GE(lines.size(), 4u);
        // Only the first round creates the adaptation texture, which puts one more line in front.
        // From `start` on, the lines are the square, its copy, the chain's single texture and the
        // luminance draw.
        const size_t start = lines[0] == "create 1x1" ? 1 : 0;
        EXPECT_EQ(lines[start], "temp 2x2");
        EXPECT_EQ(lines[start + 2], "temp 1x1");
        EXPECT_EQ(lines[start + 3], "blit 1");
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(TonemappingTest, DisablingDestroysTheAdaptationMaterialAndCurveInOrder)
{
    // One frame with the user curve and one adaptive frame are needed for all three objects to
    // exist.
    tone->operatorKind = 1;
    tone->OnRenderImage(source, destination);
    tone->operatorKind = 5;
    tone->OnRenderImage(source, destination);
    ASSERT_NE(tone->adaptedLuminance, nullptr);
    // Taken before the disable, which sets the fields to null.
    const void* luminance = tone->adaptedLuminance;
    const void* material = tone->tonemapMaterial;
    const void* curve = tone->curveTexture;
    ClearCalls();
    tone->OnDisable();
    const std::vector<const void*> destroyed = CallObjects("DestroyImmediate");
    EXPECT_EQ(destroyed, (std::vector<const void*>{luminance, material, curve}));
    EXPECT_EQ(tone->adaptedLuminance, nullptr);
    EXPECT_EQ(tone->tonemapMaterial, nullptr);
    EXPECT_EQ(tone->curveTexture, nullptr);
}

TEST_F(TonemappingTest, TheCurveTextureIsMadeOnlyForTheUserCurveAndBothTexturesAreOwned)
{
    const auto ownedFlags = [](const void* object)
    {
        std::vector<float> flags;
        for (const RecordedCall& call : Calls())
            if (call.name == "SetHideFlags" && call.objects[0] == object)
                flags.push_back(call.numbers[0]);
        return flags;
    };
    // The constructed operator is 3, a fixed one without a curve, so this frame must leave the
    // curve texture unmade.
    tone->OnRenderImage(source, destination);
    EXPECT_EQ(tone->curveTexture, nullptr);
    tone->operatorKind = 1;
    tone->OnRenderImage(source, destination);
    ASSERT_NE(tone->curveTexture, nullptr);
    EXPECT_EQ(ownedFlags(tone->curveTexture), (std::vector<float>{52.0f}));
    const void* curve = tone->curveTexture;
    tone->operatorKind = 5;
    tone->OnRenderImage(source, destination);
    EXPECT_EQ(tone->curveTexture, curve); // kept until the effect is disabled
    ASSERT_NE(tone->adaptedLuminance, nullptr);
    EXPECT_EQ(ownedFlags(tone->adaptedLuminance), (std::vector<float>{52.0f}));
}

// The operator is a fixed one that takes no float texture itself: the requirement holds for the
// whole effect, whichever operator is chosen.
TEST_F(TonemappingTest, WithoutHdrTexturesTheEffectTurnsOffAndCopies)
{
    DeviceAnswers().floatFormat = false;
    tone->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_FALSE(tone->supported);
}
} // namespace
} // namespace EffectsTests
