// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// ColorCorrectionLookup: every pixel colour mapped through an N x N x N lookup volume, the identity (16 cubed) or
// converted from a strip image whose N blue slices of N x N texels lie side by side. A device without volume
// textures keeps the effect on and passes the image through unchanged. Main thread, inside the camera's rendering.
#pragma once

#include "Managed/ImageEffects/PostProcessEffectBase.h"

struct VelmirString;

namespace KorvaEngine
{
struct Texture2D;
struct Texture3D;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct ColorCorrectionLookup : PostProcessEffectBase
{
    Shader* shader;
    Material* material;
    Texture3D* lookupVolume;
    VelmirString* sourceStripName;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    /// Replaces the base's destroy: the volume is destroyed immediately (the material went with OnDisable).
    void OnDestroy();
    /// Replaces the volume by the 16 x 16 x 16 identity; the strip name becomes empty.
    void SetIdentity();
    /// Whether `strip` is N * N wide and N high.
    static bool ValidDimensions(Texture2D* strip);
    /// Replaces the volume by the one `strip` holds; a missing strip logs an error and a strip of the wrong size a
    /// warning (the volume stays). `path` becomes the strip name.
    void Convert(Texture2D* strip, VelmirString* path);
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterColourLookup(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
