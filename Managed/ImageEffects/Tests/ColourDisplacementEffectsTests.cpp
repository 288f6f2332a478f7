// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourDisplacementEffects.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::RenderTexture;
using KorvaEngine::Shader;
using KorvaEngine::Vector2;
using namespace KorvaEngine::ImageEffects;

// Runs the twirl, vortex, ramp and sepia effects one frame at a time and checks the values and
// objects that reach the recorded engine calls. NewEffect supplies an effect with a shader,
// OnRenderImage sets its properties and blits, and Find picks the matching call out of the record.
// Tests that depend on default values must call Construct themselves before the frame.
class ColourDisplacementEffectsTest : public EffectFrameTest
{
protected:
    template <typename T> T* NewEffect(VelmirClass* klass)
    {
        // The cast is unchecked, so klass must be the class that T wraps. Construct is not run
        // here.
        auto* effect = static_cast<T*>(NewLiveWrapper(klass));
        effect->effectShader = shader;
        return effect;
    }

    const RecordedCall& Find(const std::string& name, const std::string& property = "") const
    {
        // The first match wins, so a later call with the same name and property is not seen. An
        // empty property matches only calls recorded without one, such as BlitMaterial.
        for (const RecordedCall& call : Calls())
            if (call.name == name && call.property == property)
                return call;
        // The record is static because the function returns a reference, which must stay valid
        // after the failure is reported.
        static const RecordedCall kNone{};
        ADD_FAILURE() << "no call " << name << " " << property;
        return kNone;
    }
};

TEST_F(ColourDisplacementEffectsTest, DefaultsAreTheDocumentedOnes)
{
    auto* twirl = NewEffect<Twirl>(GetImageEffectsClasses().twirl);
    twirl->Construct();
    auto* vortex = NewEffect<Vortex>(GetImageEffectsClasses().vortex);
    vortex->Construct();
    // The defaults are sampled: x of one radius, y of the other, one angle and one centre.
    EXPECT_EQ(twirl->distortionRadius.x, 0.3f);
    EXPECT_EQ(vortex->distortionRadius.y, 0.4f);
    EXPECT_EQ(twirl->distortionAngle, 50.0f);
    EXPECT_EQ(vortex->distortionCentre.x, 0.5f);
}

TEST_F(ColourDisplacementEffectsTest, TwirlOf360DegreesReachesTheShaderInRadians)
{
    auto* twirl = NewEffect<Twirl>(GetImageEffectsClasses().twirl);
    twirl->Construct();
    twirl->distortionAngle = 360.0f;
    twirl->OnRenderImage(source, destination);
    // 360 degrees times pi / 180 is 2 pi, and 6.2831855 is that value as a float.
    EXPECT_FLOAT_EQ(Find("SetFloat", "_Angle").numbers[0], 6.2831855f);
    EXPECT_EQ(Find("BlitMaterial").objects, (std::vector<const void*>{source, destination, twirl->effectMaterial}));
}

TEST_F(ColourDisplacementEffectsTest, VortexOnAnUpsideDownSourceOnlyFlipsTheAngleAtTheDefaultCentre)
{
    auto* vortex = NewEffect<Vortex>(GetImageEffectsClasses().vortex);
    vortex->Construct();
    // A negative texel height is how the source reports that it is upside down.
    SetTexelSize(Vector2(1.0f / 512.0f, -1.0f / 512.0f));
    vortex->OnRenderImage(source, destination);
    // The vector packs the centre in its first two numbers and the radius in the last two.
    // Flipping a centre height of 0.5 gives 1 - 0.5 = 0.5, so at the default centre the flip
    // leaves no trace here.
    EXPECT_EQ(Find("SetVector", "_CentreRadius").numbers, (std::vector<float>{0.5f, 0.5f, 0.4f, 0.4f}));
    // 50 degrees is about 0.8727 radians; the minus sign is the visible effect of the flip.
    EXPECT_NEAR(Find("SetFloat", "_Angle").numbers[0], -0.8727f, 1e-4f);
}

TEST_F(ColourDisplacementEffectsTest, GrayscaleWithoutRampStillDraws)
{
    auto* grayscale = NewEffect<Grayscale>(GetImageEffectsClasses().grayscale);
    grayscale->Construct();
    grayscale->rampTexture = nullptr;
    grayscale->rampShift = 0.25f;
    grayscale->OnRenderImage(source, destination);
    // The null ramp is still passed on to the material, so the call is recorded with a null second
    // object instead of being skipped.
    EXPECT_EQ(Find("SetTexture", "_RampTex").objects, (std::vector<const void*>{grayscale->effectMaterial, nullptr}));
    EXPECT_EQ(Find("SetFloat", "_RampOffset").numbers, (std::vector<float>{0.25f}));
    // The blit must come last, after the ramp and its offset are set, or it would draw with old
    // values.
    EXPECT_EQ(Calls().back().name, "BlitMaterial");
    EXPECT_EQ(Calls().back().numbers, (std::vector<float>{-1.0f}));
}

TEST_F(ColourDisplacementEffectsTest, RampCorrectionSetsItsRampAndDrawsEveryPass)
{
    auto* ramp = NewEffect<ColorCorrectionRamp>(GetImageEffectsClasses().colorCorrectionRamp);
    // Construct is not called here, so the ramp is the one field this test fills in besides the
    // shader.
    ramp->rampTexture = static_cast<KorvaEngine::Texture*>(NewLiveWrapper(GetCoreModuleClasses().texture));
    ramp->OnRenderImage(source, destination);
    EXPECT_EQ(Find("SetTexture", "_RampTex").objects, (std::vector<const void*>{ramp->effectMaterial, ramp->rampTexture}));
    EXPECT_EQ(Find("BlitMaterial").objects, (std::vector<const void*>{source, destination, ramp->effectMaterial}));
    // Pass -1 stands for every pass of the material.
    EXPECT_EQ(Find("BlitMaterial").numbers, (std::vector<float>{-1.0f}));
}

TEST_F(ColourDisplacementEffectsTest, SepiaDrawsEveryPassWithItsMaterial)
{
    auto* sepia = NewEffect<SepiaTone>(GetImageEffectsClasses().sepiaTone);
    // Sepia needs no property from the test: a shader alone is enough for it to draw.
    sepia->OnRenderImage(source, destination);
    EXPECT_EQ(Find("BlitMaterial").objects, (std::vector<const void*>{source, destination, sepia->effectMaterial}));
    EXPECT_EQ(Find("BlitMaterial").numbers, (std::vector<float>{-1.0f}));
}
} // namespace
} // namespace EffectsTests
