// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/NoiseEffects.h"

#include <algorithm>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/DrawingStandIns.h"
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

// Two fixtures test the film grain, which draws a grid of textured tiles, and the noise and
// scratches effect, which draws one full screen blit. Grid drawing is recorded line by line in
// DrawingCalls(), while shader values, temporaries, blits and random draws go to Calls(); the
// grain tests read both logs. SetRandomValues() scripts the random numbers, so placements can be
// worked out by hand and the order of the draws matters. DeviceAnswers() decides whether the
// advanced grain path is available, and must be set before the frame is rendered.
class NoiseEffectsTest : public EffectFrameTest
{
protected:
    // Its size sets the grid: a tile covers as many screen pixels as this texture has texels.
    KorvaEngine::Texture2D* noise = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        RegisterDrawingStandIns();
        noise = static_cast<KorvaEngine::Texture2D*>(NewLiveWrapper(GetCoreModuleClasses().texture2D));
        SetTextureSize(noise, 64, 64);
    }

    // Basic and advanced path get the same shader, so tests tell them apart by pass number, by
    // _FrameNumber and by the advanced material field.
    NoiseAndGrain* NewGrain()
    {
        auto* grain = static_cast<NoiseAndGrain*>(NewLiveWrapper(GetImageEffectsClasses().noiseAndGrain));
        grain->Construct();
        grain->noiseShader = shader;
        grain->advancedNoiseShader = shader;
        grain->noiseTexture = noise;
        return grain;
    }

    static long Count(const std::string& prefix)
    {
        // Matches the beginning of a line only, so "Vertex" counts every vertex whatever its
        // coordinates.
        return std::count_if(DrawingCalls().begin(), DrawingCalls().end(),
                             [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
};

TEST_F(NoiseEffectsTest, WithoutANoiseTextureTheImageIsCopiedWithAWarning)
{
    NoiseAndGrain* grain = NewGrain();
    grain->noiseTexture = nullptr;
    grain->OnRenderImage(source, destination);
    // The missing texture is noticed before any shader value is sent: the copy is the only line.
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(
        LogLines().back(),
        std::make_pair(2, std::string("The film grain has no noise texture assigned; the image passes through unchanged.")));
    // The warning carries the transform as its context object.
    EXPECT_EQ(LogContexts().back(), Transform());
}

TEST_F(NoiseEffectsTest, TheBasicGrainTilesTheWholeImage)
{
    NoiseAndGrain* grain = NewGrain();
    // 1920 / 64 is exactly 30 columns; 1080 / 64 = 16.875 is rounded up to 17 rows, so the last
    // row reaches past the edge instead of leaving a gap.
    SetTextureSize(source, 1920, 1080);
    // The _MidGrey vector holds 0.2 with two values derived from it: 1 / (1 - 0.2) = 1.25 and -1 /
    // 0.2 = -5.
    grain->OnRenderImage(source, destination);
    // 30 columns of 64/1920, 17 rows, four vertices each, two random draws per tile.
    EXPECT_EQ(FrameLines(), (Lines{"wrap 0", "filter 1", "texture _NoiseTex", "vector _ChannelAmounts 1,1,1,0",
                                   "vector _ChannelTiling 64,64,64,0", "vector _MidGrey 0.2,1.25,-5,0",
                                   "vector _GrainAmounts 0.125,0.25,0.25,0", "texture _MainTex"}));
    // 2040 vertices in all.
    EXPECT_EQ(Count("Vertex"), 30 * 17 * 4);
    EXPECT_EQ(Count("Pass 0"), 1);
    // Random draws are in the general call log, not in the drawing log.
    size_t randoms = 0;
    for (const RecordedCall& call : Calls())
        randoms += call.name == "Random" ? 1 : 0;
    EXPECT_EQ(randoms, 30u * 17u * 2u);
    // The first quad of the last column starts at 29 steps of 64/1920 and reaches the right edge.
    const auto lastColumn =
        std::find_if(DrawingCalls().begin(), DrawingCalls().end(),
                     [](const std::string& line) { return line.rfind("Vertex 0.5,0.5 0.9667,0,0.1", 0) == 0; });
    EXPECT_NE(lastColumn, DrawingCalls().end());
    // Target, matrix and shader pass have to be in place before the first vertex is sent.
    const Lines head(DrawingCalls().begin(), DrawingCalls().begin() + 4);
    EXPECT_EQ(head, (Lines{"SetActive", "Push", "Ortho", "Pass 0"}));
    EXPECT_EQ(DrawingCalls()[4], "Begin 7");
    // The primitive is closed before the matrix saved at the start is restored.
    EXPECT_EQ(Lines(DrawingCalls().end() - 2, DrawingCalls().end()), (Lines{"End", "Pop"}));
}

TEST_F(NoiseEffectsTest, EachTileShowsOneNoiseTexelFromARandomPlace)
{
    NoiseAndGrain* grain = NewGrain();
    SetTextureSize(source, 1920, 1080);
    // Two different values show which draw goes to which axis: 0.25 x 64 = 16 across and 0.5 x 64
    // = 32 down the texture.
    SetRandomValues({0.25f, 0.5f});
    grain->OnRenderImage(source, destination);
    // The first tile: 64/1920 wide and as tall in screen pixels; its noise starts at (16, 32) of the 64 x 64 texture.
    const auto begin = std::find(DrawingCalls().begin(), DrawingCalls().end(), "Begin 7");
    // The slice below runs to begin + 9, so at least nine lines must follow from "Begin 7" on,
    // itself included.
    ASSERT_GE(DrawingCalls().end() - begin, 9);
    // Each vertex is a Corner line followed by a Vertex line. All four share nearly the same noise
    // coordinate, one texel apart: 0.25 + 1/64 = 0.2656. On screen the tile is 64/1920 = 0.03333
    // wide and 64/1080 = 0.05926 high.
    EXPECT_EQ(Lines(begin + 1, begin + 9),
              (Lines{"Corner 0,0", "Vertex 0.25,0.5 0,0,0.1", "Corner 1,0", "Vertex 0.2656,0.5 0.03333,0,0.1", "Corner 1,1",
                     "Vertex 0.2656,0.5156 0.03333,0.05926,0.1", "Corner 0,1", "Vertex 0.25,0.5156 0,0.05926,0.1"}));
}

TEST_F(NoiseEffectsTest, ChannelAmountsAndTilingFollowMonochrome)
{
    // The two expected lines depend on the flag alone, since all other settings are equal in both
    // cases.
    struct Case
    {
        bool monochrome;
        const char* amounts;
        const char* tiling;
    };
    for (const Case& c : {Case{false, "vector _ChannelAmounts 0.5,2,3,0", "vector _ChannelTiling 10,20,30,0"},
                          Case{true, "vector _ChannelAmounts 1,1,1,0", "vector _ChannelTiling 32,32,32,0"}})
    {
        SCOPED_TRACE(c.monochrome);
        NoiseAndGrain* grain = NewGrain();
        grain->monochrome = c.monochrome;
        // Colour and monochrome settings are both filled with distinct numbers, so the sent
        // vectors show which set was used. Monochrome ignores the intensities, sending 1 for each
        // channel, and repeats monoTiling three times.
        grain->channelIntensities = KorvaEngine::Vector3(0.5f, 2.0f, 3.0f);
        grain->channelTiling = KorvaEngine::Vector3(10.0f, 20.0f, 30.0f);
        grain->monoTiling = 32.0f;
        // The other tests see "filter 1" from the defaults; 0 shows that the setting reaches the
        // texture.
        grain->noiseFilterMode = 0;
        ClearCalls();
        grain->OnRenderImage(source, destination);
        const Lines frame = FrameLines();
        // Guards the slice of the first five lines.
        ASSERT_GE(frame.size(), 5u);
        EXPECT_EQ(Lines(frame.begin(), frame.begin() + 5),
                  (Lines{"wrap 0", "filter 0", "texture _NoiseTex", c.amounts, c.tiling}));
    }
}

TEST_F(NoiseEffectsTest, AdvancedGrainDrawsStraightIntoTheDestinationWithoutSoftness)
{
    // Both answers are needed for the advanced path, and they are given before the effect is made
    // and rendered.
    DeviceAnswers().shaderLevel = 50;
    DeviceAnswers().computeShaders = true;
    for (const bool monochrome : {false, true})
    {
        SCOPED_TRACE(monochrome);
        NoiseAndGrain* grain = NewGrain();
        grain->advancedGrain = true;
        grain->monochrome = monochrome;
        grain->channelIntensities = KorvaEngine::Vector3(0.5f, 2.0f, 3.0f);
        // Done for each case so that its passes are counted by themselves.
        RegisterDrawingStandIns();
        ClearCalls();
        grain->OnRenderImage(source, destination);
        // The frame number as the grain's time; no tiling on this path and no temporary.
        EXPECT_EQ(FrameLines(),
                  (Lines{"float _FrameNumber 7", "texture _NoiseTex",
                         monochrome ? "vector _ChannelAmounts 1,1,1,0" : "vector _ChannelAmounts 0.5,2,3,0",
                         "vector _MidGrey 0.2,1.25,-5,0", "vector _GrainAmounts 0.125,0.25,0.25,0", "texture _MainTex"}));
        // Without softness the grid uses pass 1 for monochrome and pass 0 for colour.
        EXPECT_EQ(Count(monochrome ? "Pass 1" : "Pass 0"), 1);
        EXPECT_EQ(PeakTemporaries(), 0);
        // Shows that the advanced material was really made; the pass numbers alone would not prove
        // it, as the basic path also starts at pass 0.
        EXPECT_NE(grain->advancedNoiseMaterial, nullptr);
    }
}

TEST_F(NoiseEffectsTest, SoftGrainIsDrawnSmallerAndComposited)
{
    // advanced selects the device, not the effect's setting. gridPass is the pass that draws the
    // tiles into the temporary, composite the blit that lays the result over the image.
    struct Case
    {
        bool advanced;
        bool monochrome;
        const char* gridPass;
        const char* composite;
    };
    // The advanced path needs a compute-capable device.
    for (const Case& c :
         {Case{false, false, "Pass 2", "blit 1"}, Case{true, false, "Pass 2", "blit 4"}, Case{true, true, "Pass 3", "blit 4"}})
    {
        SCOPED_TRACE(std::string(c.gridPass) + c.composite);
        // advancedGrain is on in every case below, so the device answers alone decide the path.
        // The weaker device falls back to the basic one and composites with pass 1 instead of 4.
        DeviceAnswers().shaderLevel = c.advanced ? 50 : 30;
        DeviceAnswers().computeShaders = c.advanced;
        NoiseAndGrain* grain = NewGrain();
        grain->advancedGrain = true;
        grain->monochrome = c.monochrome;
        grain->grainSoftness = 0.5f;
        // Half of 1919 x 1079 is 959.5 x 539.5, rounded down to 959 x 539.
        SetTextureSize(source, 1919, 1079);
        // The first two cases both draw "Pass 2", so the count of one below holds only if the
        // drawing lines of the earlier case are gone.
        RegisterDrawingStandIns();
        ClearCalls();
        grain->OnRenderImage(source, destination);
        const Lines frame = FrameLines();
        EXPECT_NE(std::find(frame.begin(), frame.end(), "temp 959x539"), frame.end());
        // The drawn grain is bound as _NoiseTex for the composite, so its temporary may be
        // released only after that blit.
        EXPECT_EQ(Lines(frame.end() - 3, frame.end()), (Lines{"texture _NoiseTex", c.composite, "release"}));
        EXPECT_EQ(Count(c.gridPass), 1);
        EXPECT_EQ(LiveTemporaries(), 0);
        // The frame number is sent on the advanced path only, which makes it a second sign of the
        // path taken.
        EXPECT_EQ(std::find(frame.begin(), frame.end(), "float _FrameNumber 7") != frame.end(), c.advanced);
    }
}

TEST_F(NoiseEffectsTest, SoftnessIsClampedAndTheAdvancedMaterialNeedsComputeShaders)
{
    NoiseAndGrain* grain = NewGrain();
    grain->advancedGrain = true;
    grain->grainSoftness = 3.0f;
    grain->OnRenderImage(source, destination);
    // The clamped value is written back to the field, not just used for the frame.
    EXPECT_FLOAT_EQ(grain->grainSoftness, 0.99f);
    size_t materials = 0;
    for (const RecordedCall& call : Calls())
        materials += call.name == "CreateMaterial" ? 1 : 0;
    EXPECT_EQ(materials, 1u); // only the basic one: the device fails the compute test
    EXPECT_EQ(grain->advancedNoiseMaterial, nullptr);
}

// Base and colour shader are separate objects here, so a test can make one unsupported or missing
// while the other works. SetUp() does not run CheckOnStartNoise(); tests that need the start check
// call it themselves.
class NoiseAndScratchesTest : public EffectFrameTest
{
protected:
    NoiseAndScratches* scratches = nullptr;
    KorvaEngine::Shader* colourShader = nullptr;
    KorvaEngine::Texture* grainTexture = nullptr;
    KorvaEngine::Texture* scratchTexture = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        scratches = static_cast<NoiseAndScratches*>(NewLiveWrapper(GetImageEffectsClasses().noiseAndScratches));
        scratches->Construct();
        colourShader = static_cast<KorvaEngine::Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
        grainTexture = static_cast<KorvaEngine::Texture*>(NewLiveWrapper(GetCoreModuleClasses().texture2D));
        scratchTexture = static_cast<KorvaEngine::Texture*>(NewLiveWrapper(GetCoreModuleClasses().texture2D));
        // The two patterns differ in size, and one is not square, so a tiling computed from the
        // wrong texture or axis gives other numbers.
        SetTextureSize(grainTexture, 512, 512);
        SetTextureSize(scratchTexture, 256, 128);
        scratches->baseGrainShader = shader;
        scratches->colourGrainShader = colourShader;
        scratches->grainPattern = grainTexture;
        scratches->scratchPattern = scratchTexture;
    }
};

TEST_F(NoiseAndScratchesTest, TheGrainIsTiledOverTheScreen)
{
    // The order of use: timer, scratch offset x and y, grain offset x and y, scratch wobble x and
    // y, then the grain and scratch strengths. The wobble adds a hundredth of its draws, 0.25 +
    // 0.003 and 0.75 + 0.004. Scratch tiling is 1920/256 = 7.5 by 1080/128 = 8.4375.
    SetRandomValues({0.5f, 0.25f, 0.75f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.0f});
    scratches->OnRenderImage(source, destination);
    // Timer 2 x 0.5 / 10, scratch offset (0.25, 0.75); grain tiling 1920/512/2 by 1080/512/2 on the 1920 x 1080 screen.
    EXPECT_EQ(FrameLines(),
              (Lines{"texture _GrainTex", "texture _ScratchTex", "vector _GrainPlacement 0.1,0.2,1.875,1.054688",
                     "vector _ScratchPlacement 0.253,0.754,7.5,8.4375", "vector _Intensity 0.15,0.05,0,0", "blit -1"}));
    // The timer is set to 0.1 and loses one frame of 1/60 s in the same render, so it is still
    // above zero when the next frame begins.
    EXPECT_FLOAT_EQ(scratches->scratchTimer, 0.1f - 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(scratches->scratchOffsetX, 0.25f);
    // The scratch keeps its place while the timer runs: only the four frame draws and the two ranges.
    ClearCalls();
    scratches->OnRenderImage(source, destination);
    size_t randoms = 0;
    for (const RecordedCall& call : Calls())
        randoms += call.name == "Random" ? 1 : 0;
    // The first frame used nine draws; the three for timer and scratch offset are left out here.
    EXPECT_EQ(randoms, 6u);
}

TEST_F(NoiseAndScratchesTest, SettingsAreClampedToTheirRangesButTheGrainRangeIsKept)
{
    // Every value is out of range or in reversed order, so each one shows whether it is corrected.
    scratches->scratchRate = 0.0f;
    scratches->grainMin = 3.0f;
    scratches->grainMax = 1.0f;
    scratches->grainScale = 0.0f;
    scratches->scratchWobble = 2.0f;
    SetRandomValues({0.5f});
    scratches->OnRenderImage(source, destination);
    EXPECT_FLOAT_EQ(scratches->scratchRate, 1.0f);
    EXPECT_FLOAT_EQ(scratches->scratchTimer, 1.0f - 1.0f / 60.0f); // 2 x 0.5 / 1: the rate was raised before dividing
    // A minimum above the maximum is neither swapped nor clamped.
    EXPECT_FLOAT_EQ(scratches->grainMin, 3.0f);
    EXPECT_FLOAT_EQ(scratches->grainMax, 1.0f);
    EXPECT_FLOAT_EQ(scratches->grainScale, 0.1f);
    EXPECT_FLOAT_EQ(scratches->scratchWobble, 1.0f);
    // Only the first range draw is kept, which belongs to the grain; the later one for the
    // scratches is ignored because the vector is no longer empty.
    std::vector<float> grainRange;
    for (const RecordedCall& call : Calls())
        if (call.name == "Random" && call.property == "range" && grainRange.empty())
            grainRange = {call.numbers[0], call.numbers[1]};
    // The reversed limits reach the random call in the order they were set.
    EXPECT_EQ(grainRange, (std::vector<float>{3.0f, 1.0f}));
}

TEST_F(NoiseAndScratchesTest, MonochromeSwitchesMaterialsWithoutDestroyingTheOther)
{
    scratches->monochrome = false;
    scratches->CheckOnStartNoise();
    scratches->OnRenderImage(source, destination);
    ASSERT_NE(scratches->colourGrainMaterial, nullptr);
    // objects[2] of a material blit is the material it used.
    EXPECT_EQ(Calls().back().objects[2], scratches->colourGrainMaterial);
    scratches->monochrome = true;
    ClearCalls();
    scratches->OnRenderImage(source, destination);
    // The switch takes effect on the next frame without another start check.
    EXPECT_EQ(Calls().back().objects[2], scratches->baseGrainMaterial);
    const std::vector<std::string> names = CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DestroyImmediate"), 0);
    // None is created now because the colour frame had already made both materials.
    EXPECT_EQ(std::count(names.begin(), names.end(), "CreateMaterial"), 0);
}

TEST_F(NoiseAndScratchesTest, DisableDestroysBothMaterialsAndTheNextFrameMakesThemAgain)
{
    scratches->monochrome = false;
    scratches->OnRenderImage(source, destination);
    const std::vector<float> flags = CallNumbers("SetHideFlags");
    // Both materials are made and flagged in a single frame, although only the colour one is drawn
    // with.
    EXPECT_EQ(flags, (std::vector<float>{61.0f, 61.0f}));
    // The addresses are saved before OnDisable() for comparison only; the objects are destroyed by
    // then.
    const void* base = scratches->baseGrainMaterial;
    const void* colour = scratches->colourGrainMaterial;
    ClearCalls();
    scratches->OnDisable();
    const std::vector<const void*> destroyed = CallObjects("DestroyImmediate");
    // The order is fixed as well: base first, then colour.
    EXPECT_EQ(destroyed, (std::vector<const void*>{base, colour}));
    ClearCalls();
    scratches->OnRenderImage(source, destination);
    const std::vector<std::string> names = CallNames();
    // Destroyed materials count as missing, so the frame makes both again without a new start
    // check.
    EXPECT_EQ(std::count(names.begin(), names.end(), "CreateMaterial"), 2);
    EXPECT_EQ(Calls().back().objects[2], scratches->colourGrainMaterial);
}

TEST_F(NoiseAndScratchesTest, StartChecksImageEffectsAndShaders)
{
    struct Case
    {
        bool imageEffects;
        bool missingShader;
        const void* unsupported;
        bool disabled;
        bool colourUnsupported;
        bool logged;
    };
    // Without image effects the component is disabled silently; a missing shader disables it with
    // an error in the log; with everything present it makes no call at all.
    for (const Case& c : {Case{false, false, nullptr, true, false, false}, Case{true, true, nullptr, true, false, true},
                          Case{true, false, nullptr, false, false, false}})
    {
        SetImageEffectsSupported(c.imageEffects);
        scratches->colourGrainShader = c.missingShader ? nullptr : colourShader;
        ClearCalls();
        // The log keeps the lines of earlier cases, so growth is measured from here.
        const size_t logs = LogLines().size();
        scratches->CheckOnStartNoise();
        // The comparison is itself a bool: a disabled case must record SetEnabled and nothing
        // else.
        EXPECT_EQ(CallNames() == std::vector<std::string>{"SetEnabled"}, c.disabled);
        EXPECT_EQ(LogLines().size() > logs, c.logged);
        if (c.logged)
        {
            EXPECT_EQ(LogLines().back(),
                      std::make_pair(
                          3, std::string("The noise and scratches effect needs both of its grain shaders; it is disabled.")));
        }
    }
    SetImageEffectsSupported(true);
    // The base shader has no fallback, so losing it disables the component.
    SetUnsupportedShader(shader);
    ClearCalls();
    scratches->CheckOnStartNoise();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"SetEnabled"}));
    // An unsupported colour shader only falls back to the base material.
    SetUnsupportedShader(colourShader);
    ClearCalls();
    scratches->monochrome = false;
    scratches->CheckOnStartNoise();
    EXPECT_TRUE(scratches->colourGrainUnsupported);
    // The fallback is only remembered in the flag; the component stays enabled.
    EXPECT_TRUE(Calls().empty());
    scratches->OnRenderImage(source, destination);
    EXPECT_EQ(Calls().back().objects[2], scratches->baseGrainMaterial);
    // The colour material is not even created, although monochrome is off.
    EXPECT_EQ(scratches->colourGrainMaterial, nullptr);
}
} // namespace
} // namespace EffectsTests
