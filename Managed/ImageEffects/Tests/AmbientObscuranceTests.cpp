// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/AmbientObscurance.h"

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
using KorvaEngine::Matrix4x4;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

// A projection with P00 1.5, P11 2, P02 0.25 and P12 -0.5: its projection info is (-4/3, -1, 0.5, 0.25).
Matrix4x4 ObscuranceProjection(float p00, float p11, float p02, float p12)
{
    // Zeroing first leaves just these terms plus the -1 of a perspective matrix's last row. The
    // expected info follows as -2 / P00, -2 / P11, (1 - P02) / P00 and (1 + P12) / P11, so z is (1
    // - 0.25) / 1.5 = 0.5 and w is (1 - 0.5) / 2 = 0.25.
    Matrix4x4 m{};
    m.m00 = p00;
    m.m11 = p11;
    m.m02 = p02;
    m.m12 = p12;
    m.m32 = -1.0f;
    return m;
}

// Drives one effect through OnRenderImage and OnDisable against recorded engine calls and compares
// the call sequence line by line. DeviceAnswers() holds what the device and camera report, so a
// test changes an answer before it renders. Calls pile up until ClearCalls(), which is why tests
// clear just before the part they compare.
class AmbientObscuranceTest : public EffectFrameTest
{
protected:
    ScreenSpaceAmbientObscurance* effect = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effect = static_cast<ScreenSpaceAmbientObscurance*>(NewLiveWrapper(GetImageEffectsClasses().ambientObscurance));
        // Construct supplies the defaults that PropertyLines() expects, so fields are assigned
        // after it.
        effect->Construct();
        effect->obscuranceShader = shader;
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
        SetTextureSize(source, 1920, 1080);
        DeviceAnswers().projection = ObscuranceProjection(1.5f, 2.0f, 0.25f, -0.5f);
        // This is not the mathematical inverse of the projection above (1 / 1.5 would be 0.667),
        // so 0.75 and 0.5 can reach the material only from the inverse answer.
        DeviceAnswers().inverse = ObscuranceProjection(0.75f, 0.5f, 0.0f, 0.0f);
    }

    // The properties every frame sets before its first blit, with the default radius, intensity and blur step.
    static Lines PropertyLines()
    {
        // 0.04 is the radius squared, 0.2 x 0.2, so a new default radius changes two of these
        // lines.
        return {"vector _ProjectionInfo -1.333333,-1,0.5,0.25",
                "texture _RandomTex",
                "float _Radius 0.2",
                "float _RadiusSquared 0.04",
                "float _Intensity 0.5",
                "float _BlurFilterDistance 1.25"};
    }
};

TEST_F(AmbientObscuranceTest, EstimatesBlursAlongEachAxisAndComposites)
{
    // One repeat is two passes. Each takes a new temporary, draws into it and then releases the
    // image it read, so the latest result is the one still held.
    const Lines blurOnce{"vector _Axis 1,0,0,0", "temp 1920x1080", "blit 1", "release",
                         "vector _Axis 0,1,0,0", "temp 1920x1080", "blit 1", "release"};
    struct Case
    {
        int blurRepeats;
        int blurs;
    };
    // Three repeats give six axis passes: seven temporaries and seven releases, counting the
    // estimate's own.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}})
    {
        SCOPED_TRACE(c.blurRepeats);
        effect->blurRepeats = c.blurRepeats;
        ClearCalls();
        effect->OnRenderImage(source, destination);
        Lines expected = PropertyLines();
        expected.insert(expected.end(), {"temp 1920x1080", "blit 0"});
        for (int i = 0; i < c.blurs; ++i)
            expected.insert(expected.end(), blurOnce.begin(), blurOnce.end());
        expected.insert(expected.end(), {"texture _ObscuranceTex", "blit 2", "release"});
        EXPECT_EQ(FrameLines(), expected);
        // The composite reads the source and writes the destination.
        const RecordedCall& composite = Calls()[Calls().size() - 2];
        EXPECT_EQ(composite.objects[0], source);
        EXPECT_EQ(composite.objects[1], destination);
        // The peak stays at two however many repeats run, because an input is released before the
        // next temporary is taken.
        EXPECT_EQ(LiveTemporaries(), 0);
        EXPECT_LE(PeakTemporaries(), 2);
    }
    // OnEnable is not called here, so it is the frame itself that asks the camera for depth.
    EXPECT_EQ(CameraDepthTextureMode(), 1);
}

TEST_F(AmbientObscuranceTest, HalfResolutionEstimateIsUpsampledBeforeTheFullSizeBlur)
{
    // Odd sizes show the rounding: 1281 and 721 halved become 640 and 360, while the upsampled
    // image must return to exactly 1281x721.
    SetTextureSize(source, 1281, 721);
    effect->downsampleShift = 1;
    effect->blurRepeats = 1;
    effect->OnRenderImage(source, destination);
    Lines expected = PropertyLines();
    // Pass 4 is the upsample, which the full-size frame does not draw. The small estimate is
    // released right after it, before the blur starts.
    expected.insert(expected.end(), {"temp 640x360", "blit 0", "temp 1281x721", "blit 4", "release", "vector _Axis 1,0,0,0",
                                     "temp 1281x721", "blit 1", "release", "vector _Axis 0,1,0,0", "temp 1281x721", "blit 1",
                                     "release", "texture _ObscuranceTex", "blit 2", "release"});
    EXPECT_EQ(FrameLines(), expected);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(AmbientObscuranceTest, SendsTheInverseProjectionAndPerEyeInfoOnlyInStereo)
{
    effect->OnRenderImage(source, destination);
    std::vector<const RecordedCall*> matrices;
    for (const RecordedCall& call : Calls())
        if (call.name == "SetMatrix")
            matrices.push_back(&call);
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices[0]->property, "_InverseProjection");
    // Elements 0 and 5 are the first two diagonal entries, which hold the same positions in row
    // and column order.
    EXPECT_EQ(matrices[0]->numbers[0], 0.75f);
    EXPECT_EQ(matrices[0]->numbers[5], 0.5f);
    // The searched prefix matches the left eye's property but not the plain _ProjectionInfo, which
    // mono frames do send.
    for (const std::string& line : FrameLines())
        EXPECT_EQ(line.find("_ProjectionInfoL"), std::string::npos) << line;

    DeviceAnswers().stereoEnabled = true;
    // The left eye gives (-2, -2, 1, 1). The right gives -2 / 2 = -1, -2 / 4 = -0.5, (1 + 1) / 2 =
    // 1 and (1 + 1) / 4 = 0.5, so swapped eyes would show.
    DeviceAnswers().stereoProjections[0] = ObscuranceProjection(1.0f, 1.0f, 0.0f, 0.0f);
    DeviceAnswers().stereoProjections[1] = ObscuranceProjection(2.0f, 4.0f, -1.0f, 1.0f);
    ClearCalls();
    effect->OnRenderImage(source, destination);
    const Lines lines = FrameLines();
    // Guards the begin() + 3 below, which would run past the end of a shorter list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{"vector _ProjectionInfoLeft -2,-2,1,1", "vector _ProjectionInfoRight -1,-0.5,1,0.5",
                     "vector _ProjectionInfo -1.333333,-1,0.5,0.25"}));
}

TEST_F(AmbientObscuranceTest, WithoutTheDepthFormatItCopiesAndTurnsOff)
{
    DeviceAnswers().depthFormat = false;
    effect->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_FALSE(effect->supported);
    EXPECT_EQ(LogLines().back(),
              std::make_pair(
                  2, std::string("The image effect object (Test) has been disabled as it is not supported on this device.")));
}

TEST_F(AmbientObscuranceTest, DisableDestroysTheMaterialAndTheNextFrameMakesANewOne)
{
    effect->OnRenderImage(source, destination);
    ASSERT_NE(effect->obscuranceMaterial, nullptr);
    ClearCalls();
    // Unlike SingleShaderEffectBase, this effect empties its reference, so the second OnDisable
    // makes no engine call at all.
    effect->OnDisable();
    EXPECT_EQ(FrameLines(), (Lines{"destroy"}));
    EXPECT_EQ(effect->obscuranceMaterial, nullptr);
    ClearCalls();
    effect->OnDisable();
    EXPECT_TRUE(Calls().empty());
    effect->OnRenderImage(source, destination);
    const std::vector<std::string> names = CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "CreateMaterial"), 1);
}
} // namespace
} // namespace EffectsTests
