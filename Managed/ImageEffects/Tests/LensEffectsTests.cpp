// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/LensEffects.h"

#include <cmath>
#include <limits>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace EffectsTests
{
namespace
{
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

class LensEffectsTest : public EffectFrameTest
{
protected:
    // Construct() runs before the shader is assigned, and tests change further fields only on the
    // returned effect, so their values are written over the ones Construct() left.
    TiltShift* NewTiltShift()
    {
        auto* effect = static_cast<TiltShift*>(NewLiveWrapper(GetImageEffectsClasses().tiltShift));
        effect->Construct();
        effect->tiltShiftShader = shader;
        return effect;
    }

    VignetteAndChromaticAberration* NewVignette()
    {
        auto* effect = static_cast<VignetteAndChromaticAberration*>(NewLiveWrapper(GetImageEffectsClasses().vignette));
        effect->Construct();
        effect->vignetteShader = effect->separableBlurShader = effect->aberrationShader = shader;
        return effect;
    }
};

TEST_F(LensEffectsTest, TiltShiftChoosesItsPassAndResolution)
{
    // The first four members are written into the effect's fields, and frame is the complete list
    // of lines that one render must give, in order.
    struct Case
    {
        int shape;
        int quality;
        int shift;
        float maxRadius;
        Lines frame;
    };
    // The blur pass equals quality times 2 plus shape: shape 1 with quality 0 gives pass 1, and
    // shape 0 with quality 3 gives pass 6. A negative or NaN radius reaches the shader as 0, and
    // the frame is still drawn.
    const Case cases[] = {
        // Defaults: one draw with pass 4 straight into the destination.
        {0, 2, 0, 5.0f, {"float _MaxBlurRadius 5", "float _SharpArea 1", "filter 1", "blit 4"}},
        {1, 0, 0, -3.0f, {"float _MaxBlurRadius 0", "float _SharpArea 1", "filter 1", "blit 1"}},
        {1,
         1,
         0,
         std::numeric_limits<float>::quiet_NaN(),
         {"float _MaxBlurRadius 0", "float _SharpArea 1", "filter 1", "blit 3"}},
        {0, 3, 0, 5.0f, {"float _MaxBlurRadius 5", "float _SharpArea 1", "filter 1", "blit 6"}},
        {1, 3, 0, 5.0f, {"float _MaxBlurRadius 5", "float _SharpArea 1", "filter 1", "blit 7"}},
        // Half resolution: the blur into a 640 x 360 temporary, then the composite.
        {0,
         2,
         1,
         5.0f,
         {"float _MaxBlurRadius 5", "float _SharpArea 1", "filter 1", "temp 640x360", "filter 1", "blit 4", "texture _BlurredTex",
          "blit 8", "release"}},
        {1,
         2,
         1,
         5.0f,
         {"float _MaxBlurRadius 5", "float _SharpArea 1", "filter 1", "temp 640x360", "filter 1", "blit 5", "texture _BlurredTex",
          "blit 8", "release"}},
    };
    // Both sides are odd, so the shift by one shows its rounding: 1281 x 721 becomes 640 x 360.
    SetTextureSize(source, 1281, 721);
    for (const Case& c : cases)
    {
        // The three settings are packed into one number for failure messages; shape 1, quality 2,
        // shift 1 reads as 121.
        SCOPED_TRACE(c.shape * 100 + c.quality * 10 + c.shift);
        TiltShift* tilt = NewTiltShift();
        tilt->shapeMode = c.shape;
        tilt->qualityLevel = c.quality;
        tilt->downsampleShift = c.shift;
        tilt->maxBlurRadius = c.maxRadius;
        // The comparison below covers the whole log, so lines of the previous case must be gone
        // first.
        ClearCalls();
        tilt->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines(), c.frame);
        // A half resolution frame ends with the release of its temporary, so its final draw is the
        // call before the last. At full resolution the final draw is the last call. Either way
        // objects[1] is the target of that draw.
        EXPECT_EQ(Calls().back().name == "ReleaseTemporary" ? Calls()[Calls().size() - 2].objects[1] : Calls().back().objects[1],
                  destination);
        // Checked for each case, so a temporary that stays behind is reported under the settings
        // that took it.
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(LensEffectsTest, TiltShiftSendsTheSharpAreaUnclamped)
{
    TiltShift* tilt = NewTiltShift();
    tilt->blurArea = 40.0f;
    tilt->OnRenderImage(source, destination);
    // Index 1 relies on the send order: the blur radius is the first line and the sharp area the
    // second.
    EXPECT_EQ(FrameLines()[1], "float _SharpArea 40");
}

TEST_F(LensEffectsTest, VignetteDefaultsRunThePrepassWithoutBlur)
{
    VignetteAndChromaticAberration* vignette = NewVignette();
    // An even 1000 x 500 source makes the prepass temporary easy to recognise, because it has the
    // full source size.
    SetTextureSize(source, 1000, 500);
    vignette->OnRenderImage(source, destination);
    // 1 / (1 - 0.036) - 1 = 0.037344; the luminance dependency 1 / 0.25.
    EXPECT_EQ(FrameLines(),
              (Lines{"temp 1000x500", "float _Intensity 0.03734446", "float _EdgeBlur 0", "texture _EdgeBlurredTex", "blit 0",
                     "float _LateralAberration 0.2", "float _AxialAberration 0.5", "vector _AberrationDistance -2.5,2.5,0,0",
                     "float _LuminanceDependency 4", "wrap 1", "blit 1", "release"}));
    const RecordedCall* vignetteTexture = nullptr;
    // No break, so the last SetTexture call wins. The default frame holds a single one, for
    // _EdgeBlurredTex.
    for (const RecordedCall& call : Calls())
        if (call.name == "SetTexture")
            vignetteTexture = &call;
    ASSERT_NE(vignetteTexture, nullptr);
    // With no blur there is no blurred image, so the texture slot is explicitly set to null
    // instead of keeping an earlier binding.
    EXPECT_EQ(vignetteTexture->objects[1], nullptr);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(LensEffectsTest, VignetteWithoutIntensityOrBlurGoesStraightThroughTheAberration)
{
    VignetteAndChromaticAberration* vignette = NewVignette();
    // With intensity 0 and the default blur of 0 the prepass has nothing to do. It is skipped
    // together with its temporary, and its uniforms are not sent.
    vignette->vignetteIntensity = 0.0f;
    // Mode 1 moves the aberration from pass 1, seen in the default frame, to pass 2.
    vignette->aberrationMode = 1;
    vignette->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(),
              (Lines{"float _LateralAberration 0.2", "float _AxialAberration 0.5", "vector _AberrationDistance -2.5,2.5,0,0",
                     "float _LuminanceDependency 4", "wrap 1", "blit 2"}));
    // Without the prepass the aberration has to read the source itself.
    EXPECT_EQ(Calls().back().objects[0], source);
    // The peak is checked rather than the live count, since a temporary that was taken and
    // released again would also leave the live count at 0.
    EXPECT_EQ(PeakTemporaries(), 0);
    // A NaN intensity counts as zero.
    vignette->vignetteIntensity = std::numeric_limits<float>::quiet_NaN();
    ClearCalls();
    vignette->OnRenderImage(source, destination);
    EXPECT_EQ(PeakTemporaries(), 0);
}

TEST_F(LensEffectsTest, VignetteBlurWorksAtHalfSize)
{
    VignetteAndChromaticAberration* vignette = NewVignette();
    vignette->vignetteBlur = 0.5f;
    // Half of 1001 x 500 rounds down to 500 x 250, while the prepass target keeps the full 1001 x
    // 500.
    SetTextureSize(source, 1001, 500);
    vignette->OnRenderImage(source, destination);
    // One round blurs vertically, then horizontally. The horizontal step is the vertical one
    // divided by the aspect ratio: 0.001464844 / (1001 / 500) = 0.0007316901. Each half draws into
    // a new temporary before the previous one is released, as it still reads from that one.
    const Lines pass{"vector _BlurStep 0,0.001464844,0,0",  "temp 500x250", "blit -1", "release",
                     "vector _BlurStep 0.0007316901,0,0,0", "temp 500x250", "blit -1", "release"};
    // The full size prepass target comes first, then the half size image that the rounds start
    // from.
    Lines expected{"temp 1001x500", "temp 500x250", "blit 0"};
    // The same round is added twice, with equal steps both times.
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.insert(expected.end(), {"float _Intensity 0.03734446", "float _EdgeBlur 1", "texture _EdgeBlurredTex", "blit 0"});
    const Lines frame = FrameLines();
    // The prefix below is cut out with iterators, so a shorter frame has to stop the test here.
    ASSERT_GE(frame.size(), expected.size());
    // The prefix ends with the prepass draw. The aberration values that follow are covered by the
    // test of the default settings.
    EXPECT_EQ(Lines(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    // After the final draw two temporaries are left to give back: the blurred half size image and
    // the prepass target.
    EXPECT_EQ(Lines(frame.end() - 3, frame.end()), (Lines{"blit 1", "release", "release"}));
    EXPECT_EQ(LiveTemporaries(), 0);
    // Three can be alive at once: the prepass target, the blur image being read and the one being
    // written.
    EXPECT_LE(PeakTemporaries(), 3);
}

TEST_F(LensEffectsTest, FullVignetteIntensityStaysFinite)
{
    // 1 / (1 - 1) - 1 would send infinity, which turns the shaded image into NaN.
    EXPECT_EQ(VignetteAndChromaticAberration::VignetteStrength(1.0f), std::numeric_limits<float>::max());
    // 1 / (1 - 0.5) - 1 = 1.
    EXPECT_FLOAT_EQ(VignetteAndChromaticAberration::VignetteStrength(0.5f), 1.0f);
    // 1 / (1 - 2) - 1 = -2: intensities above one are not clamped, only the division by zero at
    // exactly one is replaced.
    EXPECT_FLOAT_EQ(VignetteAndChromaticAberration::VignetteStrength(2.0f), -2.0f);
    VignetteAndChromaticAberration* vignette = NewVignette();
    vignette->vignetteIntensity = 1.0f;
    vignette->OnRenderImage(source, destination);
    // Every float of the frame is tested, not just the intensity, and a failure prints the name of
    // the property.
    for (const RecordedCall& call : Calls())
        if (call.name == "SetFloat")
        {
            EXPECT_TRUE(std::isfinite(call.numbers[0])) << call.property;
        }
}
} // namespace
} // namespace EffectsTests
