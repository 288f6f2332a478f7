// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
// Render settings in their manager slot for the environment hash; the slot emptied afterwards.
class GIEnvironmentHashTest : public testing::Test
{
protected:
    // The manager table gets the address of the fixture's own settings object, so code that looks
    // the render settings up by slot sees whatever a test sets on m_Settings.
    void SetUp() override { SetManagerInTable(kManagerRenderSettings, &*m_Settings); }
    // TearDown runs before the fixture's members are destroyed, so the slot is emptied while the
    // settings object still exists and does not keep a dangling pointer.
    void TearDown() override { SetManagerInTable(kManagerRenderSettings, nullptr); }
    SettingsTestObject<RenderSettings> m_Settings;
};

// Builds the expected hash of a black sky without calling the code under test: the four bytes of
// the mode first, then those of the constant.
Hash128 FlatHashOfModeAndConstant(int32_t mode)
{
    uint64_t seeds[2] = {0, 0};
    // The two seeds are input and output at once. The second call continues from the first one's
    // result, so swapping the calls would give another hash.
    SpookyHash::Hash128(&mode, 4, &seeds[0], &seeds[1]);
    const int32_t constant = 0x0C02D526;
    SpookyHash::Hash128(&constant, 4, &seeds[0], &seeds[1]);
    Hash128 hash;
    hash.u64[0] = seeds[0];
    hash.u64[1] = seeds[1];
    return hash;
}
} // namespace

TEST(GIInputHashesTest, DirectionsQuantiseToThousandths)
{
    // 0.0004 is 0.4 thousandths and rounds to 0, while 0.0006 below is 0.6 thousandths and rounds
    // to 1. Truncation would turn both into 0 and fail the second check.
    EXPECT_EQ(DirectionHash(Vector3f(0.0004f, 0, 0)), DirectionHash(Vector3f(0, 0, 0)));
    EXPECT_FALSE(DirectionHash(Vector3f(0.0006f, 0, 0)) == DirectionHash(Vector3f(0, 0, 0)));
    EXPECT_TRUE(DirectionHash(Vector3f(0, 0, 0)).IsValid());
    // Default-constructed hashes combine to the same result as EmptyHash128(), so a caller need
    // not replace unset hashes before combining them.
    EXPECT_EQ(CombineHash128(Hash128(), Hash128(), Hash128()), CombineHash128(EmptyHash128(), EmptyHash128(), EmptyHash128()));
    // The two integers are not interchangeable: a hash that ignored their order would make (1, 2)
    // and (2, 1) collide.
    EXPECT_FALSE(HashInt2(1, 2) == HashInt2(2, 1));
}

TEST(GIInputHashesTest, MaterialHashIgnoresPropertyOrderButNotSamplerState)
{
    SettingsTestObject<Material> first;
    SettingsTestObject<Material> second;
    const int32_t gloss = InternPropertyName("_GIHashGloss");
    const int32_t tint = InternPropertyName("_GIHashTint");
    // Both materials receive the same float and colour, written in opposite order. Equal hashes
    // show that the sequence of the writes leaves no trace.
    first->GetSavedProperties().m_Floats[gloss] = 0.5f;
    first->GetSavedProperties().m_Colors[tint] = ColorRGBAf(1, 0, 0, 1);
    second->GetSavedProperties().m_Colors[tint] = ColorRGBAf(1, 0, 0, 1);
    second->GetSavedProperties().m_Floats[gloss] = 0.5f;
    EXPECT_EQ(ComputeMaterialContentHash(&*first), ComputeMaterialContentHash(&*second));
    // A null material is accepted and gives the empty hash.
    EXPECT_EQ(ComputeMaterialContentHash(nullptr), EmptyHash128());

    RenderTestTexture* texture = CreateTestTexture();
    KorvaTexEnv env;
    // The entry refers to the texture by instance ID, so the texture has to stay alive until the
    // last hash below is computed.
    env.m_Texture = PPtr<Texture>(texture->GetInstanceID());
    first->GetSavedProperties().m_TexEnvs[InternPropertyName("_GIHashMain")] = env;
    const Hash128 before = ComputeMaterialContentHash(&*first);
    texture->width = 128; // the pixels do not count
    EXPECT_EQ(ComputeMaterialContentHash(&*first), before);
    // Only the wrap mode along U changes here, so the different hash comes from the sampler
    // settings alone. The check relies on a new test texture not starting with wrap mode 1.
    texture->GetSettings().m_WrapU = 1;
    EXPECT_FALSE(ComputeMaterialContentHash(&*first) == before);
    DestroyTestObject(texture);
}

TEST(GIInputHashesTest, EmissionFlags)
{
    struct Case
    {
        uint32_t flags;
        bool realtime;
        bool baked;
    };
    SettingsTestObject<Material> material;
    // Bit 0 asks for realtime emission, bit 1 for baked emission, and bit 2 cancels either. So 5 =
    // 4 + 1 and 6 = 4 + 2 both answer false twice, while 1 and 2 each enable one kind.
    for (const Case& c : {Case{5, false, false}, Case{1, true, false}, Case{2, false, true}, Case{6, false, false}})
    {
        SCOPED_TRACE(c.flags);
        material->m_LightmapFlags = c.flags;
        EXPECT_EQ(MaterialHasRealtimeEmission(*material), c.realtime);
        EXPECT_EQ(MaterialHasBakedEmission(*material), c.baked);
    }
}

TEST_F(GIEnvironmentHashTest, FlatBlackSkyHashesModeAndConstantOnly)
{
    m_Settings->SetAmbientMode(kAmbientFlat);
    // Only the first colour, the sky, is black. The grey equator and ground must not reach the
    // hash in flat mode, otherwise it would differ from the one built from mode and constant.
    m_Settings->SetAmbientColors(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(ComputeEnvironmentHash(), FlatHashOfModeAndConstant(kAmbientFlat));
    // Skybox mode without a material hashes as flat does, with its own mode.
    m_Settings->SetAmbientMode(kAmbientSkybox);
    m_Settings->SetSkyboxMaterial(kInstanceIDNone);
    EXPECT_EQ(ComputeEnvironmentHash(), FlatHashOfModeAndConstant(kAmbientSkybox));
    // A sky that is no longer black adds to the hash even in skybox mode without a material; red
    // 0.1 is enough to leave the short form.
    m_Settings->SetAmbientColors(ColorRGBAf(0.1f, 0, 0, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    EXPECT_FALSE(ComputeEnvironmentHash() == FlatHashOfModeAndConstant(kAmbientSkybox));
}

TEST(GIInputHashesTest, DirectionalLightHashFollowsRotationOnly)
{
    GameObject* object = CreateGameObjectWithComponents(core::string("GI Sun"), "Transform", "Light", nullptr);
    Light& light = *static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
    Transform& transform = *static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
    light.SetLightType(kLightDirectional);
    const Hash128 start = ComputeGILightHash(light);
    // Moving a directional light does not change its hash, so a change of position alone gives no
    // reason to update the lighting.
    transform.SetPosition(Vector3f(5, 2, -3));
    EXPECT_EQ(ComputeGILightHash(light), start);
    // This is a turn of about 0.5 radians around X: sin(0.25) is 0.2474 and cos(0.25) is 0.9689.
    // It is far larger than the rounding of directions to thousandths, so the hash has to change.
    transform.SetRotation(Quaternionf(0.2474f, 0.0f, 0.0f, 0.9689f));
    EXPECT_FALSE(ComputeGILightHash(light) == start);
    DestroyTestGameObject(object);
}

TEST(GIInputHashesTest, FlatEnvironmentFillsSixFacesInLinear)
{
    // Six faces of 2 × 2 texels with four floats each make 96 values. The fill of -1 cannot result
    // from these colours, so an untouched float is recognisable.
    std::vector<float> buffer(6 * 2 * 2 * 4, -1.0f);
    // A face size of 0 writes nothing, which the -1 still in the first float shows.
    FillEnvironmentFlat(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), 0, buffer.data());
    EXPECT_EQ(buffer[0], -1.0f);
    FillEnvironmentFlat(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), 2, buffer.data());
    // The last float is the alpha of the last texel on the sixth face. It stays 0.25, as alpha is
    // not converted from gamma to linear like the colour channels.
    EXPECT_FLOAT_EQ(buffer.back(), 0.25f);
    EXPECT_FLOAT_EQ(buffer[buffer.size() - 4], 1.0f);
    EXPECT_NEAR(buffer[1], GammaToLinearSpace(0.5f), 1e-6f);
}

// The ambient environment the runtime sends: the flat sky colour once converted to linear (not twice), and the
// trilight colours painted per face in 8 bits (faces +X, -X, +Z, -Z the equator, +Y the sky, -Y the ground).
TEST_F(GIEnvironmentHashTest, ProcessSkyboxPaintsTheAmbientColoursInLinear)
{
    const auto linear = [](float c) { return GammaToLinearSpace(c); };
    // Models a colour that passes through 8 bits before it becomes linear. For 0.3 the product is
    // 76.5, which rounds to 77, so the value converted is 77 / 255, about 0.302.
    const auto stored = [&](float c) { return linear(std::floor(c * 255.0f + 0.5f) / 255.0f); };
    std::vector<float> buffer(6 * 2 * 2 * 4, -1.0f);
    // Without a buffer the call reports failure instead of writing.
    EXPECT_FALSE(ProcessSkybox(2, nullptr));
    m_Settings->SetAmbientMode(kAmbientFlat);
    m_Settings->SetAmbientColors(ColorRGBAf(0.5f, 0.25f, 1.0f, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    ASSERT_TRUE(ProcessSkybox(2, buffer.data()));
    // Linear 0.5 is about 0.214; converting a second time would give about 0.038, far outside the
    // tolerance.
    EXPECT_NEAR(buffer[0], linear(0.5f), 1e-6f);
    EXPECT_NEAR(buffer[1], linear(0.25f), 1e-6f);
    EXPECT_NEAR(buffer[buffer.size() - 2], 1.0f, 1e-6f);
    // The runtime's default capture is this routine.
    ResetEnlightenRuntimeServices();
    // The earlier result is wiped first, otherwise the check below would pass on old values even
    // if the service wrote nothing.
    std::fill(buffer.begin(), buffer.end(), -1.0f);
    ASSERT_TRUE(GetEnlightenRuntimeServices().captureEnvironment(2, buffer.data()));
    EXPECT_NEAR(buffer[0], linear(0.5f), 1e-6f);

    m_Settings->SetAmbientMode(kAmbientTrilight);
    const ColorRGBAf sky(0.8f, 0.6f, 0.4f, 1), equator(0.3f, 0.3f, 0.3f, 1), ground(0.1f, 0.2f, 0.05f, 1);
    m_Settings->SetAmbientColors(sky, equator, ground);
    ASSERT_TRUE(ProcessSkybox(2, buffer.data()));
    const ColorRGBAf* expected[6] = {&equator, &equator, &sky, &ground, &equator, &equator};
    for (int face = 0; face < 6; ++face)
        for (int texel = 0; texel < 4; ++texel)
        {
            // Texels are stored face after face: texel 2 of face 3 starts at float (3 * 4 + 2) * 4
            // = 56.
            const float* out = &buffer[(static_cast<size_t>(face) * 4 + static_cast<size_t>(texel)) * 4];
            // Puts face and texel into one number for the failure message: 32 is face 3, texel 2.
            SCOPED_TRACE(face * 10 + texel);
            EXPECT_NEAR(out[0], stored(expected[face]->r), 1e-5f);
            EXPECT_NEAR(out[1], stored(expected[face]->g), 1e-5f);
            EXPECT_NEAR(out[2], stored(expected[face]->b), 1e-5f);
            EXPECT_EQ(out[3], 1.0f);
        }
}

// A linear face image takes its scale in gamma space; float images read the same A, R, G, B order.
TEST(GIInputHashesTest, FaceConversionScalesInGammaSpace)
{
    std::vector<float> buffer(6 * 1 * 1 * 4, 0.0f);
    const float texel[4] = {1.0f, 0.25f, 0.5f, 1.0f};
    // The source texel is in A, R, G, B order and goes to face 5. With one texel per face its
    // output starts at float 5 * 4 = 20.
    ConvertFaceToEnvironment({buffer.data(), 1, 1.2f}, texel, 16, true, 5, false);
    const auto curve = [](float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; };
    // Linear 0.25 is about 0.537 in gamma space, and 0.645 after the scale of 1.2, which is then
    // made linear again. Scaling the linear value directly would give 0.3 and fail.
    EXPECT_NEAR(buffer[20], GammaToLinearSpace(1.2f * curve(0.25f)), 1e-5f);
    EXPECT_NEAR(buffer[21], GammaToLinearSpace(1.2f * curve(0.5f)), 1e-5f);
    // Alpha comes from the first source float and ends as 1, not as the scaled 1.2.
    EXPECT_EQ(buffer[23], 1.0f);
    EXPECT_EQ(buffer[0], 0.0f); // other faces untouched
}
