// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cstring>
#include <iterator>

namespace
{
// Directional projection: basis value Y_k(d) times convolution factor K_k (band constants times the
// cosine-lobe factor over pi, with the signs that give the polynomial of the header).
constexpr float kConvolution[SphericalHarmonicsL2::kCoefficientCount] = {
    0.2820948f, -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f, -0.2731371f, 0.07884789f, -0.2731371f, 0.13656855f,
};

// 16 pi / 17: with it the reconstructed value in the light's own direction equals the colour.
constexpr float kDirectionalScale = 2.956793f;
} // namespace

// Slot order matters: GetShaderConstants fills 0..2 and 3..5 per channel, and 6 with the shared
// vector.
const char* const kSHShaderConstantNames[SHShaderConstants::kCount] = {
    "korva_SHAr", "korva_SHAg", "korva_SHAb", "korva_SHBr", "korva_SHBg", "korva_SHBb", "korva_SHC",
};

const char* const SphericalHarmonicsL2::kFieldNames[kFloatCount] = {
    "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
    "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
    "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]",
};
static_assert(std::size(SphericalHarmonicsL2::kFieldNames) == SphericalHarmonicsL2::kFloatCount);

SHShaderConstants::SHShaderConstants()
{
    for (Vector4f& v : vectors)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Matches what GetShaderConstants writes there, so the defaults equal the packing of all-zero
    // coefficients.
    vectors[kCount - 1].w = 1.0f;
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& f : sh)
        f = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

// The polynomial is linear in its coefficients, so blending them blends the evaluated colours by
// the same weight.
void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    // Coefficient 0 multiplies no direction term, so the colour is added equally for every normal;
    // alpha is ignored.
    Get(0, 0) += color.r;
    Get(1, 0) += color.g;
    Get(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    // The direction is used as given; the scale below holds only for unit length.
    const float x = direction.x, y = direction.y, z = direction.z;
    const float basis[kCoefficientCount] = {
        0.2820948f,
        -0.48860252f * y,
        0.48860252f * z,
        -0.48860252f * x,
        1.0925485f * x * y,
        -1.0925485f * y * z,
        0.9461747f * (z * z - 0.33333334f),
        -1.0925485f * x * z,
        0.54627424f * (x * x - y * y),
    };
    // For direction (0, 0, 1) and colour 1, c0 + c2 + 2 c6 is about 0.0796 + 0.1592 + 0.0995 =
    // 0.3382, which this scale brings to 1.
    const float channels[3] = {color.r * kDirectionalScale, color.g * kDirectionalScale, color.b * kDirectionalScale};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < kCoefficientCount; ++k)
            Get(c, k) += (basis[k] * kConvolution[k]) * channels[c];
}

void SphericalHarmonicsL2::GetShaderConstants(SHShaderConstants& out) const
{
    for (int c = 0; c < 3; ++c)
    {
        // The -1 of c6 (3z^2 - 1) is folded into w and the 3 into the next vector's z: c0 = 1, c6
        // = 0.25 gives 0.75 in both.
        out.vectors[c] = Vector4f(Get(c, 3), Get(c, 1), Get(c, 2), Get(c, 0) - Get(c, 6));
        out.vectors[3 + c] = Vector4f(Get(c, 4), Get(c, 5), 3.0f * Get(c, 6), Get(c, 7));
    }
    out.vectors[6] = Vector4f(Get(0, 8), Get(1, 8), Get(2, 8), 1.0f);
}

void ReadSHShaderConstants(SHShaderConstants& out, const SHSheetVectorProperties& properties)
{
    // Constants the sheet does not name keep these defaults; if a name repeats, the later property
    // wins.
    out = SHShaderConstants();
    for (int i = properties.first; i < properties.end; ++i)
    {
        // The 64-bit subtraction cannot overflow for very negative identifiers. Identifier
        // 0x40000045 minus 0x40000043 gives slot 2.
        const int64_t index = static_cast<int64_t>(properties.nameIDs[i]) - (kBuiltinVectorNameBit | kSHFirstBuiltinVectorIndex);
        if (index < 0 || index >= SHShaderConstants::kCount)
            continue;
        // The mask drops the upper 12 bits of the offset entry, and memcpy needs no float
        // alignment in the byte buffer.
        std::memcpy(&out.vectors[index], properties.valueBuffer + (properties.offsets[i] & 0xFFFFFu), sizeof(Vector4f));
    }
}
