// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIDebugViews.h"

#include <algorithm>

#include "Runtime/GI/GISystemTextures.h"

GITextureViewLayout ComputeGITextureViewLayout(int textureWidth, int textureHeight, float scale, int screenWidth, int screenHeight)
{
    GITextureViewLayout layout;
    layout.width = textureWidth;
    layout.height = textureHeight;
    layout.fitted = scale > 0.0f;
    layout.borderColor = layout.fitted ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBAf(0.9490196f, 0.72156864f, 0.26666668f, 1.0f);
    if (!layout.fitted || textureWidth <= 0 || textureHeight <= 0)
        return layout;
    const int a = static_cast<int>((static_cast<float>(screenWidth) - 10.0f + 0.5f) * scale);
    const int b = static_cast<int>((static_cast<float>(screenHeight) - 10.0f + 0.5f) * scale);
    const float ratio = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
    layout.height = std::min(b, static_cast<int>(ratio * static_cast<float>(a)));
    layout.width = static_cast<int>(static_cast<float>(layout.height) / ratio);
    return layout;
}

bool IsStaticGITextureType(int type)
{
    return type == kGITextureBaked || type == kGITextureBakedDirectional || (type >= 8 && type <= 13);
}

Vector4f GetGITextureViewDecodeValues(int type, bool rgb9e5, const Vector4f& bakedDecode)
{
    if (type == kGITextureIrradiance && !rgb9e5)
        return Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    if (type == kGITextureBaked)
        return bakedDecode;
    return Vector4f(-1.0f, 1.0f, 0.0f, 0.0f);
}

bool GetGITextureViewConvertsToLinear(int type, bool gammaColorSpace)
{
    return (type == kGITextureEmissive || type == kGITextureIrradiance) && gammaColorSpace;
}
