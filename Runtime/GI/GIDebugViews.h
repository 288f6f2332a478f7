// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GI debug overlay's layout (the texture panel in the top-left corner of the screen, fitted to the screen
// when a scale is given) and its per-type shader values. Main thread.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Renderer;
class Texture;

struct GITextureViewLayout
{
    int width = 0; // panel size in pixels
    int height = 0;
    ColorRGBAf borderColor; // white when fitted, orange at the texture's own size
    bool fitted = false;    // the chart overlay is drawn only over a fitted panel
};

/// The panel for a texture of texW × texH: for scale s > 0, a = truncate((W − 10 + 0.5) × s),
/// b = truncate((H − 10 + 0.5) × s), h = min(b, truncate(texH / texW × a)), w = truncate(h / (texH / texW));
/// otherwise the texture's own size.
GITextureViewLayout ComputeGITextureViewLayout(int textureWidth, int textureHeight, float scale, int screenWidth,
                                               int screenHeight);

/// Whether a GI texture type samples the baked lightmap UVs ("_StaticUV1" 1): 5, 6 and 8 to 13.
bool IsStaticGITextureType(int type);
/// "_Decode_HDR" of a GI texture type: (−1, 1, 0, 0), (5, 1, 0, 0) for RGBM irradiance, the lightmap decode values
/// for baked lightmaps (`bakedDecode`).
Vector4f GetGITextureViewDecodeValues(int type, bool rgb9e5, const Vector4f& bakedDecode);
/// "_ConvertToLinearSpace": emissive and irradiance in the gamma colour space.
bool GetGITextureViewConvertsToLinear(int type, bool gammaColorSpace);

/// Draws the texture panel in the top-left corner (border, then the texture through "Hidden/GIDebug/TextureUV")
/// with the device's matrices restored afterwards; nothing without a texture, a missing shader skips its step.
/// The chart overlay of `renderer` is not drawn by this build. Main thread, during camera rendering.
void DrawGITextureView(Texture* texture, Renderer* renderer, int giTextureType, float scale);
/// Draws the 12 edges of the box centre ± 1.01 × extents in the world with the overlay colour ("Unlit/Color").
void DrawGIRendererBounds(const Vector3f& centre, const Vector3f& extents);
/// Sets the built-in vectors korva_LightmapST and korva_DynamicLightmapST to `st` and marks them changed.
void SetLightmapScaleOffset(const Vector4f& st);
