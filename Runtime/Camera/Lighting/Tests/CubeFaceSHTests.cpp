// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Lighting/CubeFaceSH.h"
#include "Runtime/Graphics/Textures/Image.h"

namespace
{
// The six faces of a cube: u, v and the outward centre.
const Vector3f kCubeFaceSHTestAxes[6][3] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

// A square face of one colour in the float format: alpha, red, green, blue per texel.
struct FloatFace
{
    FloatFace(int width, float r, float g, float b) : size(width), texels(static_cast<size_t>(width * width) * 4)
    {
        for (size_t i = 0; i < texels.size(); i += 4)
        {
            // Alpha differs from the red values of the one-face test, so reading one float too
            // early would show up there as a wrong red.
            texels[i] = 0.5f;
            texels[i + 1] = r;
            texels[i + 2] = g;
            texels[i + 3] = b;
        }
    }
    ImageReference Image(TextureFormat format = kCubeFaceSHFormatARGBFloat)
    {
        // A row is size * 16 bytes, four floats of four bytes per texel: 48 bytes for a width of
        // 3. The reference is given the vector's own memory, so the face has to outlive its use.
        return ImageReference(size, size, size * 16, format, texels.data());
    }
    int size;
    std::vector<float> texels;
};

SphericalHarmonicsL2 ZeroSH()
{
    // The projection adds to what the coefficients already hold, so each sum has to start from
    // zero.
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    return sh;
}
} // namespace

TEST(CubeFaceSHTest, OneColouredFaceAddsASixthOfItsColourToTheConstantTerm)
{
    struct Case
    {
        int width;
        int face;
        float r, g, b;
    };
    // By symmetry a face covers a sixth of the sphere whatever its resolution, so a red of 0.2
    // gives 0.2 / 6 = 0.0333 even from a single texel. The last case goes above 1 to show that
    // float colours are not clamped.
    const Case cases[] = {{1, 0, 0.2f, 0.4f, 0.8f}, {3, 2, 1.0f, 0.0f, 0.5f}, {8, 5, 2.0f, 3.0f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        FloatFace face(c.width, c.r, c.g, c.b);
        SphericalHarmonicsL2 sh = ZeroSH();
        const Vector3f* axes = kCubeFaceSHTestAxes[c.face];
        ProjectCubeFaceToSH(sh, face.Image(), axes[0], axes[1], axes[2], false);
        EXPECT_NEAR(sh.Get(0, 0), c.r / 6.0f, 1e-6f);
        EXPECT_NEAR(sh.Get(1, 0), c.g / 6.0f, 1e-6f);
        EXPECT_NEAR(sh.Get(2, 0), c.b / 6.0f, 1e-6f);
    }
}

TEST(CubeFaceSHTest, SixFacesOfOneColourGiveThatColourAndNoDirectionalTerms)
{
    FloatFace face(4, 0.3f, 0.6f, 0.9f);
    SphericalHarmonicsL2 sh = ZeroSH();
    // All six faces add into the same coefficients: the constant term reaches 6 * 0.3 / 6 = 0.3
    // for red. The linear terms cancel between opposite faces and the quadratic ones over the
    // three axis pairs, which fails if a face is weighted differently from the others.
    for (const auto& axes : kCubeFaceSHTestAxes)
        ProjectCubeFaceToSH(sh, face.Image(), axes[0], axes[1], axes[2], false);
    const float expected[3] = {0.3f, 0.6f, 0.9f};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(sh.Get(c, 0), expected[c], 1e-5f);
        for (int k = 1; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
            EXPECT_NEAR(sh.Get(c, k), 0.0f, 1e-5f) << "channel " << c << " coefficient " << k;
    }
}

TEST(CubeFaceSHTest, ByteFacesReadTheirChannelsAfterAlpha)
{
    uint8_t texels[2 * 2 * 4];
    for (int i = 0; i < 4; ++i)
    {
        texels[i * 4 + 0] = 0;   // alpha, not read
        texels[i * 4 + 1] = 255; // red
        texels[i * 4 + 2] = 51;  // green 0.2
        texels[i * 4 + 3] = 0;   // blue
    }
    SphericalHarmonicsL2 sh = ZeroSH();
    const Vector3f* axes = kCubeFaceSHTestAxes[4];
    // Rows are 8 bytes, two texels of four bytes. Bytes are scaled by 1 / 255, so 51 becomes 0.2,
    // and the zero alpha must not darken the colour.
    ProjectCubeFaceToSH(sh, ImageReference(2, 2, 8, kCubeFaceSHFormatARGB32, texels), axes[0], axes[1], axes[2], false);
    EXPECT_NEAR(sh.Get(0, 0), 1.0f / 6.0f, 1e-6f);
    EXPECT_NEAR(sh.Get(1, 0), 0.2f / 6.0f, 1e-6f);
    EXPECT_NEAR(sh.Get(2, 0), 0.0f, 1e-7f);
}

TEST(CubeFaceSHTest, SRGBDecodeKeepsOneAndUsesPower22Above)
{
    struct Case
    {
        float value;
        float decoded;
    };
    // One value for each part of the curve: 1 stays 1, 2 takes the plain power and gives about
    // 4.59, 0.5 takes the sRGB power segment and gives about 0.214, and 0.02 lies on the linear
    // segment near black and gives about 0.00155.
    const Case cases[] = {
        {1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f)},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)},
        {0.02f, 0.02f / 12.92f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        FloatFace face(2, c.value, c.value, c.value);
        SphericalHarmonicsL2 sh = ZeroSH();
        const Vector3f* axes = kCubeFaceSHTestAxes[0];
        ProjectCubeFaceToSH(sh, face.Image(), axes[0], axes[1], axes[2], true);
        // Multiplying by 6 undoes the single face's share. The tolerance grows with values above
        // 1, as float rounding does.
        EXPECT_NEAR(sh.Get(0, 0) * 6.0f, c.decoded, 1e-5f * std::max(1.0f, c.decoded));
    }
}

TEST(CubeFaceSHTest, OtherFormatsLeaveTheOutputUnchanged)
{
    std::vector<uint8_t> texels(4 * 4 * 4, 200);
    SphericalHarmonicsL2 sh = ZeroSH();
    // A nonzero start shows that a refused image does not clear the output either; the byte
    // comparison below then covers every coefficient exactly.
    sh.sh[0] = 0.75f;
    const SphericalHarmonicsL2 before = sh;
    const Vector3f* axes = kCubeFaceSHTestAxes[0];
    ProjectCubeFaceToSH(sh, ImageReference(4, 4, 16, 4, texels.data()), axes[0], axes[1], axes[2], false);
    EXPECT_EQ(std::memcmp(&sh, &before, sizeof(sh)), 0);
}
