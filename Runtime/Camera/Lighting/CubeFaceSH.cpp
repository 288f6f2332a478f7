// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/CubeFaceSH.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Image.h"

namespace
{
// The basis normalisation and cosine-lobe convolution folded into the stored coefficients.
constexpr float kCubeFaceSHScale[SphericalHarmonicsL2::kCoefficientCount] = {
    0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.27313709f, -0.27313709f, 0.078847893f, -0.27313709f, 0.13656855f,
};

// Reads red, green and blue; index c + 1 steps over the leading alpha. Any format but ARGB32 is
// read as four floats, so the caller must have checked it.
void CubeFaceSHReadTexel(const uint8_t* row, int column, TextureFormat format, float channels[3])
{
    if (format == kCubeFaceSHFormatARGB32)
    {
        const uint8_t* pixel = row + column * 4;
        for (int c = 0; c < 3; ++c)
            channels[c] = pixel[c + 1] * 0.003921569f;
        return;
    }
    float pixel[4];
    // Copying the bytes avoids a cast that would need the row to be aligned for floats.
    std::memcpy(pixel, row + column * 16, sizeof(pixel));
    for (int c = 0; c < 3; ++c)
        channels[c] = pixel[c + 1];
}
} // namespace

void ProjectCubeFaceToSH(SphericalHarmonicsL2& sh, const ImageReference& image, const Vector3f& u, const Vector3f& v,
                         const Vector3f& center, bool decodeSRGB)
{
    const TextureFormat format = image.GetFormat();
    const int width = image.GetWidth();
    if ((format != kCubeFaceSHFormatARGB32 && format != kCubeFaceSHFormatARGBFloat) || width <= 0 ||
        image.GetImageData() == nullptr)
        return;
    SphericalHarmonicsL2 accumulator;
    accumulator.SetZero();
    float weightSum = 0.0f;
    const float step = 2.0f / static_cast<float>(width);
    // Samples sit at texel centres: a width of 4 gives -0.75, -0.25, 0.25 and 0.75.
    const float first = -1.0f + 1.0f / static_cast<float>(width);
    // Width is used for the rows too, so the image needs at least that many.
    for (int row = 0; row < width; ++row)
    {
        const uint8_t* pixels = image.GetRowPtr(row);
        const float t = first + static_cast<float>(row) * step;
        for (int column = 0; column < width; ++column)
        {
            const float s = first + static_cast<float>(column) * step;
            float channels[3];
            CubeFaceSHReadTexel(pixels, column, format, channels);
            if (decodeSRGB)
                for (float& c : channels)
                    c = GammaToLinearSpace(c);
            const float lengthSquared = 1.0f + s * s + t * t;
            // Solid angle falls towards the corners: 4 at the face centre, about 0.77 where s and
            // t are both 1. The constant 4 cancels in the division by weightSum.
            const float weight = 4.0f / (lengthSquared * std::sqrt(lengthSquared));
            weightSum += weight;
            // The weight comes from s and t alone, so it fits this direction only if the three
            // axes are perpendicular and of unit length.
            const Vector3f d = Normalize(center + u * s + v * t);
            // The order has to match both kCubeFaceSHScale and the coefficient layout of the
            // harmonics.
            const float basis[SphericalHarmonicsL2::kCoefficientCount] = {
                0.28209481f,
                -0.48860252f * d.y,
                0.48860252f * d.z,
                -0.48860252f * d.x,
                1.0925485f * d.x * d.y,
                -1.0925485f * d.y * d.z,
                0.94617468f * (d.z * d.z - 0.33333334f),
                -1.0925485f * d.x * d.z,
                0.54627424f * (d.x * d.x - d.y * d.y),
            };
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
                    accumulator.Get(c, k) += basis[k] * weight * channels[c];
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
            accumulator.Get(c, k) *= kCubeFaceSHScale[k];
    // 12.566371 is 4 pi. Each face thus counts for about 2.094 steradians at any resolution, and
    // adding rather than assigning lets six calls build a whole cube.
    sh.AddWeighted(accumulator, 12.566371f / weightSum / 6.0f);
}
