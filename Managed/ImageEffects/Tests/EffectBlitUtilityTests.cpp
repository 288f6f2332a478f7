// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/EffectBlitUtility.h"

#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirException.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Material;
using KorvaEngine::RenderTexture;
using KorvaEngine::Vector2;
using KorvaEngine::ImageEffects::EffectBlitUtility;

// Calls the blit helpers with a live material and checks the exact sequence of recorded calls,
// their objects and their numbers. The distortion tests cover a source stored either way up and a
// missing source; the remaining one compares the obsolete forwards with the Graphics call they
// stand for. The base fixture supplies source, destination and the call record.
class EffectBlitUtilityTest : public EffectFrameTest
{
protected:
    Material* material = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        material = static_cast<Material*>(NewLiveWrapper(GetCoreModuleClasses().material));
    }
};

// A negative texel height marks the upside-down source. The helper then negates the angle, 50 to
// -50 degrees, and mirrors the centre, 0.3 to 1 - 0.3 = 0.7. The radius and the horizontal centre
// stay as given.
TEST_F(EffectBlitUtilityTest, RotationDistortionMirrorsAnUpsideDownSource)
{
    struct Case
    {
        float texelHeight;
        float angleDegrees;
        float centreY;
    };
    for (const Case& c : {Case{-1.0f / 1024.0f, -50.0f, 0.7f}, Case{1.0f / 1024.0f, 50.0f, 0.3f}})
    {
        SCOPED_TRACE(c.texelHeight);
        ClearCalls();
        // The two cases differ only in the sign of the height; the size is the same.
        SetTexelSize(Vector2(1.0f / 1024.0f, c.texelHeight));
        EffectBlitUtility::RenderRotationDistortion(material, source, destination, 50.0f, Vector2(0.4f, 0.3f),
                                                    Vector2(0.25f, 0.5f));

        const std::vector<RecordedCall>& calls = Calls();
        // Guards the indexing below and rules out additional calls.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].name, "Euler");
        // The rotation is recorded in radians, so 50 degrees appear as about 0.8727 in the z
        // component.
        EXPECT_FLOAT_EQ(calls[0].numbers[2], c.angleDegrees * 0.017453292f);
        EXPECT_EQ(calls[1].name, "SetMatrix");
        EXPECT_EQ(calls[1].property, "_Rotation");
        // The stand-in TRS carries the rotation's z (the possibly negated angle) in m01: the matrix is built from it.
        ASSERT_EQ(calls[1].numbers.size(), 16u);
        EXPECT_FLOAT_EQ(calls[1].numbers[4], c.angleDegrees * 0.017453292f);
        EXPECT_EQ(calls[2].name, "SetVector");
        EXPECT_EQ(calls[2].property, "_CentreRadius");
        EXPECT_EQ(calls[2].numbers, (std::vector<float>{0.4f, c.centreY, 0.25f, 0.5f}));
        EXPECT_EQ(calls[3].name, "SetFloat");
        EXPECT_EQ(calls[3].property, "_Angle");
        // The expected value is rounded to four digits, hence the tolerance; the sign must follow
        // the mirrored angle.
        EXPECT_NEAR(calls[3].numbers[0], c.angleDegrees > 0 ? 0.8727f : -0.8727f, 1e-4f);
        EXPECT_EQ(calls[4].name, "BlitMaterial");
        EXPECT_EQ(calls[4].objects, (std::vector<const void*>{source, destination, material}));
        // No pass is passed to the helper, and the blit is recorded with -1.
        EXPECT_EQ(calls[4].numbers, (std::vector<float>{-1.0f}));
    }
}

// MaterialBlit takes the material first and Graphics::Blit takes it last. Recording both and
// comparing their objects shows that the arguments were put in the right places.
TEST_F(EffectBlitUtilityTest, MaterialBlitDrawsAsGraphicsBlitWithReorderedArguments)
{
    // Both forwards are obsolete and warn their callers; this check of what they draw is the one caller allowed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EffectBlitUtility::MaterialBlit(material, source, destination);
    KorvaEngine::Graphics::Blit(source, destination, material);
    EffectBlitUtility::CopyBlit(source, destination);
#pragma GCC diagnostic pop
    const std::vector<RecordedCall>& calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "BlitMaterial");
    EXPECT_EQ(calls[0].objects, calls[1].objects);
    EXPECT_EQ(calls[0].numbers, calls[1].numbers);
    EXPECT_EQ(calls[2].name, "Blit");
    EXPECT_EQ(calls[2].objects, (std::vector<const void*>{source, destination}));
}

TEST_F(EffectBlitUtilityTest, RotationDistortionWithoutSourceRaisesNullReference)
{
    EXPECT_THROW(EffectBlitUtility::RenderRotationDistortion(material, nullptr, destination, 50.0f, Vector2(0.5f, 0.5f),
                                                             Vector2(0.3f, 0.3f)),
                 VelmirRaisedException);
    // The exception has to come before the first engine call, so the material is left without a
    // half-written set of properties.
    EXPECT_TRUE(Calls().empty());
}
} // namespace
} // namespace EffectsTests
