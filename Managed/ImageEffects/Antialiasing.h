// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Antialiasing: smooths the rendered image's edges with one of seven full-screen filters chosen by `mode`, each with
// its own shader and material. Materials are acquired leniently (a mode without a usable shader copies the image);
// the mode 5 shader decides whether the effect runs at all. Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

namespace KorvaEngine::ImageEffects
{
struct Antialiasing : PostProcessEffectBase
{
    // Field order is the scene data's order.
    int32_t mode;
    bool mode4SecondPass;
    float mode4OffsetScale;
    float mode4BlurRadius;
    float mode1EdgeThresholdMin;
    float mode1EdgeThreshold;
    float mode1EdgeSharpness;
    bool mode6SecondPass;
    Shader* mode5Shader;
    Material* mode5Material;
    Shader* mode6Shader;
    Material* mode6Material;
    Shader* mode4Shader;
    Material* mode4Material;
    Shader* mode2Shader;
    Material* mode2Material;
    Shader* mode3Shader;
    Material* mode3Material;
    Shader* mode0Shader;
    Material* mode0Material;
    Shader* mode1Shader;
    Material* mode1Material;

    void Construct();
    /// Lenient acquisition of the seven materials; false (component disabled) when the mode 5 shader is unsupported.
    /// NullReferenceException when the mode 5 shader reference is empty.
    bool PrepareResources();
    /// The material of the current mode; none outside 0..6.
    Material* CurrentModeMaterial();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

VelmirClass* RegisterAntialiasing(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
