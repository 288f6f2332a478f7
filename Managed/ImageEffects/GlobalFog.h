// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GlobalFog: distance and height fog over the rendered image, each pixel's world position rebuilt from the camera's
// depth texture and the four far-plane corner rays; the distance fog follows the scene's fog settings. Runs among the
// camera's opaque image effects, before transparent geometry. Script component (KorvaEngine.ImageEffects); main
// thread; the material is owned by the effect base.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

namespace KorvaEngine::ImageEffects
{
// The passes of the fog shader.
inline constexpr int32_t kFogDistanceAndHeightPass = 0;
inline constexpr int32_t kFogDistancePass = 1;
inline constexpr int32_t kFogHeightPass = 2;

struct GlobalFog : PostProcessEffectBase
{
    bool applyDistanceFog;
    bool excludeFarPlane;
    bool radialDistance;
    bool applyHeightFog;
    float fogTopY;
    float heightFogDensity;
    float startOffset;
    Shader* fogShader;
    Material* fogMaterial;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterGlobalFog(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
