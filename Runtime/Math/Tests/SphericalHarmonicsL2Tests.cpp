// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
// Checks second-order spherical harmonics lighting by evaluating it in two ways: straight from the
// nine coefficients of a channel, and from the seven packed vectors a shader reads. Tests start
// from a zeroed set, add ambient or directional light, and compare coefficients, packed constants
// or evaluated colours. The remaining tests cover plain and weighted addition, the serialized
// field names, and reading the packed constants back from a property sheet, where absent entries
// take default values.
SphericalHarmonicsL2 Zero()
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    return sh;
}

// value(n) of the documented polynomial for one channel.
float Value(const SphericalHarmonicsL2& sh, int channel, const Vector3f& n)
{
    auto c = [&](int k) { return sh.Get(channel, k); };
    return c(0) + c(1) * n.y + c(2) * n.z + c(3) * n.x + c(4) * n.x * n.y + c(5) * n.y * n.z + c(6) * (3 * n.z * n.z - 1) +
           c(7) * n.x * n.z + c(8) * (n.x * n.x - n.y * n.y);
}

// What a shader computes from the packed constants.
float ShaderValue(const SHShaderConstants& k, int channel, const Vector3f& n)
{
    // Vectors 0 to 2 hold the linear and constant terms per channel, 3 to 5 the quadratic terms,
    // and vector 6 is shared, with one component per channel. To match Value(), c6 * (3z^2 - 1)
    // has to be split: 3 * c6 goes with z^2 in b.z and -c6 joins the constant in a.w.
    const Vector4f& a = k.vectors[channel];
    const Vector4f& b = k.vectors[3 + channel];
    const float cc = k.vectors[6][channel];
    return Dot(a, Vector4f(n, 1.0f)) + Dot(b, Vector4f(n.x * n.y, n.y * n.z, n.z * n.z, n.x * n.z)) +
           cc * (n.x * n.x - n.y * n.y);
}
} // namespace

TEST(SphericalHarmonicsL2, AmbientPacksIntoConstantTerms)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddAmbient(ColorRGBAf(1, 1, 1, 1));
    SHShaderConstants k;
    sh.GetShaderConstants(k);
    for (int c = 0; c < 3; ++c)
    {
        // The w of 1 is multiplied by the 1 in Vector4f(n, 1), so white ambient gives 1 for any
        // normal.
        EXPECT_EQ(k.vectors[c], Vector4f(0, 0, 0, 1));
        EXPECT_EQ(k.vectors[3 + c], Vector4f(0, 0, 0, 0));
    }
    // The w component belongs to no channel and holds 1, as in a default-constructed
    // SHShaderConstants.
    EXPECT_EQ(k.vectors[6], Vector4f(0, 0, 0, 1));
}

TEST(SphericalHarmonicsL2, DirectionalLightCoefficients)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 1, 1, 1));
    for (int c = 0; c < 3; ++c)
    {
        // In seventeenths, the four non-zero coefficients are 4, 8, -1.25 and -3.75. Towards the
        // light (y = 1) they sum to 4 + 8 + 1.25 + 3.75 = 17, which is 1; away from it to 4 - 8 +
        // 1.25 + 3.75 = 1, which is 1/17.
        EXPECT_NEAR(sh.Get(c, 0), 4.0f / 17.0f, 1e-6f);
        EXPECT_NEAR(sh.Get(c, 1), 8.0f / 17.0f, 1e-6f);
        EXPECT_NEAR(sh.Get(c, 6), -0.0735294f, 1e-6f);
        EXPECT_NEAR(sh.Get(c, 8), -0.2205882f, 1e-6f);
        // These terms carry a factor x or z, which is 0 for a light along y.
        for (int k : {2, 3, 4, 5, 7})
            EXPECT_EQ(sh.Get(c, k), 0.0f) << k;
        EXPECT_NEAR(Value(sh, c, Vector3f(0, 1, 0)), 1.0f, 1e-6f);
        EXPECT_NEAR(Value(sh, c, Vector3f(0, -1, 0)), 1.0f / 17.0f, 1e-6f);
    }
}

TEST(SphericalHarmonicsL2, ShaderConstantsReproduceThePolynomial)
{
    SphericalHarmonicsL2 sh = Zero();
    // The channels get different colours so that a mix-up between them changes the result.
    sh.AddDirectionalLight(Normalize(Vector3f(0.3f, -0.5f, 0.8f)), ColorRGBAf(1.0f, 0.5f, 0.25f, 1));
    sh.AddDirectionalLight(Normalize(Vector3f(-0.7f, 0.1f, 0.2f)), ColorRGBAf(0.2f, 0.9f, 0.4f, 1));
    sh.AddAmbient(ColorRGBAf(0.1f, 0.2f, 0.3f, 1));
    // In its own direction a light adds exactly its colour.
    SphericalHarmonicsL2 single = Zero();
    const Vector3f d = Normalize(Vector3f(0.3f, -0.5f, 0.8f));
    single.AddDirectionalLight(d, ColorRGBAf(1.0f, 0.5f, 0.25f, 1));
    EXPECT_NEAR(Value(single, 0, d), 1.0f, 1e-5f);
    EXPECT_NEAR(Value(single, 2, d), 0.25f, 1e-5f);

    SHShaderConstants k;
    sh.GetShaderConstants(k);
    const Vector3f normals[] = {{1, 0, 0}, {0, 0, -1}, Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-2, 1, -1))};
    for (const Vector3f& n : normals)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(ShaderValue(k, c, n), Value(sh, c, n), 1e-5f);
}

TEST(SphericalHarmonicsL2, AddAndAddWeighted)
{
    SphericalHarmonicsL2 a = Zero();
    SphericalHarmonicsL2 b = Zero();
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        a.sh[i] = static_cast<float>(i);
        b.sh[i] = 1.0f;
    }
    // Element 26 becomes 26 + 0.5 * 1 = 26.5. Element 0 becomes 0.5 here and 1.5 after the plain
    // Add.
    a.AddWeighted(b, 0.5f);
    EXPECT_EQ(a.sh[26], 26.5f);
    a.Add(b);
    EXPECT_EQ(a.sh[0], 1.5f);
}

TEST(SphericalHarmonicsL2, SerializedFieldNames)
{
    // The index is padded to two characters, and the space is part of the name.
    EXPECT_STREQ(SphericalHarmonicsL2::kFieldNames[0], "sh[ 0]");
    EXPECT_STREQ(SphericalHarmonicsL2::kFieldNames[9], "sh[ 9]");
    EXPECT_STREQ(SphericalHarmonicsL2::kFieldNames[10], "sh[10]");
    EXPECT_STREQ(SphericalHarmonicsL2::kFieldNames[26], "sh[26]");
}

TEST(SphericalHarmonicsL2, ReadShaderConstantsDefaultsAndCopiesSHVectors)
{
    const SHShaderConstants defaults;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(defaults.vectors[i], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(defaults.vectors[6], Vector4f(0, 0, 0, 1));
    EXPECT_STREQ(kSHShaderConstantNames[0], "korva_SHAr");
    EXPECT_STREQ(kSHShaderConstantNames[6], "korva_SHC");

    // Four vector properties: korva_SHBr (70), an unrelated built-in (12), a non-built-in name, korva_SHC (73).
    const int32_t ids[] = {0x40000000 | 70, 0x40000000 | 12, 70, 0x40000000 | 73};
    // Offsets count bytes into the values: 48 is float 12, so the last property reads 13, 14, 15,
    // 16.
    const uint32_t offsets[] = {0, 16, 32, 48 | (5u << 20)}; // bits above 20 are not part of the offset
    std::vector<float> values(16);
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(i + 1);
    const SHSheetVectorProperties sheet = {ids, offsets, reinterpret_cast<const uint8_t*>(values.data()), 0, 4};
    SHShaderConstants out;
    // Stale content shows that the read resets entries the sheet does not supply.
    out.vectors[0] = Vector4f(9, 9, 9, 9);
    ReadSHShaderConstants(out, sheet);
    EXPECT_EQ(out.vectors[0], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(out.vectors[3], Vector4f(1, 2, 3, 4));
    EXPECT_EQ(out.vectors[6], Vector4f(13, 14, 15, 16));
    EXPECT_EQ(out.vectors[4], Vector4f(0, 0, 0, 0));

    // An empty range gives the defaults.
    const SHSheetVectorProperties none = {ids, offsets, reinterpret_cast<const uint8_t*>(values.data()), 0, 0};
    // The same object is reused, so the vectors filled by the previous read have to go back to
    // their defaults.
    ReadSHShaderConstants(out, none);
    EXPECT_EQ(out.vectors[3], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(out.vectors[6], Vector4f(0, 0, 0, 1));
}
